#include "cli/option_values.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace vorne {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parseDecimal(const std::string& text, double& value) {
    if (text.empty() || !(isDigit(text[0]) || text[0] == '.') || text.find_first_of("xX") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool parseWholeNumber(const std::string& text, unsigned long long min, unsigned long long max,
                      unsigned long long& value) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit)) return false;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

int32_t defaultThreads() {
    int32_t cpus = 0;
#if defined(__linux__)
    // The kernel refuses a mask smaller than its own; grow it until it fits.
    for (int size = 1024; size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const bool known = sched_getaffinity(0, bytes, set) == 0;
        const bool maskTooSmall = !known && errno == EINVAL;
        if (known) cpus = CPU_COUNT_S(bytes, set);
        CPU_FREE(set);
        if (!maskTooSmall) break;
    }
#endif
    if (cpus <= 0) cpus = static_cast<int32_t>(std::min(std::thread::hardware_concurrency(), 1024u));
    return std::clamp(cpus, 1, 1024);
}

std::string repeatedOption(const CLI::App& app, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const size_t count = app.count(name);
        if (count > 1) return name + " was given " + (count == 2 ? "twice" : std::to_string(count) + " times");
    }
    return {};
}

bool parseWholeRange(const std::string& text, unsigned long long min, unsigned long long max,
                     unsigned long long& low, unsigned long long& high) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    unsigned long long a = 0;
    unsigned long long b = 0;
    if (!parseWholeNumber(text.substr(0, colon), min, max, a) || !parseWholeNumber(text.substr(colon + 1), min, max, b) ||
        a > b)
        return false;
    low = a;
    high = b;
    return true;
}

bool parseDecimalRange(const std::string& text, double min, double max, double& low, double& high) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    double a = 0.0;
    double b = 0.0;
    if (!parseDecimal(text.substr(0, colon), a) || !parseDecimal(text.substr(colon + 1), b) || a < min || b > max ||
        a > b)
        return false;
    low = a;
    high = b;
    return true;
}

bool parseSignedDecimal(const std::string& text, double min, double max, double& value) {
    const bool negative = !text.empty() && text[0] == '-';
    double magnitude = 0.0;
    if (!parseDecimal(negative ? text.substr(1) : text, magnitude)) return false;
    const double parsed = negative ? -magnitude : magnitude;
    if (parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

}  // namespace vorne
