#include "codes/base_codes.hpp"

namespace vorne {

namespace {

// The mask of a letter, or 0 (no base) where it has none.
BaseMask findLetterMask(uint8_t letter) {
    for (const BaseLetterEntry& entry : baseLetterTable) {
        if (entry.letter == letter) return entry.mask;
    }
    return 0;
}

}  // namespace

BaseMask letterToMask(uint8_t letter) { return findLetterMask(letter); }

int32_t findUnrecognisedLetter(const uint8_t* buffer, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (findLetterMask(buffer[i]) == 0) return i;
    }
    return -1;
}

void encodeSequence(uint8_t* buffer, int32_t length) {
    for (int32_t i = 0; i < length; ++i) buffer[i] = letterToMask(buffer[i]);
}

uint8_t maskToLetter(BaseMask mask) {
    for (const BaseLetterEntry& entry : baseLetterTable) {
        if (entry.mask == mask) return entry.letter;
    }
    return 0xFF;
}

void decodeSequence(uint8_t* buffer, int32_t length) {
    for (int32_t i = 0; i < length; ++i) buffer[i] = maskToLetter(buffer[i]);
}

char maskLetter(BaseMask mask) {
    const uint8_t letter = maskToLetter(mask);
    return letter == 0xFF ? '\0' : static_cast<char>(letter);
}

}  // namespace vorne
