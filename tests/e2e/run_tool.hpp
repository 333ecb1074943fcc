// Runs another program than the one under test, as a black box: a tool
// found on PATH, or another of the project's binaries.
#pragma once

#include <string>
#include <vector>

#include "e2e/run_binary.hpp"
#include "find_on_path.hpp"

namespace vorne_test {

// Runs PROGRAM with ARGS in the test's work folder; its streams go to files
// named after LABEL beside it.
inline RunResult runTool(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
                         const std::string& label) {
    return runProgram(program, args, dir.work(), dir.root() / (label + ".stdout"), dir.root() / (label + ".stderr"));
}

}  // namespace vorne_test
