// The primer profile record, the four tables of records that the search works
// on, and the score of a profile.
#pragma once

#include <cstdint>
#include <vector>

#include "codes/base_codes.hpp"
#include "limits.hpp"

namespace vorne {

// One input sequence or one primer: a run of positions, each a base mask with
// a break flag (1: the position does not continue the previous one
// contiguously), and a score. Both vectors hold exactly length entries, so a
// record costs what it holds: four records per sequence, and a copy (the
// search saves a primer before every placement) moves only its positions.
struct PrimerProfile {
    int32_t length = 0;
    std::vector<BaseMask> residues;
    std::vector<uint8_t> breaks;
    double score = 0.0;

    // Takes positions 0 .. length-1 of the arrays.
    template <typename Flag>
    void assign(const BaseMask* fromResidues, const Flag* fromBreaks, int32_t count) {
        length = count;
        residues.assign(fromResidues, fromResidues + count);
        breaks.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) breaks[i] = fromBreaks[i] != 0 ? 1 : 0;
    }
};

struct ProfileStore {
    int32_t primerLengthParam = 0;
    double degeneracyLimitBits = 0.0;
    int32_t sequenceCount = 0;
    int32_t bestPrimerCount = 0;

    std::vector<PrimerProfile> sequenceProfiles;  // input sequence i, never changed
    std::vector<PrimerProfile> workingProfiles;   // primers of the partial solution
    std::vector<PrimerProfile> savedProfiles;     // per depth, the primer before its placement
    std::vector<PrimerProfile> bestProfiles;      // primers of the best complete solution
    std::vector<double> pathScore;                // per depth 0 .. sequenceCount
    // Per input sequence, the index of the primer of bestProfiles it went into.
    std::vector<int32_t> bestAssignment;
};

// Copies the encoded sequences into the store: until the search finds
// better, every sequence is its own primer. Throws std::bad_alloc when the
// records cannot be allocated.
void setupProfileStore(ProfileStore& store, const std::vector<std::vector<uint8_t>>& sequenceBuffers,
                       const std::vector<int32_t>& sequenceLengths, int32_t count, int32_t primerLengthParam,
                       double degeneracyLimitBits);

void releaseProfileStore(ProfileStore& store);

// log2 of the maximum degeneracy, as the quotient of two base-10 logarithms
// (exact for powers of two: 256 gives 8.0, 1 gives 0.0).
double limitBitsForDegeneracy(int32_t d_max);

// Sum over positions of 2.0 - degeneracyBits, less GAP_OPEN_PENALTY per set
// break flag; UNSET_SCORE for an empty profile.
template <typename Flag>
double profileScore(const BaseMask* residues, const Flag* breaks, int32_t length) {
    if (length == 0) return UNSET_SCORE;
    double score = 0.0;
    for (int32_t i = 0; i < length; ++i) {
        score += 2.0 - degeneracyBits(residues[i]);
        if (breaks[i] != 0) score -= GAP_OPEN_PENALTY;
    }
    return score;
}

inline double profileScore(const PrimerProfile& profile) {
    return profileScore(profile.residues.data(), profile.breaks.data(), profile.length);
}

}  // namespace vorne
