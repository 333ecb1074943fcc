// Merge of an aligned sequence-primer pair into the primer's new positions.
#pragma once

#include <cstdint>

#include "codes/base_codes.hpp"

namespace vorne {

// Keeps the columns in which both sides have a residue, as the union of the
// two masks. A position gets break flag 1 when gap columns lie between it and
// the previous kept column, or when either input position has a break; merged
// position 0 never has one. Rows are read from index columns-1 (the
// alignment's first column) down to 0. The inputs must not share storage with
// the outputs. Returns the merged length.
int32_t mergeAlignedPair(const uint8_t* sequenceRow, const int32_t* sequenceBreaks, const uint8_t* primerRow,
                         const int32_t* primerBreaks, BaseMask* outResidues, int32_t* outBreaks, int32_t columns);

}  // namespace vorne
