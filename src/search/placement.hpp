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
#include "search/key_set.hpp"
#include "search/placement_cache.hpp"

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

// The two steps of evaluatePlacement, for work that decides in between
// whether the second is still wanted. False from the first: Filtered; it
// loads the pair into `input`, all the filter needs.
bool placementPassesFilter(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t primerLengthParam,
                           double limitBits, AlignmentEngine engine, AlignmentInput& input);
// Refused or Kept; needs no first step before it in `work`.
PlacementVerdict alignPlacement(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t primerLengthParam,
                                double limitBits, AlignmentEngine engine, PlacementAlignment& work,
                                MergedProfile& merged);

// The key of the placement of a depth's sequence into the primer of an
// identity (SearchState::primerId).
inline uint64_t placementKey(int32_t depth, uint64_t primerId) {
    static_assert(MAX_SEQUENCES < (1 << 14), "a depth fits 14 bits of the key");
    return primerId << 14 | static_cast<uint64_t>(depth);
}

inline constexpr size_t PLACEMENT_CACHE_BYTES = size_t{32} << 20;
inline constexpr size_t PLACEMENT_MEMO_BYTES = size_t{32} << 20;
// Each of the memo's two generations of refusals: 2^22 slots of 8 bytes
// (32 MB), about 3.1 million refusals. The 10000 x 1500 family benchmark
// makes about 2 million; with 2^20 slots it lost those its climb back
// needed and took 19 s on 15 threads instead of 13.
inline constexpr size_t PLACEMENT_REFUSAL_SLOTS = size_t{1} << 22;

// Placements evaluated, by the depth of the sequence and the identity of the
// primer it met (SearchState::primerId). The placement of a depth's sequence
// into a primer depends on nothing else, so a verdict found while the search
// was elsewhere (on another path, or evaluated ahead for a depth below the
// current one into a primer the depths in between left alone) holds whenever
// the search meets the same pair. Unlike the PlacementCache it compares no
// contents, so it also keeps what the filter refused.
class AheadEvaluator;
struct AheadJob;

class PlacementMemo {
public:
    struct Entry {
        bool kept = false;
        // Handed to other threads as `job`, no verdict yet; the job lives
        // while its entry is in flight.
        bool inFlight = false;
        AheadJob* job = nullptr;
        PrimerProfile result;  // the merged and trimmed primer when kept
    };
    // Refusals, nearly all of the verdicts, are kept as bare keys in two
    // generations of refusalSlots each: when the newer is full, the older is
    // dropped and starts anew, so the search keeps the refusals it made last.
    // The kept verdicts and the marks of pairs in flight are dropped
    // together when they would grow beyond byteBudget (a pair in flight is
    // then evaluated again where the search meets it first).
    PlacementMemo(size_t byteBudget, size_t refusalSlots);
    // The verdict, or null when none is known (also while in flight). The
    // verdict of a job done is taken in here, before the job comes back.
    const Entry* find(int32_t depth, uint64_t primerId);
    // Whether the verdict is known and kept; cheaper than find, as kept
    // verdicts are few.
    bool knownKept(int32_t depth, uint64_t primerId);
    // Whether the pair has a verdict or is in flight.
    bool contains(int32_t depth, uint64_t primerId) const;
    // The job of a pair in flight, or null.
    AheadJob* jobInFlight(int32_t depth, uint64_t primerId) const {
        const auto at = entries_.find(placementKey(depth, primerId));
        return at != entries_.end() && at->second.inFlight ? at->second.job : nullptr;
    }
    // Marks a pair without a verdict as in flight as `job`.
    void markInFlight(int32_t depth, uint64_t primerId, AheadJob* job);
    // Clears the mark of a pair in flight that will have no verdict.
    void forget(int32_t depth, uint64_t primerId);
    // Gives a pair its verdict, taking the merged primer's positions when
    // kept; a pair that has one keeps it. Invalidates every Entry pointer
    // handed out before.
    void insert(int32_t depth, uint64_t primerId, bool kept, PrimerProfile&& result);

private:
    using Entries = std::unordered_map<uint64_t, Entry>;
    // Makes room for an entry of `size` bytes.
    void reserve(size_t size);
    bool refused(uint64_t key) const { return refusals_[0].contains(key) || refusals_[1].contains(key); }
    void addRefusal(uint64_t key);
    // Removes an entry in flight (one of MEMO_NODE_BYTES, no positions).
    void erase(Entries::iterator at);
    // The verdict of an entry, taking in that of its job when done (a
    // refusal's entry then gives way to its key); null while none is known.
    const Entry* settled(Entries::iterator at);
    // Kept verdicts and pairs in flight.
    Entries entries_;
    size_t bytes_ = 0;
    size_t byteBudget_;
    KeySet refusals_[2];
    int32_t newerRefusals_ = 0;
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
    // More than 1: placements are evaluated ahead on the other threads as
    // jobs (AheadEvaluator): the current depth's next candidates, the next
    // depths' sequences into the primers that the depths in between are not
    // known to change, and while the search climbs back, the depths above
    // into the primers they had; the search reads the verdicts from the memo
    // in candidate order. Pairs too small for jobs (below) have their
    // filters run side by side on the same threads instead, a depth's next
    // candidates at a time, while the search waits.
    int32_t threads = 1;
    // The current depth's other candidates go to the threads only after this
    // many refusals in one visit of the depth (on related data the first
    // candidate is mostly kept); jobs are only made of pairs of at least this
    // many matrix cells: below that the filter refuses a placement in a few
    // microseconds, less than making, handing out and taking back a job
    // costs (with 20,000, rnpB's pairs of about 100,000 cells ran slower on
    // 15 threads than on 1, the threads contending for the jobs). Nor
    // before a depth has this many primers: with few, a sequence soon meets
    // one that takes it, and the threads are better lent to its alignment.
    int32_t aheadAfterRefusals = 2;
    int64_t aheadMinimumCells = 250000;
    int32_t aheadMinimumPrimers = 8;
    // How many depths below (or, climbing, above) the current one the search
    // looks ahead (on the family benchmarks 16 beat 8, 12, 24 and 40).
    int32_t aheadDepths = 16;
    // The rows ahead handed out: depths aheadFrom+1 .. aheadHorizon, made
    // while the search went down from aheadFrom; aheadOpen[j] says whether
    // the primer of identity aheadOpenId[j] in slot j was left open by the
    // rows made so far (no row was known to keep it).
    int32_t aheadFrom = -1;
    int32_t aheadHorizon = -1;
    std::vector<uint8_t> aheadOpen;
    std::vector<uint64_t> aheadOpenId;
    // The depth of the last placement, and while the search climbs back up
    // (after a complete set, or a bound), the highest depth whose rows above
    // were handed out in this climb (-1: none yet).
    int32_t placingDepth = 0;
    int32_t aboveLowest = -1;
    int32_t placementsSinceCollect = 0;

    // Internals of the placement step: the caller's thread aligns in
    // `alignment`, the threads of `ahead` in their own areas.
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
    PlacementMemo memo{PLACEMENT_MEMO_BYTES, PLACEMENT_REFUSAL_SLOTS};
    // Started when the search first hands work to other threads.
    std::unique_ptr<AheadEvaluator> ahead;
    std::vector<std::unique_ptr<AheadJob>> jobs;  // work lists, kept for their capacity
    std::vector<std::unique_ptr<AheadJob>> finishedJobs;
    // The candidates of pairs too small for jobs that the filter tests side
    // by side, whether each was refused, and the inputs of each group.
    std::vector<int32_t> filterCandidates;
    std::vector<uint8_t> filterRefused;
    std::vector<std::unique_ptr<AlignmentInput>> filterInputs;
    // Per slot, the copy the jobs read of the primer of identity
    // copyId[slot], and the positions hash of the primer of hashId[slot]:
    // made once for all the jobs and lookups of that primer.
    std::vector<std::shared_ptr<const PrimerProfile>> primerCopy;
    std::vector<uint64_t> copyId;
    std::vector<uint64_t> primerHash;
    std::vector<uint64_t> hashId;

    // Out of line, where the types of `ahead` and the jobs are complete.
    explicit SearchState(ProfileStore& profileStore);
    ~SearchState();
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
