// Degenerate nucleotide codes: IUPAC letters to base sets and back, and the
// degeneracy of each base set in bits.
#pragma once

#include <cstdint>
#include <string>

namespace vorne {

// Low four bits are a set of nucleotides: g = 1, a = 2, c = 4, t = 8.
using BaseMask = uint8_t;

struct BaseLetterEntry {
    uint8_t letter;
    BaseMask mask;
};

inline constexpr int BASE_LETTER_COUNT = 15;

// Program-wide, written only by initBaseTables, read-only afterwards.
extern BaseLetterEntry baseLetterTable[BASE_LETTER_COUNT];
extern double log2Degeneracy[16];

void initBaseTables();

// Mask of one lower-case IUPAC letter. A letter without a code is reported
// and ends the process (exit status 1); the call then never returns.
BaseMask letterToMask(uint8_t letter);

// Index of the first of buffer[0 .. length-1] that has no code, or -1. Lets
// the driver report a bad letter without ending the process from inside.
int32_t findUnrecognisedLetter(const uint8_t* buffer, int32_t length);

// The message text for a letter without a code, showing the byte as given:
// a printable character as itself, any other byte as \xHH (lower-case hex),
// so the message stays readable. Which byte to show (the file's or the
// folded one) is the caller's choice.
std::string unrecognisedLetterMessage(uint8_t letter);

// In place, buffer[0 .. length-1] in ascending order.
void encodeSequence(uint8_t* buffer, int32_t length);

// Letter of one mask, or 0xFF where no letter has that mask.
uint8_t maskToLetter(BaseMask mask);

void decodeSequence(uint8_t* buffer, int32_t length);

// Table lookup only: this runs once per alignment cell.
inline double degeneracyBits(uint8_t mask) { return log2Degeneracy[mask & 15]; }

}  // namespace vorne
