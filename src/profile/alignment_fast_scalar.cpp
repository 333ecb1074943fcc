// Scalar engine: one row at a time, without a branch in the cell update.
//
// Every cell keeps what it offers its neighbours instead of its move: the
// cell below gets score - GAP_OPEN after DIAGONAL, the score itself after UP
// (GAP_EXTEND is 0.0, and x - 0.0 is x) and NaN after LEFT, a forbidden turn:
// NaN never wins a comparison and max passes over it, so it drops out like
// the reference's skipped candidate. The cell to the right likewise with UP
// and LEFT swapped. The winner's own value is the score bit for bit, so the
// offers are taken from the candidates, which keeps the chain from cell to
// cell short. On x86-64 SSE2 (every such CPU has it) does the selections with
// masks; elsewhere, and in a portable build, plain C++ does the same.
#include <cstddef>
#include <limits>

#include "profile/alignment_fast.hpp"
#include "profile/cpu_features.hpp"

#if VORNE_X86_PATHS
#include <emmintrin.h>
#endif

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

// The operations of the cell update. max(x, y) is x > y ? x : y, ties and
// NaN to y: the reference's strict comparisons in its order.
#if VORNE_X86_PATHS
// A double in lane 0; a comparison's mask is all ones (a NaN) or all zeros.
using Value = __m128d;
using Mask = __m128d;
inline Value valueOf(double x) { return _mm_set_sd(x); }
inline double doubleOf(Value x) { return _mm_cvtsd_f64(x); }
inline Value add(Value x, Value y) { return _mm_add_sd(x, y); }
inline Value subtract(Value x, Value y) { return _mm_sub_sd(x, y); }
inline Mask greater(Value x, Value y) { return _mm_cmpgt_sd(x, y); }
inline Value maximum(Value x, Value y) { return _mm_max_sd(x, y); }
inline Value select(Mask mask, Value yes, Value no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
// NaN where the mask is set, else x.
inline Value forbidWhere(Mask mask, Value x) { return _mm_or_pd(x, mask); }
inline int isSet(Mask mask) { return _mm_movemask_pd(mask) & 1; }
#else
using Value = double;
using Mask = bool;
inline Value valueOf(double x) { return x; }
inline double doubleOf(Value x) { return x; }
inline Value add(Value x, Value y) { return x + y; }
inline Value subtract(Value x, Value y) { return x - y; }
inline Mask greater(Value x, Value y) { return x > y; }
inline Value maximum(Value x, Value y) { return x > y ? x : y; }
inline Value select(Mask mask, Value yes, Value no) { return mask ? yes : no; }
inline Value forbidWhere(Mask mask, Value x) { return mask ? std::numeric_limits<double>::quiet_NaN() : x; }
inline int isSet(Mask mask) { return mask ? 1 : 0; }
#endif

}  // namespace

void fillScalar(const AlignmentInput& input, ScalarScratch& scratch, EdgeScores& edges) {
    const int32_t R = input.sequence.length;
    const int32_t C = input.primer.length;
    const BaseMask* a = input.sequence.residues;
    const BaseMask* b = input.primer.residues;
    const size_t columns = static_cast<size_t>(C);

    uint8_t* moves = grown(scratch.cellMoves, static_cast<size_t>(R) * columns);
    double* rowScore = grown(scratch.rowScores, columns);
    double* rowOffer = grown(scratch.rowOffers, columns);
    uint8_t* rowDiagonal = grown(scratch.rowDiagonal, columns);
    double* lastColumn = grown(edges.lastColumn, static_cast<size_t>(R));
    double* lastRow = grown(edges.lastRow, columns);
    // Column break flags as 0/1, next to the row's flag in the cell update.
    uint8_t* columnBreak = grown(scratch.columnBreaks, columns);
    for (int32_t j = 0; j < C; ++j) columnBreak[j] = input.primer.breaks[j] != 0 ? 1 : 0;

    for (int32_t j = 0; j < C; ++j) {
        rowScore[j] = pairScore(a[0], b[j]);
        rowOffer[j] = rowScore[j] - GAP_OPEN_PENALTY;
        rowDiagonal[j] = 1;
    }
    lastColumn[0] = rowScore[C - 1];

    for (int32_t i = 1; i < R; ++i) {
        const BaseMask ai = a[i];
        const uint8_t rowBreak = input.sequence.breaks[i] != 0 ? 1 : 0;
        uint8_t* rowMoves = moves + static_cast<size_t>(i) * columns;

        const double first = pairScore(ai, b[0]);
        double diagonalScore = rowScore[0];
        uint8_t diagonalWasDiagonal = rowDiagonal[0];
        rowScore[0] = first;
        rowOffer[0] = first - GAP_OPEN_PENALTY;
        rowDiagonal[0] = 1;

        const Value two = valueOf(2.0);
        const Value open = valueOf(GAP_OPEN_PENALTY);
        Value left = valueOf(first - GAP_OPEN_PENALTY);
        for (int32_t j = 1; j < C; ++j) {
            Value diagonal = subtract(add(valueOf(diagonalScore), two), valueOf(degeneracyBits(ai | b[j])));
            diagonal = subtract(diagonal, valueOf(breakPenalty[(rowBreak | columnBreak[j]) & diagonalWasDiagonal]));
            const Value up = valueOf(rowOffer[j]);
            diagonalScore = rowScore[j];
            diagonalWasDiagonal = rowDiagonal[j];

            const Mask upWins = greater(up, diagonal);
            const Value best = maximum(up, diagonal);
            const Mask leftWins = greater(left, best);
            const Value score = maximum(left, best);
            const Value opened = subtract(diagonal, open);
            const Value below = forbidWhere(leftWins, select(upWins, up, opened));
            left = select(leftWins, left, forbidWhere(upWins, opened));

            rowScore[j] = doubleOf(score);
            rowOffer[j] = doubleOf(below);
            const int up1 = isSet(upWins);
            const int left1 = isSet(leftWins);
            rowDiagonal[j] = static_cast<uint8_t>((up1 | left1) ^ 1);
            rowMoves[j] = static_cast<uint8_t>(up1 | (left1 << 1));
        }
        lastColumn[i] = rowScore[C - 1];
    }
    for (int32_t j = 0; j < C; ++j) lastRow[j] = rowScore[j];
}

}  // namespace vorne::fast_detail
