#include "search/placement.hpp"

#include <algorithm>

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

// Evaluates the placements of this depth's sequence into candidates
// first .. first+count-1 side by side and records their verdicts; the kept
// result of the first one is held for placeSequence.
void evaluateAhead(SearchState& state, int32_t depth, int32_t first, int32_t count) {
    ProfileStore& store = state.store;
    if (!state.pool) state.pool = std::make_unique<WorkerPool>(state.threads);
    if (!state.batchFirst) {
        for (int32_t t = 0; t < state.pool->threads(); ++t)
            state.threadAreas.push_back(std::make_unique<PlacementArea>());
        state.batchFirst = std::make_unique<MergedProfile>();
    }
    std::vector<int8_t>& verdicts = state.verdicts[depth];
    const PrimerProfile& sequence = store.sequenceProfiles[depth];
    state.pool->run(count, [&](int32_t item, int32_t thread) {
        const int32_t c = first + item;
        PlacementArea& area = *state.threadAreas[thread];
        MergedProfile& merged = item == 0 ? *state.batchFirst : area.merged;
        const bool kept = evaluatePlacement(sequence, store.workingProfiles[c], store.primerLengthParam,
                                            store.degeneracyLimitBits, state.engine, area.alignment,
                                            merged) == PlacementVerdict::Kept;
        verdicts[c] = kept ? 1 : 0;
    });
    state.batchFirstDepth = depth;
    state.batchFirstCandidate = first;
}

// The merged and trimmed primer of placing this depth's sequence into
// existing primer c, or null when trimming keeps nothing.
const MergedProfile* placementInto(SearchState& state, int32_t depth, int32_t c) {
    ProfileStore& store = state.store;
    const int32_t n = state.primerCount[depth];
    const bool ahead = state.threads > 1 && n - c >= 2 &&
                       int64_t{store.sequenceProfiles[depth].length} * store.workingProfiles[c].length >=
                           state.aheadMinimumCells;
    std::vector<int8_t>& verdicts = state.verdicts[depth];
    // Evaluation ahead starts once this visit of the depth has seen a few
    // refusals (on related data an early candidate is mostly kept, and
    // evaluating its successors would be work in vain), and only for pairs
    // large enough to be worth handing to the threads.
    if (ahead && !verdicts.empty()) {
        // One candidate a thread: a batch takes about as long as one
        // placement, and little is evaluated in vain when one is kept.
        if (verdicts[c] < 0) evaluateAhead(state, depth, c, std::min(n - c, state.threads));
        if (verdicts[c] == 0) return nullptr;
        if (state.batchFirstDepth == depth && state.batchFirstCandidate == c) return state.batchFirst.get();
        // Kept, evaluated ahead without its result: evaluate it again below.
    }
    MergedProfile& merged = *state.merged;
    const PrimerProfile& primer = store.workingProfiles[c];
    const bool cached = !state.sequenceClass.empty();
    const PlacementCache::Entry* seen = cached ? state.cache.find(state.sequenceClass[depth], primer) : nullptr;
    bool kept;
    if (seen != nullptr) {
        kept = seen->kept;
        if (kept) {
            merged.length = seen->result.length;
            std::copy(seen->result.residues.begin(), seen->result.residues.end(), merged.residues);
            std::copy(seen->result.breaks.begin(), seen->result.breaks.end(), merged.breaks);
        }
    } else {
        const PlacementVerdict verdict = evaluatePlacement(store.sequenceProfiles[depth], primer,
                                                           store.primerLengthParam, store.degeneracyLimitBits,
                                                           state.engine, *state.alignment, merged);
        kept = verdict == PlacementVerdict::Kept;
        // What the filter refuses is cheaper to refuse again than to keep.
        if (cached && verdict != PlacementVerdict::Filtered)
            state.cache.insert(state.sequenceClass[depth], primer, merged.residues, merged.breaks, merged.length, kept);
    }
    if (!kept) {
        if (ahead && verdicts.empty() && ++state.refusals[depth] >= state.aheadAfterRefusals)
            verdicts.assign(static_cast<size_t>(n), -1);
        return nullptr;
    }
    return &merged;
}

}  // namespace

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

void enterDepth(SearchState& state, int32_t depth) {
    state.verdicts[depth].clear();
    state.refusals[depth] = 0;
    if (state.batchFirstDepth >= depth) state.batchFirstDepth = -1;
}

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
        return 1;
    }

    const MergedProfile* merged = placementInto(state, depth, c);
    if (merged == nullptr) return 0;  // the primer was not touched
    PrimerProfile& primer = store.workingProfiles[c];
    store.savedProfiles[depth] = primer;
    state.primerChanged[depth] = 1;
    primer.assign(merged->residues, merged->breaks, merged->length);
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
}

void recordBestSolution(SearchState& state) {
    ProfileStore& store = state.store;
    store.bestPrimerCount = state.primerCount[store.sequenceCount];
    for (int32_t i = 0; i < store.bestPrimerCount; ++i) store.bestProfiles[i] = store.workingProfiles[i];
    // Along the complete path, the sequence of each depth went into its candidate.
    for (int32_t d = 0; d < store.sequenceCount; ++d) store.bestAssignment[d] = state.candidate[d];
}

}  // namespace vorne
