#include "profile/alignment.hpp"

#include <cstddef>

#include "profile/alignment_traceback.hpp"

namespace vorne {

namespace {

// The move matrix as the walk back reads it.
struct MatrixMoves {
    const uint8_t* moves;
    ptrdiff_t stride;  // the primer length
    ptrdiff_t at;      // the cell the walk stands on
    uint8_t move() const { return moves[at]; }
    void up() { at -= stride; }
    void left() { at -= 1; }
    void diagonal() { at -= stride + 1; }
};

}  // namespace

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
// overhangs); the walk back follows the moves from there (alignment_traceback.hpp).
void alignToProfile(const AlignmentInput& input, ReferenceAlignmentScratch& scratch, AlignedPair& pair) {
    const int32_t R = input.sequence.length;
    const int32_t C = input.primer.length;
    const BaseMask* a = input.sequence.residues;
    const BaseMask* b = input.primer.residues;
    const int32_t* sequenceBreaks = input.sequence.breaks;
    const int32_t* primerBreaks = input.primer.breaks;
    const size_t cells = static_cast<size_t>(R) * static_cast<size_t>(C);
    if (scratch.scoreMatrix.size() < cells) {
        scratch.scoreMatrix.resize(cells);
        scratch.moveMatrix.resize(cells);
    }
    double* S = scratch.scoreMatrix.data();
    uint8_t* M = scratch.moveMatrix.data();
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
            if ((sequenceBreaks[i] != 0 || primerBreaks[j] != 0) && M[at(i - 1, j - 1)] == MOVE_DIAGONAL)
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

    pickEndCell(
        R, C, [&](int32_t i) { return S[at(i, C - 1)]; }, [&](int32_t j) { return S[at(R - 1, j)]; }, pair);
    traceBack(input, MatrixMoves{M, static_cast<ptrdiff_t>(C), static_cast<ptrdiff_t>(at(pair.endRow, pair.endColumn))},
              pair);
}

}  // namespace vorne
