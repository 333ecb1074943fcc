#include <gtest/gtest.h>

#include <cstdint>

#include "search/ahead_evaluator.hpp"
#include "search/key_set.hpp"
#include "search/placement.hpp"
#include "search/store_from_letters.hpp"

namespace vorne {
namespace {

// Keys that share their low bits, as the placement keys of one depth do,
// across the table's doublings; full at three quarters of the largest table.
TEST(KeySetTest, KeepsEveryKeyThroughGrowthUntilFull) {
    KeySet set(4096);
    for (uint64_t k = 0; k < 3072; ++k) ASSERT_TRUE(set.insert(k << 14 | 7)) << k;
    EXPECT_EQ(set.size(), 3072u);
    EXPECT_TRUE(set.insert(uint64_t{5} << 14 | 7));  // present: no room needed
    EXPECT_FALSE(set.insert(uint64_t{5000} << 14 | 7));
    for (uint64_t k = 0; k < 3072; ++k) ASSERT_TRUE(set.contains(k << 14 | 7)) << k;
    EXPECT_FALSE(set.contains(uint64_t{5000} << 14 | 7));
    EXPECT_FALSE(set.contains(0));  // the empty slot's mark is no key
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(uint64_t{5} << 14 | 7));
    EXPECT_TRUE(set.insert(0));
    EXPECT_TRUE(set.contains(0));
}

TEST(PlacementMemoTest, KeepsVerdictsAndTheFirstOneStays) {
    PlacementMemo memo(1 << 20, 1024);
    memo.insert(3, 40, true, profileOfMasks("\1\2", "01"));
    memo.insert(3, 41, false, PrimerProfile{});
    memo.insert(4, 40, false, PrimerProfile{});

    const PlacementMemo::Entry* kept = memo.find(3, 40);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->kept);
    EXPECT_EQ(kept->result.residues, (std::vector<BaseMask>{1, 2}));
    for (const auto& [depth, id] : {std::pair{3, 41}, std::pair{4, 40}}) {
        ASSERT_NE(memo.find(depth, id), nullptr);
        EXPECT_FALSE(memo.find(depth, id)->kept);
        EXPECT_TRUE(memo.contains(depth, id));
    }
    EXPECT_EQ(memo.find(4, 41), nullptr);
    EXPECT_FALSE(memo.contains(4, 41));

    memo.insert(3, 40, false, PrimerProfile{});
    memo.insert(3, 41, true, profileOfMasks("\1", "0"));
    EXPECT_TRUE(memo.find(3, 40)->kept);
    EXPECT_FALSE(memo.find(3, 41)->kept);
}

// A pair in flight has no verdict until its job is done, then takes the
// job's; a refusal that arrives for it clears its mark.
TEST(PlacementMemoTest, PairsInFlightTakeTheirJobsVerdicts) {
    PlacementMemo memo(1 << 20, 1024);
    AheadJob refusedJob;
    AheadJob keptJob;
    memo.markInFlight(5, 50, &refusedJob);
    memo.markInFlight(5, 51, &keptJob);
    memo.markInFlight(5, 52, &keptJob);
    EXPECT_EQ(memo.find(5, 50), nullptr);
    EXPECT_EQ(memo.jobInFlight(5, 50), &refusedJob);
    EXPECT_TRUE(memo.contains(5, 50));

    refusedJob.verdict = PlacementVerdict::Refused;
    refusedJob.state.store(JobState::Done);
    keptJob.verdict = PlacementVerdict::Kept;
    keptJob.result = profileOfMasks("\4\10", "00");
    keptJob.state.store(JobState::Done);
    ASSERT_NE(memo.find(5, 50), nullptr);
    EXPECT_FALSE(memo.find(5, 50)->kept);
    EXPECT_EQ(memo.jobInFlight(5, 50), nullptr);
    ASSERT_NE(memo.find(5, 51), nullptr);
    EXPECT_EQ(memo.find(5, 51)->result.residues, (std::vector<BaseMask>{4, 8}));

    memo.insert(5, 52, false, PrimerProfile{});  // taken back before it was read
    EXPECT_EQ(memo.jobInFlight(5, 52), nullptr);
    EXPECT_FALSE(memo.find(5, 52)->kept);

    AheadJob droppedJob;
    memo.markInFlight(6, 50, &droppedJob);
    memo.forget(6, 50);
    EXPECT_FALSE(memo.contains(6, 50));
}

// With tables of 1024 slots a generation holds 768 refusals: the 768 after
// the first 1536 drop the oldest generation and keep the two newest.
TEST(PlacementMemoTest, DropsTheOldestRefusalsFirst) {
    PlacementMemo memo(1 << 20, 1024);
    for (uint64_t id = 1; id <= 3 * 768; ++id) memo.insert(9, id, false, PrimerProfile{});
    for (uint64_t id = 1; id <= 768; ++id) ASSERT_FALSE(memo.contains(9, id)) << id;
    for (uint64_t id = 768 + 1; id <= 3 * 768; ++id) ASSERT_TRUE(memo.contains(9, id)) << id;
}

}  // namespace
}  // namespace vorne
