// One run of the program, from the command-line text to the report.
#pragma once

#include <string_view>

namespace vorne {

// Runs the program on the command-line text that follows the program's name
// and returns the exit status: 0 on success, 2 for command-line and parameter
// failures, 1 for every other failure.
int runVorne(std::string_view afterProgramName);

}  // namespace vorne
