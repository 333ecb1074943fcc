// The monotonic millisecond clock that budgets and progress reports read.
#pragma once

#include <cstdint>

namespace vorne {

// Monotonic milliseconds; differences are taken in unsigned 32-bit so one
// wrap of the counter still gives the right duration.
uint32_t tickCount();

}  // namespace vorne
