#include "profile/profile_store.hpp"

#include <cmath>
#include <cstring>

namespace vorne {

void setupProfileStore(ProfileStore& store, const std::vector<std::vector<uint8_t>>& sequenceBuffers,
                       const std::vector<int32_t>& sequenceLengths, int32_t count, int32_t l_min,
                       double degeneracyLimitBits) {
    store.primerLengthParam = l_min;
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
        for (PrimerProfile* profile : {&store.bestProfiles[i], &store.sequenceProfiles[i]}) {
            profile->length = sequenceLengths[i];
            std::memcpy(profile->residues, sequenceBuffers[i].data(), static_cast<size_t>(sequenceLengths[i]));
        }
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

double profileScore(const BaseMask* residues, const int32_t* breaks, int32_t length) {
    if (length == 0) return UNSET_SCORE;
    double score = 0.0;
    for (int32_t i = 0; i < length; ++i) {
        score += 2.0 - degeneracyBits(residues[i]);
        if (breaks[i] != 0) score -= GAP_OPEN_PENALTY;
    }
    return score;
}

}  // namespace vorne
