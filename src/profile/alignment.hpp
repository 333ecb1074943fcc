// Alignment of the sequence being placed (rows) to one primer profile
// (columns), with free end gaps.
#pragma once

#include <cstdint>
#include <vector>

#include "codes/base_codes.hpp"
#include "limits.hpp"

namespace vorne {

// Marks a gap in the rows of an aligned pair; the byte of the letter d, which
// never meets a base mask there.
inline constexpr uint8_t GAP_MARK = 100;

inline constexpr uint8_t MOVE_UP = 0;        // from (i-1, j): sequence residue against a gap
inline constexpr uint8_t MOVE_LEFT = 1;      // from (i, j-1): primer residue against a gap
inline constexpr uint8_t MOVE_DIAGONAL = 2;  // from (i-1, j-1): two residues in one column

struct AlignmentWorkArea {
    // Inputs, written by the placement step before every call.
    int32_t sequenceLength = 0;
    BaseMask sequenceResidues[PROFILE_CAPACITY] = {};
    int32_t sequenceBreaks[PROFILE_CAPACITY] = {};
    int32_t primerLength = 0;
    BaseMask primerResidues[PROFILE_CAPACITY] = {};
    int32_t primerBreaks[PROFILE_CAPACITY] = {};

    // sequenceLength x primerLength cells, row-major with the primer length
    // as stride. They grow to the largest pair seen and are never cleared:
    // every call writes each cell it uses before reading it, and a small run
    // touches only the memory it needs.
    std::vector<double> scoreMatrix;
    std::vector<uint8_t> moveMatrix;

    // The aligned pair, stored from the alignment's end to its start.
    uint8_t sequenceRow[ALIGNED_ROW_CAPACITY] = {};
    uint8_t primerRow[ALIGNED_ROW_CAPACITY] = {};
    int32_t columns = 0;
};

inline double pairScore(BaseMask x, BaseMask y) { return 2.0 - degeneracyBits(x | y); }

// Reference kernel: fills the matrices and writes the aligned pair.
void alignToProfile(AlignmentWorkArea& work);

}  // namespace vorne
