#include "profile/alignment_fast.hpp"

#include <cstddef>
#include <utility>

#include "profile/alignment_traceback.hpp"
#include "profile/cpu_features.hpp"

namespace vorne {

using namespace fast_detail;

namespace {

template <typename T>
T* grown(std::vector<T>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// A pair with a single row or a single column has no interior cell: every
// cell scores its own pair and holds DIAGONAL.
void fillBorderOnly(const AlignmentInput& input, EdgeScores& edges) {
    const int32_t R = input.sequence.length;
    const int32_t C = input.primer.length;
    const BaseMask* a = input.sequence.residues;
    const BaseMask* b = input.primer.residues;
    double* lastColumn = grown(edges.lastColumn, static_cast<size_t>(R));
    double* lastRow = grown(edges.lastRow, static_cast<size_t>(C));
    for (int32_t i = 0; i < R; ++i) lastColumn[i] = pairScore(a[i], b[C - 1]);
    for (int32_t j = 0; j < C; ++j) lastRow[j] = pairScore(a[R - 1], b[j]);
}

// The walk back finds no interior cell.
struct NoInteriorMoves {
    uint8_t move() const { return MOVE_DIAGONAL; }
    void up() {}
    void left() {}
    void diagonal() {}
};

inline uint8_t moveOfCode(uint32_t code) {
    return (code & CODE_LEFT) != 0 ? MOVE_LEFT : code == CODE_UP ? MOVE_UP : MOVE_DIAGONAL;
}

// The scalar engine's codes, one a cell, row-major.
struct CellMoves {
    const uint8_t* codes;
    ptrdiff_t stride;  // the primer length
    ptrdiff_t at;      // the cell the walk stands on
    uint8_t move() const { return moveOfCode(codes[at]); }
    void up() { at -= stride; }
    void left() { at -= 1; }
    void diagonal() { at -= stride + 1; }
};

// Where row r of a band keeps its up bit in a step's word; its left bit is
// 16 bits higher.
constexpr int32_t bandShift(int32_t r) { return 4 * (r & 3) + (r >> 2); }
constexpr int32_t BAND_SHIFT[16] = {bandShift(0),  bandShift(1),  bandShift(2),  bandShift(3),
                                    bandShift(4),  bandShift(5),  bandShift(6),  bandShift(7),
                                    bandShift(8),  bandShift(9),  bandShift(10), bandShift(11),
                                    bandShift(12), bandShift(13), bandShift(14), bandShift(15)};

// The vector engine's words. Bands of 16 rows from row 1; row r of a band
// computes column j at step j - 1 + r. Row r = 4l + k sits in lane l of
// vector k; a step's word holds its up bit at bit 4k + l and its left bit
// at bit 16 + 4k + l; in a last band of K < 4 vectors row r = Kl + k the
// same way (vectorsOfLastBand). The cursor follows the cell's word and row
// instead of finding them afresh at each cell.
struct BandMoves {
    const uint32_t* words;
    ptrdiff_t steps;            // words a band
    int32_t r;                  // the walk's row within its band
    ptrdiff_t at;               // the word of the cell the walk stands on
    int32_t band;               // the walk's band
    int32_t lastBand;           // whose rows may sit in fewer vectors
    int32_t lastBandVectors;    // vectorsOfLastBand

    BandMoves(const uint32_t* bandWords, int32_t bandSteps, int32_t rows, int32_t i, int32_t j)
        : words(bandWords),
          steps(bandSteps),
          r((i - 1) & 15),
          at(static_cast<ptrdiff_t>((i - 1) >> 4) * steps + (j - 1 + r)),
          band((i - 1) >> 4),
          lastBand((rows - 2) >> 4),
          lastBandVectors(vectorsOfLastBand(rows)) {}

    uint32_t code() const {
        const int32_t shift = band == lastBand ? 4 * (r % lastBandVectors) + r / lastBandVectors : BAND_SHIFT[r];
        const uint32_t word = words[at] >> shift;
        return (word & 1u) | ((word >> 15) & 2u);
    }
    uint8_t move() const { return moveOfCode(code()); }
    void rowUp() {
        if (r == 0) {
            // Row 15 of the band above, whose step for a column is 15 more
            // than row 0's.
            r = 15;
            at += 16 - steps;
            --band;
        } else {
            --r;
        }
    }
    void up() {
        at -= 1;
        rowUp();
    }
    void left() { at -= 1; }
    void diagonal() {
        at -= 2;
        rowUp();
    }
};

// The same words in the transposed layout, where the rows are the primer:
// the walk's up is the layout's left and the other way round, and a cell
// with both bits moved up in the layout.
struct TransposedBandMoves {
    BandMoves layout;

    TransposedBandMoves(const uint32_t* bandWords, int32_t bandSteps, int32_t rows, int32_t i, int32_t j)
        : layout(bandWords, bandSteps, rows, j, i) {}

    uint8_t move() const {
        const uint32_t code = layout.code();
        return (code & CODE_UP) != 0 ? MOVE_LEFT : code == CODE_LEFT ? MOVE_UP : MOVE_DIAGONAL;
    }
    void up() { layout.left(); }
    void left() { layout.up(); }
    void diagonal() { layout.diagonal(); }
};

#if VORNE_X86_PATHS
// Steps of the vector engine's bands with `rows` along the rows, and a
// band's setup (its tables, its ring, the call of each stretch of steps),
// counted as steps.
constexpr int64_t BAND_SETUP_STEPS = 8;
int64_t layoutSteps(int32_t rows, int32_t columns) {
    const int64_t bands = (rows - 1 + BAND_ROWS - 1) / BAND_ROWS;
    return bands * (columns + BAND_ROWS - 2 + BAND_SETUP_STEPS);
}

// The primer along the rows where that takes fewer steps: a primer of a
// few dozen positions against a long sequence. Not where the pair may run
// as a wavefront, whose bands are then too few to share.
bool sequenceAlongColumns(int32_t R, int32_t C, const ItemRunner& runner) {
    if (runner.threads > 1 && int64_t{R} * C >= runner.minimumCells) return false;
    return layoutSteps(C, R) < layoutSteps(R, C);
}
#endif

}  // namespace

void alignToProfileWith(const AlignmentInput& input, FastAlignmentScratch& scratch, AlignedPair& pair,
                        KernelPath path) {
    const int32_t R = input.sequence.length;
    const int32_t C = input.primer.length;
    EdgeScores& edges = scratch.edges;
    const auto lastColumn = [&edges](int32_t i) { return edges.lastColumn[static_cast<size_t>(i)]; };
    const auto lastRow = [&edges](int32_t j) { return edges.lastRow[static_cast<size_t>(j)]; };
    if (R < 2 || C < 2) {
        fillBorderOnly(input, edges);
        pickEndCell(R, C, lastColumn, lastRow, pair);
        traceBack(input, NoInteriorMoves{}, pair);
        return;
    }
#if VORNE_X86_PATHS
    if (path != KernelPath::Scalar && cpuRunsAvx2()) {
        const bool transposed = path == KernelPath::Avx2SequenceColumns ||
                                (path == KernelPath::Avx2 && sequenceAlongColumns(R, C, scratch.runner));
        const VectorScratch& vector = scratch.vector;
        if (transposed) {
            fillAvx2(input.primer, input.sequence, true, scratch.vector, edges, scratch.runner);
            std::swap(edges.lastColumn, edges.lastRow);
            pickEndCell(R, C, lastColumn, lastRow, pair);
            traceBack(input,
                      TransposedBandMoves(vector.bandMoves.data(), vector.bandSteps, C, pair.endRow, pair.endColumn),
                      pair);
        } else {
            fillAvx2(input.sequence, input.primer, false, scratch.vector, edges, scratch.runner);
            pickEndCell(R, C, lastColumn, lastRow, pair);
            traceBack(input, BandMoves(vector.bandMoves.data(), vector.bandSteps, R, pair.endRow, pair.endColumn),
                      pair);
        }
        return;
    }
#else
    (void)path;
#endif
    fillScalar(input, scratch.scalar, edges);
    pickEndCell(R, C, lastColumn, lastRow, pair);
    traceBack(input,
              CellMoves{scratch.scalar.cellMoves.data(), static_cast<ptrdiff_t>(C),
                        static_cast<ptrdiff_t>(pair.endRow) * C + pair.endColumn},
              pair);
}

void alignToProfileFast(const AlignmentInput& input, FastAlignmentScratch& scratch, AlignedPair& pair) {
    alignToProfileWith(input, scratch, pair, cpuRunsAvx2() ? KernelPath::Avx2 : KernelPath::Scalar);
}

}  // namespace vorne
