#include "profile/alignment.hpp"

namespace vorne {

// With a(i) the sequence residues, b(j) the primer residues, S the scores and
// M the moves, for 1 <= i < R and 1 <= j < C:
//
//   diag = (S[i-1][j-1] + 2.0) - bits(a(i) | b(j))
//          - GAP_OPEN_PENALTY  if (break at i or at j) and M[i-1][j-1] = DIAGONAL
//   up   = S[i-1][j] - (M[i-1][j] = DIAGONAL ? GAP_OPEN : GAP_EXTEND),  unless M[i-1][j] = LEFT
//   left = S[i][j-1] - (M[i][j-1] = DIAGONAL ? GAP_OPEN : GAP_EXTEND),  unless M[i][j-1] = UP
//   S[i][j] = max(diag, up, left), ties kept in that order (strict >).
//
// Row 0 and column 0 score their own pair alone (free leading overhangs) and
// hold DIAGONAL. The end cell is the best of the last row and last column:
// the corner, then the lowest row of the last column, then the leftmost
// column of the last row, each only when strictly better (free trailing
// overhangs).
void alignToProfile(AlignmentWorkArea& work) {
    const int32_t R = work.sequenceLength;
    const int32_t C = work.primerLength;
    const BaseMask* a = work.sequenceResidues;
    const BaseMask* b = work.primerResidues;
    const size_t cells = static_cast<size_t>(R) * static_cast<size_t>(C);
    if (work.scoreMatrix.size() < cells) {
        work.scoreMatrix.resize(cells);
        work.moveMatrix.resize(cells);
    }
    double* S = work.scoreMatrix.data();
    uint8_t* M = work.moveMatrix.data();
    auto at = [C](int32_t i, int32_t j) { return static_cast<size_t>(i) * static_cast<size_t>(C) + static_cast<size_t>(j); };

    for (int32_t i = 0; i < R; ++i) {
        S[at(i, 0)] = pairScore(a[i], b[0]);
        M[at(i, 0)] = MOVE_DIAGONAL;
    }
    for (int32_t j = 0; j < C; ++j) {
        S[at(0, j)] = pairScore(a[0], b[j]);
        M[at(0, j)] = MOVE_DIAGONAL;
    }

    for (int32_t i = 1; i < R; ++i) {
        for (int32_t j = 1; j < C; ++j) {
            double best = (S[at(i - 1, j - 1)] + 2.0) - degeneracyBits(a[i] | b[j]);
            uint8_t move = MOVE_DIAGONAL;
            if ((work.sequenceBreaks[i] != 0 || work.primerBreaks[j] != 0) && M[at(i - 1, j - 1)] == MOVE_DIAGONAL)
                best = best - GAP_OPEN_PENALTY;
            const uint8_t above = M[at(i - 1, j)];
            if (above != MOVE_LEFT) {
                double v = S[at(i - 1, j)] - (above == MOVE_DIAGONAL ? GAP_OPEN_PENALTY : GAP_EXTEND_PENALTY);
                if (v > best) {
                    best = v;
                    move = MOVE_UP;
                }
            }
            const uint8_t before = M[at(i, j - 1)];
            if (before != MOVE_UP) {
                double h = S[at(i, j - 1)] - (before == MOVE_DIAGONAL ? GAP_OPEN_PENALTY : GAP_EXTEND_PENALTY);
                if (h > best) {
                    best = h;
                    move = MOVE_LEFT;
                }
            }
            S[at(i, j)] = best;
            M[at(i, j)] = move;
        }
    }

    double best = S[at(R - 1, C - 1)];
    int32_t endRow = R - 1;
    int32_t endColumn = C - 1;
    for (int32_t i = 0; i < R - 1; ++i) {
        if (S[at(i, C - 1)] > best) {
            best = S[at(i, C - 1)];
            endRow = i;
            endColumn = C - 1;
        }
    }
    for (int32_t j = 0; j < C - 1; ++j) {
        if (S[at(R - 1, j)] > best) {
            best = S[at(R - 1, j)];
            endRow = R - 1;
            endColumn = j;
        }
    }

    work.endRow = endRow;
    work.endColumn = endColumn;
    work.endScore = best;

    int32_t i = endRow;
    int32_t j = endColumn;
    int32_t k = 0;
    while (i != -1 && j != -1) {
        switch (M[at(i, j)]) {
            case MOVE_UP:
                work.sequenceRow[k] = a[i];
                work.primerRow[k] = GAP_MARK;
                --i;
                break;
            case MOVE_LEFT:
                work.sequenceRow[k] = GAP_MARK;
                work.primerRow[k] = b[j];
                --j;
                break;
            default:
                work.sequenceRow[k] = a[i];
                work.primerRow[k] = b[j];
                --i;
                --j;
                break;
        }
        ++k;
    }
    // The walk leaves through row 0 or column 0; what remains of the other
    // side is its leading overhang, emitted against gaps.
    if (i == -1) {
        for (; j >= 0; --j, ++k) {
            work.sequenceRow[k] = GAP_MARK;
            work.primerRow[k] = b[j];
        }
    } else if (j == -1) {
        for (; i >= 0; --i, ++k) {
            work.sequenceRow[k] = a[i];
            work.primerRow[k] = GAP_MARK;
        }
    }
    work.columns = k;
}

}  // namespace vorne
