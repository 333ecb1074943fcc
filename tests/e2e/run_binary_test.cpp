// End-to-end runs of the built vorne binary: each test writes its input into
// a fresh temporary folder, starts the program with separate arguments (stdin
// from /dev/null, stdout and stderr captured to files) and checks the exact
// bytes on stderr, the exit status and the report or the absence of one.
#include <gtest/gtest.h>

#include "e2e/expected_messages.hpp"
#include "e2e/run_binary.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using vorne_test::kUsage;
using vorne_test::kPrimerLength;
using vorne_test::kDegeneracy;
using vorne_test::kInputNotFound;
using vorne_test::kTooMany;
using vorne_test::kTooLong;
using vorne_test::kTooShort;
using vorne_test::kNoSequences;
using vorne_test::kNotOpened;
using vorne_test::kNotWritten;
using vorne_test::unrecognised;

using vorne_test::readFile;
using vorne_test::RunResult;
using vorne_test::runBinary;
using vorne_test::TempDir;
using vorne_test::writeFile;

class RunBinaryFixture {
protected:
    RunResult run(const std::vector<std::string>& args) { return runBinary(args, temp_.work(), temp_.root()); }
    fs::path inputPath() const { return temp_.work() / "in.fa"; }
    fs::path outputPath() const { return temp_.work() / "out.txt"; }

    TempDir temp_;
};

// Replaces every "@IN", "@OUT" and "@DIR" in an argument by the input file,
// the output file and the work folder.
std::string expandArgument(std::string arg, const fs::path& in, const fs::path& out, const fs::path& dir) {
    const std::pair<std::string, std::string> marks[] = {{"@IN", in.string()}, {"@OUT", out.string()},
                                                         {"@DIR", dir.string()}};
    for (const auto& [mark, value] : marks) {
        for (size_t at = arg.find(mark); at != std::string::npos; at = arg.find(mark, at + value.size()))
            arg.replace(at, mark.size(), value);
    }
    return arg;
}

// ---- Report checks -----------------------------------------------------------

bool isTime(const std::string& s) {
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return s == "0" || s[0] != '0';  // no leading zeros
}

// The report of one primer that is the given letters unchanged: header, the
// letters, all-zero break digits, then the time without a line end.
void expectSingleSequenceReport(const std::string& report, const std::string& letters) {
    const std::string blocks = ">primer0001\n" + letters + "\n" + std::string(letters.size(), '0') + "\n";
    ASSERT_GE(report.size(), blocks.size()) << report;
    EXPECT_EQ(report.substr(0, blocks.size()), blocks);
    const std::string time = report.substr(std::min(blocks.size(), report.size()));
    EXPECT_TRUE(isTime(time)) << "time line: '" << time << "'";
}

std::string sequenceLines(const std::string& letters, size_t width = 60) {
    std::string text;
    for (size_t at = 0; at < letters.size(); at += width) text += letters.substr(at, width) + "\n";
    return text;
}

std::string repeated(const std::string& block, int times) {
    std::string text;
    text.reserve(block.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) text += block;
    return text;
}

// A 24-letter sequence long enough for l_min 20; any run that gets past the
// checks on it writes a report.
const std::string kGood24 = "acgtacgtacgtacgtacgtacgt";
const std::string kGoodInput = ">good\n" + kGood24 + "\n";
const std::string kOldReport = "old report content\nmust survive\n";

// ---- 1. Every message, with exit status and the output file left alone -----

enum class Output {
    Preexisting,  // out.txt holds kOldReport before the run and must afterwards
    Missing,      // out.txt does not exist before the run and must not afterwards
    Elsewhere,    // the case names its own output path
};

struct MessageCase {
    std::string name;
    std::string input;  // written to in.fa
    std::vector<std::string> args;
    std::string expectedErr;
    int expectedStatus;
    Output output = Output::Preexisting;
};

std::ostream& operator<<(std::ostream& os, const MessageCase& c) { return os << c.name; }

std::vector<MessageCase> messageCases() {
    const std::vector<std::string> standard = {"@IN", "20", "256", "@OUT"};
    auto withArgs = [](std::string l, std::string d) { return std::vector<std::string>{"@IN", l, d, "@OUT"}; };

    // 10001 headers; the 10000th sequence is too short as well, but the count
    // is tested first when the 10001st header arrives.
    std::string tooMany;
    for (int i = 1; i <= 10001; ++i) tooMany += ">s\n" + (i == 10000 ? std::string("acg") : kGood24) + "\n";

    return {
        // Command line.
        {"NoArguments", kGoodInput, {}, kUsage, 2},
        {"ThreeFields", kGoodInput, {"@IN", "20", "256"}, kUsage, 2},
        {"FiveFields", kGoodInput, {"@IN", "20", "256", "@OUT", "extra"}, kUsage, 2},
        {"TrailingSpaceAfterFourthField", kGoodInput, {"@IN", "20", "256", "@OUT "}, kUsage, 2},
        {"TabDoesNotSeparateFields", kGoodInput, {"@IN\t20", "256", "@OUT"}, kUsage, 2},
        // 998 zeros and "20": atoi would give 20, so only the length refuses it.
        {"FieldOf1000Characters", kGoodInput, withArgs(std::string(998, '0') + "20", "256"), kUsage, 2},
        // Parameters.
        {"PrimerLengthNotANumber", kGoodInput, withArgs("abc", "256"), kPrimerLength, 2},
        {"PrimerLengthZero", kGoodInput, withArgs("0", "256"), kPrimerLength, 2},
        {"PrimerLengthNegative", kGoodInput, withArgs("-3", "256"), kPrimerLength, 2},
        {"PrimerLengthBelowInt32Saturates", kGoodInput, withArgs("-99999999999", "256"), kPrimerLength, 2},
        {"BothZeroShowsOnlyPrimerLength", kGoodInput, withArgs("0", "0"), kPrimerLength, 2},
        {"DegeneracyZero", kGoodInput, withArgs("20", "0"), kDegeneracy, 2},
        {"DegeneracyNegative", kGoodInput, withArgs("20", "-1"), kDegeneracy, 2},
        // A huge l_min saturates to the int32 maximum instead of wrapping.
        {"PrimerLengthAboveInt32Saturates", kGoodInput, withArgs("99999999999", "256"), kTooShort, 1},
        // Input file.
        {"MissingInputFile", kGoodInput, {"@DIR/missing.fa", "20", "256", "@OUT"}, kInputNotFound, 1},
        {"InputIsADirectory", kGoodInput, {"@DIR", "20", "256", "@OUT"}, kInputNotFound, 1},
        {"TooManySequences", tooMany, standard, kTooMany, 1},
        {"SequenceOf2001Letters", ">long\n" + sequenceLines(std::string(2001, 'a')), withArgs("5", "256"),
         kTooLong, 1},
        {"ShortSequenceClosedByHeader", ">a\nacgtacgt\n>b\n" + kGood24 + "\n", standard, kTooShort, 1},
        {"ShortLastSequence", kGoodInput + ">b\nacgtacgt\n", standard, kTooShort, 1},
        {"HeaderFollowedByHeader", ">a\n>b\n" + kGood24 + "\n", standard, kTooShort, 1},
        {"GreaterThanAsLastCharacter", kGoodInput + ">", standard, kTooShort, 1},
        {"EmptyFile", "", standard, kNoSequences, 1},
        {"WhiteSpaceOnly", " \n\t\r\n\n  \v\f", standard, kNoSequences, 1},
        {"TextOnly", "no header here\nacgtacgtacgtacgtacgtacgtacgt\n", standard, kNoSequences, 1},
        // Letters: only the first bad one is reported; the missing report is
        // not created.
        {"LetterU", ">u\nacgtacgtacgtacgtacgtuacgtj\n", standard, unrecognised('u'), 1, Output::Missing},
        {"LetterUWithExistingReport", ">u\nacgtacgtacgtacgtacgtuacgt\n", standard, unrecognised('u'), 1},
        {"DashShowsItself", ">dash\nacgtacgtac-gtacgtacgtacgt\n", standard, unrecognised('-'), 1},
        // Output file.
        {"OutputInMissingFolder", kGoodInput, {"@IN", "20", "256", "@DIR/missing/out.txt"}, kNotOpened, 1,
         Output::Elsewhere},
        {"OutputCannotBeWritten", kGoodInput, {"@IN", "20", "256", "/dev/full"}, kNotWritten, 1,
         Output::Elsewhere},
    };
}

class RunBinaryMessages : public RunBinaryFixture, public ::testing::TestWithParam<MessageCase> {};

TEST_P(RunBinaryMessages, ShowsTheMessageAndLeavesTheReportAlone) {
    const MessageCase& c = GetParam();
    if (c.args.size() == 4 && c.args[3] == "/dev/full" && !fs::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is not available";

    writeFile(inputPath(), c.input);
    std::set<std::string> before = {"in.fa"};
    if (c.output == Output::Preexisting) {
        writeFile(outputPath(), kOldReport);
        before.insert("out.txt");
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expandArgument(a, inputPath(), outputPath(), temp_.work()));

    const RunResult r = run(args);

    EXPECT_EQ(r.standardError, c.expectedErr);
    EXPECT_EQ(r.status, c.expectedStatus);
    EXPECT_EQ(r.standardOutput, "");
    // Nothing is created or removed in the folder: no report under another
    // name (such as "out.txt " or a missing folder), no stray files.
    EXPECT_EQ(temp_.workEntries(), before);
    EXPECT_EQ(readFile(inputPath()), c.input) << "the input file is never changed";
    if (c.output == Output::Preexisting) {
        EXPECT_EQ(readFile(outputPath()), kOldReport);
    }
}

INSTANTIATE_TEST_SUITE_P(AllMessages, RunBinaryMessages, ::testing::ValuesIn(messageCases()),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

// ---- Number fields -------------------------------------------------------------

struct NumberCase {
    std::string name;
    std::string l_min;
    std::string d_max;
    bool succeeds;  // otherwise the "shorter" message: the value was taken
};

std::ostream& operator<<(std::ostream& os, const NumberCase& c) { return os << c.name; }

class RunBinaryNumbers : public RunBinaryFixture, public ::testing::TestWithParam<NumberCase> {};

// The fields read like atoi: the digits up to the first other character. With
// a 12-letter sequence, 12 passes and 13 does not, so a parse that dropped the
// value or misread it shows.
TEST_P(RunBinaryNumbers, ReadsTheLeadingDigits) {
    const NumberCase& c = GetParam();
    const std::string letters = "acgtacgtacgt";
    writeFile(inputPath(), ">s\n" + letters + "\n");

    const RunResult r = run({inputPath().string(), c.l_min, c.d_max, outputPath().string()});

    if (c.succeeds) {
        EXPECT_EQ(r.standardError, "");
        EXPECT_EQ(r.status, 0);
        expectSingleSequenceReport(readFile(outputPath()), letters);
    } else {
        EXPECT_EQ(r.standardError, kTooShort);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(outputPath()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RunBinaryNumbers,
    ::testing::Values(NumberCase{"TrailingTextIgnored", "12abc", "1x", true},
                      NumberCase{"TrailingTextIgnoredValueKept", "13abc", "256", false},
                      NumberCase{"PlusSign", "+12", "+256", true},
                      // 999 characters: the longest field still accepted.
                      NumberCase{"FieldOf999Characters", std::string(997, '0') + "12", std::string(999, '1'), true}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

// ---- 2. Reader rules, seen through the report ------------------------------------
// One sequence per file: its report is the sequence unchanged, in lower case,
// with all-zero break digits.

struct ReaderCase {
    std::string name;
    std::string input;
    std::string expectedLetters;
    std::string l_min = "5";
};

std::ostream& operator<<(std::ostream& os, const ReaderCase& c) { return os << c.name; }

std::vector<ReaderCase> readerCases() {
    // 999 header characters are discarded; the last 6 of a 1005-character
    // header ("Ac gTa") are the first sequence characters, folded, blank skipped.
    std::string longHeader = ">";
    longHeader.append(999, 'x').append("Ac gTa\ncgtacg\n");

    std::string letters2000;
    const std::string pattern = "tcagrymkswhbvdn";
    for (int i = 0; i < 2000; ++i) letters2000 += pattern[static_cast<size_t>(i * 7 + i / 15) % pattern.size()];

    return {
        {"TextBeforeFirstHeaderIgnored", "acgt leading text\nTTTT\n\n>h\nacgtacgt\n", "acgtacgt"},
        {"GreaterThanInsideHeaderLine", ">h1 >not a new one > either\nacgtacgt\n", "acgtacgt"},
        {"AllIupacLettersEitherCase", ">h\nTCAGRYMKSWHBVDN\ntcagrymkswhbvdn\n", "tcagrymkswhbvdntcagrymkswhbvdn"},
        {"UpperCaseFolded", ">h\nACGTAcgtaC\n", "acgtacgtac"},
        {"SplitOverLinesWithBlanksTabsAndCrLf", ">h\r\nacg t\tac\r\n\r\n\n  gta c\tgt \r\n\t\r\n",
         "acgtacgtacgt"},
        {"NoLineEndAfterLastLetter", ">h\nacgtacgt", "acgtacgt"},
        {"HeaderOf1005Characters", longHeader, "acgtacgtacg"},
        // The mid-line ">" closes the first sequence; both are the same, so
        // they merge into one primer that is that sequence.
        {"GreaterThanInLineStartsNextSequence", ">a\nacgtacgtac>b rest is header acgt\nacgtacgtac\n",
         "acgtacgtac"},
        // 2000 letters, and a length equal to l_min passes.
        {"Exactly2000Letters", ">h\n" + sequenceLines(letters2000, 80), letters2000, "2000"},
    };
}

class RunBinaryReader : public RunBinaryFixture, public ::testing::TestWithParam<ReaderCase> {};

TEST_P(RunBinaryReader, ReportShowsTheSequenceAsRead) {
    const ReaderCase& c = GetParam();
    writeFile(inputPath(), c.input);

    const RunResult r = run({inputPath().string(), c.l_min, "256", outputPath().string()});

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standardOutput, "");
    expectSingleSequenceReport(readFile(outputPath()), c.expectedLetters);
}

INSTANTIATE_TEST_SUITE_P(Rules, RunBinaryReader, ::testing::ValuesIn(readerCases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

class RunBinaryLimits : public RunBinaryFixture, public ::testing::Test {};

// 10000 sequences are accepted; identical ones all merge into one primer.
TEST_F(RunBinaryLimits, Exactly10000SequencesAccepted) {
    writeFile(inputPath(), repeated(">s\nacgtacgtac\n", 10000));

    const RunResult r = run({inputPath().string(), "5", "1", outputPath().string()});

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    expectSingleSequenceReport(readFile(outputPath()), "acgtacgtac");
}

// ---- 3. Report bytes ------------------------------------------------------------

class RunBinaryReport : public RunBinaryFixture, public ::testing::Test {};

TEST_F(RunBinaryReport, LongerExistingFileIsFullyReplaced) {
    writeFile(inputPath(), ">h\nacgtnacgtr\n");
    writeFile(outputPath(), repeated("an old and much longer report line\n", 200));

    const RunResult r = run({inputPath().string(), "10", "4", outputPath().string()});

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    const std::string report = readFile(outputPath());
    expectSingleSequenceReport(report, "acgtnacgtr");
    EXPECT_EQ(report.find("old"), std::string::npos);
    EXPECT_EQ(temp_.workEntries(), (std::set<std::string>{"in.fa", "out.txt"}));
}

// ---- 4. A real sequence set -------------------------------------------------------

class RunBinaryExample : public RunBinaryFixture, public ::testing::Test {};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

TEST_F(RunBinaryExample, FifteenCytochromeSequencesGiveAWellFormedReport) {
    const std::string input = std::string(VORNE_EXAMPLES) + "/cytb_apodemus_sylvaticus_15.fa";
    ASSERT_TRUE(fs::exists(input)) << input;

    const RunResult r = run({input, "20", "256", outputPath().string()});

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standardOutput, "");
    const std::string report = readFile(outputPath());
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report.back(), '\n') << "no line end after the time";

    const std::vector<std::string> lines = splitLines(report);
    ASSERT_EQ(lines.size() % 3, 1u) << report;
    const size_t primers = lines.size() / 3;
    EXPECT_GE(primers, 1u);
    EXPECT_LE(primers, 15u);
    for (size_t k = 0; k < primers; ++k) {
        SCOPED_TRACE("primer " + std::to_string(k + 1));
        char header[32];
        std::snprintf(header, sizeof header, ">primer%04zu", k + 1);
        const std::string& letters = lines[3 * k + 1];
        const std::string& breaks = lines[3 * k + 2];
        EXPECT_EQ(lines[3 * k], header);
        // Every primer holds at least one window of l_min positions.
        EXPECT_GE(letters.size(), 20u);
        EXPECT_EQ(letters.find_first_not_of("tcagrymkswhbvdn"), std::string::npos) << letters;
        EXPECT_EQ(breaks.size(), letters.size());
        EXPECT_EQ(breaks.find_first_not_of("01"), std::string::npos) << breaks;
    }
    EXPECT_TRUE(isTime(lines.back())) << "time line: '" << lines.back() << "'";
}

}  // namespace
