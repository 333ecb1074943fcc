#include "cli/command_line.hpp"

#include <limits>

#include "limits.hpp"

namespace vorne {

namespace {

// Copies the field starting at pos up to the next space or the end. Returns
// false when the field is longer than its buffer allows.
bool copyField(std::string_view text, size_t& pos, std::string& field) {
    size_t start = pos;
    while (pos < text.size() && text[pos] != ' ') ++pos;
    if (pos - start > static_cast<size_t>(TEXT_BUFFER_SIZE - 1)) return false;
    field.assign(text.substr(start, pos - start));
    return true;
}

void skipSpaces(std::string_view text, size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
}

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string_view commandLineText(std::string_view afterProgramName) {
    size_t pos = 0;
    while (pos < afterProgramName.size() && static_cast<unsigned char>(afterProgramName[pos]) <= 32) ++pos;
    return afterProgramName.substr(pos);
}

int32_t convertNumberField(std::string_view field) {
    size_t pos = 0;
    while (pos < field.size() && isCSpace(field[pos])) ++pos;
    bool negative = false;
    if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
        negative = field[pos] == '-';
        ++pos;
    }
    // Accumulate the magnitude as int64 and stop growing once it is past the
    // int32 range: the result then saturates instead of overflowing.
    constexpr int64_t cap = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    while (pos < field.size() && field[pos] >= '0' && field[pos] <= '9') {
        if (magnitude < cap) magnitude = magnitude * 10 + (field[pos] - '0');
        ++pos;
    }
    if (negative) {
        int64_t value = -magnitude;
        return value < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                           : static_cast<int32_t>(value);
    }
    return magnitude > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : static_cast<int32_t>(magnitude);
}

bool parseCommandLine(std::string_view text, CommandLine& result) {
    size_t pos = 0;
    std::string scratch;

    skipSpaces(text, pos);
    if (pos >= text.size()) return false;
    if (!copyField(text, pos, result.input_file) || pos >= text.size()) return false;

    skipSpaces(text, pos);
    if (pos >= text.size()) return false;
    if (!copyField(text, pos, scratch) || pos >= text.size()) return false;
    result.l_min = convertNumberField(scratch);

    skipSpaces(text, pos);
    if (pos >= text.size()) return false;
    if (!copyField(text, pos, scratch) || pos >= text.size()) return false;
    result.d_max = convertNumberField(scratch);

    skipSpaces(text, pos);
    if (pos >= text.size()) return false;
    if (!copyField(text, pos, result.output_file)) return false;
    // Nothing may follow the fourth field, not even a trailing space.
    return pos >= text.size();
}

}  // namespace vorne
