// The letters a checked sequence or primer may hold: the IUPAC codes in
// either case, with u read as t.
#pragma once

#include <array>
#include <cstdint>

#include "codes/base_codes.hpp"

namespace vorne {

inline constexpr std::array<BaseMask, 256> TEMPLATE_LETTER_MASKS = [] {
    std::array<BaseMask, 256> masks{};
    for (const BaseLetterEntry& entry : baseLetterTable) {
        masks[entry.letter] = entry.mask;
        masks[entry.letter - 'a' + 'A'] = entry.mask;
    }
    masks['u'] = masks['t'];
    masks['U'] = masks['t'];
    return masks;
}();

// The mask of a letter, 0 for any byte that is none.
inline BaseMask templateLetterMask(uint8_t byte) { return TEMPLATE_LETTER_MASKS[byte]; }

}  // namespace vorne
