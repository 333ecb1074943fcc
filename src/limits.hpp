// Program-wide limits and fixed parameters. Every table of the program is
// sized from these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorne/sequences.hpp"

namespace vorne {

// Room for MAX_SEQUENCE_LENGTH positions and a text terminator.
inline constexpr int32_t PROFILE_CAPACITY = MAX_SEQUENCE_LENGTH + 1;
// Command-line fields, header lines and formatted texts, terminator included.
inline constexpr int32_t TEXT_BUFFER_SIZE = 1000;
inline constexpr int32_t ALIGNED_ROW_CAPACITY = 10000;

// Gap costs of the alignment; GAP_OPEN_PENALTY is also the price of a break
// flag in a profile's score.
inline constexpr double GAP_OPEN_PENALTY = 10.0;
inline constexpr double GAP_EXTEND_PENALTY = 0.0;

inline constexpr double UNSET_SCORE = -1000000.0;
inline constexpr double PRUNE_FACTOR = 1000.0;

}  // namespace vorne
