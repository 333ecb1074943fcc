#include "profile/alignment_fast.hpp"

#include <cstddef>

namespace vorne {

using namespace fast_detail;

namespace {

// A pair with a single row or a single column has no interior cell: every
// cell scores its own pair and holds DIAGONAL.
void fillBorderOnly(AlignmentWorkArea& work) {
    const int32_t R = work.sequenceLength;
    const int32_t C = work.primerLength;
    const BaseMask* a = work.sequenceResidues;
    const BaseMask* b = work.primerResidues;
    if (work.fastLastColumn.size() < static_cast<size_t>(R)) work.fastLastColumn.resize(static_cast<size_t>(R));
    if (work.fastLastRow.size() < static_cast<size_t>(C)) work.fastLastRow.resize(static_cast<size_t>(C));
    for (int32_t i = 0; i < R; ++i) work.fastLastColumn[static_cast<size_t>(i)] = pairScore(a[i], b[C - 1]);
    for (int32_t j = 0; j < C; ++j) work.fastLastRow[static_cast<size_t>(j)] = pairScore(a[R - 1], b[j]);
    work.fastMoveLayout = LAYOUT_CELLS;
}

// Where row r of a band keeps its up bit in a step's word; its left bit is
// 16 bits higher.
constexpr int32_t bandShift(int32_t r) { return 4 * (r & 3) + (r >> 2); }
constexpr int32_t BAND_SHIFT[16] = {bandShift(0),  bandShift(1),  bandShift(2),  bandShift(3),
                                    bandShift(4),  bandShift(5),  bandShift(6),  bandShift(7),
                                    bandShift(8),  bandShift(9),  bandShift(10), bandShift(11),
                                    bandShift(12), bandShift(13), bandShift(14), bandShift(15)};

// Move code of an interior cell, as the last engine stored it.
uint8_t interiorCode(const AlignmentWorkArea& work, int32_t i, int32_t j) {
    if (work.fastMoveLayout == LAYOUT_CELLS)
        return work.fastCellMoves[static_cast<size_t>(i) * static_cast<size_t>(work.primerLength) +
                                  static_cast<size_t>(j)];
    // Bands of 16 rows from row 1; row r of a band computes column j at step
    // j - 1 + r. Row r = 4l + k sits in lane l of vector k; a step's word
    // holds its up bit at bit 4k + l and its left bit at bit 16 + 4k + l.
    const int32_t band = (i - 1) >> 4;
    const int32_t r = (i - 1) & 15;
    const int32_t k = r & 3;
    const int32_t l = r >> 2;
    const size_t step = static_cast<size_t>(band) * static_cast<size_t>(work.fastBandSteps) +
                        static_cast<size_t>(j - 1 + r);
    const uint32_t word = work.fastBandMoves[step];
    const uint32_t up = (word >> (4 * k + l)) & 1u;
    const uint32_t left = (word >> (16 + 4 * k + l)) & 1u;
    return static_cast<uint8_t>(up | (left << 1));
}

// The end cell from the stored last row and last column, in the reference's
// order: the corner, then the last column from row 0, then the last row from
// column 0, each only when strictly better. Then the walk back to row 0 or
// column 0 and the leading overhang.
void finishPair(AlignmentWorkArea& work) {
    const int32_t R = work.sequenceLength;
    const int32_t C = work.primerLength;
    const BaseMask* a = work.sequenceResidues;
    const BaseMask* b = work.primerResidues;
    const double* lastColumn = work.fastLastColumn.data();
    const double* lastRow = work.fastLastRow.data();

    double best = lastColumn[R - 1];
    int32_t endRow = R - 1;
    int32_t endColumn = C - 1;
    for (int32_t i = 0; i < R - 1; ++i) {
        if (lastColumn[i] > best) {
            best = lastColumn[i];
            endRow = i;
            endColumn = C - 1;
        }
    }
    for (int32_t j = 0; j < C - 1; ++j) {
        if (lastRow[j] > best) {
            best = lastRow[j];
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
    if (work.fastMoveLayout == LAYOUT_BANDS && i >= 1 && j >= 1) {
        // The interior walk over the band words, following the cell's word
        // and bit instead of finding them afresh at each cell.
        const ptrdiff_t steps = work.fastBandSteps;
        const uint32_t* words = work.fastBandMoves.data();
        int32_t r = (i - 1) & 15;
        ptrdiff_t at = static_cast<ptrdiff_t>((i - 1) >> 4) * steps + (j - 1 + r);
        while (i >= 1 && j >= 1) {
            const uint32_t word = words[at] >> BAND_SHIFT[r];
            const uint32_t code = (word & 1u) | ((word >> 15) & 2u);
            if (code == CODE_DIAGONAL) {
                work.sequenceRow[k] = a[i];
                work.primerRow[k] = b[j];
                --i;
                --j;
                at -= 2;
            } else if (code == CODE_UP) {
                work.sequenceRow[k] = a[i];
                work.primerRow[k] = GAP_MARK;
                --i;
                at -= 1;
            } else {
                work.sequenceRow[k] = GAP_MARK;
                work.primerRow[k] = b[j];
                --j;
                at -= 1;
            }
            ++k;
            if (code != CODE_LEFT && code != CODE_LEFT + 1) {
                if (r == 0) {
                    // Row 15 of the band above, whose step for a column is
                    // 15 more than row 0's.
                    r = 15;
                    at += 16 - steps;
                } else {
                    --r;
                }
            }
        }
    }
    while (i != -1 && j != -1) {
        const uint8_t code = (i == 0 || j == 0) ? CODE_DIAGONAL : interiorCode(work, i, j);
        if (code == CODE_DIAGONAL) {
            work.sequenceRow[k] = a[i];
            work.primerRow[k] = b[j];
            --i;
            --j;
        } else if (code == CODE_UP) {
            work.sequenceRow[k] = a[i];
            work.primerRow[k] = GAP_MARK;
            --i;
        } else {
            work.sequenceRow[k] = GAP_MARK;
            work.primerRow[k] = b[j];
            --j;
        }
        ++k;
    }
    if (i == -1) {
        for (; j >= 0; --j, ++k) {
            work.sequenceRow[k] = GAP_MARK;
            work.primerRow[k] = b[j];
        }
    } else {
        for (; i >= 0; --i, ++k) {
            work.sequenceRow[k] = a[i];
            work.primerRow[k] = GAP_MARK;
        }
    }
    work.columns = k;
}

}  // namespace

bool avx2Available() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

void alignToProfileWith(AlignmentWorkArea& work, KernelPath path) {
    if (work.sequenceLength < 2 || work.primerLength < 2) {
        fillBorderOnly(work);
    } else if (path == KernelPath::Avx2 && avx2Available() && fillAvx2(work)) {
        work.fastMoveLayout = LAYOUT_BANDS;
    } else {
        fillScalar(work);
        work.fastMoveLayout = LAYOUT_CELLS;
    }
    finishPair(work);
}

void alignToProfileFast(AlignmentWorkArea& work) {
    alignToProfileWith(work, avx2Available() ? KernelPath::Avx2 : KernelPath::Scalar);
}

}  // namespace vorne
