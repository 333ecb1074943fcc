// Alignment of the sequence being placed (rows) to one primer profile
// (columns), with free end gaps.
//
// An alignment reads an AlignmentInput, writes an AlignedPair and keeps its
// matrices or bands in a scratch of its own kernel: the reference kernel's
// below, the fast kernels' in alignment_fast.hpp.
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

// One side of an alignment: a profile's residues and break flags.
struct AlignmentSide {
    int32_t length = 0;
    BaseMask residues[PROFILE_CAPACITY] = {};
    int32_t breaks[PROFILE_CAPACITY] = {};
};

// What an alignment reads: the sequence as rows, the primer as columns, each
// at least one position long.
struct AlignmentInput {
    AlignmentSide sequence;
    AlignmentSide primer;
};

// What an alignment writes.
struct AlignedPair {
    // The pair, stored from the alignment's end to its start; GAP_MARK where
    // a side has no residue.
    uint8_t sequenceRow[ALIGNED_ROW_CAPACITY] = {};
    uint8_t primerRow[ALIGNED_ROW_CAPACITY] = {};
    int32_t columns = 0;

    // The cell the pair ends in (its last column) and that cell's score.
    int32_t endRow = 0;
    int32_t endColumn = 0;
    double endScore = 0.0;
};

// The reference kernel's matrices: sequence length x primer length cells,
// row-major with the primer length as stride. They grow to the largest pair
// seen and are never cleared: every call writes each cell it uses before
// reading it, and a small run touches only the memory it needs.
struct ReferenceAlignmentScratch {
    std::vector<double> scoreMatrix;
    std::vector<uint8_t> moveMatrix;
};

inline double pairScore(BaseMask x, BaseMask y) { return 2.0 - degeneracyBits(x | y); }

// Reference kernel: fills the matrices and writes the aligned pair.
void alignToProfile(const AlignmentInput& input, ReferenceAlignmentScratch& scratch, AlignedPair& pair);

}  // namespace vorne
