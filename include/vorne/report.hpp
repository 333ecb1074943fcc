// The HTML pages of a design and of a check: one file each that a browser
// opens from disk, with inline CSS and SVG, no script and nothing fetched,
// made from the values the design or the check gave. Every identifier and
// file name is escaped.
//
//     const std::vector<vorne::PrimerPairDesign> pairs = vorne::designPairs(sequences, result, rules, conditions, 8);
//     vorne::DesignPageRun run;
//     run.inputFile = "in.fa";
//     const std::string page = vorne::formatDesignPage(sequences, result, pairs, run);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorne/check.hpp"
#include "vorne/dimers.hpp"
#include "vorne/design.hpp"
#include "vorne/oligos.hpp"
#include "vorne/pairs.hpp"

namespace vorne {

// The 3' dimers between the pairs' oligos, for the page's heat map: the
// interactions findInteractions gave on pairOligos (with pairOf), at
// maxDimerDeltaG; `pooled`: the pairs' pool fields come from poolPairs.
struct DesignPageDimers {
    bool computed = false;
    std::vector<int32_t> pairOf;
    std::vector<Interaction> interactions;
    double maxDimerDeltaG = -9.0;
    bool pooled = false;
};

// The heat map has a row and a column for each of the first this many pairs.
inline constexpr int32_t DESIGN_PAGE_MAP_PAIRS = 80;

// What the design page says of the run beyond the result.
struct DesignPageRun {
    std::string inputFile;                  // as the user named it
    std::string programVersion = "vorne";   // "vorne 0.1.0"
    uint32_t maxMilliseconds = 0;           // the search's time budget; 0: none
    TmConditions conditions;                // of the oligos' Tm
    PairRules pairRules;                    // the rules `pairs` were designed with
    DesignPageDimers dimers;                // not computed: no heat map
};

// Tracks are drawn for the primers in report order while their positions add
// up to at most this; the primers after that are listed without one.
inline constexpr int64_t DESIGN_PAGE_TRACK_POSITIONS = 40000;
// The chart of primer sizes has a bar for each of the first this many primers.
inline constexpr int32_t DESIGN_PAGE_CHART_PRIMERS = 200;

// The design page: the run (input, parameters, search, primers, bound, time,
// version), a chart of the sequences per primer and, for a thorough search,
// of the primers against the restarts; per primer a track of the degeneracy
// of each position (bits), its break flags, every admissible window and the
// pair's oligos, with the assigned sequences in a collapsible list; then the
// table of the pairs; where dimers were computed, a heat map of the worst
// 3' dimer between every two pairs, pools marked. `pairs` is designPairs'
// result for `result`, or empty when no pairs were designed. Throws
// std::bad_alloc.
std::string formatDesignPage(const Sequences& sequences, const DesignResult& result,
                             const std::vector<PrimerPairDesign>& pairs, const DesignPageRun& run);

// The sequences of a check that no pair amplified (for single oligos: that
// no oligo binds), counted, the first CHECK_PAGE_LISTED of them by name.
inline constexpr int64_t CHECK_PAGE_LISTED = 1000;
struct UnamplifiedSequences {
    int64_t count = 0;
    std::vector<int64_t> numbers;  // from 1, in file order
    std::vector<std::string> ids;
};

// Counts the sequence when no pair of the set amplifies it (amplifies() of
// check.hpp), and lists it while fewer than CHECK_PAGE_LISTED are.
void noteUnamplified(UnamplifiedSequences& list, const PrimerSet& set, const SequenceCheck& check);

// The coverage chart has a bar for each of the first this many pairs (the
// table below it lists every pair).
inline constexpr int32_t CHECK_PAGE_CHART_PAIRS = 200;

// What the check page says of the run beyond the summary.
struct CheckPageRun {
    std::string primersFile;
    std::string sequencesFile;
    std::string programVersion = "vorne-check";  // "vorne-check 0.1.0"
    CheckRules rules;
    uint32_t elapsedMilliseconds = 0;
};

// The check page: the run (files, format, rules, sequences and letters
// read, time, version), the coverage of each pair and of the set as bars and
// a table, and the sequences without a product. Throws std::bad_alloc.
std::string formatCheckPage(const PrimerSet& set, const CheckSummary& summary, const UnamplifiedSequences& unamplified,
                            const CheckPageRun& run);

// Text for HTML: & < > " ' as character references, control characters and
// bytes that are no UTF-8 as the visible text \xHH, the rest unchanged.
std::string htmlEscape(std::string_view text);

}  // namespace vorne
