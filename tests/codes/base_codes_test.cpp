/*
 * Checks the coding of nucleotide letters as four-bit sets, where g, a, c and t are 1, 2, 4 and 8
 * and an ambiguity letter is the OR of its bases. Encoding and decoding rewrite a byte buffer in
 * place, and degeneracy depends on how many bits a mask has set. The search for a letter without a
 * code runs on letters, not on masks.
 */
#include "codes/base_codes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace vorne {
namespace {

class BaseCodes : public ::testing::Test {
protected:
};

TEST_F(BaseCodes, LettersGiveTheirMasks) {
    const struct {
        char letter;
        BaseMask mask;
    } cases[] = {{'a', 2}, {'g', 1}, {'c', 4}, {'t', 8}, {'r', 3}, {'y', 12}, {'m', 6}, {'k', 9},
                 {'s', 5}, {'w', 10}, {'h', 14}, {'b', 13}, {'v', 7}, {'d', 11}, {'n', 15}};
    for (const auto& c : cases) EXPECT_EQ(letterToMask(static_cast<uint8_t>(c.letter)), c.mask) << c.letter;
}

TEST_F(BaseCodes, DecodingInvertsEncoding) {
    // Mask 0 stays out of the round trip because it stands for no base; it decodes to 0xFF instead
    // of a letter.
    for (int mask = 1; mask < 16; ++mask)
        EXPECT_EQ(letterToMask(maskToLetter(static_cast<BaseMask>(mask))), mask);
    EXPECT_EQ(maskToLetter(0), 0xFF);

    std::string letters = "tcagrymkswhbvdn";
    auto* buffer = reinterpret_cast<uint8_t*>(letters.data());
    encodeSequence(buffer, static_cast<int32_t>(letters.size()));
    // Without this check, an encoder and decoder that both did nothing would pass the round trip.
    EXPECT_NE(letters, "tcagrymkswhbvdn");
    decodeSequence(buffer, static_cast<int32_t>(letters.size()));
    EXPECT_EQ(letters, "tcagrymkswhbvdn");

    // A length of 0 or less changes nothing.
    std::string untouched = "acgt";
    encodeSequence(reinterpret_cast<uint8_t*>(untouched.data()), 0);
    decodeSequence(reinterpret_cast<uint8_t*>(untouched.data()), -1);
    EXPECT_EQ(untouched, "acgt");
}

TEST_F(BaseCodes, DegeneracyInBits) {
    EXPECT_EQ(degeneracyBits(0), 0.0);
    for (int single : {1, 2, 4, 8}) EXPECT_EQ(degeneracyBits(static_cast<uint8_t>(single)), 0.0);
    for (int two : {3, 5, 6, 9, 10, 12}) EXPECT_EQ(degeneracyBits(static_cast<uint8_t>(two)), 1.0);
    for (int three : {7, 11, 13, 14}) EXPECT_EQ(degeneracyBits(static_cast<uint8_t>(three)), 1.585);
    EXPECT_EQ(degeneracyBits(15), 2.0);
    // a | g is r, r | y is n.
    EXPECT_EQ(degeneracyBits(letterToMask('a') | letterToMask('g')), 1.0);
    // r is 3 and y is 12, so their OR is 15, all four bases, which counts as 2 bits.
    EXPECT_EQ(degeneracyBits(letterToMask('r') | letterToMask('y')), 2.0);
    // The three-base constant is above log2(3) as doubles compute it, so a
    // lone three-base position exceeds a maximum degeneracy of 3.
    EXPECT_GT(degeneracyBits(7), std::log10(3.0) / std::log10(2.0));
}


}  // namespace
}  // namespace vorne

namespace vorne {
namespace {

TEST_F(BaseCodes, FindsTheFirstLetterWithoutCode) {
    const std::string letters = "acgtnAu";
    // The length limits the search: the first five letters all have codes, giving -1, while all
    // seven reach the capital A at index 5, ahead of the u.
    EXPECT_EQ(findUnrecognisedLetter(reinterpret_cast<const uint8_t*>(letters.data()), 5), -1);
    EXPECT_EQ(findUnrecognisedLetter(reinterpret_cast<const uint8_t*>(letters.data()), 7), 5);
    EXPECT_EQ(letterToMask('u'), 0);
    EXPECT_EQ(letterToMask('A'), 0);
}

}  // namespace
}  // namespace vorne
