// One step of the primer set search: placing the sequence of one depth into a
// primer, taking the placement back, and recording a complete solution.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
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
inline constexpr size_t PLACEMENT_MEMO_BYTES = size_t{32} << 20;

// Placements evaluated, by the depth of the sequence and the identity of the
// primer it met (SearchState::primerId). The placement of a depth's sequence
// into a primer depends on nothing else, so a verdict found while the search
// was elsewhere (on another path, or evaluated ahead for a depth below the
// current one into a primer the depths in between left alone) holds whenever
// the search meets the same pair. Unlike the PlacementCache it compares no
// contents, so it also keeps what the filter refused.
class PlacementMemo {
public:
    struct Entry {
        bool kept = false;
        PrimerProfile result;  // the merged and trimmed primer when kept
    };
    // The whole memo is dropped when it would grow beyond byteBudget.
    explicit PlacementMemo(size_t byteBudget) : byteBudget_(byteBudget) {}
    const Entry* find(int32_t depth, uint64_t primerId) const {
        const auto at = entries_.find(keyOf(depth, primerId));
        return at == entries_.end() ? nullptr : &at->second;
    }
    // Takes the merged primer's positions when kept. Invalidates every Entry
    // pointer handed out before.
    void insert(int32_t depth, uint64_t primerId, bool kept, PrimerProfile&& result);

private:
    static uint64_t keyOf(int32_t depth, uint64_t primerId) {
        static_assert(MAX_SEQUENCES < (1 << 14), "a depth fits 14 bits of the key");
        return primerId << 14 | static_cast<uint64_t>(depth);
    }
    std::unordered_map<uint64_t, Entry> entries_;
    size_t bytes_ = 0;
    size_t byteBudget_;
};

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
    // More than 1: placements are evaluated into the memo in batches on the
    // threads, the current depth's next candidates together with the
    // placements of the next depths' sequences into the primers that the
    // depths in between are not known to change, and taken from the memo in
    // candidate order.
    int32_t threads = 1;
    // A batch is handed to the threads only after this many refusals in one
    // visit of a depth (on related data the first candidate is mostly kept),
    // and only holds pairs of at least this many matrix cells: below that the
    // filter refuses a placement in a few microseconds, about what handing a
    // batch to the threads costs. Nor before a depth has this many primers:
    // with few, a sequence soon meets one that takes it, and batches would
    // cost more than the placements they spare.
    int32_t aheadAfterRefusals = 2;
    int64_t aheadMinimumCells = 20000;
    int32_t aheadMinimumPrimers = 32;
    // How many depths below the current one a batch looks ahead.
    int32_t aheadDepths = 24;
    int32_t aheadDepth = -1;  // where the last batch ran

    // Internals of the placement step: the caller's thread aligns in
    // `alignment`, the pool's threads in their threadAreas.
    std::unique_ptr<PlacementAlignment> alignment = std::make_unique<PlacementAlignment>();
    std::unique_ptr<MergedProfile> merged = std::make_unique<MergedProfile>();
    PrimerProfile placed;  // the primer to take when no memo holds it
    // Per depth: 1 when the candidate's primer was changed and has its old
    // contents in savedProfiles.
    std::vector<uint8_t> primerChanged;
    // Per working slot, the identity of the primer it holds; per depth, the
    // identity of the saved primer. A slot gets a new identity whenever its
    // contents change, so an identity never names two different primers.
    std::vector<uint64_t> primerId;
    std::vector<uint64_t> savedId;
    uint64_t nextPrimerId = 0;
    std::vector<int32_t> refusals;  // per depth, in this visit
    // Filled when the search starts; empty: no cache and no memo
    // (placements driven by hand, as in tests, evaluate every time).
    std::vector<int32_t> sequenceClass;
    PlacementCache cache{PLACEMENT_CACHE_BYTES};
    PlacementMemo memo{PLACEMENT_MEMO_BYTES};
    std::unique_ptr<WorkerPool> pool;
    std::vector<std::unique_ptr<PlacementArea>> threadAreas;

    explicit SearchState(ProfileStore& profileStore)
        : store(profileStore),
          candidate(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          primerCount(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          primerChanged(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          primerId(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          savedId(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          refusals(static_cast<size_t>(profileStore.sequenceCount) + 1, 0) {}
};

// The search calls this before its first placement: identical sequences are
// found, so that their placements can be looked up.
void prepareSearch(SearchState& state);

// The search calls this whenever it arrives at a depth from above: the
// refusals of its last visit there no longer count.
void enterDepth(SearchState& state, int32_t depth);

// Returns 1 when the sequence of this depth was placed into candidate[depth],
// 0 when trimming left that primer empty. Either way restorePrimer(depth)
// must follow before candidate[depth] moves on.
int placeSequence(SearchState& state, int32_t depth);

void restorePrimer(SearchState& state, int32_t depth);

// Copies the primers of the complete placement into bestProfiles.
void recordBestSolution(SearchState& state);

}  // namespace vorne
