// The options that may come before the four fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorne/pairs.hpp"

namespace vorne {

inline constexpr const char* VORNE_VERSION_TEXT = "vorne 0.1.0";

// The thorough search's budget when the command line sets none.
inline constexpr uint32_t THOROUGH_DEFAULT_MILLISECONDS = 60000;

struct RunOptions {
    int32_t threads = 1;               // parseOptions: one per CPU the process may run on, at most 1024
    bool progress = false;             // status line even when stderr is no terminal
    uint32_t maxMilliseconds = 0;      // search time budget; 0: none
    std::string maxTimeText;           // the budget as the user wrote it
    std::string detailsFile;           // empty: no details file
    std::string oligosFile;            // empty: no oligos file
    int32_t oligosPerPrimer = 20;      // windows listed per primer; 0: every one
    // Conditions of the melting temperatures in the oligos file.
    double monovalentMilliMolar = 50.0;
    double divalentMilliMolar = 1.5;
    double dntpMilliMolar = 0.6;
    double oligoNanoMolar = 250.0;
    // A forward and reverse oligo per primer: the pairs file, the primer BED
    // file and its reference FASTA (each empty: not written), and the rules.
    std::string pairsFile;
    std::string bedFile;
    std::string referenceFile;
    std::string dimersFile;            // every 3' dimer and hairpin beyond the thresholds
    int32_t pools = 1;                 // multiplex pools at most
    PairRules pairRules;
    // The HTML page of the run (empty: not written); it shows the pairs, so
    // they are designed whenever it is asked for.
    std::string htmlFile;
    // Thorough search: after the depth-first search, restarts look for fewer
    // primers until the budget (60 s unless --max-time or --restarts says
    // otherwise) is spent or the set meets the lower bound.
    bool thorough = false;
    uint64_t seed = 1;
    int64_t restarts = 0;  // 0: as many as the budget allows
    // The straightforward kernel on every placement, on one thread: what the
    // benchmarks measure the program against. Not a command-line option.
    bool referenceEngine = false;
};

enum class OptionsOutcome { Run, ExitSuccess, ExitUsage };

// Parses the options GNU style up to the first field or "--"; the rest of the
// arguments go to fields untouched. Help and version are printed here; an
// option error has its message shown. Numbers are plain decimal digits (and
// a point and an exponent where decimals are allowed): no white space, no
// sign. An option that takes a value may be given once; a flag given twice
// means what it means once.
OptionsOutcome parseOptions(int argc, const char* const* argv, RunOptions& options, std::vector<std::string>& fields);

}  // namespace vorne
