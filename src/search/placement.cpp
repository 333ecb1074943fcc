#include "search/placement.hpp"

#include <algorithm>
#include <functional>

#include "profile/merge.hpp"
#include "profile/trim.hpp"
#include "profile/window_filter.hpp"

namespace vorne {

namespace {

void loadSide(const PrimerProfile& profile, AlignmentSide& side) {
    side.length = profile.length;
    std::copy(profile.residues.begin(), profile.residues.end(), side.residues);
    std::copy(profile.breaks.begin(), profile.breaks.end(), side.breaks);
}

// Most items of one batch per thread: a batch's wall time is its slowest
// item (an alignment takes about what 25 refusals by the filter take), so a
// batch holds enough refusals to keep the threads busy meanwhile.
constexpr size_t AHEAD_ITEMS_PER_THREAD = 48;

int64_t cellsOf(const SearchState& state, int32_t depth, int32_t slot) {
    return int64_t{state.store.sequenceProfiles[depth].length} * state.store.workingProfiles[slot].length;
}

void remember(SearchState& state, int32_t depth, int32_t slot, PlacementVerdict verdict, PrimerProfile&& result) {
    const bool kept = verdict == PlacementVerdict::Kept;
    // What the filter refuses is cheaper to refuse again than to keep by its
    // contents; the memo keeps it by identity, at a few bytes.
    if (verdict != PlacementVerdict::Filtered)
        state.cache.insert(state.sequenceClass[depth], state.store.workingProfiles[slot], result, kept);
    state.memo.insert(depth, state.primerId[slot], kept, std::move(result));
}

// The pool is started when the search first hands it work; state.threads
// then counts the threads the system let it start.
void startPool(SearchState& state) {
    if (state.pool) return;
    state.pool = std::make_unique<WorkerPool>(state.threads);
    state.threads = state.pool->threads();
}

// The pool's threads run the bands of the large alignments the caller's
// thread does itself (while it does, the pool has nothing else to do).
void lendPoolToAlignment(SearchState& state) {
    ItemRunner& runner = state.alignment->fast.runner;
    if (runner.threads > 1) return;
    startPool(state);
    WorkerPool* pool = state.pool.get();
    runner.run = [pool](int32_t count, const std::function<void(int32_t)>& body) {
        pool->run(count, [&body](int32_t item, int32_t) { body(item); });
    };
    runner.threads = pool->threads();
}

// A pair the memo lacks is looked up by contents; a hit goes into the memo.
// False when the pair has to be evaluated.
bool knownByContents(SearchState& state, int32_t depth, int32_t slot) {
    const PlacementCache::Entry* seen = state.cache.find(state.sequenceClass[depth], state.store.workingProfiles[slot]);
    if (seen == nullptr) return false;
    PrimerProfile result;
    if (seen->kept) result = seen->result;
    state.memo.insert(depth, state.primerId[slot], seen->kept, std::move(result));
    return true;
}

struct AheadItem {
    int32_t depth;
    int32_t slot;
    PlacementVerdict verdict;
    PrimerProfile result;
};

// Evaluates side by side, into the memo, the placements of this depth's
// sequence into candidates first .. primerCount-1 up to one the memo knows
// it keeps, and, depthsAhead > 0, those of the next depthsAhead depths'
// sequences into the primers that no depth in between is known to keep: a
// primer that the depths in between leave alone reaches the deeper one
// unchanged, under the same identity, so its verdict is the one the search
// will meet there (where a depth in between takes the primer after all, the
// work was in vain). Nothing is decided here; the memo only spares work.
void evaluateAhead(SearchState& state, int32_t depth, int32_t first, int32_t depthsAhead) {
    ProfileStore& store = state.store;
    startPool(state);
    while (static_cast<int32_t>(state.threadAreas.size()) < state.pool->threads())
        state.threadAreas.push_back(std::make_unique<PlacementArea>());
    const int32_t n = state.primerCount[depth];
    // Without looking ahead, two candidates a thread: a batch takes about
    // as long as one placement, and little is evaluated in vain.
    const size_t most = static_cast<size_t>(state.pool->threads()) * (depthsAhead > 0 ? AHEAD_ITEMS_PER_THREAD : 2);
    std::vector<AheadItem> items;
    auto consider = [&](int32_t d, int32_t slot) {
        if (state.memo.find(d, state.primerId[slot]) != nullptr) return;
        if (cellsOf(state, d, slot) < state.aheadMinimumCells || knownByContents(state, d, slot)) return;
        items.push_back({d, slot, PlacementVerdict::Filtered, {}});
    };
    // The search takes the first candidate kept: past one the memo knows,
    // none is needed yet.
    for (int32_t c = first; c < n && items.size() < most; ++c) {
        const PlacementMemo::Entry* seen = state.memo.find(depth, state.primerId[c]);
        if (seen != nullptr && seen->kept) break;
        consider(depth, c);
    }
    // open[j]: depths depth .. r-1 leave primer j as it is.
    std::vector<uint8_t> open(static_cast<size_t>(n), 0);
    for (int32_t j = 0; j < n && depthsAhead > 0; ++j) {
        const PlacementMemo::Entry* seen = state.memo.find(depth, state.primerId[j]);
        open[j] = seen == nullptr || !seen->kept ? 1 : 0;
    }
    const int32_t last = std::min(depth + depthsAhead, store.sequenceCount - 1);
    for (int32_t r = depth + 1; r <= last && items.size() < most; ++r) {
        for (int32_t j = 0; j < n && items.size() < most; ++j) {
            if (open[j] == 0) continue;
            consider(r, j);
            const PlacementMemo::Entry* seen = state.memo.find(r, state.primerId[j]);
            if (seen != nullptr && seen->kept) open[j] = 0;
        }
    }
    // One item is evaluated by the caller.
    if (items.size() < 2) return;
    // The threads only read the primers and the sequences; each item writes
    // its own result.
    state.pool->run(static_cast<int32_t>(items.size()), [&](int32_t i, int32_t thread) {
        AheadItem& item = items[static_cast<size_t>(i)];
        PlacementArea& area = *state.threadAreas[static_cast<size_t>(thread)];
        item.verdict = evaluatePlacement(store.sequenceProfiles[item.depth], store.workingProfiles[item.slot],
                                         store.primerLengthParam, store.degeneracyLimitBits, state.engine,
                                         area.alignment, area.merged);
        if (item.verdict == PlacementVerdict::Kept)
            item.result.assign(area.merged.residues, area.merged.breaks, area.merged.length);
    });
    for (AheadItem& item : items) remember(state, item.depth, item.slot, item.verdict, std::move(item.result));
}

// The merged and trimmed primer of placing this depth's sequence into
// existing primer c, or null when trimming keeps nothing.
const PrimerProfile* placementInto(SearchState& state, int32_t depth, int32_t c) {
    ProfileStore& store = state.store;
    const bool memo = !state.sequenceClass.empty();
    if (memo) {
        const PlacementMemo::Entry* seen = state.memo.find(depth, state.primerId[c]);
        // Batches start once this visit of the depth has seen a few
        // refusals: on related data an early candidate is mostly kept, and
        // evaluating past it would be work in vain. A batch runs as long as
        // its slowest item, so the batches that
        // look ahead are few and large: one for every quarter of the depths
        // they look ahead, or where the search has stepped back above the
        // last one's depth. In between, a batch takes only what the current
        // depth misses (mostly the primers that the depths since changed).
        if (seen == nullptr && state.threads > 1 && state.refusals[depth] >= state.aheadAfterRefusals &&
            state.primerCount[depth] >= state.aheadMinimumPrimers && cellsOf(state, depth, c) >= state.aheadMinimumCells) {
            const bool lookAhead =
                depth < state.aheadDepth || depth >= state.aheadDepth + std::max(state.aheadDepths / 4, 1);
            if (lookAhead) state.aheadDepth = depth;
            // A primer outlives about as many depths as there are primers
            // (each depth changes one), so fewer primers, fewer depths ahead.
            const int32_t depthsAhead = std::min(state.aheadDepths, state.primerCount[depth] / 4);
            evaluateAhead(state, depth, c, lookAhead ? depthsAhead : 0);
            seen = state.memo.find(depth, state.primerId[c]);
        }
        if (seen == nullptr && knownByContents(state, depth, c)) seen = state.memo.find(depth, state.primerId[c]);
        if (seen != nullptr) {
            if (seen->kept) return &seen->result;
            ++state.refusals[depth];
            return nullptr;
        }
    }
    if (state.threads > 1 && cellsOf(state, depth, c) >= WAVEFRONT_MINIMUM_CELLS) lendPoolToAlignment(state);
    MergedProfile& merged = *state.merged;
    const PlacementVerdict verdict =
        evaluatePlacement(store.sequenceProfiles[depth], store.workingProfiles[c], store.primerLengthParam,
                          store.degeneracyLimitBits, state.engine, *state.alignment, merged);
    const bool kept = verdict == PlacementVerdict::Kept;
    if (kept) state.placed.assign(merged.residues, merged.breaks, merged.length);
    if (memo) remember(state, depth, c, verdict, kept ? PrimerProfile(state.placed) : PrimerProfile{});
    if (!kept) {
        ++state.refusals[depth];
        return nullptr;
    }
    return &state.placed;
}

}  // namespace

void PlacementMemo::insert(int32_t depth, uint64_t primerId, bool kept, PrimerProfile&& result) {
    // A node of the map holds its key, the entry and about two pointers.
    const size_t size = sizeof(Entry) + 32 + (kept ? 2 * static_cast<size_t>(result.length) : 0);
    if (bytes_ + size > byteBudget_) {
        entries_.clear();
        bytes_ = 0;
    }
    const auto [at, added] = entries_.try_emplace(keyOf(depth, primerId));
    if (!added) return;
    at->second.kept = kept;
    if (kept) at->second.result = std::move(result);
    bytes_ += size;
}

void loadAlignmentInputs(const PrimerProfile& sequence, const PrimerProfile& primer, AlignmentInput& input) {
    loadSide(sequence, input.sequence);
    loadSide(primer, input.primer);
}

PlacementVerdict evaluatePlacement(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t primerLengthParam,
                                   double limitBits, AlignmentEngine engine, PlacementAlignment& work,
                                   MergedProfile& merged) {
    const AlignmentInput& input = work.input;
    AlignedPair& pair = work.pair;
    loadAlignmentInputs(sequence, primer, work.input);
    if (engine == AlignmentEngine::Fast) {
        if (!placementMayKeepWindow(input, primerLengthParam, limitBits)) return PlacementVerdict::Filtered;
        alignToProfileFast(input, work.fast, pair);
    } else {
        alignToProfile(input, work.reference, pair);
    }
    merged.length = mergeAlignedPair(pair.sequenceRow, input.sequence.breaks, pair.primerRow, input.primer.breaks,
                                     merged.residues, merged.breaks, pair.columns);
    trimToPrimerWindows(merged.residues, merged.breaks, merged.length, primerLengthParam, limitBits);
    return merged.length != 0 ? PlacementVerdict::Kept : PlacementVerdict::Refused;
}

void prepareSearch(SearchState& state) {
    // The straightforward engine aligns every placement, as it is there to
    // be measured against.
    if (state.engine == AlignmentEngine::Fast)
        state.sequenceClass = sequenceClasses(state.store.sequenceProfiles, state.store.sequenceCount);
}

void enterDepth(SearchState& state, int32_t depth) { state.refusals[depth] = 0; }

int placeSequence(SearchState& state, int32_t depth) {
    ProfileStore& store = state.store;
    const int32_t c = state.candidate[depth];
    const int32_t n = state.primerCount[depth];

    if (c == n) {
        // A new primer is the sequence itself, whole and untrimmed. The slot
        // lies beyond the primers in use, so nothing needs saving.
        state.primerCount[depth + 1] = n + 1;
        PrimerProfile& primer = store.workingProfiles[n];
        primer = store.sequenceProfiles[depth];
        primer.score = profileScore(primer);
        store.pathScore[depth + 1] = store.pathScore[depth] + primer.score;
        // The identities 1 .. sequenceCount name the sequences as primers.
        state.primerId[n] = static_cast<uint64_t>(depth) + 1;
        return 1;
    }

    const PrimerProfile* merged = placementInto(state, depth, c);
    if (merged == nullptr) return 0;  // the primer was not touched
    PrimerProfile& primer = store.workingProfiles[c];
    store.savedProfiles[depth] = primer;
    state.primerChanged[depth] = 1;
    state.savedId[depth] = state.primerId[c];
    state.primerId[c] = static_cast<uint64_t>(store.sequenceCount) + 1 + state.nextPrimerId++;
    primer.length = merged->length;
    primer.residues = merged->residues;
    primer.breaks = merged->breaks;
    primer.score = profileScore(primer);
    store.pathScore[depth + 1] = (store.pathScore[depth] - store.savedProfiles[depth].score) + primer.score;
    state.primerCount[depth + 1] = n;
    return 1;
}

void restorePrimer(SearchState& state, int32_t depth) {
    if (state.primerChanged[depth] == 0) return;
    state.primerChanged[depth] = 0;
    // Swapping gives the saved record back without copying its positions.
    std::swap(state.store.workingProfiles[state.candidate[depth]], state.store.savedProfiles[depth]);
    state.primerId[state.candidate[depth]] = state.savedId[depth];
}

void recordBestSolution(SearchState& state) {
    ProfileStore& store = state.store;
    store.bestPrimerCount = state.primerCount[store.sequenceCount];
    for (int32_t i = 0; i < store.bestPrimerCount; ++i) store.bestProfiles[i] = store.workingProfiles[i];
    // Along the complete path, the sequence of each depth went into its candidate.
    for (int32_t d = 0; d < store.sequenceCount; ++d) store.bestAssignment[d] = state.candidate[d];
}

}  // namespace vorne
