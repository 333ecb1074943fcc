#include "codes/base_codes.hpp"

#include <cstdio>
#include <string>

#include "cli/messages.hpp"
#include "cli/platform.hpp"

namespace vorne {

BaseLetterEntry baseLetterTable[BASE_LETTER_COUNT];
double log2Degeneracy[16];

void initBaseTables() {
    static constexpr BaseLetterEntry entries[BASE_LETTER_COUNT] = {
        {'t', 8},  {'c', 4},  {'a', 2},  {'g', 1},  {'r', 3},
        {'y', 12}, {'m', 6},  {'k', 9},  {'s', 5},  {'w', 10},
        {'h', 14}, {'b', 13}, {'v', 7},  {'d', 11}, {'n', 15},
    };
    for (int e = 0; e < BASE_LETTER_COUNT; ++e) baseLetterTable[e] = entries[e];

    // The three-base value is the decimal 1.585, not log2(3): every sum and
    // comparison involving a three-base code uses it.
    static constexpr double bitsByCount[5] = {0.0, 0.0, 1.0, 1.585, 2.0};
    for (int mask = 1; mask < 16; ++mask) {
        int bases = ((mask >> 3) & 1) + ((mask >> 2) & 1) + ((mask >> 1) & 1) + (mask & 1);
        log2Degeneracy[mask] = bitsByCount[bases];
    }
}

namespace {

// The mask of a letter, or 0 (no base) where it has none.
BaseMask findLetterMask(uint8_t letter) {
    for (const BaseLetterEntry& entry : baseLetterTable) {
        if (entry.letter == letter) return entry.mask;
    }
    return 0;
}

}  // namespace

BaseMask letterToMask(uint8_t letter) {
    const BaseMask mask = findLetterMask(letter);
    if (mask == 0) failAndExit(TITLE_INPUT_FORMAT, unrecognisedLetterMessage(letter), EXIT_RUN_FAILURE);
    return mask;
}

int32_t findUnrecognisedLetter(const uint8_t* buffer, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (findLetterMask(buffer[i]) == 0) return i;
    }
    return -1;
}

std::string unrecognisedLetterMessage(uint8_t letter) {
    std::string text = MSG_UNRECOGNISED_CHARACTER_PREFIX;
    if (letter >= 0x20 && letter < 0x7F) {
        text += static_cast<char>(letter);
    } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", letter);
        text += escaped;
    }
    text += '\'';
    return text;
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

}  // namespace vorne
