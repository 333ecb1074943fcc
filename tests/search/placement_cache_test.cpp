/*
 * Checks that a placement result can be found again by sequence class and primer. Equal sequences
 * get one class number from sequenceClasses, and PlacementCache files under that number and the
 * primer either a merged profile or a bare refusal. Each cache test fills its own cache, so no
 * entries carry over.
 */
#include "search/placement_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/store_from_letters.hpp"

namespace vorne {
namespace {

TEST(PlacementCacheTest, IdenticalSequencesShareTheClassOfTheFirst) {
    const std::vector<PrimerProfile> sequences = {profileOfMasks("\1\2\4", "000"), profileOfMasks("\1\2", "00"),
                                                  profileOfMasks("\1\2\4", "000"), profileOfMasks("\1\2", "00"),
                                                  profileOfMasks("\4", "0")};
    // A class is the index of the first equal sequence, so numbers can skip: the fifth sequence
    // matches none before it and gets 4, not 2.
    EXPECT_EQ(sequenceClasses(sequences, 5), (std::vector<int32_t>{0, 1, 0, 1, 4}));
}

// A hit needs the same sequence class and a primer equal in every position
// and flag; a refusal is remembered as well as a kept result.
TEST(PlacementCacheTest, FindsOnlyTheExactPrimerAndClass) {
    PlacementCache cache(1 << 20);
    // The escapes are octal: \10 is the single mask 8, so the primer has four positions.
    const PrimerProfile primer = profileOfMasks("\1\2\4\10", "0010");
    const BaseMask merged[] = {3, 2, 4};
    const int32_t mergedBreaks[] = {0, 1, 0};
    cache.insert(7, primer, merged, mergedBreaks, 3, true);
    cache.insert(8, primer, nullptr, nullptr, 0, false);

    const PlacementCache::Entry* hit = cache.find(7, primer);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->kept);
    EXPECT_EQ(hit->result.residues, (std::vector<BaseMask>{3, 2, 4}));
    EXPECT_EQ(hit->result.breaks, (std::vector<uint8_t>{0, 1, 0}));
    ASSERT_NE(cache.find(8, primer), nullptr);
    EXPECT_FALSE(cache.find(8, primer)->kept);

    EXPECT_EQ(cache.find(9, primer), nullptr);
    EXPECT_EQ(cache.find(7, profileOfMasks("\1\2\4\10", "0000")), nullptr);  // other flags
    EXPECT_EQ(cache.find(7, profileOfMasks("\1\2\4\1", "0010")), nullptr);   // other residue
    EXPECT_EQ(cache.find(7, profileOfMasks("\1\2\4", "001")), nullptr);      // shorter
}

TEST(PlacementCacheTest, DropsEverythingRatherThanGrowingBeyondItsBudget) {
    const PrimerProfile primer = profileOfMasks(std::string(100, '\1'), std::string(100, '0'));
    // Room for exactly three entries, each counted as the record plus its primer's 100 residues
    // and 100 flags.
    PlacementCache cache(3 * (sizeof(PlacementCache::Entry) + 200));
    for (int32_t c = 0; c < 3; ++c) cache.insert(c, primer, nullptr, nullptr, 0, false);
    for (int32_t c = 0; c < 3; ++c) EXPECT_NE(cache.find(c, primer), nullptr) << c;
    // A fourth entry would exceed the budget, so the stored ones are dropped before it goes in.
    cache.insert(3, primer, nullptr, nullptr, 0, false);
    EXPECT_EQ(cache.find(0, primer), nullptr);
    EXPECT_NE(cache.find(3, primer), nullptr);
}

}  // namespace
}  // namespace vorne
