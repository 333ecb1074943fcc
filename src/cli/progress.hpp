// The search's status line on standard error.
#pragma once

#include <string>

#include "vorne/design.hpp"

namespace vorne {

// "VORNE search: 12.3 s, depth 120 of 340 (deepest 200), best 9 primers, 1.2 M placements/s"
std::string formatProgress(const DesignProgress& progress);

// "VORNE thorough search: 12.3 s, 240 restarts, best 7 primers, lower bound 4"
std::string formatThoroughProgress(const DesignProgress& progress);

// On a terminal the line rewrites itself in place; elsewhere each report is
// a line of its own.
class ProgressLine {
public:
    explicit ProgressLine(bool terminal) : terminal_(terminal) {}
    void show(const DesignProgress& progress) {
        showText(progress.thorough ? formatThoroughProgress(progress) : formatProgress(progress));
    }
    void showText(const std::string& text);
    // Clears a terminal's line, so that what follows starts on a clean line.
    void finish();

private:
    bool terminal_;
    bool shown_ = false;
};

}  // namespace vorne
