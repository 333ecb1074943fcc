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

    // The cell the pair ends in (its last column) and that cell's score.
    int32_t endRow = 0;
    int32_t endColumn = 0;
    double endScore = 0.0;

    // Scratch of the fast kernels (alignment_fast.hpp). Grown to the largest
    // pair seen, never cleared; no R x C scores are kept.
    std::vector<uint8_t> fastCellMoves;        // scalar engine: one move code per cell, row-major
    std::vector<uint32_t> fastBandMoves;       // vector engine: two bits per cell, 16-row bands
    std::vector<double> fastRowScores;         // scores of the row above the rows being computed
    std::vector<double> fastRowOffers;         // what each cell of that row offers the cell below
    std::vector<uint8_t> fastRowDiagonal;      // scalar engine: that row's cells reached diagonally
    std::vector<double> fastLastColumn;        // scores of the last column, row by row
    std::vector<double> fastLastRow;           // scores of the last row, column by column
    std::vector<uint8_t> fastPrimerCodes;      // the primer's masks and break flags as the engine reads them
    std::vector<uint8_t> fastPrimerBlocks;     // vector engine: the same as one 32-byte block a step
    std::vector<uint8_t> fastStepBreaks;       // vector engine: steps whose cells meet a primer break
    int32_t fastMoveLayout = 0;                // which of the two move stores the last fast call filled
    int32_t fastBandSteps = 0;                 // vector engine: steps (words of moves) per band
};

inline double pairScore(BaseMask x, BaseMask y) { return 2.0 - degeneracyBits(x | y); }

// Reference kernel: fills the matrices and writes the aligned pair.
void alignToProfile(AlignmentWorkArea& work);

}  // namespace vorne
