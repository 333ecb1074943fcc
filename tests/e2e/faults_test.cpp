// End-to-end runs of the built vorne binary on faults: report paths that
// cannot be opened or written, inputs that are not regular text files, bytes
// of every kind inside a sequence, CR-only and CR LF line ends, header lines
// at and beyond their limit, and the largest alignment a run can ask for.
// Every failure shows its one line, exits with its status and leaves the work
// folder as it was: an existing report keeps its content and no file appears.
#include <gtest/gtest.h>

#include "e2e/expected_messages.hpp"
#include "e2e/run_binary.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using vorne_test::readFile;
using vorne_test::RunResult;
using vorne_test::runBinary;
using vorne_test::runningAsRoot;
using vorne_test::TempDir;
using vorne_test::withoutTime;
using vorne_test::writeFile;

using vorne_test::kInputNotFound;
using vorne_test::kTooMany;
using vorne_test::kTooLong;
using vorne_test::kTooShort;
using vorne_test::kNoSequences;
using vorne_test::kNotOpened;
using vorne_test::kNotWritten;
using vorne_test::kSequenceMemory;
using vorne_test::kSearchMemory;
using vorne_test::kUnrecognisedPrefix;
using vorne_test::unrecognised;

// ---- Inputs ------------------------------------------------------------------

const std::string kGood12 = "acgtacgtacgt";
const std::string kGood24 = kGood12 + kGood12;
const std::string kGoodInput = ">good\n" + kGood24 + "\n";
const std::string kOldReport = "old report content\nmust survive\n";
const std::string kIupac = "tcagrymkswhbvdn";

bool isWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The reader's case folding: 32 is added to every byte below 'a' taken as a
// signed byte, so 128..255 shift too.
unsigned char folded(unsigned char c) {
    return static_cast<signed char>(c) < 'a' ? static_cast<unsigned char>(c + 32) : c;
}

// How the message shows a byte: a printable one as itself, any other as \xHH.
std::string shownAs(unsigned char c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    const char* digits = "0123456789abcdef";
    return std::string("\\x") + digits[c >> 4] + digits[c & 15];
}

bool isTime(const std::string& s) {
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return s == "0" || s[0] != '0';
}

// The report of one primer with the given letters and break digits, then
// the search time without a line end.
void expectOnePrimerReport(const std::string& report, const std::string& letters, const std::string& breaks) {
    const std::string blocks = ">primer0001\n" + letters + "\n" + breaks + "\n";
    ASSERT_GE(report.size(), blocks.size()) << report;
    EXPECT_EQ(report.substr(0, blocks.size()), blocks);
    const std::string time = report.substr(blocks.size());
    EXPECT_TRUE(isTime(time)) << "time line: '" << time << "'";
}

std::string sequenceLines(const std::string& letters, size_t width = 60) {
    std::string text;
    for (size_t at = 0; at < letters.size(); at += width) text += letters.substr(at, width) + "\n";
    return text;
}

// ---- Fixture -------------------------------------------------------------------

class FaultFixture {
protected:
    ~FaultFixture() {
        // Give back what the test took away, so that the folder can be
        // removed when the tests run as a normal user.
        std::error_code ignored;
        for (const fs::path& p : restore_) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    fs::path in() const { return temp_ / "in.fa"; }
    fs::path out() const { return temp_ / "out.txt"; }

    void setMode(const fs::path& p, fs::perms mode) {
        fs::permissions(p, mode);
        restore_.push_back(p);
    }

    // For runs as nobody: root/ and work/ let anyone through (but not list
    // or write), so that only the mode of the file at the end decides.
    void letEveryoneThrough() {
        setMode(temp_.root(), fs::perms(0711));
        setMode(temp_.work(), fs::perms(0711));
    }

    RunResult run(const std::vector<std::string>& args, bool unprivileged = false) {
        return runBinary(args, temp_, unprivileged);
    }

    TempDir temp_;
    std::vector<fs::path> restore_;
};

// A run meant for nobody whose user could not be switched, or that found no
// copy of the binary nobody can run (NOT_SWITCHED_STATUS from the helper):
// permissions were not enforced, so the case tells nothing.
bool notSwitched(const RunResult& r, bool unprivileged) {
    return unprivileged && runningAsRoot() && r.status == vorne_test::NOT_SWITCHED_STATUS;
}

// ---- 1. Report paths that cannot be opened or written --------------------------

enum class Target {
    DevFull,         // /dev/full: opens, but the bytes do not go out
    MissingFolder,   // work/missing/out.txt
    ReadOnlyReport,  // work/out.txt, mode 0444, run as nobody
    ReadOnlyFolder,  // work/locked/out.txt, work/locked mode 0555, run as nobody
    Directory,       // work/folder, an existing folder
};

struct OutputCase {
    std::string name;
    Target target;
    std::string expectedErr;
    bool unprivileged = false;
};

std::ostream& operator<<(std::ostream& os, const OutputCase& c) { return os << c.name; }

class FaultsOutput : public FaultFixture, public ::testing::TestWithParam<OutputCase> {};

TEST_P(FaultsOutput, ShowTheMessageAndChangeNoFile) {
    const OutputCase& c = GetParam();
    writeFile(in(), kGoodInput);
    writeFile(out(), kOldReport);  // an earlier run's report
    fs::path target = out();
    switch (c.target) {
        case Target::DevFull:
            if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
            target = "/dev/full";
            break;
        case Target::MissingFolder:
            target = temp_ / "missing" / "out.txt";
            break;
        case Target::ReadOnlyReport:
            setMode(out(), fs::perms(0444));
            break;
        case Target::ReadOnlyFolder:
            fs::create_directory(temp_ / "locked");
            setMode(temp_ / "locked", fs::perms(0555));
            target = temp_ / "locked" / "out.txt";
            break;
        case Target::Directory:
            fs::create_directory(temp_ / "folder");
            target = temp_ / "folder";
            break;
    }
    if (c.unprivileged) letEveryoneThrough();
    const std::set<std::string> before = temp_.workEntries();

    const RunResult r = run({in().string(), "20", "256", target.string()}, c.unprivileged);
    if (notSwitched(r, c.unprivileged)) GTEST_SKIP() << "cannot run the binary as nobody here " << r.standardError;

    EXPECT_EQ(r.standardError, c.expectedErr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standardOutput, "");
    EXPECT_EQ(temp_.workEntries(), before);
    EXPECT_EQ(readFile(out()), kOldReport);
    if (c.target == Target::ReadOnlyFolder) {
        EXPECT_TRUE(fs::is_empty(temp_ / "locked"));
    }
    if (c.target == Target::Directory) {
        EXPECT_TRUE(fs::is_directory(temp_ / "folder"));
        EXPECT_TRUE(fs::is_empty(temp_ / "folder"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Report, FaultsOutput,
    ::testing::Values(OutputCase{"OnDevFull", Target::DevFull, kNotWritten},
                      OutputCase{"InMissingFolder", Target::MissingFolder, kNotOpened},
                      OutputCase{"ExistingReadOnlyReport", Target::ReadOnlyReport, kNotOpened, true},
                      OutputCase{"InReadOnlyFolder", Target::ReadOnlyFolder, kNotOpened, true},
                      OutputCase{"PathIsAFolder", Target::Directory, kNotOpened}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

class FaultsStandardOutput : public FaultFixture, public ::testing::Test {};

// /dev/stdout is a path like any other: the report goes to standard output
// and nothing is written to the folder.
TEST_F(FaultsStandardOutput, ReportArrivesOnStandardOutput) {
    if (!fs::exists("/dev/stdout")) GTEST_SKIP() << "/dev/stdout is not available";
    const std::string letters = "acgtnacgtrac";
    writeFile(in(), ">h\n" + letters + "\n");

    const RunResult r = run({in().string(), "12", "4", "/dev/stdout"});

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    expectOnePrimerReport(r.standardOutput, letters, std::string(letters.size(), '0'));
    EXPECT_EQ(temp_.workEntries(), (std::set<std::string>{"in.fa"}));
}

// ---- 2. Input paths that are not regular readable files -----------------------

class FaultsInputPath : public FaultFixture, public ::testing::Test {};

TEST_F(FaultsInputPath, FolderAsInputIsNotFound) {
    fs::create_directory(temp_ / "sequences");
    writeFile(out(), kOldReport);

    const RunResult r = run({(temp_ / "sequences").string(), "20", "256", out().string()});

    EXPECT_EQ(r.standardError, kInputNotFound);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standardOutput, "");
    EXPECT_EQ(temp_.workEntries(), (std::set<std::string>{"out.txt", "sequences"}));
    EXPECT_EQ(readFile(out()), kOldReport);
}

// As root every file is readable, so the binary runs as nobody; a normal user
// is refused the mode-000 file all the same.
TEST_F(FaultsInputPath, UnreadableInputIsNotFound) {
    writeFile(in(), kGoodInput);
    writeFile(out(), kOldReport);
    setMode(in(), fs::perms::none);
    letEveryoneThrough();

    const RunResult r = run({in().string(), "20", "256", out().string()}, true);
    if (notSwitched(r, true)) GTEST_SKIP() << "cannot run the binary as nobody here " << r.standardError;

    EXPECT_EQ(r.standardError, kInputNotFound);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standardOutput, "");
    EXPECT_EQ(temp_.workEntries(), (std::set<std::string>{"in.fa", "out.txt"}));
    EXPECT_EQ(readFile(out()), kOldReport);
}

// A FIFO is read to its end like a file: the report equals the one the same
// bytes give from a regular file.
TEST_F(FaultsInputPath, FifoIsReadLikeAFile) {
    const std::string content =
        ">a\n" + kGood24 + "\n>b first\nacgtacgtacgaacgtacgtacgt\n>c\nACGTACGTAC\nGTACGTACGTAT\n";
    writeFile(in(), content);
    const RunResult fromFile = run({in().string(), "20", "256", (temp_ / "from_file.txt").string()});
    ASSERT_EQ(fromFile.status, 0) << fromFile.standardError;

    const fs::path fifo = temp_ / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    bool allWritten = false;
    std::thread writer([&] {
        // Should the program close its end early, the write fails with EPIPE
        // instead of killing the tests.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        allWritten = done == content.size();
    });

    const RunResult r = run({fifo.string(), "20", "256", out().string()});
    // If the program never opened the FIFO, the writer still waits: a reader
    // of our own lets it finish.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (unblock >= 0) close(unblock);

    EXPECT_TRUE(allWritten);
    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    const std::string expected = readFile(temp_ / "from_file.txt");
    const std::string report = readFile(out());
    EXPECT_EQ(withoutTime(report), withoutTime(expected));
    EXPECT_FALSE(withoutTime(report).empty());
    EXPECT_TRUE(isTime(report.substr(std::min(report.size(), withoutTime(report).size()))));
    EXPECT_EQ(temp_.workEntries(), (std::set<std::string>{"from_file.txt", "in.fa", "in.fifo", "out.txt"}));
}

// ---- 3. Input that is not text, line ends, header lines beyond their limit ----

struct InputCase {
    std::string name;
    std::string input;  // written to in.fa
    std::string expectedErr;
    std::string l_min = "20";
};

std::ostream& operator<<(std::ostream& os, const InputCase& c) { return os << c.name; }

// One byte between good letters. The message shows an ASCII letter folded
// to lower case and any other byte as the file holds it, not what it folds to.
struct ByteCase {
    const char* name;
    unsigned char byte;
    std::string shown;
};

const ByteCase kByteCases[] = {
    {"Nul", 0x00, "\\x00"},          // folds to a blank, which is no longer skipped
    {"CtrlZ", 0x1A, "\\x1a"},        // ends nothing on this platform
    {"Escape", 0x1B, "\\x1b"},
    {"Minus", '-', "-"},             // folds to 'M'
    {"Dot", '.', "."},               // folds to 'N'
    {"Digit1", '1', "1"},            // folds to 'Q'
    {"At", '@', "@"},
    {"OpenBracket", '[', "["},       // folds to '{'
    {"Underscore", '_', "_"},        // folds to DEL
    {"Byte80", 0x80, "\\x80"},
    {"ByteC1", 0xC1, "\\xc1"},
    {"ByteE0", 0xE0, "\\xe0"},       // folds to NUL
    {"ByteE9", 0xE9, "\\xe9"},       // folds to a tab, after white space was skipped
    {"ByteEA", 0xEA, "\\xea"},       // folds to a line feed
    {"ByteFF", 0xFF, "\\xff"},
    {"LetterE", 'e', "e"},
    {"LetterU", 'u', "u"},
    {"LetterZ", 'z', "z"},
    {"UpperU", 'U', "u"},            // a letter shows folded
    {"UpperX", 'X', "x"},
    {"OpenBrace", '{', "{"},
    {"Tilde", '~', "~"},
    {"Delete", 0x7F, "\\x7f"},
};

// How the message shows a byte of the file: an ASCII letter folded, any
// other byte as it stands.
std::string shownInMessage(unsigned char c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return shownAs(letter ? folded(c) : c);
}

// After a plain header, random bytes without ">" up to 1500 of them: one
// sequence of fewer than 2000 letters, so the first byte that is not white
// space and does not fold to a letter with a code decides the message.
InputCase randomBodyCase() {
    std::mt19937 random(20240611u);
    std::string body;
    while (body.size() < 1500) {
        const auto c = static_cast<char>(random() & 0xFF);
        if (c != '>') body += c;
    }
    std::string shown;
    for (const char c : body) {
        const auto b = static_cast<unsigned char>(c);
        if (isWhite(b)) continue;
        if (kIupac.find(static_cast<char>(folded(b))) == std::string::npos) {
            shown = shownInMessage(b);
            break;
        }
    }
    return {"RandomBytesAfterHeader", ">random\n" + body, unrecognised(shown), "1"};
}

std::vector<InputCase> inputCases() {
    std::vector<InputCase> cases;
    for (const ByteCase& b : kByteCases)
        cases.push_back({b.name, ">h\n" + kGood12 + static_cast<char>(b.byte) + kGood12 + "\n", unrecognised(b.shown)});

    // The first bad byte in file order: sequence by sequence, each from its start.
    cases.push_back({"FirstBadByteOfTheFile",
                     ">a\n" + kGood24 + "\xC1{\n>b\n\x80" + kGood24 + "\n", unrecognised("\\xc1")});
    // Limits found while reading come before any letter is judged.
    cases.push_back({"ShortSequenceBeforeBadByte", ">a\n\x80\x80\n>b\n" + kGood24 + "\n", kTooShort});
    cases.push_back({"LongSequenceWithBadByte", ">a\n\x80" + std::string(2000, 'a') + "\n", kTooLong});
    cases.push_back(randomBodyCase());

    // 999 characters are header, the rest of the line is sequence: 2001 is
    // reached long before the 10 MB end.
    std::string hugeHeader(10'000'001, 'a');
    hugeHeader[0] = '>';
    cases.push_back({"HeaderOf10MegabytesWithoutLineEnd", hugeHeader, kTooLong});
    // The first ">" reads the others as its header: one empty sequence.
    cases.push_back({"OnlyGreaterThanSigns", ">>>>>>", kTooShort, "1"});
    cases.push_back({"OnlyHeaderLines", ">\n>\n>\n", kTooShort, "1"});
    return cases;
}

class FaultsInputBytes : public FaultFixture, public ::testing::TestWithParam<InputCase> {};

TEST_P(FaultsInputBytes, ShowTheMessageAndLeaveTheReportAlone) {
    const InputCase& c = GetParam();
    writeFile(in(), c.input);
    writeFile(out(), kOldReport);

    const RunResult r = run({in().string(), c.l_min, "256", out().string()});

    EXPECT_EQ(r.standardError, c.expectedErr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standardOutput, "");
    EXPECT_EQ(temp_.workEntries(), (std::set<std::string>{"in.fa", "out.txt"}));
    EXPECT_EQ(readFile(out()), kOldReport);
    EXPECT_EQ(readFile(in()), c.input);
}

INSTANTIATE_TEST_SUITE_P(NotText, FaultsInputBytes, ::testing::ValuesIn(inputCases()),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

class FaultsRandomInput : public FaultFixture, public ::testing::Test {};

// One of the documented failure lines, or the letter message with one shown
// character that no IUPAC letter or white space could have given: a
// printable one that is no upper-case letter (letters show folded), or \xHH
// of a byte that is not printable.
bool isDocumentedRunFailure(const std::string& err) {
    for (const std::string& m : {kInputNotFound, kTooMany, kTooLong, kTooShort, kNoSequences, kNotOpened,
                                 kNotWritten, kSequenceMemory, kSearchMemory})
        if (err == m) return true;
    if (err.rfind(kUnrecognisedPrefix, 0) != 0 || err.size() < kUnrecognisedPrefix.size() + 3) return false;
    const std::string shown = err.substr(kUnrecognisedPrefix.size(), err.size() - kUnrecognisedPrefix.size() - 2);
    if (err.compare(err.size() - 2, 2, "'\n") != 0) return false;
    if (shown.size() == 1)
        return shown[0] >= 0x20 && shown[0] < 0x7F && !(shown[0] >= 'A' && shown[0] <= 'Z') &&
               kIupac.find(shown[0]) == std::string::npos;
    for (int c = 0; c < 256; ++c)
        if ((c < 0x20 || c >= 0x7F) && shown == shownAs(static_cast<unsigned char>(c))) return true;
    return false;
}

// Whatever random bytes after a ">" hold (more headers, short or long
// sequences, bad bytes), the run ends with one documented line and status 1.
TEST_F(FaultsRandomInput, RandomBytesGiveOneDocumentedMessage) {
    writeFile(out(), kOldReport);
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        for (const size_t size : {700u, 70000u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size) + " bytes");
            std::mt19937 random(seed);
            std::string input = ">";
            while (input.size() < size) input += static_cast<char>(random() & 0xFF);
            writeFile(in(), input);

            const RunResult r = run({in().string(), "5", "256", out().string()});

            EXPECT_TRUE(isDocumentedRunFailure(r.standardError)) << r.standardError;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.standardOutput, "");
            EXPECT_EQ(temp_.workEntries(), (std::set<std::string>{"in.fa", "out.txt"}));
            EXPECT_EQ(readFile(out()), kOldReport);
        }
    }
}

class FaultsLineEnds : public FaultFixture, public ::testing::Test {};

// A real set with classic Mac line ends (CR only) and with CR LF gives the
// report and details of its LF original: a CR ends a header as a LF does,
// so no header swallows the letters after it.
TEST_F(FaultsLineEnds, CrOnlyAndCrLfFilesReadLikeTheLfFile) {
    const std::string original = readFile(std::string(VORNE_EXAMPLES) + "/cytb_apodemus_sylvaticus_15.fa");
    ASSERT_NE(original.find('\n'), std::string::npos);
    ASSERT_EQ(original.find('\r'), std::string::npos);
    std::string crOnly;
    std::string crLf;
    for (const char c : original) {
        crOnly += c == '\n' ? '\r' : c;
        crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    writeFile(temp_ / "lf.fa", original);
    writeFile(temp_ / "cr.fa", crOnly);
    writeFile(temp_ / "crlf.fa", crLf);

    const auto runOn = [&](const std::string& name) {
        const RunResult r = run({"--details", (temp_ / (name + ".tsv")).string(), (temp_ / (name + ".fa")).string(),
                                 "20", "256", (temp_ / (name + ".txt")).string()});
        EXPECT_EQ(r.standardError, "") << name;
        EXPECT_EQ(r.status, 0) << name;
    };
    runOn("lf");
    runOn("cr");
    runOn("crlf");

    const std::string expectedReport = withoutTime(readFile(temp_ / "lf.txt"));
    const std::string expectedDetails = readFile(temp_ / "lf.tsv");
    ASSERT_FALSE(expectedReport.empty());
    // 15 sequences of 965 letters: a header that ran on would shorten them.
    EXPECT_NE(expectedDetails.find("\n15\t"), std::string::npos) << expectedDetails;
    EXPECT_NE(expectedDetails.find("\t965\t"), std::string::npos) << expectedDetails;
    for (const std::string name : {"cr", "crlf"}) {
        EXPECT_EQ(withoutTime(readFile(temp_ / (name + ".txt"))), expectedReport) << name;
        EXPECT_EQ(readFile(temp_ / (name + ".tsv")), expectedDetails) << name;
    }
}

class FaultsLongHeader : public FaultFixture, public ::testing::Test {};

// A header line of 1500 characters: the first 999 are discarded, the other
// 501 are the sequence, folded to lower case.
TEST_F(FaultsLongHeader, CharactersBeyond999AreTheSequence) {
    std::string line;
    for (size_t i = 0; i < 1500; ++i) line += static_cast<char>(kIupac[i % kIupac.size()] - 32);
    std::string expected = line.substr(999);
    for (char& c : expected) c = static_cast<char>(c + 32);
    ASSERT_EQ(expected.size(), 501u);
    writeFile(in(), ">" + line + "\n");

    const RunResult r = run({in().string(), "400", "256", out().string()});

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    expectOnePrimerReport(readFile(out()), expected, std::string(expected.size(), '0'));
}

// ---- 4. The largest alignment: 2000 letters against 2000 positions ------------

class FaultsFullSize : public FaultFixture, public ::testing::Test {};

char twoBaseCode(char x, char y) {
    static const std::map<std::string, char> codes = {{"ag", 'r'}, {"ct", 'y'}, {"ac", 'm'},
                                                      {"gt", 'k'}, {"cg", 's'}, {"at", 'w'}};
    return codes.at(x < y ? std::string{x, y} : std::string{y, x});
}

// Two 2000-letter sequences, the second a copy of the first with 6 single
// bases changed (both ends, three neighbours, one more), l_min 20, d_max 256.
// Why the report is one primer of all 2000 positions without a break:
// - Alignment: the gapless alignment scores 2 for each equal pair and 1 for
//   each changed one (two bases, 1 bit): 4000 - 6 = 3994. An alignment with a
//   gap leaves a letter unpaired and pays at least 10 to open the gap inside:
//   at most 2 * 1999 - 10 = 3988. One with only free end overhangs is the
//   copy shifted by s >= 1: at most 2 * (2000 - s) - m(s), with m(s) the
//   unequal pairs of that shift; below 3994 once m(s) > 6 - 2s, which the
//   random letters give by hundreds (checked below). So the gapless alignment
//   is strictly best and no tie can pick another.
// - Merge: no gap, so no break flag; each position is the union of the two
//   letters: the letter itself, or a two-base code at a change.
// - Trimming: any window of 20 positions holds at most the 6 two-base codes,
//   6 bits <= log2(256) = 8, so every window is admissible and every position
//   is kept.
// - Search: placing the second sequence into the first primer gives one
//   primer, fewer than two, and it is kept.
TEST_F(FaultsFullSize, TwoRelated2000LetterSequencesMergeIntoOneWholePrimer) {
    const std::string bases = "acgt";
    std::mt19937 random(2000u);
    std::string first;
    for (int i = 0; i < 2000; ++i) first += bases[random() % 4];
    std::string second = first;
    std::string expected = first;
    for (const size_t p : {0u, 700u, 701u, 702u, 1500u, 1999u}) {
        second[p] = bases[(bases.find(first[p]) + 1 + p % 3) % 4];
        expected[p] = twoBaseCode(first[p], second[p]);
    }
    for (size_t s = 1; s <= 3; ++s) {
        size_t unequalAhead = 0;
        size_t unequalBehind = 0;
        for (size_t i = 0; i + s < 2000; ++i) {
            unequalAhead += first[i + s] != second[i];
            unequalBehind += first[i] != second[i + s];
        }
        ASSERT_GT(unequalAhead, 6u) << "shift " << s;
        ASSERT_GT(unequalBehind, 6u) << "shift " << s;
    }
    writeFile(in(), ">first\n" + sequenceLines(first) + ">second\n" + sequenceLines(second, 77));

    const RunResult r = run({in().string(), "20", "256", out().string()});

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standardOutput, "");
    expectOnePrimerReport(readFile(out()), expected, std::string(2000, '0'));
}

}  // namespace
