// The rules one oligo of a pair must meet, over every variant it spells.
#include <algorithm>
#include <bit>

#include "vorne/pairs.hpp"

namespace vorne {

namespace {

constexpr BaseMask GC_MASK = 1 | 4;  // g, c
constexpr int32_t CLAMP_WINDOW = 5;

}  // namespace

bool threePrimeIsPlain(const BaseMask* oligo, int32_t length, int32_t plain) {
    for (int32_t i = std::max(0, length - plain); i < length; ++i) {
        if (std::popcount(static_cast<unsigned>(oligo[i] & 15)) != 1) return false;
    }
    return true;
}

bool hasGcClamp(const BaseMask* oligo, int32_t length) {
    // Every variant has between `always` and `maybe` G or C there.
    int32_t always = 0;
    int32_t maybe = 0;
    for (int32_t i = std::max(0, length - CLAMP_WINDOW); i < length; ++i) {
        const BaseMask m = oligo[i] & 15;
        if ((m & ~GC_MASK) == 0) ++always;
        if ((m & GC_MASK) != 0) ++maybe;
    }
    return always >= 1 && maybe <= 3;
}

bool runsWithin(const BaseMask* oligo, int32_t length, int32_t maxRun) {
    // Per base, the run of positions that may hold it, ending here.
    int32_t run[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < length; ++i) {
        for (int b = 0; b < 4; ++b) {
            run[b] = (oligo[i] >> b) & 1 ? run[b] + 1 : 0;
            if (run[b] > maxRun) return false;
        }
    }
    return true;
}

}  // namespace vorne
