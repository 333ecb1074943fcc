// Fast alignment kernels: the same pair, end cell and end score as
// alignToProfile, bit for bit, without its R x C score matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "profile/alignment.hpp"

namespace vorne {

enum class KernelPath { Scalar, Avx2 };

namespace fast_detail {

// Both engines fill the moves of the interior cells (row >= 1 and column >= 1)
// and the scores of the last row and the last column; the shared code
// (alignment_traceback.hpp) then picks the end cell and walks back. They
// need sequence and primer lengths of at least 2.

// The move codes the engines store: 0 diagonal, 1 up, 2 or 3 left.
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
    std::vector<uint8_t> primerCodes;   // the primer's masks and break flags reversed and padded
    std::vector<uint8_t> primerBlocks;  // the same as one 32-byte block a step
    std::vector<uint8_t> stepBreaks;    // steps whose cells meet a primer break
};

void fillScalar(const AlignmentInput& input, ScalarScratch& scratch, EdgeScores& edges);

// Defined only where the build has x86 paths, and called only where
// cpuRunsAvx2() (cpu_features.hpp).
void fillAvx2(const AlignmentInput& input, VectorScratch& scratch, EdgeScores& edges);

}  // namespace fast_detail

// The fast kernels' store: each engine's moves and buffers, grown to the
// largest pair seen and never cleared (every call writes what it reads); no
// R x C scores are kept.
struct FastAlignmentScratch {
    fast_detail::ScalarScratch scalar;
    fast_detail::VectorScratch vector;
    fast_detail::EdgeScores edges;
};

// The AVX2 engine where the CPU has it (cpu_features.hpp), else the scalar
// one.
void alignToProfileFast(const AlignmentInput& input, FastAlignmentScratch& scratch, AlignedPair& pair);

// One engine by name, for tests and benchmarks. Avx2 where the CPU or the
// build lacks it runs the scalar engine.
void alignToProfileWith(const AlignmentInput& input, FastAlignmentScratch& scratch, AlignedPair& pair,
                        KernelPath path);

}  // namespace vorne
