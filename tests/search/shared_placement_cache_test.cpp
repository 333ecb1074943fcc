// The thorough search's shared placement cache: identities name contents
// exactly, a hit gives back what was stored, the budget holds, pairs are known
// both ways round, and many threads may use it at once.
#include "search/shared_placement_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "search/store_from_letters.hpp"
#include "search/worker_pool.hpp"

namespace vorne {
namespace {

// Sequences 0 and 2 are identical, so they share a class.
std::vector<PrimerProfile> someSequences() {
    return {profileOfMasks("\1\2\4", "000"), profileOfMasks("\2\2", "00"), profileOfMasks("\1\2\4", "000"), profileOfMasks("\10", "0")};
}

TEST(SharedPlacementCacheTest, IdentitiesNameExactContents) {
    SharedPlacementCache cache(someSequences(), 4, 1 << 20);
    EXPECT_EQ(cache.sequenceClass(2), 0);
    EXPECT_EQ(cache.sequenceClass(3), 3);
    PrimerProfile primer = profileOfMasks("\1\2\4\10", "0010");
    const uint64_t id = cache.identify(primer);
    EXPECT_NE(id, 0u);
    primer.score = 5.0;  // the score is not part of the contents
    EXPECT_EQ(cache.identify(primer), id);
    EXPECT_EQ(cache.identify(std::make_shared<const PrimerProfile>(primer)), id);
    const PrimerProfile others[] = {profileOfMasks("\1\2\4\10", "0000"), profileOfMasks("\1\2\4\1", "0010"),
                                    profileOfMasks("\1\2\4", "001"), profileOfMasks("\1\2\4\10\1", "00100")};
    std::vector<uint64_t> ids{id};
    for (const PrimerProfile& other : others) {
        const uint64_t otherId = cache.identify(other);
        for (uint64_t seen : ids) EXPECT_NE(otherId, seen);
        ids.push_back(otherId);
    }
}

TEST(SharedPlacementCacheTest, AHitGivesBackWhatWasStored) {
    SharedPlacementCache cache(someSequences(), 4, 1 << 20);
    const uint64_t primer = cache.identify(profileOfMasks("\1\2\4\10", "0010"));
    auto merged = std::make_shared<PrimerProfile>(profileOfMasks("\3\2\4", "010"));
    merged->score = 1.25;
    const SharedPlacementCache::Placement kept{true, cache.identify(merged), merged};
    cache.insert(0, primer, kept);
    cache.insert(3, primer, SharedPlacementCache::Placement{});

    SharedPlacementCache::Placement hit;
    ASSERT_TRUE(cache.find(0, primer, hit));
    EXPECT_TRUE(hit.kept);
    EXPECT_EQ(hit.resultId, kept.resultId);
    EXPECT_EQ(hit.result->residues, merged->residues);
    EXPECT_EQ(hit.result->breaks, merged->breaks);
    EXPECT_EQ(hit.result->score, 1.25);
    ASSERT_TRUE(cache.find(3, primer, hit));
    EXPECT_FALSE(hit.kept);
    EXPECT_FALSE(cache.find(1, primer, hit));          // another class
    EXPECT_FALSE(cache.find(0, kept.resultId, hit));   // another primer
    const SharedPlacementCache::Counts counts = cache.counts();
    EXPECT_EQ(counts.lookups, 4);
    EXPECT_EQ(counts.hits, 2);
}

TEST(SharedPlacementCacheTest, StaysWithinItsBudgetAndIdentitiesStayDistinct) {
    // A budget that holds a few dozen primers of 200 positions: most are
    // dropped again, yet no identity is ever handed out twice.
    const size_t budget = 64 * 4096;
    SharedPlacementCache cache(someSequences(), 4, budget);
    std::vector<uint64_t> ids;
    for (int n = 0; n < 2000; ++n) {
        std::string residues(200, '\1');
        residues[n % 200] = static_cast<char>(2 + n / 200);
        const uint64_t id = cache.identify(profileOfMasks(residues, std::string(200, '0')));
        cache.insert(n % 4, id, SharedPlacementCache::Placement{});
        ids.push_back(id);
        EXPECT_LE(cache.counts().bytes, budget);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_LE(cache.counts().peakBytes, budget);
    EXPECT_GT(cache.counts().peakBytes, budget / 2);
}

TEST(SharedPlacementCacheTest, PairsAreKnownBothWaysRound) {
    SharedPlacementCache cache(someSequences(), 4, 1 << 20);
    ASSERT_TRUE(cache.keepsPairs());
    using Pair = SharedPlacementCache::Pair;
    EXPECT_EQ(cache.pair(0, 3), Pair::Unknown);
    cache.recordPair(0, 3, true);
    cache.recordPair(1, 0, false);
    EXPECT_EQ(cache.pair(3, 0), Pair::Conflict);
    EXPECT_EQ(cache.pair(0, 3), Pair::Conflict);
    EXPECT_EQ(cache.pair(0, 1), Pair::MayShare);
    EXPECT_EQ(cache.pair(1, 3), Pair::Unknown);
    // 2000 x 2000 pairs take 1 MB, more than a quarter of 1 MB.
    const std::vector<PrimerProfile> many(2000, profileOfMasks("\1", "0"));
    EXPECT_FALSE(SharedPlacementCache(many, 2000, 1 << 20).keepsPairs());
    EXPECT_TRUE(SharedPlacementCache(many, 2000, 4 << 20).keepsPairs());
}

// Threads identify, store and look up the same placements at once: every hit
// is the one value stored for its key, and equal contents get one identity.
TEST(SharedPlacementCacheTest, ManyThreadsAtOnce) {
    SharedPlacementCache cache(someSequences(), 4, 256 * 1024);  // small: shards drop while in use
    WorkerPool pool(8);
    const auto contents = [](int n) {
        std::string residues(100, '\1');
        residues[n % 100] = static_cast<char>(2 + n % 7);
        return profileOfMasks(residues, std::string(100, '0'));
    };
    std::atomic<int32_t> wrong{0};
    pool.run(4000, [&](int32_t item, int32_t) {
        const int n = item % 300;
        const uint64_t id = cache.identify(contents(n));
        const int32_t sequenceClass = n % 2 == 0 ? 0 : 3;
        SharedPlacementCache::Placement placement;
        if (cache.find(sequenceClass, id, placement)) {
            // The result is a function of the key: its one position says n.
            if (!placement.kept || placement.result->length != 1 || placement.result->residues[0] != n % 7 + 2)
                wrong.fetch_add(1);
            return;
        }
        auto result = std::make_shared<PrimerProfile>(profileOfMasks(std::string(1, static_cast<char>(n % 7 + 2)), "0"));
        cache.insert(sequenceClass, id, SharedPlacementCache::Placement{true, cache.identify(result), result});
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(cache.counts().hits, 0);
    EXPECT_LE(cache.counts().peakBytes, size_t{256} * 1024);
}

}  // namespace
}  // namespace vorne
