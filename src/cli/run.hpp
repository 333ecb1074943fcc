// One run of the program, from the command-line text to the report.
#pragma once

#include <string_view>

#include "cli/options.hpp"

namespace vorne {

// Runs the program on the command-line text that follows the program's name
// (the four fields) and returns the exit status: 0 on success, 2 for
// command-line and parameter failures, 1 for every other failure, 130 when
// Ctrl-C stopped the search (after writing what it found).
int runVorne(std::string_view afterProgramName, const RunOptions& options = {});

// The whole program: options GNU style, then the four fields joined with
// single spaces into one command-line text, which has splitting rules of its
// own. Starts from the given options (the benchmarks set the engine there).
int runProgram(int argc, const char* const* argv, RunOptions options = {});

}  // namespace vorne
