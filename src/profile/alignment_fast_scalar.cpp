// Scalar engine: one row at a time, without a branch in the cell update.
//
// Every cell keeps what it offers its neighbours instead of its move: the
// cell below gets score - GAP_OPEN after DIAGONAL, the score itself after UP
// (GAP_EXTEND is 0.0, and x - 0.0 is x) and NaN after LEFT, a forbidden turn:
// NaN never wins a comparison and max passes over it, so it drops out like
// the reference's skipped candidate. The cell to the right likewise with UP
// and LEFT swapped. The winner's own value is the score bit for bit, so the
// offers are taken from the candidates, which keeps the chain from cell to
// cell short. SSE2 (every x86-64) does the selections with masks.
#include <emmintrin.h>

#include <cstddef>

#include "profile/alignment_fast.hpp"

namespace vorne::fast_detail {

namespace {

static_assert(GAP_EXTEND_PENALTY == 0.0, "a gap's extension passes the score on unchanged");

// Indexed by (break at i or j) and (diagonal cell reached diagonally).
constexpr double breakPenalty[2] = {0.0, GAP_OPEN_PENALTY};

template <typename T>
T* grown(std::vector<T>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// Lane 0 of yes where the mask's lane 0 is all ones, else of no.
inline __m128d select(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

}  // namespace

void fillScalar(AlignmentWorkArea& work) {
    const int32_t R = work.sequenceLength;
    const int32_t C = work.primerLength;
    const BaseMask* a = work.sequenceResidues;
    const BaseMask* b = work.primerResidues;
    const size_t columns = static_cast<size_t>(C);

    uint8_t* moves = grown(work.fastCellMoves, static_cast<size_t>(R) * columns);
    double* rowScore = grown(work.fastRowScores, columns);
    double* rowOffer = grown(work.fastRowOffers, columns);
    uint8_t* rowDiagonal = grown(work.fastRowDiagonal, columns);
    double* lastColumn = grown(work.fastLastColumn, static_cast<size_t>(R));
    double* lastRow = grown(work.fastLastRow, columns);
    // Column break flags as 0/1, next to the row's flag in the cell update.
    uint8_t* columnBreak = grown(work.fastPrimerCodes, columns);
    for (int32_t j = 0; j < C; ++j) columnBreak[j] = work.primerBreaks[j] != 0 ? 1 : 0;

    for (int32_t j = 0; j < C; ++j) {
        rowScore[j] = pairScore(a[0], b[j]);
        rowOffer[j] = rowScore[j] - GAP_OPEN_PENALTY;
        rowDiagonal[j] = 1;
    }
    lastColumn[0] = rowScore[C - 1];

    for (int32_t i = 1; i < R; ++i) {
        const BaseMask ai = a[i];
        const uint8_t rowBreak = work.sequenceBreaks[i] != 0 ? 1 : 0;
        uint8_t* rowMoves = moves + static_cast<size_t>(i) * columns;

        const double first = pairScore(ai, b[0]);
        double diagonalScore = rowScore[0];
        uint8_t diagonalWasDiagonal = rowDiagonal[0];
        rowScore[0] = first;
        rowOffer[0] = first - GAP_OPEN_PENALTY;
        rowDiagonal[0] = 1;

        const __m128d two = _mm_set_sd(2.0);
        const __m128d open = _mm_set_sd(GAP_OPEN_PENALTY);
        __m128d left = _mm_set_sd(first - GAP_OPEN_PENALTY);
        for (int32_t j = 1; j < C; ++j) {
            __m128d diagonal = _mm_sub_sd(_mm_add_sd(_mm_set_sd(diagonalScore), two),
                                          _mm_set_sd(degeneracyBits(ai | b[j])));
            diagonal = _mm_sub_sd(diagonal,
                                  _mm_set_sd(breakPenalty[(rowBreak | columnBreak[j]) & diagonalWasDiagonal]));
            const __m128d up = _mm_set_sd(rowOffer[j]);
            diagonalScore = rowScore[j];
            diagonalWasDiagonal = rowDiagonal[j];

            // max(x, y) is x > y ? x : y, ties and NaN to y: the reference's
            // strict comparisons in its order.
            const __m128d upWins = _mm_cmpgt_sd(up, diagonal);
            const __m128d best = _mm_max_sd(up, diagonal);
            const __m128d leftWins = _mm_cmpgt_sd(left, best);
            const __m128d score = _mm_max_sd(left, best);
            const __m128d opened = _mm_sub_sd(diagonal, open);
            // NaN (all ones) where the turn is forbidden.
            const __m128d below = _mm_or_pd(select(upWins, up, opened), leftWins);
            left = select(leftWins, left, _mm_or_pd(opened, upWins));

            rowScore[j] = _mm_cvtsd_f64(score);
            rowOffer[j] = _mm_cvtsd_f64(below);
            const int up1 = _mm_movemask_pd(upWins) & 1;
            const int left1 = _mm_movemask_pd(leftWins) & 1;
            rowDiagonal[j] = static_cast<uint8_t>((up1 | left1) ^ 1);
            rowMoves[j] = static_cast<uint8_t>(up1 | (left1 << 1));
        }
        lastColumn[i] = rowScore[C - 1];
    }
    for (int32_t j = 0; j < C; ++j) lastRow[j] = rowScore[j];
}

}  // namespace vorne::fast_detail
