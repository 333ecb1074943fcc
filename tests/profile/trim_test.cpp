/*
 * Tests the trimming of a profile to the positions covered by at least one admissible window. A
 * window of the given length is admissible when no position after its first carries a break flag
 * and its summed degeneracy bits do not exceed the limit. Table cases state the surviving letters
 * and flags by hand, while random rounds compare the result with a slow reference that deletes
 * positions one by one. Both trimmers change residues, flags and length in place, so the random
 * test gives each its own copy.
 */
#include "profile/trim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "limits.hpp"

namespace vorne {
namespace {

// The limit for a maximum degeneracy of 3, formed as the run driver forms it.
const double LOG2_OF_3 = std::log10(3.0) / std::log10(2.0);

struct TrimCase {
    const char* name;
    std::string letters;
    std::vector<int32_t> flags;  // empty: all 0
    int32_t primerLengthParam;
    double limit;
    std::string expectedLetters;
    // Needs one entry per surviving position, zeros included; unlike flags, an empty list here
    // matches only an empty result.
    std::vector<int32_t> expectedFlags;
};

// Names the case in test listings in place of a byte dump.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimCases : public ::testing::TestWithParam<TrimCase> {
protected:
};

TEST_P(TrimCases, KeepsPositionsOfAdmissibleWindows) {
    const TrimCase& c = GetParam();
    BaseMask residues[PROFILE_CAPACITY] = {};
    int32_t breaks[PROFILE_CAPACITY] = {};
    int32_t length = static_cast<int32_t>(c.letters.size());
    for (int32_t i = 0; i < length; ++i) {
        residues[i] = letterToMask(static_cast<uint8_t>(c.letters[i]));
        breaks[i] = c.flags.empty() ? 0 : c.flags[i];
    }

    // The length goes in as the full size and comes back as the trimmed one, which bounds the
    // checks below.
    trimToPrimerWindows(residues, breaks, length, c.primerLengthParam, c.limit);

    ASSERT_EQ(length, static_cast<int32_t>(c.expectedLetters.size()));
    std::string letters;
    for (int32_t i = 0; i < length; ++i) letters += static_cast<char>(maskToLetter(residues[i]));
    EXPECT_EQ(letters, c.expectedLetters);
    EXPECT_EQ(std::vector<int32_t>(breaks, breaks + length), c.expectedFlags);
}

// In DeletionFlagsSuccessor the n counts 2 bits, so with limit 1.0 the windows starting at 1 and 2
// fail while those at 0 and 3 pass. Position 2 goes, and the a that moves into its place gets the
// flag: 0, 0, 1, 0.
const TrimCase trimCases[] = {
    // The new first position is flagged by the deletions before it.
    {"DeletionFlagsNewFirstPosition", "anaa", {}, 2, 0.0, "aa", {1, 0}},
    {"DeletionFlagsSuccessor", "aanaa", {}, 2, 1.0, "aaaa", {0, 0, 1, 0}},
    {"TrailingDeletionsLeaveNoFlag", "aanna", {}, 2, 1.0, "aa", {0, 0}},
    // Windows starting at 0 and 1 hold the flag at 2 after their first place.
    {"BreakRejectsWindowsHoldingItLater", "aaaaaa", {0, 0, 1, 0, 0, 0}, 3, 10.0, "aaaa", {1, 0, 0, 0}},
    {"LastPositionOnlyInWindowHoldingBreak", "aaaa", {0, 0, 0, 1}, 2, 0.0, "aaa", {0, 0, 0}},
    // A flag at a window's first place does not matter, and a kept flag stays.
    {"FlagOnWindowStartKept", "aaaaaa", {0, 0, 0, 1, 0, 0}, 3, 0.0, "aaaaaa", {0, 0, 0, 1, 0, 0}},
    // A three-base code counts 1.585, above log2(3).
    {"ThreeBasesAboveComputedLog2Of3", "avaa", {}, 4, LOG2_OF_3, "", {}},
    {"ThreeBasesAboveLog2Of3", "avaa", {}, 4, 1.584962500721156, "", {}},
    {"ThreeBasesWithinTwoBits", "avaa", {}, 4, 2.0, "avaa", {0, 0, 0, 0}},
    {"SumExactlyAtLimitAdmitted", "rraa", {}, 3, 2.0, "rraa", {0, 0, 0, 0}},
    {"ShorterThanWindowEmptied", "aaa", {}, 4, 10.0, "", {}},
    {"NoAdmissibleWindowEmptied", "nnn", {}, 2, 3.0, "", {}},
    {"WindowOfOneJudgesEachPosition", "aanaa", {}, 1, 0.0, "aaaa", {0, 0, 1, 0}},
    {"WindowOfOneIgnoresBreaks", "aaaa", {1, 1, 0, 1}, 1, 0.0, "aaaa", {1, 1, 0, 1}},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TrimCases, ::testing::ValuesIn(trimCases),
                         [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

class TrimTest : public ::testing::Test {
protected:
};

TEST_F(TrimTest, EmptyProfileIsLeftAlone) {
    BaseMask residues[PROFILE_CAPACITY];
    int32_t breaks[PROFILE_CAPACITY];
    // Fill values that differ from ordinary masks and flags make a stray write visible at the end,
    // even past the length of 0.
    std::fill(std::begin(residues), std::end(residues), BaseMask{0xEE});
    std::fill(std::begin(breaks), std::end(breaks), 9);
    int32_t length = 0;

    trimToPrimerWindows(residues, breaks, length, 3, 10.0);

    EXPECT_EQ(length, 0);
    EXPECT_TRUE(std::all_of(std::begin(residues), std::end(residues), [](BaseMask m) { return m == 0xEE; }));
    EXPECT_TRUE(std::all_of(std::begin(breaks), std::end(breaks), [](int32_t f) { return f == 9; }));
}

// Reference: every window judged on its own, then the unmarked positions
// deleted one at a time, each deletion shifting all later positions down and
// flagging the index it emptied.
void referenceTrim(std::vector<BaseMask>& residues, std::vector<int32_t>& breaks, int32_t& length, int32_t L,
                   double limit) {
    // Marks are only ever set, so a position survives if any one of the windows over it is
    // admissible, whatever the others say.
    std::vector<int32_t> keep(residues.size(), 0);
    // With a length below L no window starts at all, nothing is marked, and the loop further down
    // deletes the whole profile.
    for (int32_t s = 0; s + L <= length; ++s) {
        bool unbroken = true;
        // Starts one past the window's first place, where a break does no harm. For L = 1 the loop
        // is empty and flags play no part.
        for (int32_t q = s + 1; q < s + L; ++q) unbroken = unbroken && breaks[q] == 0;
        double sum = 0.0;
        for (int32_t q = s; q < s + L; ++q) sum += degeneracyBits(residues[q]);
        // A sum equal to the limit passes: rraa with windows of 3 and limit 2.0 has sums 1 + 1 + 0
        // and 1 + 0 + 0, so both windows are kept.
        if (unbroken && !(sum > limit))
            for (int32_t q = s; q < s + L; ++q) keep[q] = 1;
    }
    int32_t p = 0;
    while (p < length) {
        if (keep[p] == 0) {
            for (int32_t m = p; m + 1 < length; ++m) {
                residues[m] = residues[m + 1];
                breaks[m] = breaks[m + 1];
                // The marks must move along with residues and flags, or later positions would be
                // judged by a neighbour's mark.
                keep[m] = keep[m + 1];
            }
            // Set after the shift, since the shift overwrites index p with the successor's flag.
            // When the last position is deleted, the flag lands at the new length, outside the
            // profile, so trailing deletions leave no visible flag.
            breaks[p] = 1;
            --length;
        } else {
            // The index advances only past a kept position; after a deletion p already holds the
            // next one, which still has to be judged.
            ++p;
        }
    }
}

TEST_F(TrimTest, MatchesOneByOneDeletionOnRandomProfiles) {
    // The fixed seed repeats the same rounds from run to run, so a failing round number can be
    // found again.
    std::mt19937 rng(5150);
    std::uniform_int_distribution<int32_t> lengthOf(0, 60);
    std::uniform_int_distribution<int32_t> windowOf(1, 8);
    std::uniform_int_distribution<int> anyMask(1, 15);
    std::uniform_int_distribution<int> singleBase(0, 3);
    std::bernoulli_distribution coin(0.5);
    std::bernoulli_distribution flag(0.15);
    std::uniform_real_distribution<double> anyLimit(0.0, 10.0);
    std::uniform_int_distribution<int> limitKind(0, 2);
    // 1.585 admits a window with one three-base code and otherwise single bases, while LOG2_OF_3
    // lies just below and rejects it. 3.17 does the same as 1.585 for two such codes.
    const double fixedLimits[] = {0.0, 1.0, 1.585, 2.0, LOG2_OF_3, 3.0, 3.17};

    for (int round = 0; round < 500; ++round) {
        // Lengths from 0 and windows up to 8 also produce empty profiles and ones shorter than the
        // window.
        const int32_t length = lengthOf(rng);
        const int32_t L = windowOf(rng);
        std::vector<BaseMask> residues(PROFILE_CAPACITY, 0);
        std::vector<int32_t> breaks(PROFILE_CAPACITY, 0);
        for (int32_t i = 0; i < length; ++i) {
            // Half single bases, so that windows survive often enough.
            residues[i] = coin(rng) ? static_cast<BaseMask>(1 << singleBase(rng)) : static_cast<BaseMask>(anyMask(rng));
            breaks[i] = flag(rng) ? 1 : 0;
        }
        double limit = anyLimit(rng);
        // Kind 0 keeps the random limit, and so does kind 2 when the profile is too short to hold
        // a window.
        const int kind = limitKind(rng);
        if (kind == 1) {
            limit = fixedLimits[std::uniform_int_distribution<size_t>(0, std::size(fixedLimits) - 1)(rng)];
        } else if (kind == 2 && length >= L) {
            // Exactly the sum of some window, to land on the limit itself.
            const int32_t s = std::uniform_int_distribution<int32_t>(0, length - L)(rng);
            limit = 0.0;
            // Adds from left to right starting at 0.0, as the reference does, so that rounding is
            // the same and the limit equals that window's sum to the last bit.
            for (int32_t q = s; q < s + L; ++q) limit += degeneracyBits(residues[q]);
        }
        SCOPED_TRACE(::testing::Message() << "round " << round << ", length " << length << ", L " << L << ", limit "
                                          << limit);

        // Copied before either trimmer runs, because both overwrite their input.
        std::vector<BaseMask> expectedResidues = residues;
        std::vector<int32_t> expectedBreaks = breaks;
        int32_t expectedLength = length;
        referenceTrim(expectedResidues, expectedBreaks, expectedLength, L, limit);

        int32_t trimmedLength = length;
        trimToPrimerWindows(residues.data(), breaks.data(), trimmedLength, L, limit);

        // Must stop the test on a mismatch, as the comparisons below rely on a common length.
        // Entries beyond it are leftovers and are not compared.
        ASSERT_EQ(trimmedLength, expectedLength);
        EXPECT_TRUE(std::equal(residues.begin(), residues.begin() + trimmedLength, expectedResidues.begin()));
        EXPECT_TRUE(std::equal(breaks.begin(), breaks.begin() + trimmedLength, expectedBreaks.begin()));
    }
}

}  // namespace
}  // namespace vorne
