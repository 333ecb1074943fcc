#include "search/placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codes/base_codes.hpp"
#include "profile/profile_store.hpp"
#include "search/store_from_letters.hpp"

namespace vorne {
namespace {

// A store filled from letter strings, as the run driver fills it, and a
// search state on it. Candidates and counts are set by each test.
class PlacementTest : public ::testing::Test {
protected:

    SearchState& setUpStore(const std::vector<std::string>& sequences, int32_t l_min, int32_t d_max) {
        fillStoreFromLetters(*store, sequences, l_min, d_max);
        state = std::make_unique<SearchState>(*store);
        return *state;
    }

    std::unique_ptr<ProfileStore> store = std::make_unique<ProfileStore>();
    std::unique_ptr<SearchState> state;
};

std::string letters(const PrimerProfile& p) { return profileLetters(p); }
std::string flags(const PrimerProfile& p) { return profileBreakDigits(p); }

// The whole record: its length, every position and the score.
void expectIdentical(const PrimerProfile& actual, const PrimerProfile& expected) {
    EXPECT_EQ(actual.length, expected.length);
    EXPECT_EQ(actual.residues, expected.residues);
    EXPECT_EQ(actual.breaks, expected.breaks);
    EXPECT_EQ(actual.score, expected.score);
}

// With l_min 4 and d_max 1 trimming would delete every position of nacgtn
// and gggn (each window holds an n), but a sequence that opens a primer is
// not trimmed: the primer is the whole sequence, scored whole.
TEST_F(PlacementTest, NewPrimerIsTheWholeSequenceWithItsScore) {
    SearchState& s = setUpStore({"nacgtn", "gggn"}, 4, 1);
    s.candidate[0] = 0;
    s.primerCount[0] = 0;
    ASSERT_EQ(placeSequence(s, 0), 1);
    const PrimerProfile& first = store->workingProfiles[0];
    EXPECT_EQ(letters(first), "nacgtn");
    EXPECT_EQ(flags(first), "000000");
    EXPECT_EQ(first.score, 8.0);  // 0 + 2 + 2 + 2 + 2 + 0
    EXPECT_EQ(store->pathScore[1], 8.0);
    EXPECT_EQ(s.primerCount[1], 1);

    s.candidate[1] = 1;  // a new primer again, next to the first
    ASSERT_EQ(placeSequence(s, 1), 1);
    EXPECT_EQ(letters(store->workingProfiles[1]), "gggn");
    EXPECT_EQ(store->workingProfiles[1].score, 6.0);
    EXPECT_EQ(store->pathScore[2], 14.0);
    EXPECT_EQ(s.primerCount[2], 2);
    EXPECT_EQ(letters(store->workingProfiles[0]), "nacgtn");
}

// The second sequence differs from the first only at position 9 (c against
// g): the gapless alignment scores 17 * 2 + 1 = 35, more than any shorter
// overlap can reach (at most 34), so the merge is the s at position 9 among
// single bases. With l_min 4 and d_max 2 (1 bit) every window holds at most
// that one s, so nothing is trimmed and the primer scores 35.0. The primer's
// stored score is set to 40.0 to tell the subtracted old score from a
// recomputed one: 100.0 - 40.0 + 35.0 = 95.0.
TEST_F(PlacementTest, ExistingPrimerReplacesItsOldScoreInThePathScore) {
    SearchState& s = setUpStore({"acgtacgtacgtacgtac", "acgtacgtaggtacgtac"}, 4, 2);
    store->workingProfiles[0] = store->sequenceProfiles[0];
    store->workingProfiles[0].score = 40.0;
    const PrimerProfile before = store->workingProfiles[0];
    s.primerCount[1] = 1;
    s.candidate[1] = 0;
    store->pathScore[1] = 100.0;

    ASSERT_EQ(placeSequence(s, 1), 1);
    const PrimerProfile& merged = store->workingProfiles[0];
    EXPECT_EQ(letters(merged), "acgtacgtasgtacgtac");
    EXPECT_EQ(flags(merged), "000000000000000000");
    EXPECT_EQ(merged.score, 35.0);
    EXPECT_EQ(store->pathScore[2], 95.0);
    EXPECT_EQ(s.primerCount[2], 1);

    restorePrimer(s, 1);
    expectIdentical(store->workingProfiles[0], before);
}

// acacacac and gcgcgcgc: in any run of four columns without a gap the two
// alternate in or out of phase, so four merged positions hold r c r c or
// s m s m, 2 or 4 bits, above the 1 bit of d_max 2 with l_min 4; a gap
// would break the window. Trimming deletes everything and the placement is
// refused; the primer, which carries a break flag and a score of its own
// here, is never touched, and the next depth's entries are not written.
TEST_F(PlacementTest, PlacementTrimmedToNothingIsRefusedAndRestoredExactly) {
    SearchState& s = setUpStore({"acacacac", "gcgcgcgc"}, 4, 2);
    PrimerProfile& primer = store->workingProfiles[0];
    primer = store->sequenceProfiles[0];
    primer.breaks[4] = 1;
    primer.score = 12.5;
    const PrimerProfile before = primer;
    s.primerCount[1] = 1;
    s.candidate[1] = 0;
    store->pathScore[1] = 30.0;
    store->pathScore[2] = 77.0;
    s.primerCount[2] = 5;

    EXPECT_EQ(placeSequence(s, 1), 0);
    expectIdentical(primer, before);
    EXPECT_EQ(store->pathScore[2], 77.0);
    EXPECT_EQ(s.primerCount[2], 5);

    restorePrimer(s, 1);
    expectIdentical(primer, before);
    EXPECT_EQ(flags(primer), "00001000");
    EXPECT_EQ(store->pathScore[2], 77.0);
    EXPECT_EQ(s.primerCount[2], 5);
}

// Undoing a new-primer placement leaves every primer in use as it is, also
// after an earlier existing-primer placement at that depth was undone.
TEST_F(PlacementTest, UndoingANewPrimerLeavesThePrimersInUseAlone) {
    SearchState& s = setUpStore({"acgtac", "ttttgg", "acgtcc"}, 3, 1);
    s.candidate[0] = 0;
    s.primerCount[0] = 0;
    ASSERT_EQ(placeSequence(s, 0), 1);
    s.candidate[1] = 1;
    ASSERT_EQ(placeSequence(s, 1), 1);
    ASSERT_EQ(s.primerCount[2], 2);
    const PrimerProfile first = store->workingProfiles[0];
    const PrimerProfile second = store->workingProfiles[1];

    // acgtcc into primer 0 (acgtac): acgt survives, the saved record is primer 0.
    s.candidate[2] = 0;
    ASSERT_EQ(placeSequence(s, 2), 1);
    EXPECT_EQ(letters(store->workingProfiles[0]), "acgt");
    restorePrimer(s, 2);
    expectIdentical(store->workingProfiles[0], first);
    const PrimerProfile saved = store->savedProfiles[2];

    s.candidate[2] = 2;
    ASSERT_EQ(placeSequence(s, 2), 1);
    EXPECT_EQ(letters(store->workingProfiles[2]), "acgtcc");
    EXPECT_EQ(s.primerCount[3], 3);
    expectIdentical(store->savedProfiles[2], saved);  // a new primer saves nothing
    restorePrimer(s, 2);
    expectIdentical(store->workingProfiles[0], first);
    expectIdentical(store->workingProfiles[1], second);
}

TEST_F(PlacementTest, RecordingOnePrimerRewritesOnlyTheFirstBestEntry) {
    SearchState& s = setUpStore({"aaaa", "cccc", "gggg"}, 2, 1);
    const PrimerProfile secondInput = store->bestProfiles[1];
    const PrimerProfile thirdInput = store->bestProfiles[2];
    for (int32_t i = 0; i < 3; ++i) {
        store->workingProfiles[i] = store->sequenceProfiles[2 - i];
        store->workingProfiles[i].breaks[0] = 1;
        store->workingProfiles[i].score = -3.5 - i;
    }
    s.primerCount[3] = 1;

    recordBestSolution(s);
    EXPECT_EQ(store->bestPrimerCount, 1);
    expectIdentical(store->bestProfiles[0], store->workingProfiles[0]);
    expectIdentical(store->bestProfiles[1], secondInput);
    expectIdentical(store->bestProfiles[2], thirdInput);
}

}  // namespace
}  // namespace vorne
