// Fast alignment kernels: the same pair, end cell and end score as
// alignToProfile, bit for bit, without its R x C score matrix.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "profile/alignment.hpp"

namespace vorne {

// The engines by name. Avx2 lays the pair out by its shape; the two others
// keep one layout, for tests and benchmarks.
enum class KernelPath { Scalar, Avx2, Avx2SequenceRows, Avx2SequenceColumns };

// Below this many cells (sequence length x primer length) an alignment runs
// on one thread: handing its bands to the threads costs a few microseconds,
// and on a small pair each band's start behind the one above weighs more
// (BM_FastAlignmentWavefront: about 1.3 times as fast on 4 threads at 250k
// cells, 1.5 at 500k, 1.6 at 1M, 2.1 at 4M).
inline constexpr int64_t WAVEFRONT_MINIMUM_CELLS = 500000;

// Threads lent to the vector engine for one large alignment: it runs its
// 16-row bands as a wavefront, each band a chunk of steps behind the one
// above. run(count, body) runs body(item) for every item 0 .. count-1, on
// as many threads as it has, and returns when all are done; the items need
// not start together or in any order (each takes the next band from a
// shared count until none is left, so a band always waits on one that is
// being run). The result never depends on the threads.
struct ItemRunner {
    std::function<void(int32_t count, const std::function<void(int32_t item)>& body)> run;
    int32_t threads = 1;  // 1: the engine never calls run
    int64_t minimumCells = WAVEFRONT_MINIMUM_CELLS;
};

namespace fast_detail {

// Both engines fill the moves of the interior cells (row >= 1 and column >= 1)
// and the scores of the last row and the last column; the shared code
// (alignment_traceback.hpp) then picks the end cell and walks back. They
// need sequence and primer lengths of at least 2.

// Rows of a band of the vector engine, from row 1.
inline constexpr int32_t BAND_ROWS = 16;

// The move codes the engines store: 0 diagonal, 1 up, 2 or 3 left (in the
// vector engine's transposed layout 1 or 3 up, 2 left).
inline constexpr uint8_t CODE_DIAGONAL = 0;
inline constexpr uint8_t CODE_UP = 1;
inline constexpr uint8_t CODE_LEFT = 2;

// The scores of the last column, row by row, and of the last row, column by
// column: what either engine leaves for the end cell.
struct EdgeScores {
    std::vector<double> lastColumn;
    std::vector<double> lastRow;
};

// The scalar engine's store.
struct ScalarScratch {
    std::vector<uint8_t> cellMoves;     // one move code a cell, row-major with the primer length as stride
    std::vector<double> rowScores;      // scores of the row above the one being computed
    std::vector<double> rowOffers;      // what each cell of that row offers the cell below
    std::vector<uint8_t> rowDiagonal;   // that row's cells reached diagonally
    std::vector<uint8_t> columnBreaks;  // the primer's break flags as 0 or 1
};

// The vector engine's store.
struct VectorScratch {
    std::vector<uint32_t> bandMoves;    // two bits a cell, 16-row bands of bandSteps words each
    int32_t bandSteps = 0;              // steps (words of moves) per band of the last pair
    std::vector<double> rowScores;      // the row above a band, four doubles a column
    std::vector<double> rowOffers;      // what its cells offer the cells below
    std::vector<uint8_t> columnCodes;   // the columns' masks and break flags reversed and padded
    std::vector<uint8_t> columnBlocks;  // the same as one 32-byte block a step
    std::vector<uint8_t> stepBreaks;    // steps whose cells meet a primer break
    // Steps each band has done, one cache line a band, while its bands run
    // on several threads.
    struct alignas(64) BandProgress {
        std::atomic<int32_t> steps{0};
        std::atomic<int32_t> sleeping{0};  // 1: the band below may be asleep, waiting for this one
    };
    std::unique_ptr<BandProgress[]> bandProgress;
    int32_t progressBands = 0;          // entries in bandProgress
    // The most threads the next wavefront takes (0: not yet set) and the
    // pairs since its last stall; they only pace, the result never depends
    // on them.
    int32_t wavefrontWidth = 0;
    int32_t calmPairs = 0;
};

void fillScalar(const AlignmentInput& input, ScalarScratch& scratch, EdgeScores& edges);

// The vector engine's bands have four vectors of four rows, but for a last
// band of up to 4 or 8 rows one or two: it then runs its steps at about the
// cost of that many vectors. Row r of a band of K vectors is in lane r / K of
// vector r % K, and keeps its up bit at bit 4 (r % K) + r / K of a step's
// word, its left bit 16 higher. `rows`: the rows of the layout, at least 2.
inline int32_t vectorsOfLastBand(int32_t rows) {
    const int32_t n = (rows - 2) % BAND_ROWS + 1;
    return n <= 4 ? 1 : n <= 8 ? 2 : 4;
}

// The vector engine lays the pair out with `rows` along the rows: the
// sequence, or (transposed) the primer, whose moves then keep the
// sequence's order of ties: diagonal, then a step along the sequence (here
// left), then along the primer (up); a cell both gap candidates beat is
// stored with both bits, and moves up. The edge scores are those of the
// layout (lastColumn by row). Defined only where the build has x86 paths, and
// called only where cpuRunsAvx2() (cpu_features.hpp). Runs the bands on the
// runner's threads where it has more than one and the pair has at least its
// minimumCells.
void fillAvx2(const AlignmentSide& rows, const AlignmentSide& columns, bool transposed, VectorScratch& scratch,
              EdgeScores& edges, const ItemRunner& runner);

}  // namespace fast_detail

// The fast kernels' store: each engine's moves and buffers, grown to the
// largest pair seen and never cleared (every call writes what it reads); no
// R x C scores are kept. The runner, when it has threads, lends them to the
// vector engine for large pairs.
struct FastAlignmentScratch {
    fast_detail::ScalarScratch scalar;
    fast_detail::VectorScratch vector;
    fast_detail::EdgeScores edges;
    ItemRunner runner;
};

// The AVX2 engine where the CPU has it (cpu_features.hpp), else the scalar
// one.
void alignToProfileFast(const AlignmentInput& input, FastAlignmentScratch& scratch, AlignedPair& pair);

// One engine by name, for tests and benchmarks. An Avx2 path where the CPU or
// the build lacks it runs the scalar engine.
void alignToProfileWith(const AlignmentInput& input, FastAlignmentScratch& scratch, AlignedPair& pair,
                        KernelPath path);

}  // namespace vorne
