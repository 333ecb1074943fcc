// The end of every alignment kernel: the end cell from the scores of the
// last row and the last column, then the walk back over the kernel's moves.
// Written once for the reference and the fast kernels; each kernel brings
// only its own way of reading scores and moves.
#pragma once

#include <cstdint>

#include "profile/alignment.hpp"

namespace vorne {

// The end cell: the corner, then the last column from row 0, then the last
// row from column 0, each only when strictly better (free trailing
// overhangs). lastColumn(i) and lastRow(j) give the scores of cells
// (i, C - 1) and (R - 1, j). Writes the pair's end cell and score.
template <typename LastColumn, typename LastRow>
inline void pickEndCell(int32_t R, int32_t C, const LastColumn& lastColumn, const LastRow& lastRow,
                        AlignedPair& pair) {
    double best = lastColumn(R - 1);
    int32_t endRow = R - 1;
    int32_t endColumn = C - 1;
    for (int32_t i = 0; i < R - 1; ++i) {
        if (lastColumn(i) > best) {
            best = lastColumn(i);
            endRow = i;
            endColumn = C - 1;
        }
    }
    for (int32_t j = 0; j < C - 1; ++j) {
        if (lastRow(j) > best) {
            best = lastRow(j);
            endRow = R - 1;
            endColumn = j;
        }
    }
    pair.endRow = endRow;
    pair.endColumn = endColumn;
    pair.endScore = best;
}

// The walk from the pair's end cell back to row 0 or column 0, writing the
// pair from its end. `moves` is a cursor standing on the end cell: move()
// is the move of the cell it stands on (MOVE_UP, MOVE_LEFT or
// MOVE_DIAGONAL), and up(), left() and diagonal() step it to the cell that
// move came from. It is read only on interior cells (row and column >= 1).
template <typename MoveCursor>
inline void traceBack(const AlignmentInput& input, MoveCursor moves, AlignedPair& pair) {
    const BaseMask* a = input.sequence.residues;
    const BaseMask* b = input.primer.residues;
    uint8_t* sequenceRow = pair.sequenceRow;
    uint8_t* primerRow = pair.primerRow;
    int32_t i = pair.endRow;
    int32_t j = pair.endColumn;
    int32_t k = 0;
    while (i >= 1 && j >= 1) {
        const uint8_t move = moves.move();
        if (move == MOVE_DIAGONAL) {
            sequenceRow[k] = a[i];
            primerRow[k] = b[j];
            --i;
            --j;
            moves.diagonal();
        } else if (move == MOVE_UP) {
            sequenceRow[k] = a[i];
            primerRow[k] = GAP_MARK;
            --i;
            moves.up();
        } else {
            sequenceRow[k] = GAP_MARK;
            primerRow[k] = b[j];
            --j;
            moves.left();
        }
        ++k;
    }
    // Row 0 and column 0 score their own pair alone: the walk leaves them
    // diagonally, and what remains of the other side is its leading
    // overhang, against gaps.
    if (i >= 0 && j >= 0) {
        sequenceRow[k] = a[i];
        primerRow[k] = b[j];
        --i;
        --j;
        ++k;
    }
    for (; j >= 0; --j, ++k) {
        sequenceRow[k] = GAP_MARK;
        primerRow[k] = b[j];
    }
    for (; i >= 0; --i, ++k) {
        sequenceRow[k] = a[i];
        primerRow[k] = GAP_MARK;
    }
    pair.columns = k;
}

}  // namespace vorne
