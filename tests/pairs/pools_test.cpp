// Pools as a colouring: as few as exist where the search can prove it, at
// most the number allowed, and the clashes left listed when that is too few.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vorne/pairs.hpp"

namespace vorne {
namespace {

using Edges = std::vector<std::pair<int32_t, int32_t>>;

Edges cycle(int32_t n) {
    Edges edges;
    for (int32_t i = 0; i < n; ++i) edges.push_back({i, (i + 1) % n});
    return edges;
}

Edges complete(int32_t n) {
    Edges edges;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) edges.push_back({b, a});
    return edges;
}

// The Petersen graph: three colours, no triangle (a clique bound of 2).
Edges petersen() {
    Edges edges;
    for (int32_t i = 0; i < 5; ++i) {
        edges.push_back({i, (i + 1) % 5});
        edges.push_back({i, i + 5});
        edges.push_back({5 + i, 5 + (i + 2) % 5});
    }
    return edges;
}

TEST(AssignPools, FewestPoolsOrTheClashesLeft) {
    const struct {
        const char* name;
        int32_t count;
        Edges clashes;
        int32_t maxPools;
        int32_t pools;
        bool fewest;
        size_t clashesLeft;
    } cases[] = {
        {"none", 0, {}, 1, 0, true, 0},
        {"no clash", 4, {}, 3, 1, true, 0},
        {"repeated and self clashes", 3, {{0, 1}, {1, 0}, {0, 1}, {2, 2}}, 2, 2, true, 0},
        {"even cycle", 8, cycle(8), 4, 2, true, 0},
        {"odd cycle", 7, cycle(7), 4, 3, true, 0},
        {"odd cycle, two allowed", 7, cycle(7), 2, 2, false, 1},
        {"petersen", 10, petersen(), 5, 3, true, 0},
        {"four all clashing, three allowed", 4, complete(4), 3, 3, false, 1},
        {"five all clashing, one allowed", 5, complete(5), 1, 1, false, 10},
    };
    for (const auto& c : cases) {
        const PoolAssignment a = assignPools(c.count, c.clashes, c.maxPools);
        EXPECT_EQ(a.pools, c.pools) << c.name;
        EXPECT_EQ(a.fewest, c.fewest) << c.name;
        ASSERT_EQ(a.pool.size(), static_cast<size_t>(c.count)) << c.name;
        // Every clash is in different pools or listed; pools are 1 .. pools,
        // numbered by their first pair.
        size_t shared = 0;
        for (const auto& [x, y] : c.clashes)
            if (x != y && a.pool[x] == a.pool[y]) ++shared;
        EXPECT_EQ(a.clashesLeft.size(), c.clashesLeft) << c.name;
        if (c.clashesLeft == 0) {
            EXPECT_EQ(shared, 0u) << c.name;
        }
        int32_t highest = 0;
        for (int32_t p : a.pool) {
            EXPECT_GE(p, 1) << c.name;
            EXPECT_LE(p, highest + 1) << c.name;
            highest = std::max(highest, p);
        }
        EXPECT_EQ(highest, a.pools) << c.name;
    }
}

}  // namespace
}  // namespace vorne
