#include "search/placement.hpp"

#include <cstring>

#include "profile/merge.hpp"
#include "profile/trim.hpp"

namespace vorne {

namespace {

void loadSide(const PrimerProfile& profile, int32_t& length, BaseMask* residues, int32_t* breaks) {
    length = profile.length;
    std::memcpy(residues, profile.residues, static_cast<size_t>(profile.length));
    std::memcpy(breaks, profile.breaks, static_cast<size_t>(profile.length) * sizeof(int32_t));
}

}  // namespace

int placeSequence(SearchState& state, int32_t depth) {
    ProfileStore& store = state.store;
    const int32_t c = state.candidate[depth];
    const int32_t n = state.primerCount[depth];

    if (c == n) {
        // A new primer is the sequence itself, whole and untrimmed.
        state.primerCount[depth + 1] = n + 1;
        PrimerProfile& primer = store.workingProfiles[n];
        primer = store.sequenceProfiles[depth];
        primer.score = profileScore(primer.residues, primer.breaks, primer.length);
        store.pathScore[depth + 1] = store.pathScore[depth] + primer.score;
        return 1;
    }

    PrimerProfile& primer = store.workingProfiles[c];
    store.savedProfiles[depth] = primer;
    AlignmentWorkArea& work = state.workArea;
    loadSide(store.sequenceProfiles[depth], work.sequenceLength, work.sequenceResidues, work.sequenceBreaks);
    loadSide(primer, work.primerLength, work.primerResidues, work.primerBreaks);
    alignToProfile(work);
    // The merge writes straight into the primer; its old contents are read
    // only through the copies in the work area.
    primer.length = mergeAlignedPair(work.sequenceRow, work.sequenceBreaks, work.primerRow, work.primerBreaks,
                                     primer.residues, primer.breaks, work.columns);
    trimToPrimerWindows(primer.residues, primer.breaks, primer.length, store.primerLengthParam,
                        store.degeneracyLimitBits);
    if (primer.length == 0) return 0;
    primer.score = profileScore(primer.residues, primer.breaks, primer.length);
    store.pathScore[depth + 1] = (store.pathScore[depth] - store.savedProfiles[depth].score) + primer.score;
    state.primerCount[depth + 1] = n;
    return 1;
}

void restorePrimer(SearchState& state, int32_t depth) {
    state.store.workingProfiles[state.candidate[depth]] = state.store.savedProfiles[depth];
}

void recordBestSolution(SearchState& state) {
    ProfileStore& store = state.store;
    store.bestPrimerCount = state.primerCount[store.sequenceCount];
    for (int32_t i = 0; i < store.bestPrimerCount; ++i) store.bestProfiles[i] = store.workingProfiles[i];
    // Along the complete path, the sequence of each depth went into its candidate.
    for (int32_t d = 0; d < store.sequenceCount; ++d) store.bestAssignment[d] = state.candidate[d];
}

}  // namespace vorne
