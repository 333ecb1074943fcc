/*
 * Checks the scoring of a profile, the conversion of a degeneracy limit to bits, and the setup and
 * release of a profile store. Letters become masks through one helper, and the results are
 * compared with hand-computed numbers. The store tests fill a heap-allocated store from raw
 * buffers, then read its tables back, once with three sequences and once with none.
 */
#include "profile/profile_store.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorne {
namespace {

class ProfileStoreTest : public ::testing::Test {
protected:

    static std::vector<BaseMask> masks(const std::string& letters) {
        std::vector<BaseMask> result;
        for (char letter : letters) result.push_back(letterToMask(static_cast<uint8_t>(letter)));
        return result;
    }
};

TEST_F(ProfileStoreTest, ScoresPositionsAndBreakFlags) {
    const std::vector<BaseMask> single = masks(std::string(20, 'a'));
    int32_t breaks[20] = {};
    // An unambiguous base scores 2.0, so twenty of them give 40.0; the flags set below take 10.0
    // off each, including the one at position 0.
    EXPECT_EQ(profileScore(single.data(), breaks, 20), 40.0);
    breaks[0] = 1;
    EXPECT_EQ(profileScore(single.data(), breaks, 20), 30.0);
    breaks[10] = 1;
    EXPECT_EQ(profileScore(single.data(), breaks, 20), 20.0);

    const std::vector<BaseMask> mixed = masks("arvn");
    const int32_t none[4] = {};
    // Scores fall with the number of bases in a code: a 2.0, r 1.0, v 2.0 - 1.585, n 0.0. The
    // comparison is exact, so the terms are grouped in the order of a left-to-right sum.
    EXPECT_EQ(profileScore(mixed.data(), none, 4), ((2.0 + 1.0) + (2.0 - 1.585)) + 0.0);
    EXPECT_DOUBLE_EQ(profileScore(mixed.data(), none, 4), 3.415);
    // An empty profile gets the marker score, although breaks[0] is still set here.
    EXPECT_EQ(profileScore(mixed.data(), breaks, 0), UNSET_SCORE);
}

TEST_F(ProfileStoreTest, DegeneracyLimitInBits) {
    // Exact for powers of two; a three-base position (1.585) exceeds log2(3).
    EXPECT_EQ(limitBitsForDegeneracy(256), 8.0);
    EXPECT_EQ(limitBitsForDegeneracy(1), 0.0);
    EXPECT_EQ(limitBitsForDegeneracy(4096), 12.0);
    EXPECT_LT(limitBitsForDegeneracy(3), 1.585);
    EXPECT_NEAR(limitBitsForDegeneracy(3), 1.5849625007211563, 1e-15);
}

TEST_F(ProfileStoreTest, SetUpMakesEverySequenceItsOwnPrimer) {
    std::vector<std::vector<uint8_t>> buffers;
    for (const char* letters : {"acgta", "ttgcaac", "gggcccaaa"}) {
        std::vector<BaseMask> encoded = masks(letters);
        // The buffers are padded to full capacity while lengths holds the real sizes, so the
        // residues check below also proves that the padding is cut off.
        encoded.resize(PROFILE_CAPACITY);
        buffers.push_back(encoded);
    }
    const std::vector<int32_t> lengths = {5, 7, 9};
    auto store = std::make_unique<ProfileStore>();
    setupProfileStore(*store, buffers, lengths, 3, 4, 8.0);
    // The store keeps copies: changing the buffers afterwards changes nothing.
    buffers[1].assign(PROFILE_CAPACITY, 15);

    EXPECT_EQ(store->bestPrimerCount, 3);
    EXPECT_EQ(store->primerLengthParam, 4);
    EXPECT_EQ(store->degeneracyLimitBits, 8.0);
    const std::vector<BaseMask> second = masks("ttgcaac");
    for (const std::vector<PrimerProfile>* table : {&store->sequenceProfiles, &store->bestProfiles}) {
        const PrimerProfile& p = (*table)[1];
        EXPECT_EQ(p.length, 7);
        EXPECT_EQ(p.residues, second);
        EXPECT_EQ(p.breaks, std::vector<uint8_t>(7, 0));
        EXPECT_EQ(p.score, 0.0);
    }
    // Working and saved profiles have an entry for the sequence but start out empty, unlike the
    // two tables above.
    EXPECT_EQ(store->workingProfiles[1].length, 0);
    EXPECT_EQ(store->savedProfiles[1].length, 0);
    // One path score more than there are sequences: 3 + 1 = 4, and a single one for the empty
    // store.
    EXPECT_EQ(store->pathScore, std::vector<double>(4, 0.0));

    releaseProfileStore(*store);
    EXPECT_TRUE(store->bestProfiles.empty());
}

TEST_F(ProfileStoreTest, EmptySetUpWritesOnlyTheFirstPathScore) {
    auto store = std::make_unique<ProfileStore>();
    setupProfileStore(*store, {}, {}, 0, 4, 8.0);
    EXPECT_EQ(store->bestPrimerCount, 0);
    EXPECT_TRUE(store->sequenceProfiles.empty());
    EXPECT_EQ(store->pathScore, std::vector<double>(1, 0.0));
}

}  // namespace
}  // namespace vorne
