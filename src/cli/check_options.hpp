// vorne-check's command line: options and the three files.
#pragma once

#include <cstdint>
#include <string>

#include "vorne/check.hpp"

namespace vorne {

struct CheckOptions {
    std::string primersFile;
    std::string sequencesFile;
    std::string outputFile;
    std::string summaryFile;        // empty: none
    std::string dimersFile;         // empty: none; else the set's 3' dimers and hairpins
    double maxDimerDeltaG = -9.0;   // kcal/mol at 37 C
    double maxHairpinTm = 45.0;     // degrees C
    std::string htmlFile;           // the page of the check; empty: none
    CheckRules rules;
    int32_t threads = 1;            // parseCheckOptions: one per CPU the process may run on
    bool progress = false;          // status line even when standard error is no terminal
};

enum class CheckOptionsOutcome { Run, ExitSuccess, ExitUsage };

// GNU style: options anywhere before "--", then exactly three files. Help
// and version are printed here; an error has its message shown.
CheckOptionsOutcome parseCheckOptions(int argc, const char* const* argv, CheckOptions& options);

}  // namespace vorne
