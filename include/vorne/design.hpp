// Designing a primer set: every sequence assigned to a degenerate primer,
// using as few primers as the search finds.
//
// A primer is a profile: the position-by-position union of the sequences
// aligned into it, cut down to the positions that lie in at least one window
// of `primerLengthParam` positions whose degeneracy (the number of distinct
// oligos the window spells) is at most `maxDegeneracy`. The depth-first
// search places the sequences in file order and keeps the assignment with
// the fewest primers; the thorough search then looks for fewer from other
// orders and works out a lower bound on how many any set needs.
//
//     vorne::DesignParams params;
//     params.primerLengthParam = 20;
//     params.maxDegeneracy = 256;
//     const vorne::DesignResult result = vorne::designPrimers(sequences, params);
//     for (const vorne::DesignedPrimer& primer : result.primers) use(vorne::primerLetters(primer));
//
// A design holds no state outside its arguments and its result: designs may
// run at the same time on different threads, and the result depends only on
// the sequences and the parameters (and, for a thorough search, the seed and
// the restarts completed), never on the thread count.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vorne/sequences.hpp"

namespace vorne {

enum class SearchMode {
    DepthFirst,  // the depth-first search alone
    Thorough,    // then restarts for a set with fewer primers, and a lower bound
};

struct DesignParams {
    int32_t primerLengthParam = 20;  // window length, at least 1 (the command line's l_min)
    int32_t maxDegeneracy = 256;     // distinct oligos a window may spell, at least 1 (d_max)
    int32_t threads = 1;             // 1 to 1024; fewer start where the system refuses more
    SearchMode search = SearchMode::DepthFirst;
    uint64_t seed = 1;               // thorough search only
    int64_t restarts = 0;            // thorough search: stop after this many; 0: until the budget
    // The straightforward alignment kernel on every placement, no filter, no
    // cache, one thread: what benchmarks measure the program against.
    bool referenceEngine = false;
};

// What a running design reports now and then.
struct DesignProgress {
    bool thorough = false;  // false: the depth-first search; true: the restarts
    uint32_t elapsedMilliseconds = 0;
    int32_t sequenceCount = 0;
    int32_t bestPrimerCount = 0;
    // Depth-first search.
    uint64_t placements = 0;
    int32_t depth = 0;
    int32_t deepest = 0;
    // Thorough search.
    int64_t restarts = 0;
    int32_t lowerBound = 0;
};

// When a design is to stop early. The flag belongs to the caller (set it
// from a signal handler or another thread); the budget counts from the
// call's start and covers the whole search. Neither changes a decision, only
// when the search stops: a stopped design still returns its best set.
struct StopCondition {
    const std::atomic<bool>* stop = nullptr;
    uint32_t maxMilliseconds = 0;  // 0: no budget
    std::function<void(const DesignProgress&)> onProgress;
    uint32_t progressIntervalMilliseconds = 1000;
};

enum class DesignOutcome {
    Complete,      // the search ran to its end
    BudgetSpent,   // the depth-first search was cut by the budget (a thorough search that spends it is Complete)
    Interrupted,   // the stop flag was set
    OutOfMemory,   // no result: `primers` is empty
};

// One primer: a base mask and a break flag per position (1: the position
// does not continue the previous one contiguously in the sequences, or
// positions before it were removed).
struct DesignedPrimer {
    std::vector<BaseMask> masks;
    std::vector<uint8_t> breaks;
};

// A point of the thorough search's history: a set with fewer primers than
// any before it, found once `restarts` restarts were counted (0: the
// depth-first search's set), `elapsedMilliseconds` after the design began
// (the end of the batch of restarts that found it).
struct ThoroughImprovement {
    int64_t restarts = 0;
    uint32_t elapsedMilliseconds = 0;
    int32_t primers = 0;
};

// The thorough search's account. Bounds are 0 where not computed.
struct ThoroughReport {
    bool boundComputed = false;     // false when the budget ended the depth-first part
    int32_t depthFirstPrimerCount = 0;
    int32_t lowerBound = 0;         // the larger of the two below
    int32_t pairwiseBound = 0;      // sequences that pairwise cannot share a primer
    int32_t coverBound = 0;         // maxDegeneracy 1 only: the cover bound by l_min-mers
    bool provenOptimal = false;     // the set has as many primers as the bound
    int64_t restarts = 0;
    std::vector<int32_t> conflictingSequences;  // the pairwise bound's sequences, from 0
    // The depth-first set, then each set with fewer primers in the order found
    // (one point per primer count at most); empty when the bound was not computed.
    std::vector<ThoroughImprovement> improvements;
};

struct DesignResult {
    DesignOutcome outcome = DesignOutcome::Complete;
    std::vector<DesignedPrimer> primers;
    std::vector<int32_t> assignment;  // per sequence, the index of its primer
    uint32_t elapsedMilliseconds = 0; // the search's time
    int32_t threadsStarted = 1;       // fewer than asked where the system refused threads
    bool thorough = false;            // the search mode was Thorough
    ThoroughReport thoroughReport;
    DesignParams params;              // as given
};

// Runs the search on the sequences (each of at least primerLengthParam
// letters; at most MAX_SEQUENCES of at most MAX_SEQUENCE_LENGTH). Never
// throws for lack of memory: the outcome says so.
DesignResult designPrimers(const Sequences& sequences, const DesignParams& params, const StopCondition& stop = {});

// The primer's IUPAC letters, lower case, and its break flags as digits.
std::string primerLetters(const DesignedPrimer& primer);
std::string primerBreakDigits(const DesignedPrimer& primer);

}  // namespace vorne
