// Degenerate nucleotide codes: IUPAC letters to base sets and back, and the
// degeneracy of each base set in bits.
#pragma once

#include <cstdint>

#include "vorne/sequences.hpp"

namespace vorne {

struct BaseLetterEntry {
    uint8_t letter;
    BaseMask mask;
};

inline constexpr int BASE_LETTER_COUNT = 15;

// The fifteen IUPAC letters and their masks (BaseMask: g = 1, a = 2, c = 4,
// t = 8), fixed at compile time.
inline constexpr BaseLetterEntry baseLetterTable[BASE_LETTER_COUNT] = {
    {'t', 8},  {'c', 4},  {'a', 2},  {'g', 1},  {'r', 3}, {'y', 12}, {'m', 6}, {'k', 9},
    {'s', 5},  {'w', 10}, {'h', 14}, {'b', 13}, {'v', 7}, {'d', 11}, {'n', 15},
};

// Degeneracy of each mask in bits. The three-base value is the decimal
// 1.585, not log2(3): every sum and comparison involving a three-base code
// uses it.
inline constexpr double log2Degeneracy[16] = {0.0, 0.0,   0.0,   1.0, 0.0, 1.0,   1.0,   1.585,
                                              0.0, 1.0,   1.0,   1.585, 1.0, 1.585, 1.585, 2.0};

// Mask of one lower-case IUPAC letter, 0 (no base) for any other byte.
BaseMask letterToMask(uint8_t letter);

// Index of the first of buffer[0 .. length-1] that has no code, or -1.
int32_t findUnrecognisedLetter(const uint8_t* buffer, int32_t length);

// In place, buffer[0 .. length-1] in ascending order; every letter must have
// a code (findUnrecognisedLetter says so).
void encodeSequence(uint8_t* buffer, int32_t length);

// Letter of one mask, or 0xFF where no letter has that mask.
uint8_t maskToLetter(BaseMask mask);

void decodeSequence(uint8_t* buffer, int32_t length);

// Table lookup only: this runs once per alignment cell.
inline double degeneracyBits(uint8_t mask) { return log2Degeneracy[mask & 15]; }

}  // namespace vorne
