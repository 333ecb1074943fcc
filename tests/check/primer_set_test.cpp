// Primer sets from their three file formats, and every way a file is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorne/check.hpp"

namespace vorne {
namespace {

std::vector<std::string> namesOf(const std::vector<PrimerOligo>& oligos) {
    std::vector<std::string> names;
    for (const PrimerOligo& o : oligos) names.push_back(o.name);
    return names;
}

TEST(PrimerSet, PrimerBedPairsByName) {
    const PrimerSetRead read = parsePrimerSet(
        "track name=primers\n"
        "# scheme v3\r\n"
        "MN908947.3\t30\t54\tnCoV-2019_1_LEFT\t1\t+\tACCAACCAACTTTCGATCTCTTGT\n"
        "MN908947.3\t385\t410\tnCoV-2019_1_RIGHT\t1\t-\tCATCTTTAAGATGTTGACGTGCCTC\n"
        "MN908947.3\t320\t342\tnCoV-2019_2_LEFT\t2\t+\tCTGTTTTACAGGTTCGCGACGT\n"
        "MN908947.3\t320\t342\tnCoV-2019_2_LEFT_alt1\t2\t+\tCTGTTTTACAGGTTCGCGACGu\n"
        "MN908947.3\t704\t726\tnCoV-2019_2_RIGHT_1 \t2\t-\tTAAGGATCAGTGCCAAGCTCGT\n");
    ASSERT_EQ(read.status, PrimerSetStatus::Read) << read.line << " " << read.detail;
    EXPECT_EQ(read.set.format, PrimerSetFormat::Bed);
    ASSERT_EQ(read.set.pairs.size(), 2u);
    EXPECT_EQ(read.set.pairs[0].name, "nCoV-2019_1");
    EXPECT_EQ(read.set.pairs[1].name, "nCoV-2019_2");
    EXPECT_EQ(namesOf(read.set.pairs[1].forward),
              (std::vector<std::string>{"nCoV-2019_2_LEFT", "nCoV-2019_2_LEFT_alt1"}));
    EXPECT_EQ(namesOf(read.set.pairs[1].reverse), (std::vector<std::string>{"nCoV-2019_2_RIGHT_1"}));
    // u is read as t, the case is kept.
    EXPECT_EQ(read.set.pairs[1].forward[1].letters, "CTGTTTTACAGGTTCGCGACGt");
    EXPECT_EQ(read.set.pairs[1].forward[1].masks.back(), 8);
}

TEST(PrimerSet, PairTableWithOrWithoutHeader) {
    for (const char* text : {"name\tforward\treverse\nha1\tacgtrykm\tttgcaacc\nha2  gggccc  aaattt\n",
                             "ha1\tacgtrykm\tttgcaacc\r\nha2 gggccc aaattt"}) {
        const PrimerSetRead read = parsePrimerSet(text);
        ASSERT_EQ(read.status, PrimerSetStatus::Read) << text;
        EXPECT_EQ(read.set.format, PrimerSetFormat::Table);
        ASSERT_EQ(read.set.pairs.size(), 2u);
        EXPECT_EQ(read.set.pairs[0].forward[0].letters, "acgtrykm");
        EXPECT_EQ(read.set.pairs[0].reverse[0].name, "ha1_RIGHT");
        EXPECT_EQ(read.set.pairs[1].reverse[0].letters, "aaattt");
    }
}

TEST(PrimerSet, OligoFastaHoldsSingleOligos) {
    const PrimerSetRead read = parsePrimerSet(">probe1 a probe\nACGTN\nRYK\n\n>probe2\nacgt\n");
    ASSERT_EQ(read.status, PrimerSetStatus::Read);
    EXPECT_EQ(read.set.format, PrimerSetFormat::Oligos);
    ASSERT_EQ(read.set.pairs.size(), 2u);
    EXPECT_EQ(read.set.pairs[0].name, "probe1");
    EXPECT_EQ(read.set.pairs[0].forward[0].letters, "ACGTNRYK");
    EXPECT_TRUE(read.set.pairs[0].reverse.empty());
}

TEST(PrimerSet, RefusesWhatItCannotRead) {
    const std::string bedLine = "chr\t1\t21\tA_1_LEFT\t1\t+\tacgtacgtacgtacgtacgt\n";
    const std::string rightLine = "chr\t100\t120\tA_1_RIGHT\t1\t-\tacgtacgtacgtacgtacgt\n";
    struct Case {
        std::string text;
        PrimerSetStatus status;
        int64_t line;
        std::string detail;
    } cases[] = {
        {"", PrimerSetStatus::NoPrimers, 0, ""},
        {"# only a comment\n\n", PrimerSetStatus::NoPrimers, 0, ""},
        {"\nhello world\n", PrimerSetStatus::UnknownFormat, 2, ""},
        {"a\tb\tc\td\n", PrimerSetStatus::UnknownFormat, 1, ""},
        {bedLine + "chr\t100\t120\tA_1_RIGHT\t1\t-\n", PrimerSetStatus::MissingColumns, 2, "6"},
        {bedLine + "chr\t100\t9\tA_1_RIGHT\t1\t-\tacgt\n", PrimerSetStatus::BadCoordinate, 2, "100"},
        {bedLine + "chr\t100\t120\tA_1_MIDDLE\t1\t-\tacgt\n", PrimerSetStatus::BadName, 2, "A_1_MIDDLE"},
        {bedLine + "chr\t100\t120\tA_1_RIGHT\t1\t+\tacgt\n", PrimerSetStatus::BadStrand, 2, "+"},
        {bedLine + "chr\t100\t120\tA_1_RIGHT\t1\t-\tacgx\n", PrimerSetStatus::BadLetter, 2, "x"},
        {bedLine + "chr\t100\t120\tA_1_RIGHT\t1\t-\t" + std::string(65, 'a') + "\n", PrimerSetStatus::TooLong, 2,
         "A_1_RIGHT"},
        {bedLine + rightLine + bedLine, PrimerSetStatus::DuplicateName, 3, "A_1_LEFT"},
        {bedLine, PrimerSetStatus::Unpaired, 1, "A_1_RIGHT"},
        {"p\tacgt\tac-t\n", PrimerSetStatus::BadLetter, 1, "-"},
        {"p\tacgt\tacgt\np\tacgt\n", PrimerSetStatus::MissingColumns, 2, "2"},
        {"p\tacgt\tacgt\np\tacgt\tacgt\n", PrimerSetStatus::DuplicateName, 2, "p"},
        {">a\nacgt\n>b\n>c\nac\n", PrimerSetStatus::NoLetters, 3, "b"},
        {">a\nacgt\n>\nac\n", PrimerSetStatus::BadName, 3, ""},
        {">a\nac*t\n", PrimerSetStatus::BadLetter, 2, "*"},
    };
    for (const Case& c : cases) {
        const PrimerSetRead read = parsePrimerSet(c.text);
        EXPECT_EQ(read.status, c.status) << c.text;
        EXPECT_EQ(read.line, c.line) << c.text;
        EXPECT_EQ(read.detail, c.detail) << c.text;
    }
    // A failure still says which format the file was read as.
    EXPECT_EQ(parsePrimerSet(bedLine).set.format, PrimerSetFormat::Bed);
    EXPECT_EQ(parsePrimerSet(">a\n").set.format, PrimerSetFormat::Oligos);
    const PrimerSetRead duplicate = parsePrimerSet(bedLine + rightLine + bedLine);
    EXPECT_EQ(duplicate.otherLine, 1);
    EXPECT_EQ(readPrimerSet("/nonexistent/primer.bed").status, PrimerSetStatus::NotFound);
    EXPECT_EQ(readPrimerSet("/").status, PrimerSetStatus::NotFound);
}

}  // namespace
}  // namespace vorne
