// Runs another program than the one under test, as a black box: a tool
// found on PATH, or another of the project's binaries.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_binary.hpp"

namespace vorne_test {

// The first executable NAME on PATH, or "" where there is none.
inline std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate.string();
    }
    return "";
}

// Runs PROGRAM with ARGS in the test's work folder; its streams go to files
// named after LABEL beside it.
inline RunResult runTool(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
                         const std::string& label) {
    return runProgram(program, args, dir.work(), dir.root() / (label + ".stdout"), dir.root() / (label + ".stderr"));
}

}  // namespace vorne_test
