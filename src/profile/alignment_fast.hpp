// Fast alignment kernels: the same pair, end cell and end score as
// alignToProfile, bit for bit, without its R x C score matrix.
#pragma once

#include <cstdint>

#include "profile/alignment.hpp"

namespace vorne {

enum class KernelPath { Scalar, Avx2 };

// Whether this CPU (and its operating system) runs AVX2 code. Asked once.
bool avx2Available();

// The AVX2 engine where the CPU has it, else the scalar one.
void alignToProfileFast(AlignmentWorkArea& work);

// One engine by name, for tests and benchmarks. Avx2 on a CPU without it
// runs the scalar engine.
void alignToProfileWith(AlignmentWorkArea& work, KernelPath path);

namespace fast_detail {

// Both engines fill the moves of the interior cells (row >= 1 and column >= 1)
// and the scores of the last row and the last column; the shared code then
// picks the end cell and walks back. They need sequence and primer lengths of
// at least 2.
inline constexpr int32_t LAYOUT_CELLS = 0;  // fastCellMoves, row-major
inline constexpr int32_t LAYOUT_BANDS = 1;  // fastBandMoves, 16-row bands

// The move codes the engines store: 0 diagonal, 1 up, 2 or 3 left.
inline constexpr uint8_t CODE_DIAGONAL = 0;
inline constexpr uint8_t CODE_UP = 1;
inline constexpr uint8_t CODE_LEFT = 2;

void fillScalar(AlignmentWorkArea& work);

// False, with nothing filled, where the degeneracy table holds more distinct
// values than the vector engine's lookup can hold.
bool fillAvx2(AlignmentWorkArea& work);

}  // namespace fast_detail

}  // namespace vorne
