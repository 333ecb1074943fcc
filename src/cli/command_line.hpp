// Splitting of the command-line text into the four run fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorne {

struct CommandLine {
    std::string input_file;
    int32_t l_min = 0;
    int32_t d_max = 0;
    std::string output_file;
};

// The text after the program's name: from its first character above code 32.
std::string_view commandLineText(std::string_view afterProgramName);

// Only the space (code 32) separates fields; exactly four fields, nothing
// after the fourth, not even a space. A field of more than 999 characters
// does not fit its buffer and fails the split as well.
bool parseCommandLine(std::string_view text, CommandLine& result);

// atoi-style conversion (leading white space, optional sign, digits up to
// the first other character, 0 without digits), saturated to the int32 range.
int32_t convertNumberField(std::string_view field);

}  // namespace vorne
