#include "profile/merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "limits.hpp"
#include "profile/alignment.hpp"

namespace vorne {
namespace {

struct MergeCase {
    const char* name;
    // Columns from the alignment's first to its last, '-' for a gap.
    std::string sequenceColumns;
    std::string primerColumns;
    // Positions (within each side) that carry a break flag.
    std::vector<int> sequenceBreaks;
    std::vector<int> primerBreaks;
    std::string mergedLetters;
    std::vector<int32_t> mergedBreaks;
};

// Names the case in test listings in place of a byte dump.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeFixture {
protected:
    // Rows hold the columns in reverse: index columns-1 is the first column.
    static void fillRow(const std::string& columns, uint8_t* row) {
        const size_t n = columns.size();
        for (size_t k = 0; k < n; ++k)
            row[n - 1 - k] = columns[k] == '-' ? GAP_MARK : letterToMask(static_cast<uint8_t>(columns[k]));
    }

    static std::string letters(const BaseMask* residues, int32_t length) {
        std::string text;
        for (int32_t i = 0; i < length; ++i) text += static_cast<char>(maskToLetter(residues[i]));
        return text;
    }

    uint8_t sequenceRow[ALIGNED_ROW_CAPACITY] = {};
    uint8_t primerRow[ALIGNED_ROW_CAPACITY] = {};
    int32_t sequenceBreaks[PROFILE_CAPACITY] = {};
    int32_t primerBreaks[PROFILE_CAPACITY] = {};
    BaseMask outResidues[PROFILE_CAPACITY] = {};
    int32_t outBreaks[PROFILE_CAPACITY] = {};

    // Stale contents of the primer record, which the merge must not rely on.
    void dirtyOutputs() {
        std::fill(std::begin(outResidues), std::end(outResidues), BaseMask{0xEE});
        std::fill(std::begin(outBreaks), std::end(outBreaks), 7);
    }
};

class MergeCases : public ::testing::TestWithParam<MergeCase>, public MergeFixture {
protected:
};

TEST_P(MergeCases, KeepsTwoResidueColumnsAndFlagsBreaks) {
    const MergeCase& c = GetParam();
    ASSERT_EQ(c.sequenceColumns.size(), c.primerColumns.size());
    const auto columns = static_cast<int32_t>(c.sequenceColumns.size());
    fillRow(c.sequenceColumns, sequenceRow);
    fillRow(c.primerColumns, primerRow);
    for (int position : c.sequenceBreaks) sequenceBreaks[position] = 1;
    for (int position : c.primerBreaks) primerBreaks[position] = 1;
    dirtyOutputs();

    const int32_t merged =
        mergeAlignedPair(sequenceRow, sequenceBreaks, primerRow, primerBreaks, outResidues, outBreaks, columns);

    ASSERT_EQ(merged, static_cast<int32_t>(c.mergedLetters.size()));
    EXPECT_EQ(letters(outResidues, merged), c.mergedLetters);
    EXPECT_EQ(std::vector<int32_t>(outBreaks, outBreaks + merged), c.mergedBreaks);
    EXPECT_EQ(outBreaks[0], 0);
    // Beyond the merged positions only index `merged` may hold a trailing gap's flag.
    for (int32_t i = merged + 1; i < MAX_SEQUENCE_LENGTH; ++i) ASSERT_EQ(outBreaks[i], 0) << "flag " << i;
}

const MergeCase mergeCases[] = {
    {"InnerGapFlagsNextPosition", "acgt", "g-gt", {}, {}, "rgt", {0, 1, 0}},
    {"LeadingGapFlagCleared", "cag", "-ag", {}, {}, "ag", {0, 0}},
    {"TrailingGapWritesNothing", "ag-", "agt", {}, {}, "ag", {0, 0}},
    {"GapRunGivesOneFlag", "acgt", "a--t", {}, {}, "at", {0, 1}},
    {"PrimerBreakCarriedOver", "ag", "ag", {}, {1}, "ag", {0, 1}},
    {"BreakOnFirstPositionCleared", "ag", "ag", {}, {0}, "ag", {0, 0}},
    // Counters count each side's own residues: the g is sequence position 2
    // but primer position 3.
    {"SequenceBreakFoundBySequenceCounter", "-acg", "tacg", {2}, {}, "acg", {0, 0, 1}},
    {"PrimerBreakFoundByPrimerCounter", "tacg", "-acg", {}, {1}, "acg", {0, 1, 0}},
    {"EveryColumnHasAGap", "ac-", "--g", {}, {}, "", {}},
    {"UnionOfTwoBaseCodes", "r", "y", {}, {}, "n", {0}},
    {"BaseInsideCodeGivesCode", "ra", "ar", {}, {}, "rr", {0, 0}},
    {"UnionsAcrossAllSizes", "gacv", "acth", {}, {}, "rmyn", {0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Table, MergeCases, ::testing::ValuesIn(mergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

class MergeTest : public ::testing::Test, public MergeFixture {
protected:
};

TEST_F(MergeTest, ZeroColumnsClearsEveryFlag) {
    dirtyOutputs();
    EXPECT_EQ(mergeAlignedPair(sequenceRow, sequenceBreaks, primerRow, primerBreaks, outResidues, outBreaks, 0), 0);
    for (int32_t i = 0; i < MAX_SEQUENCE_LENGTH; ++i) ASSERT_EQ(outBreaks[i], 0) << "flag " << i;
}

}  // namespace
}  // namespace vorne
