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
// contiguously), and a score. Only positions 0 .. length-1 have meaning; the
// byte after them is room for a text terminator once decoded to letters.
struct PrimerProfile {
    int32_t length = 0;
    BaseMask residues[PROFILE_CAPACITY] = {};
    int32_t breaks[PROFILE_CAPACITY] = {};
    double score = 0.0;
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
                       const std::vector<int32_t>& sequenceLengths, int32_t count, int32_t l_min,
                       double degeneracyLimitBits);

void releaseProfileStore(ProfileStore& store);

// log2 of the maximum degeneracy, as the quotient of two base-10 logarithms
// (exact for powers of two: 256 gives 8.0, 1 gives 0.0).
double limitBitsForDegeneracy(int32_t d_max);

// Sum over positions of 2.0 - degeneracyBits, less GAP_OPEN_PENALTY per set
// break flag; UNSET_SCORE for an empty profile.
double profileScore(const BaseMask* residues, const int32_t* breaks, int32_t length);

}  // namespace vorne
