// Numbers as the pair files and the notes write them.
#pragma once

#include <cstdio>
#include <string>

namespace vorne {

// One decimal, as printf's "%.1f".
inline std::string tenthsText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

inline void appendTenths(std::string& text, double value) { text += tenthsText(value); }

// As few digits as the value needs, as printf's "%g": a rule as the user gave it.
inline std::string decimalText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

}  // namespace vorne
