#include "profile/window_filter.hpp"

#include <algorithm>
#include <cmath>

#include "limits.hpp"
#include "profile/cpu_features.hpp"

#if VORNE_X86_PATHS
#include <immintrin.h>
#endif

namespace vorne {

namespace {

// Added to twice the limit before the half-bit sums are compared with it:
// far above any rounding of a double sum of at most MAX_SEQUENCE_LENGTH
// table values, far below half a bit.
constexpr double SUM_MARGIN = 0.01;

// Half-bit weights are kept in 0..MAX_HALF_BITS, so a run of primerLengthParam
// cells sums to at most MAX_HALF_BITS * primerLengthParam, which fits an int16_t
// for every length a profile can have.
constexpr int16_t MAX_HALF_BITS = 4;
static_assert(MAX_HALF_BITS * PROFILE_CAPACITY <= INT16_MAX);

// Rows updated together in one pass over the diagonals: each entry of the
// diagonal array is loaded and stored once for all of them.
constexpr int32_t FUSED_ROWS = 4;

// Columns outside the matrix on either side that a pass reads, as zero
// weights that no run may end in; at least FUSED_ROWS - 1.
constexpr int32_t EDGE = 16;

// A weight row holds columns -(EDGE + L) .. C + EDGE - 1; the columns before
// 0 are zero, so that the cell L rows up a diagonal reads 0 where it would
// lie before column 0. Building a row may write up to a block of 32 columns
// past C - 1 before those are cleared again.
constexpr int32_t BUILD_BLOCK = 32;
constexpr int32_t WEIGHT_STRIDE = (2 * EDGE + 2 * PROFILE_CAPACITY + BUILD_BLOCK + 15) / 16 * 16;
// Weight row 16 is all zero: the rows before row 0 and after the last.
constexpr int32_t ZERO_ROW = 16;

int16_t halfBitsFloor(BaseMask mask) {
    const double halfBits = std::floor(2.0 * degeneracyBits(mask));
    return static_cast<int16_t>(std::clamp(halfBits, 0.0, static_cast<double>(MAX_HALF_BITS)));
}

// Runs of up to this many cells sum to at most MAX_HALF_BITS * 31 = 124 and
// fit a signed byte: twice the lanes of a vector.
constexpr int32_t BYTE_SUM_MAX_LENGTH = 31;
static_assert(MAX_HALF_BITS * BYTE_SUM_MAX_LENGTH <= INT8_MAX);

// The weights of one row mask against every column: out[j] = weights[code
// of column j], the sixteen weights of that row mask indexed by column mask.
// `codes` holds the column masks and may be read up to a BUILD_BLOCK past C.
template <typename Sum>
void buildWeightRowPlain(const uint8_t* codes, int32_t C, const Sum* weights, Sum* out) {
    for (int32_t j = 0; j < C; ++j) out[j] = weights[codes[j]];
}

#if VORNE_X86_PATHS
// The same as a byte shuffle of 32 columns at a time; writes up to a
// BUILD_BLOCK past C.
template <typename Sum>
__attribute__((target("avx2"))) void buildWeightRowAvx2(const uint8_t* codes, int32_t C, const Sum* weights,
                                                        Sum* out) {
    alignas(16) uint8_t table[16];
    for (int32_t k = 0; k < 16; ++k) table[k] = static_cast<uint8_t>(weights[k]);
    const __m256i lookup = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
    for (int32_t j = 0; j < C; j += BUILD_BLOCK) {
        const __m256i column = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j));
        const __m256i bytes = _mm256_shuffle_epi8(lookup, column);
        if constexpr (sizeof(Sum) == 1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), bytes);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j + 16),
                                _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
        }
    }
}
#endif

enum class WeightBuild { Plain, Avx2 };

// With d(i, j) the half-bit sum of the last L cells of the diagonal through
// (i, j), ending there (cells outside the matrix count 0):
//
//   d(i, j) = d(i-1, j-1) + w(i, j) - w(i-L, j-L)
//
// kept in one entry per diagonal, index j - i + R - 1, updated in place
// FUSED_ROWS rows at a time. A run ends at (i, j) when row i and column j
// each have L-1 unflagged positions before them; limit[j] is the largest
// admissible sum in column j, or -1 where no run can end there. Rows are
// scanned from the top, so a similar pair exits within the first L rows.
//
// w(i, j) = weight[mask of row i][j] is built for each row mask on its first
// use. The caller has checked that some row can end a run. Sum is int8_t
// where runs are at most BYTE_SUM_MAX_LENGTH cells, else int16_t: every d
// is a sum of L weights and fits, so both give the same verdict.
//
// Written once and compiled twice, into the plain function and, where the
// build has x86 paths, into one with target("avx2") whose loops the compiler
// vectorises over 16 or 32 columns: inlined, the body takes its caller's
// target.
template <typename Sum, WeightBuild Build>
__attribute__((always_inline)) inline bool anyDiagonalRunWithin(const BaseMask* rowResidues, const int32_t* rowBreaks,
                                                                int32_t R, const BaseMask* columnResidues,
                                                                const int32_t* columnBreaks, int32_t C, int32_t L,
                                                                int16_t limitHalfBits, const int16_t* halfBits) {
    constexpr Sum CLOSED = -1;
    alignas(32) Sum columnLimit[EDGE + PROFILE_CAPACITY + EDGE];
    Sum* const limit = columnLimit + EDGE;
    const auto limitSum = static_cast<Sum>(limitHalfBits);
    std::fill(columnLimit, limit, CLOSED);
    for (int32_t j = 0; j < C; ++j) limit[j] = j >= L - 1 ? limitSum : CLOSED;
    std::fill(limit + C, limit + C + EDGE, CLOSED);
    // A flag at p lies after the first cell of every run ending in p .. p+L-2.
    // Flags are rare: blocks without one are passed over whole.
    constexpr int32_t FLAG_BLOCK = 64;
    for (int32_t start = 1; start < C; start += FLAG_BLOCK) {
        const int32_t end = std::min(start + FLAG_BLOCK, C);
        int32_t flagged = 0;
        for (int32_t p = start; p < end; ++p) flagged |= columnBreaks[p];
        if (flagged == 0) continue;
        for (int32_t p = start; p < end; ++p) {
            if (columnBreaks[p] != 0) std::fill(limit + p, limit + std::min(p + L - 1, C), CLOSED);
        }
    }
    Sum anyColumn = 0;
    for (int32_t j = 0; j < C; ++j) anyColumn |= static_cast<Sum>(limit[j] >= 0);
    if (anyColumn == 0) return false;
    // Every run is within the limit: one unbroken run on each side suffices.
    if (limitHalfBits >= MAX_HALF_BITS * L) return true;

    // The column masks as bytes, for the weight rows.
    alignas(32) uint8_t columnCodes[PROFILE_CAPACITY + BUILD_BLOCK];
    for (int32_t j = 0; j < C; ++j) columnCodes[j] = static_cast<uint8_t>(columnResidues[j] & 15);
    std::fill(columnCodes + C, columnCodes + C + BUILD_BLOCK, uint8_t{0});

    alignas(32) Sum weight[17][WEIGHT_STRIDE];
    bool built[17] = {};
    const int32_t columnZero = EDGE + L;  // index of column 0 in a weight row
    const int32_t rowSpan = columnZero + C + EDGE;
    std::fill(weight[ZERO_ROW], weight[ZERO_ROW] + rowSpan, static_cast<Sum>(0));
    built[ZERO_ROW] = true;

    // Entry j - i + R - 1 of the diagonal array sits at DIAGONAL_OFFSET
    // beyond that, so that a pass may start FUSED_ROWS - 1 entries early.
    constexpr int32_t DIAGONAL_OFFSET = FUSED_ROWS - 1;
    alignas(32) Sum diagonal[DIAGONAL_OFFSET + 2 * PROFILE_CAPACITY];
    std::fill(diagonal, diagonal + (DIAGONAL_OFFSET + R + C - 1), static_cast<Sum>(0));

    int32_t runStart = 0;  // last row that a run may not extend across
    for (int32_t i = 0; i < R; i += FUSED_ROWS) {
        // Rows i .. i+FUSED_ROWS-1; in the pass, row i+r meets column
        // x + r - (FUSED_ROWS-1) at entry x.
        const Sum* added[FUSED_ROWS];
        const Sum* dropped[FUSED_ROWS];
        bool runEnds[FUSED_ROWS];
        for (int32_t r = 0; r < FUSED_ROWS; ++r) {
            const int32_t row = i + r;
            const int32_t shift = columnZero + r - (FUSED_ROWS - 1);
            if (row >= R) {
                runEnds[r] = false;
                added[r] = weight[ZERO_ROW] + shift;
                dropped[r] = weight[ZERO_ROW] + shift;
                continue;
            }
            if (rowBreaks[row] != 0) runStart = row;
            runEnds[r] = row - runStart >= L - 1;
            const int32_t mask = rowResidues[row] & 15;
            if (!built[mask]) {
                Sum weights[16];
                for (int32_t k = 0; k < 16; ++k) weights[k] = static_cast<Sum>(halfBits[(mask | k) & 15]);
                Sum* out = weight[mask];
                std::fill(out, out + columnZero, static_cast<Sum>(0));
#if VORNE_X86_PATHS
                if constexpr (Build == WeightBuild::Avx2)
                    buildWeightRowAvx2(columnCodes, C, weights, out + columnZero);
                else
#endif
                    buildWeightRowPlain(columnCodes, C, weights, out + columnZero);
                std::fill(out + columnZero + C, out + rowSpan, static_cast<Sum>(0));
                built[mask] = true;
            }
            added[r] = weight[mask] + shift;
            dropped[r] = row >= L ? weight[rowResidues[row - L] & 15] + (shift - L) : weight[ZERO_ROW] + shift;
        }

        Sum* __restrict d = diagonal + DIAGONAL_OFFSET + (R - 1 - i) - (FUSED_ROWS - 1);
        const Sum* __restrict lim = limit - (FUSED_ROWS - 1);
        const Sum* __restrict add0 = added[0];
        const Sum* __restrict add1 = added[1];
        const Sum* __restrict add2 = added[2];
        const Sum* __restrict add3 = added[3];
        const Sum* __restrict drop0 = dropped[0];
        const Sum* __restrict drop1 = dropped[1];
        const Sum* __restrict drop2 = dropped[2];
        const Sum* __restrict drop3 = dropped[3];
        Sum within0 = 0;
        Sum within1 = 0;
        Sum within2 = 0;
        Sum within3 = 0;
        const int32_t span = C + FUSED_ROWS - 1;
        for (int32_t x = 0; x < span; ++x) {
            Sum sum = d[x];
            sum = static_cast<Sum>(sum + add0[x] - drop0[x]);
            within0 |= static_cast<Sum>(sum <= lim[x]);
            sum = static_cast<Sum>(sum + add1[x] - drop1[x]);
            within1 |= static_cast<Sum>(sum <= lim[x + 1]);
            sum = static_cast<Sum>(sum + add2[x] - drop2[x]);
            within2 |= static_cast<Sum>(sum <= lim[x + 2]);
            sum = static_cast<Sum>(sum + add3[x] - drop3[x]);
            within3 |= static_cast<Sum>(sum <= lim[x + 3]);
            d[x] = sum;
        }
        static_assert(FUSED_ROWS == 4, "the pass above names its rows");
        if ((within0 != 0 && runEnds[0]) || (within1 != 0 && runEnds[1]) || (within2 != 0 && runEnds[2]) ||
            (within3 != 0 && runEnds[3]))
            return true;
    }
    return false;
}

bool anyDiagonalRunWithinPlain(const BaseMask* rowResidues, const int32_t* rowBreaks, int32_t R,
                               const BaseMask* columnResidues, const int32_t* columnBreaks, int32_t C, int32_t L,
                               int16_t limitHalfBits, const int16_t* halfBits) {
    if (L <= BYTE_SUM_MAX_LENGTH)
        return anyDiagonalRunWithin<int8_t, WeightBuild::Plain>(rowResidues, rowBreaks, R, columnResidues,
                                                                columnBreaks, C, L, limitHalfBits, halfBits);
    return anyDiagonalRunWithin<int16_t, WeightBuild::Plain>(rowResidues, rowBreaks, R, columnResidues, columnBreaks,
                                                             C, L, limitHalfBits, halfBits);
}

#if VORNE_X86_PATHS
__attribute__((target("avx2"))) bool anyDiagonalRunWithinAvx2(const BaseMask* rowResidues, const int32_t* rowBreaks,
                                                               int32_t R, const BaseMask* columnResidues,
                                                               const int32_t* columnBreaks, int32_t C, int32_t L,
                                                               int16_t limitHalfBits, const int16_t* halfBits) {
    if (L <= BYTE_SUM_MAX_LENGTH)
        return anyDiagonalRunWithin<int8_t, WeightBuild::Avx2>(rowResidues, rowBreaks, R, columnResidues,
                                                               columnBreaks, C, L, limitHalfBits, halfBits);
    return anyDiagonalRunWithin<int16_t, WeightBuild::Avx2>(rowResidues, rowBreaks, R, columnResidues, columnBreaks,
                                                            C, L, limitHalfBits, halfBits);
}
#endif

}  // namespace

bool placementMayKeepWindow(const AlignmentInput& input, int32_t primerLengthParam, double limitBits) {
    const int32_t L = primerLengthParam;
    if (L <= 0 || std::isnan(limitBits)) return true;
    const int32_t R = input.sequence.length;
    const int32_t C = input.primer.length;
    // Merging never gives more positions than the shorter side has.
    if (R < L || C < L) return false;
    if (R > PROFILE_CAPACITY || C > PROFILE_CAPACITY) return true;

    // A run sums to at least 0 half-bits: a negative allowance admits none.
    const double allowed = 2.0 * limitBits + SUM_MARGIN;
    if (allowed < 0.0) return false;

    // The test is the same with the two sides exchanged: the shorter side
    // gives the rows of the scan, so that its vectorised loops run along the
    // longer one.
    const bool sequenceAlongRows = R <= C;
    const AlignmentSide& rowSide = sequenceAlongRows ? input.sequence : input.primer;
    const AlignmentSide& columnSide = sequenceAlongRows ? input.primer : input.sequence;
    const BaseMask* rowResidues = rowSide.residues;
    const int32_t* rowBreaks = rowSide.breaks;
    const int32_t rows = rowSide.length;
    const BaseMask* columnResidues = columnSide.residues;
    const int32_t* columnBreaks = columnSide.breaks;
    const int32_t columns = columnSide.length;

    // Some row must have L-1 unflagged positions before it.
    bool anyRow = false;
    int32_t runStart = 0;
    for (int32_t i = 0; i < rows && !anyRow; ++i) {
        if (rowBreaks[i] != 0) runStart = i;
        anyRow = i - runStart >= L - 1;
    }
    if (!anyRow) return false;

    const int16_t limitHalfBits =
        static_cast<int16_t>(std::min(std::floor(allowed), static_cast<double>(MAX_HALF_BITS) * L));
    int16_t halfBits[16];
    for (int32_t mask = 0; mask < 16; ++mask) halfBits[mask] = halfBitsFloor(static_cast<BaseMask>(mask));
#if VORNE_X86_PATHS
    if (cpuRunsAvx2())
        return anyDiagonalRunWithinAvx2(rowResidues, rowBreaks, rows, columnResidues, columnBreaks, columns, L,
                                        limitHalfBits, halfBits);
#endif
    return anyDiagonalRunWithinPlain(rowResidues, rowBreaks, rows, columnResidues, columnBreaks, columns, L,
                                     limitHalfBits, halfBits);
}

}  // namespace vorne
