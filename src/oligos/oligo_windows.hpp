// The oligos to order for a primer set: every admissible window of every
// primer, with its degeneracy, GC content, melting temperatures and how many
// of the primer's sequences it matches.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "oligos/melting.hpp"
#include "profile/profile_store.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

struct OligoWindow {
    int32_t primer;      // index into bestProfiles (the report numbers it primer + 1)
    int32_t start;       // first position in the primer, from 0 (reported as start + 1)
    std::string oligo;   // lower-case IUPAC letters
    uint64_t degeneracy; // number of expanded variants, saturating at UINT64_MAX
    double gcMin, gcMax; // GC content over the variants, percent
    bool tmComputed;     // false when the variants exceed MAX_TM_VARIANTS; the Tm fields are then 0
    double tmMin, tmMean, tmMax;
    int32_t matched;     // sequences of the primer that contain a match of the window
    int32_t assigned;    // sequences of the primer
};

// Melting temperatures are computed only for windows of at most this many
// variants.
inline constexpr uint64_t MAX_TM_VARIANTS = 4096;

// What a window's place among its primer's windows rests on.
struct WindowRank {
    uint64_t degeneracy;
    double tmRange;  // tmMax - tmMin; 0 for a window whose Tm is not computed
    int32_t start;
};

// The order of a primer's windows, best first, wherever they are ranked:
// lowest degeneracy, then narrowest Tm range, then lowest start.
bool ranksBefore(const WindowRank& a, const WindowRank& b);

// Every admissible window (the windows trimming keeps positions for) of
// bestProfiles[0 .. bestPrimerCount-1], primer by primer; within a primer in
// the order of ranksBefore. The residues of the primers and sequences must
// still be masks. A window matches a sequence at an offset where every
// sequence mask is a subset of the window's mask at that place, so an n in a
// sequence matches only an n: the strict forward-strand sites of the
// matching engine (vorne/match.hpp) without mismatches. Holds every row at
// once: the simple form of writeOligoTable.
std::vector<OligoWindow> findOligoWindows(const ProfileStore& store, const TmConditions& conditions);

// The TSV text: a header line, then one line per window, in the given order.
// GC and Tm with one decimal; over the variant cap tm_min holds
// "not computed" and tm_mean, tm_max hold "-".
std::string formatOligoReport(const std::vector<OligoWindow>& windows);

// The table's work on a store: conditions, rows per primer, the threads
// and a stop flag.
struct OligoTableJob {
    TmConditions conditions;
    int32_t windowsPerPrimer = 20;            // rows listed per primer, best first; 0: every admissible window
    WorkerPool* pool = nullptr;               // nullptr: the calling thread alone
    const std::atomic<bool>* stop = nullptr;  // when it becomes true, stop soon and return Stopped
};

// The table of findOligoWindows in the text of formatOligoReport, computed a
// bounded block of primers at a time so that it never holds the whole table.
// With windowsPerPrimer N > 0 each primer lists only its first N rows (in
// the order of findOligoWindows), and only those are matched against the
// sequences; with 0 the text is exactly formatOligoReport(findOligoWindows()).
// The text does not depend on the pool's thread count.
//
// Hands the text to `emit` in pieces, in order: the header first, then the
// rows primer by primer. `emit` returns false when its write failed; the
// table then ends with EmitFailed and `emit` is not called again. A stop
// request (checked before the header, between blocks and inside long work)
// ends it with Stopped within a fraction of a second; what was emitted until
// then is a prefix of the table. Same store requirements as
// findOligoWindows; runs on the pool from the calling thread. Throws
// std::bad_alloc.
OligoTableOutcome writeOligoTable(const ProfileStore& store, const OligoTableJob& settings,
                                  const std::function<bool(std::string_view)>& emit);

// Where a sequence's primer lies in it.
struct SequenceWindow {
    int32_t start = -1;     // the window's first position in the primer, from 0; -1: no window matches
    int32_t position = -1;  // the leftmost offset in the sequence where that window matches, from 0
};

// Per sequence of the store (sequenceProfiles, in order), the best window of
// its primer in the order of findOligoWindows that matches it, as `matched`
// counts matches, and the leftmost offset where it does. The figures of a
// window (its Tm range above all) are worked out only where they can decide
// between windows that match, so this costs a fraction of the table. Runs on
// the pool (nullptr: the calling thread); the result does not depend on the
// thread count. Same store requirements as findOligoWindows. Throws
// std::bad_alloc.
std::vector<SequenceWindow> bestMatchingWindows(const ProfileStore& store, const TmConditions& conditions,
                                                WorkerPool* pool = nullptr);

// The figures of one oligo, masks 5' to 3', as the oligos table gives them
// for a window: degeneracy, GC range and, up to MAX_TM_VARIANTS variants,
// the Tm range and mean over its variants. Throws std::bad_alloc.
struct OligoFigures {
    uint64_t degeneracy = 0;  // saturating at UINT64_MAX
    double gcMin = 0.0, gcMax = 0.0;
    bool tmComputed = false;  // false: more variants than MAX_TM_VARIANTS; Tm fields 0
    double tmMin = 0.0, tmMean = 0.0, tmMax = 0.0;
};
OligoFigures oligoFigures(const BaseMask* masks, int32_t length, const TmConditions& conditions);

}  // namespace vorne
