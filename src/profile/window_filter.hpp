// A quick test, run before aligning, that proves a placement can keep no
// primer window.
#pragma once

#include <cstdint>

#include "profile/alignment.hpp"

namespace vorne {

// Merging keeps the columns with residues on both sides, so primerLengthParam
// consecutive merged positions without a break flag after the first are
// primerLengthParam consecutive cells of one diagonal of the alignment matrix,
// (i..i+L-1, j..j+L-1), with no sequence flag at i+1..i+L-1, no primer flag
// at j+1..j+L-1, and masks that are the unions a(i+k) | b(j+k). Whatever path
// the alignment takes, trimming keeps nothing unless some such run has a
// summed degeneracy within limitBits.
//
// The sums are formed in half-bits rounded down, floor(2 * bits) per cell,
// which never exceed the true values; a run counts as over the limit only
// when its half-bit sum exceeds 2 * limitBits + 0.01, so that rounding in the
// trimming sums can never make it admissible after all.
//
// False only when no placement of this sequence into this primer can
// survive trimming; true when primerLengthParam <= 0 or limitBits is NaN. Runs
// the AVX2 build of its scan where cpuRunsAvx2() (cpu_features.hpp).
bool placementMayKeepWindow(const AlignmentInput& input, int32_t primerLengthParam, double limitBits);

}  // namespace vorne
