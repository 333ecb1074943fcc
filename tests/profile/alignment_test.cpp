#include "profile/alignment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vorne {
namespace {

// The reference kernel with its inputs, scratch and pair: heap, not stack.
struct ReferenceRun {
    AlignmentInput input;
    ReferenceAlignmentScratch scratch;
    AlignedPair pair;
    void align() { alignToProfile(input, scratch, pair); }
    double score(int32_t i, int32_t j) const {
        return scratch.scoreMatrix[static_cast<size_t>(i) * static_cast<size_t>(input.primer.length) +
                                   static_cast<size_t>(j)];
    }
};

// Loads one side of the inputs; flags lists the positions that carry a
// break.
void loadSide(const std::string& letters, const std::vector<int>& flags, AlignmentSide& side) {
    side.length = static_cast<int32_t>(letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
        side.residues[i] = letterToMask(static_cast<uint8_t>(letters[i]));
        side.breaks[i] = 0;
    }
    for (int position : flags) side.breaks[position] = 1;
}

// The pair read from its first column to its last ('-' for a gap), as letters.
std::string sideFromStart(const uint8_t* row, int32_t columns) {
    std::string text;
    for (int32_t k = columns - 1; k >= 0; --k) text += row[k] == GAP_MARK ? '-' : static_cast<char>(maskToLetter(row[k]));
    return text;
}

int32_t residuesIn(const uint8_t* row, int32_t columns) {
    return static_cast<int32_t>(std::count_if(row, row + columns, [](uint8_t b) { return b != GAP_MARK; }));
}

// The end cell is where the last column's residues sit on both sides.
double endCellScore(const ReferenceRun& run) {
    const int32_t endRow = residuesIn(run.pair.sequenceRow, run.pair.columns) - 1;
    const int32_t endColumn = residuesIn(run.pair.primerRow, run.pair.columns) - 1;
    return run.score(endRow, endColumn);
}

struct AlignmentCase {
    const char* name;
    std::string sequence;
    std::vector<int> sequenceBreaks;
    std::string primer;
    std::vector<int> primerBreaks;
    // Expected pair from its first column to its last.
    std::string sequenceSide;
    std::string primerSide;
    double endScore;
};

// Names the case in test listings in place of a byte dump.
void PrintTo(const AlignmentCase& c, std::ostream* os) { *os << c.name; }

class AlignmentCases : public ::testing::TestWithParam<AlignmentCase> {
protected:
};

TEST_P(AlignmentCases, GivesExpectedPair) {
    const AlignmentCase& c = GetParam();
    auto run = std::make_unique<ReferenceRun>();
    loadSide(c.sequence, c.sequenceBreaks, run->input.sequence);
    loadSide(c.primer, c.primerBreaks, run->input.primer);

    run->align();

    const AlignedPair& pair = run->pair;
    ASSERT_EQ(pair.columns, static_cast<int32_t>(c.sequenceSide.size()));
    EXPECT_EQ(sideFromStart(pair.sequenceRow, pair.columns), c.sequenceSide);
    EXPECT_EQ(sideFromStart(pair.primerRow, pair.columns), c.primerSide);
    EXPECT_EQ(endCellScore(*run), c.endScore);
    // The end cell the kernel names is the one the pair ends in.
    EXPECT_EQ(pair.endScore, c.endScore);
    EXPECT_EQ(pair.endRow, residuesIn(pair.sequenceRow, pair.columns) - 1);
    EXPECT_EQ(pair.endColumn, residuesIn(pair.primerRow, pair.columns) - 1);
}

const AlignmentCase alignmentCases[] = {
    {"SingleAgainstSingle", "a", {}, "a", {}, "a", "a", 2.0},
    // Both cells score 2.0: the corner wins, the sequence's a faces the second a.
    {"SequenceShorterCornerWins", "a", {}, "aa", {}, "-a", "aa", 2.0},
    {"PrimerShorterCornerWins", "aa", {}, "a", {}, "aa", "-a", 2.0},
    {"EqualFourMers", "acgt", {}, "acgt", {}, "acgt", "acgt", 8.0},
    {"MismatchesCostOneEach", "acgt", {}, "tgca", {}, "acgt", "tgca", 4.0},
    // Leading overhang against gaps, trailing ggg left out of the pair.
    {"FreeOverhangs", "tttttacgacggg", {}, "acgac", {}, "tttttacgac", "-----acgac", 10.0},
    // Three mismatches (13.0) beat an inner gap (16.0 - 10.0).
    {"MismatchesBeatInnerGap", "acgttacgt", {}, "acgtacgt", {}, "acgttacgt", "-acgtacgt", 13.0},
    // The full diagonal pays for the break (6.0); the last-column cell (3, 7) scores 8.0.
    {"PrimerBreakMovesEndCell", "acgtacgt", {}, "acgtacgt", {3}, "----acgt", "acgtacgt", 8.0},
    // The diagonal pays 10.0 on the sequence's break at 2; cell (1, 3) with 2.0
    // beats the corner and ties the last-row cell (3, 1), which is not strictly better.
    {"SequenceBreakMovesEndCell", "acgt", {2}, "acgt", {}, "--ac", "acgt", 2.0},
    // The inserted c faces a gap just before the sequence's break at 15: the
    // two-residue column after a gap column pays nothing for the break (46.0);
    // charged, the gap would move onto the break with one mismatch (45.0).
    {"BreakAfterGapColumnIsFree", "acgttagcacctcgcgcttccgaattgat", {15}, "acgttagcacctcggcttccgaattgat", {},
     "acgttagcacctcgcgcttccgaattgat", "acgttagcacctcg-gcttccgaattgat", 46.0},
    // Identical sides and flags: on the path the vertical and horizontal
    // candidates tie and the vertical wins, so the inner gap lies in the primer
    // row and the leading overhang in the sequence row, not the mirror image.
    {"VerticalWinsTieOverHorizontal", "anctcgatc", {1, 2}, "anctcgatc", {1, 2}, "--anctcgatc", "anc--tcgatc", 3.0},
    // One sequence residue: leftmost strictly best primer position, else the last.
    {"SingleResidueLeftmostBest", "a", {}, "ctaat", {}, "--a", "cta", 2.0},
    {"SingleResidueLastOnTie", "a", {}, "ctaaa", {}, "----a", "ctaaa", 2.0},
    {"SingleResidueAllMismatches", "a", {}, "ccc", {}, "--a", "ccc", 1.0},
    // One primer residue: lowest strictly best sequence position, else the last.
    {"SinglePrimerResidueLowestBest", "ctaat", {}, "a", {}, "cta", "--a", 2.0},
    {"SinglePrimerResidueLastOnTie", "ctaaa", {}, "a", {}, "ctaaa", "----a", 2.0},
};

INSTANTIATE_TEST_SUITE_P(Table, AlignmentCases, ::testing::ValuesIn(alignmentCases),
                         [](const ::testing::TestParamInfo<AlignmentCase>& info) { return std::string(info.param.name); });

class AlignmentProperties : public ::testing::Test {
protected:

    // Random residues from all 15 masks and random break flags.
    static void randomSide(std::mt19937& rng, int32_t length, AlignmentSide& side) {
        std::uniform_int_distribution<int> mask(1, 15);
        std::bernoulli_distribution flag(0.15);
        side.length = length;
        for (int32_t i = 0; i < length; ++i) {
            side.residues[i] = static_cast<BaseMask>(mask(rng));
            side.breaks[i] = flag(rng) ? 1 : 0;
        }
    }

    static void randomInputs(std::mt19937& rng, AlignmentInput& input, int32_t maxLength) {
        std::uniform_int_distribution<int32_t> length(1, maxLength);
        randomSide(rng, length(rng), input.sequence);
        randomSide(rng, length(rng), input.primer);
    }
};

// 0 = two residues, 1 = sequence residue against a gap, 2 = primer residue against a gap.
int columnKind(const AlignedPair& pair, int32_t k) {
    if (pair.primerRow[k] == GAP_MARK) return 1;
    if (pair.sequenceRow[k] == GAP_MARK) return 2;
    return 0;
}

TEST_F(AlignmentProperties, PairIsWellFormedOnRandomInputs) {
    std::mt19937 rng(20240611);
    auto run = std::make_unique<ReferenceRun>();
    const AlignmentInput& input = run->input;
    const AlignedPair& pair = run->pair;
    for (int round = 0; round < 400; ++round) {
        randomInputs(rng, run->input, round < 100 ? 6 : 60);
        const int32_t R = input.sequence.length;
        const int32_t C = input.primer.length;
        SCOPED_TRACE(::testing::Message() << "round " << round << ", R " << R << ", C " << C);

        run->align();
        const int32_t columns = pair.columns;
        ASSERT_GE(columns, 1);
        ASSERT_LE(columns, R + C - 1);

        int twoResidueColumns = 0;
        for (int32_t k = 0; k < columns; ++k) {
            ASSERT_FALSE(pair.sequenceRow[k] == GAP_MARK && pair.primerRow[k] == GAP_MARK) << "column " << k;
            const int kind = columnKind(pair, k);
            if (kind == 0) ++twoResidueColumns;
            if (k + 1 < columns) {
                const int next = columnKind(pair, k + 1);
                EXPECT_FALSE(kind != 0 && next != 0 && kind != next) << "gap kinds meet at columns " << k << ", " << k + 1;
            }
        }
        EXPECT_GE(twoResidueColumns, 1);

        // From the pair's start, each side's residues are its positions 0, 1, 2, ...
        int32_t sequenceNext = 0;
        int32_t primerNext = 0;
        for (int32_t k = columns - 1; k >= 0; --k) {
            if (pair.sequenceRow[k] != GAP_MARK) {
                ASSERT_LT(sequenceNext, R);
                ASSERT_EQ(pair.sequenceRow[k], input.sequence.residues[sequenceNext]) << "column " << k;
                ++sequenceNext;
            }
            if (pair.primerRow[k] != GAP_MARK) {
                ASSERT_LT(primerNext, C);
                ASSERT_EQ(pair.primerRow[k], input.primer.residues[primerNext]) << "column " << k;
                ++primerNext;
            }
        }
        ASSERT_GE(sequenceNext, 1);
        ASSERT_GE(primerNext, 1);

        // The end cell lies in the last row or the last column and is the best of them.
        EXPECT_TRUE(sequenceNext == R || primerNext == C);
        const double endScore = endCellScore(*run);
        EXPECT_EQ(pair.endScore, endScore);
        for (int32_t i = 0; i < R; ++i) EXPECT_GE(endScore, run->score(i, C - 1)) << "last column, row " << i;
        for (int32_t j = 0; j < C; ++j) EXPECT_GE(endScore, run->score(R - 1, j)) << "last row, column " << j;
    }
}

TEST_F(AlignmentProperties, LeftoverCellsOfALargerCallNeverMatter) {
    std::mt19937 rng(77);
    auto used = std::make_unique<ReferenceRun>();
    randomSide(rng, 300, used->input.sequence);
    randomSide(rng, 280, used->input.primer);
    used->align();
    // Whatever a larger call left behind, make it as hostile as possible.
    std::fill(used->scratch.scoreMatrix.begin(), used->scratch.scoreMatrix.end(), 1.0e9);
    for (size_t n = 0; n < used->scratch.moveMatrix.size(); ++n)
        used->scratch.moveMatrix[n] = static_cast<uint8_t>(n % 3);

    const int32_t shapes[][2] = {{5, 17}, {17, 5}, {1, 9}, {9, 1}, {1, 1}, {40, 40}, {12, 60}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << "R " << shape[0] << ", C " << shape[1]);
        auto fresh = std::make_unique<ReferenceRun>();
        randomSide(rng, shape[0], fresh->input.sequence);
        randomSide(rng, shape[1], fresh->input.primer);
        used->input = fresh->input;

        fresh->align();
        used->align();

        const AlignedPair& got = used->pair;
        const AlignedPair& expected = fresh->pair;
        ASSERT_EQ(got.columns, expected.columns);
        EXPECT_TRUE(std::equal(got.sequenceRow, got.sequenceRow + got.columns, expected.sequenceRow));
        EXPECT_TRUE(std::equal(got.primerRow, got.primerRow + got.columns, expected.primerRow));
        EXPECT_EQ(endCellScore(*used), endCellScore(*fresh));
    }
}

}  // namespace
}  // namespace vorne
