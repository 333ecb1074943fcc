// One step of the primer set search: placing the sequence of one depth into a
// primer, taking the placement back, and recording a complete solution.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "profile/alignment.hpp"
#include "profile/alignment_fast.hpp"
#include "profile/profile_store.hpp"
#include "search/placement_cache.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

// Fast: the vectorised kernel behind a filter that skips placements which
// cannot keep a primer window. Reference: the straightforward kernel on every
// placement, kept to measure against. Both make the same decisions.
enum class AlignmentEngine { Fast, Reference };

// A merged and trimmed primer before it goes into its record: positions in
// fixed arrays, as an alignment side holds them.
using MergedProfile = AlignmentSide;

// One alignment of a placement: its inputs, its pair, and the scratch of
// whichever kernel runs.
struct PlacementAlignment {
    AlignmentInput input;
    AlignedPair pair;
    ReferenceAlignmentScratch reference;
    FastAlignmentScratch fast;
};

// What one thread needs to evaluate placements.
struct PlacementArea {
    PlacementAlignment alignment;
    MergedProfile merged;
};

// Filtered: refused without aligning, no primer window can survive.
// Refused: aligned, merged and trimmed to nothing. Kept: the trimmed primer
// is in merged.
enum class PlacementVerdict { Filtered, Refused, Kept };

// Copies the two profiles into an alignment's inputs: the sequence as rows,
// the primer as columns.
void loadAlignmentInputs(const PrimerProfile& sequence, const PrimerProfile& primer, AlignmentInput& input);

// Aligns the sequence to the primer in `work`, merges the pair and trims it
// into merged. Reads nothing but its arguments, so placements into different
// primers can run side by side, each with its own work and merged.
PlacementVerdict evaluatePlacement(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t primerLengthParam,
                                   double limitBits, AlignmentEngine engine, PlacementAlignment& work,
                                   MergedProfile& merged);

inline constexpr size_t PLACEMENT_CACHE_BYTES = size_t{32} << 20;

// Everything the search works on. The store is the caller's; the alignment
// scratch is the state's own, so that each search has its own.
struct SearchState {
    ProfileStore& store;
    // Per depth: the primer the sequence of that depth goes into (below
    // primerCount[depth] an existing one, equal to it a new one), and the
    // number of primers in use before it is placed (entry sequenceCount is
    // the primer count of a complete placement).
    std::vector<int32_t> candidate;
    std::vector<int32_t> primerCount;

    AlignmentEngine engine = AlignmentEngine::Fast;
    // More than 1: the placements into the existing primers of a depth are
    // evaluated ahead, in parallel, and consumed in candidate order.
    int32_t threads = 1;
    // Evaluation ahead starts after this many refusals in one visit of a
    // depth, for pairs of at least this many matrix cells: below that the
    // filter refuses a placement in a few microseconds, about what handing a
    // batch to the threads costs.
    int32_t aheadAfterRefusals = 4;
    int64_t aheadMinimumCells = 200000;

    // Internals of the placement step: the caller's thread aligns in
    // `alignment`, the pool's threads in their threadAreas.
    std::unique_ptr<PlacementAlignment> alignment = std::make_unique<PlacementAlignment>();
    std::unique_ptr<MergedProfile> merged = std::make_unique<MergedProfile>();
    // Per depth: 1 when the candidate's primer was changed and has its old
    // contents in savedProfiles.
    std::vector<uint8_t> primerChanged;
    // Per depth, per existing primer: what an evaluation ahead found (-1 not
    // evaluated, 0 rejected, 1 kept). The primers of a depth do not change
    // while the search is at that depth or below it, so the verdicts hold
    // until the depth is entered anew.
    std::vector<std::vector<int8_t>> verdicts;
    std::vector<int32_t> refusals;  // per depth, in this visit, before verdicts are kept
    // Filled when the search starts; empty: no cache (placements driven by
    // hand, as in tests, evaluate every time).
    std::vector<int32_t> sequenceClass;
    PlacementCache cache{PLACEMENT_CACHE_BYTES};
    std::unique_ptr<WorkerPool> pool;
    std::vector<std::unique_ptr<PlacementArea>> threadAreas;
    // The kept result of the first candidate of the last batch.
    std::unique_ptr<MergedProfile> batchFirst;
    int32_t batchFirstDepth = -1;
    int32_t batchFirstCandidate = -1;

    explicit SearchState(ProfileStore& profileStore)
        : store(profileStore),
          candidate(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          primerCount(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          primerChanged(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          verdicts(static_cast<size_t>(profileStore.sequenceCount) + 1),
          refusals(static_cast<size_t>(profileStore.sequenceCount) + 1, 0) {}
};

// The search calls this before its first placement: identical sequences are
// found, so that their placements can be looked up.
void prepareSearch(SearchState& state);

// The search calls this whenever it arrives at a depth from above: what was
// evaluated ahead there belonged to other primers.
void enterDepth(SearchState& state, int32_t depth);

// Returns 1 when the sequence of this depth was placed into candidate[depth],
// 0 when trimming left that primer empty. Either way restorePrimer(depth)
// must follow before candidate[depth] moves on.
int placeSequence(SearchState& state, int32_t depth);

void restorePrimer(SearchState& state, int32_t depth);

// Copies the primers of the complete placement into bestProfiles.
void recordBestSolution(SearchState& state);

}  // namespace vorne
