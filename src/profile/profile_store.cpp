#include "profile/profile_store.hpp"

#include <cmath>

namespace vorne {

void setupProfileStore(ProfileStore& store, const std::vector<std::vector<uint8_t>>& sequenceBuffers,
                       const std::vector<int32_t>& sequenceLengths, int32_t count, int32_t primerLengthParam,
                       double degeneracyLimitBits) {
    store.primerLengthParam = primerLengthParam;
    store.degeneracyLimitBits = degeneracyLimitBits;
    store.sequenceCount = count;
    store.bestPrimerCount = count;

    // New records are zeroed: length 0, no break flags, score 0.0.
    store.workingProfiles.assign(count, PrimerProfile{});
    store.savedProfiles.assign(count, PrimerProfile{});
    store.bestProfiles.assign(count, PrimerProfile{});
    store.sequenceProfiles.assign(count, PrimerProfile{});
    store.pathScore.assign(static_cast<size_t>(count) + 1, 0.0);
    store.bestAssignment.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) store.bestAssignment[i] = i;

    for (int32_t i = 0; i < count; ++i) {
        PrimerProfile& sequence = store.sequenceProfiles[i];
        sequence.length = sequenceLengths[i];
        sequence.residues.assign(sequenceBuffers[i].begin(), sequenceBuffers[i].begin() + sequenceLengths[i]);
        sequence.breaks.assign(static_cast<size_t>(sequenceLengths[i]), 0);
        store.bestProfiles[i] = sequence;
    }
}

void releaseProfileStore(ProfileStore& store) {
    // Swapping with empty vectors gives the memory back, unlike clear().
    std::vector<PrimerProfile>().swap(store.workingProfiles);
    std::vector<PrimerProfile>().swap(store.savedProfiles);
    std::vector<PrimerProfile>().swap(store.bestProfiles);
    std::vector<PrimerProfile>().swap(store.sequenceProfiles);
}

double limitBitsForDegeneracy(int32_t d_max) {
    return std::log10(static_cast<double>(d_max)) / std::log10(2.0);
}

}  // namespace vorne
