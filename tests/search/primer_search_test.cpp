#include "search/primer_search.hpp"

#include <gtest/gtest.h>

#include "search/store_from_letters.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codes/base_codes.hpp"
#include "profile/profile_store.hpp"

namespace vorne {
namespace {

struct BoundCase {
    double entry;
    double pathScore;
    bool pruned;
};

// A set entry b lets a path on only when s >= 1001 * b (b > 0), s >= 999 * |b|
// (b < 0) or s >= 0 (b = 0); an unset entry lets every path on.
TEST(PruneByBoundTest, SetEntryLetsOnlyFarBetterPathsOn) {
    const BoundCase cases[] = {
        {0.5, 500.5, false},  {0.5, 500.25, true},  {0.5, 10000.0, false},
        {-0.5, 499.5, false}, {-0.5, 499.25, true}, {-0.5, -0.25, true},
        {0.0, 0.0, false},    {0.0, 1e-9, false},   {0.0, 7.0, false},   {0.0, -0.001, true},
        {UNSET_SCORE, UNSET_SCORE, false},  {UNSET_SCORE, 0.0, false},  {UNSET_SCORE, -5e9, false},
    };
    for (const BoundCase& c : cases) {
        EXPECT_EQ(pruneByBound(c.entry, c.pathScore), c.pruned) << "b = " << c.entry << ", s = " << c.pathScore;
    }
}

// Every (depth, primer count) has an entry of its own, unset until written,
// and a row holds no more entries than the largest primer count asked of it,
// whatever order the entries are asked in.
TEST(DepthBoundTest, EntriesAreDistinctAndRowsGrowOnlyAsFarAsAsked) {
    const int32_t n = 6;
    DepthBound bound(n);
    for (int32_t d = n; d >= 1; --d) {
        for (int32_t k : {d, 1, (d + 1) / 2}) {
            if (bound.at(d, k) == UNSET_SCORE) bound.at(d, k) = d * 10.0 + k;
        }
        EXPECT_EQ(bound.rows[d].size(), static_cast<size_t>(d));
    }
    for (int32_t d = 1; d <= n; ++d) {
        for (int32_t k = 1; k <= d; ++k) {
            const bool written = k == d || k == 1 || k == (d + 1) / 2;
            EXPECT_EQ(bound.at(d, k), written ? d * 10.0 + k : UNSET_SCORE) << d << ", " << k;
        }
    }
    EXPECT_TRUE(bound.rows[0].empty());
}

// Runs the whole search on a store filled from letter strings.
class SearchTest : public ::testing::Test {
protected:

    // The best primers as (letters, break digits).
    std::vector<std::pair<std::string, std::string>> search(const std::vector<std::string>& sequences, int32_t l_min,
                                                            int32_t d_max) {
        fillStoreFromLetters(*store, sequences, l_min, d_max);
        SearchState state(*store);
        EXPECT_EQ(searchPrimerSets(state), SearchOutcome::Complete);

        std::vector<std::pair<std::string, std::string>> primers;
        for (int32_t k = 0; k < store->bestPrimerCount; ++k) {
            const PrimerProfile& p = store->bestProfiles[k];
            primers.emplace_back(profileLetters(p), profileBreakDigits(p));
        }
        return primers;
    }

    using Primers = std::vector<std::pair<std::string, std::string>>;
    std::unique_ptr<ProfileStore> store = std::make_unique<ProfileStore>();
};

// One sequence: its placement at depth 0 already uses bestPrimerCount (1)
// primers, so nothing is recorded and the input stays, untrimmed although
// with l_min 4 and d_max 1 every window of nacgtn holds an n.
TEST_F(SearchTest, SingleSequenceIsItsOwnPrimerUnchanged) {
    EXPECT_EQ(search({"nacgtn"}, 4, 1), (Primers{{"nacgtn", "000000"}}));
    EXPECT_EQ(store->bestPrimerCount, 1);
    EXPECT_EQ(store->bestProfiles[0].score, 0.0);  // never scored
}

// gacgtacg and cacgtacg differ only at position 0: the gapless alignment
// scores 1 + 7 * 2 = 15, more than any shorter overlap (at most 14). Merged:
// s a c g t a c g. With l_min 4 and d_max 1 (0 bits) only the window at 0
// holds a degenerate position, so s is deleted and the new first position
// is flagged: a c g t a c g with flags 1000000, score 14 - 10 = 4.
TEST_F(SearchTest, TwoSequencesThatMergeGiveTheTrimmedMerge) {
    EXPECT_EQ(search({"gacgtacg", "cacgtacg"}, 4, 1), (Primers{{"acgtacg", "1000000"}}));
    EXPECT_EQ(store->bestProfiles[0].score, 4.0);
}

// Any four gapless columns of acacacac and gcgcgcgc merge to r c r c or
// s m s m (2 or 4 bits), over the 1 bit of d_max 2: the merge is trimmed to
// nothing, the second sequence opens its own primer and two primers are not
// fewer than the two sequences, so the inputs stay.
TEST_F(SearchTest, MergeTrimmedToNothingLeavesTheInputs) {
    EXPECT_EQ(search({"acacacac", "gcgcgcgc"}, 4, 2), (Primers{{"acacacac", "00000000"}, {"gcgcgcgc", "00000000"}}));
    EXPECT_EQ(store->bestPrimerCount, 2);
}

TEST_F(SearchTest, SequencesSharingNoPrimerStayAsTheyAre) {
    EXPECT_EQ(search({"aaaa", "cccc", "gggg"}, 2, 1),
              (Primers{{"aaaa", "0000"}, {"cccc", "0000"}, {"gggg", "0000"}}));
    EXPECT_EQ(store->bestPrimerCount, 3);
}

// l_min 3, d_max 1: a window survives only where both sides show the same
// three letters in a row.
// First fit: agtagcag into cgtatcag, gapless (mismatches a/c at 0 and g/t at
// 4, 14 points, no shorter overlap does better) merges to m g t a k c a g and
// is trimmed to gta|cag = g t a c a g, flags 100100, score 12 - 20 = -8.
// tagc shares no admissible word with it (gta, cag) and opens primer 1
// (score 8): two primers, path score 0, recorded.
// The other assignment with two primers, {cgtatcag} and {agtagcag, tagc}
// (tagc, found at agtagcag[2..5]), has path score 16 + 8 = 24 and would pass
// the bound entry 0 left by the first fit; but with agtagcag as a new primer
// the path already uses two primers, as many as the best, and stops there.
TEST_F(SearchTest, LaterSolutionWithAsManyPrimersDoesNotReplaceTheFirst) {
    EXPECT_EQ(search({"cgtatcag", "agtagcag", "tagc"}, 3, 1), (Primers{{"gtacag", "100100"}, {"tagc", "0000"}}));
    EXPECT_EQ(store->bestProfiles[0].score, -8.0);
}

// A prune raises its entry to the pruned path's score, and a later path is
// measured against the raised entry. l_min 1 and d_max 1: a merged position
// survives exactly when both sides have the same base there, and every
// deletion flags the next survivor (2 per base, -10 per flag).
//   depth 0  tta                      new primer 0            s = 6
//   depth 1  cac: into tta the corner wins (c/t a/t c/a, 3) and nothing
//            survives; new primer 1                           s = 12
//   depth 2  g: no g in either primer; new primer 2           s = 14
//   depth 3  cca into tta: corner c/t c/t a/a, a survives flagged (-8)
//                                                             s = 14 - 6 - 8 = 0
//   depth 4  gttc into a: rejected; into cac: g overhangs, t/c t/a c/c, c
//            survives flagged (-8)                            s = 0 - 6 - 8 = -14
//            entry (5 sequences, 3 primers) = -14
//   depth 5  t fits none of a, c, g; new primer: 4 primers, recorded.
//   depth 4  gttc into g: g/g alone, g (2)                    s = 0 - 2 + 2 = 0
//            14 * 1000 - 14 = 13986 > 0: pruned, and the entry is raised to 0.
//   depth 3  cca into cac: corner c/c c/a a/c, c (2)          s = 14 - 6 + 2 = 10
//            entry (4, 3) is 0 from the first fit: 0 > 10 fails, on.
//   depth 4  gttc into tta: g overhangs, t/t t/t c/a, tt (4)  s = 10 - 6 + 4 = 8
//            against the raised entry 0 it passes; against -14 it would be
//            pruned (13986 > 8).
//   depth 5  t into tt: t (2)                                 s = 8 - 4 + 2 = 6
//            3 primers, recorded: t, c, g.
TEST_F(SearchTest, PruneRaisesTheBoundEntryForLaterPaths) {
    EXPECT_EQ(search({"tta", "cac", "g", "cca", "gttc", "t"}, 1, 1),
              (Primers{{"t", "0"}, {"c", "0"}, {"g", "0"}}));
}

}  // namespace
}  // namespace vorne
