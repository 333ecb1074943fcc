#include "cli/progress.hpp"

#include <cstdio>

#include "cli/platform.hpp"

namespace vorne {

std::string formatProgress(const DesignProgress& progress) {
    const double seconds = progress.elapsedMilliseconds / 1000.0;
    const double rate = seconds > 0.0 ? static_cast<double>(progress.placements) / seconds : 0.0;
    char line[256];
    const char* unit = "";
    double shown = rate;
    if (rate >= 1e6) {
        shown = rate / 1e6;
        unit = " M";
    } else if (rate >= 1e3) {
        shown = rate / 1e3;
        unit = " k";
    }
    std::snprintf(line, sizeof line, "VORNE search: %.1f s, depth %d of %d (deepest %d), best %d primers, %.1f%s placements/s",
                  seconds, progress.depth + 1, progress.sequenceCount, progress.deepest + 1, progress.bestPrimerCount,
                  shown, unit);
    return line;
}

std::string formatThoroughProgress(const DesignProgress& progress) {
    char line[256];
    std::snprintf(line, sizeof line, "VORNE thorough search: %.1f s, %lld restarts, best %d primers, lower bound %d",
                  progress.elapsedMilliseconds / 1000.0, static_cast<long long>(progress.restarts),
                  progress.bestPrimerCount, progress.lowerBound);
    return line;
}

void ProgressLine::showText(const std::string& text) {
    shown_ = true;
    // Built by appending: GCC 12 warns falsely on "literal" + std::string.
    std::string line = terminal_ ? "\r" : "";
    line += text;
    line += terminal_ ? "\x1b[K" : "\n";
    writeStatus(line);
}

void ProgressLine::finish() {
    if (terminal_ && shown_) writeStatus("\r\x1b[K");
}

}  // namespace vorne
