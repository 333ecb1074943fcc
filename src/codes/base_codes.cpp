#include "codes/base_codes.hpp"

#include <string>

#include "driver/messages.hpp"
#include "driver/platform.hpp"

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

BaseMask letterToMask(uint8_t letter) {
    for (const BaseLetterEntry& entry : baseLetterTable) {
        if (entry.letter == letter) return entry.mask;
    }
    std::string text = MSG_UNRECOGNISED_CHARACTER_PREFIX;
    text += static_cast<char>(letter);
    text += '\'';
    failAndExit(TITLE_INPUT_FORMAT, text, EXIT_RUN_FAILURE);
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
