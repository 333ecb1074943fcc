// End-to-end runs of the built vorne binary on the ways a run could lose
// data: outputs that name the input or each other, outputs replaced while a
// run fails or others write the same file, signals during the search and
// while the outputs are written, too few threads, outputs that cannot be
// written found only after a long search.
#include <gtest/gtest.h>

#include "e2e/expected_messages.hpp"
#include "e2e/generated_sets.hpp"
#include "e2e/run_binary.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vorne_test {
namespace {

namespace fs = std::filesystem;

const std::string kInput = ">a\nacgtacgtacgtacgtacgtacgt\n>b\nacgtacgtacgtacgtacgtacga\n";
const std::string kOld = "an earlier file\n";
const std::string kRnpB = std::string(VORNE_TEST_DATA) + "/sets/rnpb_rnasep_rna_bacteria_340.fa";
const std::string kInfluenza = std::string(VORNE_TEST_DATA) + "/sets/influenza_a_h1n1_ha_first40.fa";

std::string sameFile(const std::string& first, const std::string& second, const std::string& path) {
    return "VORNE Command Line Unsuitable: The " + first + " and the " + second + " are the same file: " + path + "\n";
}

// Entries of a folder whose names show a temporary output ("*.vorne-*").
std::set<std::string> temporaries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".vorne-") != std::string::npos) names.insert(name);
    }
    return names;
}

// Headers, letters and break digits of exactly `primers` primers numbered
// from 1, then the time.
bool isWholeReport(const std::string& report, int primers) {
    const auto digitsOnly = [](const std::string& text, const char* allowed) {
        return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
    };
    size_t at = 0;
    for (int k = 1; k <= primers; ++k) {
        char header[32];
        std::snprintf(header, sizeof header, ">primer%04d", k);
        std::string lines[3];
        for (std::string& line : lines) {
            const size_t end = report.find('\n', at);
            if (end == std::string::npos) return false;
            line = report.substr(at, end - at);
            at = end + 1;
        }
        if (lines[0] != header || !digitsOnly(lines[1], "abcdghkmnrstvwy") || !digitsOnly(lines[2], "01") ||
            lines[1].size() != lines[2].size())
            return false;
    }
    return digitsOnly(report.substr(at), "0123456789");
}

// Polls until the predicate holds or two minutes have passed.
template <typename Predicate>
bool waitFor(Predicate holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- Paths that name one file ----------------------------------------------------

enum class Link { None, Symbolic, Hard };

struct SameFileCase {
    std::string name;
    std::vector<std::string> args;
    std::string message;
    Link link = Link::None;  // work/link.txt made a link to work/in.fa first
};

std::ostream& operator<<(std::ostream& os, const SameFileCase& c) { return os << c.name; }

class SafetySameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SafetySameFile, IsRefusedBeforeAnyFileIsTouched) {
    const SameFileCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "in.fa", kInput);
    writeFile(dir / "r.txt", kOld);
    if (c.link == Link::Symbolic) fs::create_symlink("in.fa", dir / "link.txt");
    if (c.link == Link::Hard) fs::create_hard_link(dir / "in.fa", dir / "link.txt");
    const std::set<std::string> before = dir.workEntries();

    const RunResult r = runBinary(c.args, dir);

    EXPECT_EQ(r.standardError, c.message);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readFile(dir / "in.fa"), kInput);
    EXPECT_EQ(readFile(dir / "r.txt"), kOld);
    EXPECT_EQ(dir.workEntries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SafetySameFile,
    ::testing::Values(
        SameFileCase{"ReportIsTheInput", {"in.fa", "20", "4", "in.fa"}, sameFile("output file", "input file", "in.fa")},
        SameFileCase{"DetailsIsTheInput",
                     {"--details", "in.fa", "in.fa", "20", "4", "out.txt"},
                     sameFile("details file", "input file", "in.fa")},
        SameFileCase{"OligosIsTheInput",
                     {"--oligos", "./in.fa", "in.fa", "20", "4", "out.txt"},
                     sameFile("oligos file", "input file", "./in.fa")},
        SameFileCase{"DetailsIsTheReport",
                     {"--details", "r.txt", "in.fa", "20", "4", "r.txt"},
                     sameFile("details file", "output file", "r.txt")},
        SameFileCase{"OligosIsTheDetails",
                     {"--details", "d.tsv", "--oligos", "d.tsv", "in.fa", "20", "4", "out.txt"},
                     sameFile("oligos file", "details file", "d.tsv")},
        SameFileCase{"PageIsTheInput",
                     {"--html", "in.fa", "in.fa", "20", "4", "out.txt"},
                     sameFile("HTML file", "input file", "in.fa")},
        SameFileCase{"PageIsThePairs",
                     {"--pairs", "p.html", "--html", "p.html", "in.fa", "20", "4", "out.txt"},
                     sameFile("HTML file", "pairs file", "p.html")},
        SameFileCase{"OligosIsThePage",
                     {"--html", "o.html", "--oligos", "o.html", "in.fa", "20", "4", "out.txt"},
                     sameFile("oligos file", "HTML file", "o.html")},
        SameFileCase{"NewFileNamedTwoWays",
                     {"--details", "../work/new.txt", "in.fa", "20", "4", "new.txt"},
                     sameFile("details file", "output file", "../work/new.txt")},
        SameFileCase{"ReportIsASymbolicLinkToTheInput",
                     {"in.fa", "20", "4", "link.txt"},
                     sameFile("output file", "input file", "link.txt"),
                     Link::Symbolic},
        SameFileCase{"ReportIsAHardLinkToTheInput",
                     {"in.fa", "20", "4", "link.txt"},
                     sameFile("output file", "input file", "link.txt"),
                     Link::Hard}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return info.param.name; });

// Devices are no files to lose: two outputs may share /dev/null.
TEST(SafetySameFileDevices, TwoOutputsMayGoToOneDevice) {
    TempDir dir;
    writeFile(dir / "in.fa", kInput);
    const RunResult r = runBinary({"--details", "/dev/null", "in.fa", "20", "4", "/dev/null"}, dir);
    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
}

// ---- Outputs replaced whole --------------------------------------------------------

TEST(SafetyReplace, LinkedReportReplacesItsTargetWithItsModeAndLeavesNoTemporary) {
    TempDir dir;
    writeFile(dir / "in.fa", kInput);
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "report.txt", kOld);
    fs::permissions(dir / "real" / "report.txt", fs::perms(0640));
    fs::create_symlink("real/report.txt", dir / "out.txt");

    const RunResult r = runBinary({"in.fa", "20", "4", "out.txt"}, dir);

    ASSERT_EQ(r.status, 0) << r.standardError;
    EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
    EXPECT_TRUE(isWholeReport(readFile(dir / "real" / "report.txt"), 1));
    EXPECT_EQ(fs::status(dir / "real" / "report.txt").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(temporaries(dir.work()), std::set<std::string>{});
    EXPECT_EQ(temporaries(dir / "real"), std::set<std::string>{});
}

// The report, the details file and the HTML page are replaced together:
// when one cannot be written, the old files stay, every one of them.
TEST(SafetyReplace, FailedDetailsOrPageLeaveTheOldFiles) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--details", "/dev/full"}, "Cannot write the details file"},
        {{"--details", "d.tsv", "--html", "/dev/full"}, "Cannot write the HTML file"},
        {{"--html", "/dev/full", "--details", "d.tsv", "--pairs", "p.tsv"}, "Cannot write the HTML file"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "in.fa", kInput);
        writeFile(dir / "out.txt", kOld);
        writeFile(dir / "d.tsv", kOld);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.fa", "20", "4", "out.txt"});

        const RunResult r = runBinary(args, dir);

        EXPECT_EQ(r.standardError, "VORNE Unsuitable input file format: " + c.message + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(readFile(dir / "out.txt"), kOld);
        EXPECT_EQ(readFile(dir / "d.tsv"), kOld);
        EXPECT_EQ(dir.workEntries(), (std::set<std::string>{"in.fa", "out.txt", "d.tsv"}));
    }
}

// Runs that write one report at the same time each replace it whole: the
// file is always exactly one run's report.
TEST(SafetyReplace, ConcurrentRunsNeverSpliceTheReport) {
    TempDir dir;
    const RunResult reference = runBinary({kRnpB, "20", "256", "reference.txt"}, dir);
    ASSERT_EQ(reference.status, 0) << reference.standardError;
    const std::string expected = withoutTime(readFile(dir / "reference.txt"));
    constexpr int kRuns = 8;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> runs;
        std::vector<int> statuses(kRuns, -1);
        for (int k = 0; k < kRuns; ++k) {
            const fs::path capture = dir.root() / ("capture" + std::to_string(k));
            fs::create_directories(capture);
            runs.emplace_back([&, k, capture] {
                statuses[k] = runBinary({"-t", "2", kRnpB, "20", "256", "shared.txt"}, dir.work(), capture).status;
            });
        }
        for (std::thread& run : runs) run.join();
        for (int k = 0; k < kRuns; ++k) EXPECT_EQ(statuses[k], 0) << "run " << k;
        EXPECT_EQ(withoutTime(readFile(dir / "shared.txt")), expected) << "round " << round;
        EXPECT_EQ(temporaries(dir.work()), std::set<std::string>{});
    }
}

// A run killed at any moment, while searching or while writing, leaves the
// old report or a whole new one.
TEST(SafetyReplace, KilledRunLeavesTheOldReportOrTheNew) {
    TempDir dir;
    writeFile(dir / "in.fa", unrelatedSequences(3000, 40));
    for (int attempt = 0; attempt < 12; ++attempt) {
        writeFile(dir / "out.txt", kOld);
        RunningBinary run({"--max-time", "0.2", "in.fa", "20", "1", "out.txt"}, dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 10 * attempt));
        run.signal(SIGKILL);
        int signalNumber = 0;
        run.wait(signalNumber);
        const std::string report = readFile(dir / "out.txt");
        EXPECT_TRUE(report == kOld || isWholeReport(report, 3000)) << "attempt " << attempt << ": "
                                                                   << report.substr(0, 80);
    }
}

// Where no temporary can be made beside it, a writable file is written in
// place, as before.
TEST(SafetyReplace, WritableFileInALockedFolderIsWrittenInPlace) {
    TempDir dir;
    writeFile(dir / "in.fa", kInput);
    fs::create_directory(dir / "locked");
    writeFile(dir / "locked" / "out.txt", kOld);
    fs::permissions(dir / "locked" / "out.txt", fs::perms(0666));
    fs::permissions(dir / "in.fa", fs::perms(0644));
    fs::permissions(dir / "locked", fs::perms(0555));
    fs::permissions(dir.root(), fs::perms(0711));
    fs::permissions(dir.work(), fs::perms(0711));

    const RunResult r = runBinary({"in.fa", "20", "4", "locked/out.txt"}, dir, true);
    fs::permissions(dir / "locked", fs::perms::owner_all, fs::perm_options::add);
    if (runningAsRoot() && r.status == 125) GTEST_SKIP() << "cannot run the binary as nobody here";

    EXPECT_EQ(r.standardError, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(isWholeReport(readFile(dir / "locked" / "out.txt"), 1));
}

// ---- Outputs checked before the input is read ------------------------------------

struct EarlyCheckCase {
    std::string name;
    std::vector<std::string> options;
    std::string report;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const EarlyCheckCase& c) { return os << c.name; }

class SafetyEarlyCheck : public ::testing::TestWithParam<EarlyCheckCase> {};

// The input holds a letter without a code: its message would come after
// reading, so the output's message shows the check came first.
TEST_P(SafetyEarlyCheck, UnwritableOutputIsReportedBeforeReading) {
    const EarlyCheckCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "in.fa", ">a\nacgtacgtacgtacgtacgtacgtx\n");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.fa", "20", "4", c.report});

    const RunResult r = runBinary(args, dir);

    EXPECT_EQ(r.standardError, c.message);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.workEntries(), std::set<std::string>{"in.fa"});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SafetyEarlyCheck,
    ::testing::Values(
        EarlyCheckCase{"Report", {}, "missing/out.txt", kNotOpened},
        EarlyCheckCase{"Details",
                       {"--details", "missing/d.tsv"},
                       "out.txt",
                       "VORNE Unsuitable input file format: Cannot open the details file for writing\n"},
        EarlyCheckCase{"Oligos",
                       {"--oligos", "missing/o.tsv"},
                       "out.txt",
                       "VORNE Unsuitable input file format: Cannot open the oligos file for writing\n"},
        EarlyCheckCase{"Page",
                       {"--html", "missing/p.html"},
                       "out.txt",
                       "VORNE Unsuitable input file format: Cannot open the HTML file for writing\n"},
        EarlyCheckCase{"ReportIsAFolder", {}, ".", kNotOpened}),
    [](const ::testing::TestParamInfo<EarlyCheckCase>& info) { return info.param.name; });

// ---- Signals -----------------------------------------------------------------------

struct StopSignalCase {
    std::string name;
    int number;
    int status;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const StopSignalCase& c) { return os << c.name; }

class SafetyStopSignal : public ::testing::TestWithParam<StopSignalCase> {};

// A time limit or a closed terminal ends the search as Ctrl-C does: the best
// set found so far is written.
TEST_P(SafetyStopSignal, WritesTheBestSetFoundSoFar) {
    const StopSignalCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "in.fa", unrelatedSequences(3000, 40));
    RunningBinary run({"--progress", "in.fa", "20", "1", "out.txt"}, dir);
    ASSERT_TRUE(waitFor([&] { return run.standardError().find("VORNE search: ") != std::string::npos; }));
    run.signal(c.number);
    int signalNumber = 0;
    EXPECT_EQ(run.wait(signalNumber), c.status);
    EXPECT_EQ(signalNumber, 0);
    const std::string cutShort = "VORNE Search cut short: " + c.text +
                                 "; the report holds the best primer set found so far (3000 primers for "
                                 "3000 sequences)\n";
    const std::string messages = run.standardError();
    ASSERT_GE(messages.size(), cutShort.size());
    EXPECT_EQ(messages.substr(messages.size() - cutShort.size()), cutShort) << messages;
    EXPECT_TRUE(isWholeReport(readFile(dir / "out.txt"), 3000));
}

INSTANTIATE_TEST_SUITE_P(Signals, SafetyStopSignal,
                         ::testing::Values(StopSignalCase{"Terminate", SIGTERM, 143, "Terminated"},
                                           StopSignalCase{"HangUp", SIGHUP, 129, "Hung up"}),
                         [](const ::testing::TestParamInfo<StopSignalCase>& info) { return info.param.name; });

struct WhileWritingCase {
    std::string name;
    bool signalDuringSearch;  // SIGINT once the search runs, then again while writing
    int laterSignal;
    int status;
    std::string messages;     // after the status lines
};

std::ostream& operator<<(std::ostream& os, const WhileWritingCase& c) { return os << c.name; }

class SafetyWhileWriting : public ::testing::TestWithParam<WhileWritingCase> {};

// Once the report is written a signal skips the oligos, which can take long,
// but never what is written: the report stays, the old oligos file too.
TEST_P(SafetyWhileWriting, SignalSkipsTheOligosAndKeepsTheReport) {
    const WhileWritingCase& c = GetParam();
    TempDir dir;
    // Every sequence its own primer (the search is cut long before it finds
    // better): thousands of windows each, every one listed.
    writeFile(dir / "in.fa", unrelatedSequences(2000, 2000));
    writeFile(dir / "oligos.tsv", kOld);
    RunningBinary run({"--progress", "-t", "1", "--max-time", c.signalDuringSearch ? "60" : "0.5", "--oligos",
                       "oligos.tsv", "--oligos-per-primer", "all", "in.fa", "20", "1", "out.txt"},
                      dir);
    if (c.signalDuringSearch) {
        ASSERT_TRUE(waitFor([&] { return run.standardError().find("VORNE search: ") != std::string::npos; }));
        run.signal(SIGINT);
    }
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "out.txt"); }));
    run.signal(c.laterSignal);
    int signalNumber = 0;
    const int status = run.wait(signalNumber);
    const std::string messages = run.standardError();
    if (status == 0 && readFile(dir / "oligos.tsv") != kOld)
        GTEST_SKIP() << "the oligos were written before the signal arrived";

    EXPECT_EQ(status, c.status) << messages;
    EXPECT_EQ(signalNumber, 0);
    ASSERT_GE(messages.size(), c.messages.size());
    EXPECT_EQ(messages.substr(messages.size() - c.messages.size()), c.messages) << messages;
    EXPECT_TRUE(isWholeReport(readFile(dir / "out.txt"), 2000));
    EXPECT_EQ(readFile(dir / "oligos.tsv"), kOld);
    EXPECT_EQ(temporaries(dir.work()), std::set<std::string>{});
}

const std::string kAllSingle = "(2000 primers for 2000 sequences)\n";
const std::string kSkipped =
    "VORNE Oligos file skipped: Interrupted while the oligos were computed; the report is written, the oligos file "
    "is left as it was\n";

INSTANTIATE_TEST_SUITE_P(
    Signals, SafetyWhileWriting,
    ::testing::Values(
        WhileWritingCase{"SecondInterrupt", true, SIGINT, 130,
                         "VORNE Search cut short: Interrupted; the report holds the best primer set found so far " +
                             kAllSingle + kSkipped},
        WhileWritingCase{"TerminateAfterTheBudget", false, SIGTERM, 143,
                         "VORNE Search cut short: Time budget of 0.5 s spent; the report holds the best primer set "
                         "found so far " +
                             kAllSingle + kSkipped}),
    [](const ::testing::TestParamInfo<WhileWritingCase>& info) { return info.param.name; });

// ---- Threads -----------------------------------------------------------------------

// Fewer threads than asked is no failure: the run goes on with those that
// started, says so, and gives the same report.
// The search starts its threads when it first has work for them: full-length
// influenza HA at 20:256 lends them to its large alignments at once, and the
// thorough search starts its own.
TEST(SafetyThreads, FewerThanAskedStillGiveTheReport) {
    if (!runningAsRoot()) GTEST_SKIP() << "a process limit binds only another user; the tests do not run as root";
    if (UnprivilegedBinary::get().path().empty()) GTEST_SKIP() << UnprivilegedBinary::get().problem();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"in.fa", "20", "256"}, std::vector<std::string>{"--search", "thorough", "--restarts",
                                                                                    "40", "in.fa", "15", "1"}}) {
        SCOPED_TRACE(arguments.front());
        TempDir dir;
        fs::copy_file(arguments.size() == 3 ? kInfluenza : kRnpB, dir / "in.fa");
        fs::permissions(dir.root(), fs::perms(0755));
        fs::permissions(dir.work(), fs::perms(0777));
        std::vector<std::string> oneThread = {"-t", "1"};
        oneThread.insert(oneThread.end(), arguments.begin(), arguments.end());
        oneThread.push_back("one.txt");
        const RunResult one = runBinary(oneThread, dir);
        ASSERT_EQ(one.status, 0) << one.standardError;

        std::vector<std::string> eightThreads = {"-t", "8"};
        eightThreads.insert(eightThreads.end(), arguments.begin(), arguments.end());
        eightThreads.push_back("limited.txt");
        const RunResult limited = runBinary(eightThreads, dir, true, 3);
        if (limited.status == NOT_SWITCHED_STATUS)
            GTEST_SKIP() << "cannot run the binary as nobody under a process limit here: " << limited.standardError;

        EXPECT_EQ(limited.status, 0) << limited.standardError;
        EXPECT_TRUE(std::regex_match(limited.standardError,
                                     std::regex("VORNE Fewer threads: Only ([1-7]) of the 8 threads asked for could be "
                                                "started; the run goes on with \\1\n"
                                                "(VORNE Thorough search: [^\n]*\n)?")))
            << limited.standardError;
        EXPECT_EQ(withoutTime(readFile(dir / "limited.txt")), withoutTime(readFile(dir / "one.txt")));
    }
}

// ---- Thorough search lines ---------------------------------------------------------

// A budget spent before the depth-first search ends still gives the summary
// line and the details notes, with what is known.
TEST(SafetyThorough, BudgetSpentInTheDepthFirstPartStillReports) {
    TempDir dir;
    const RunResult r =
        runBinary({"--search", "thorough", "--max-time", "0.001", "--details", "d.tsv", kRnpB, "20", "256", "out.txt"},
                  dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(
        r.standardError,
        std::regex("VORNE Thorough search: ([0-9]+) primers for 340 sequences \\(depth-first search: \\1\\); lower "
                   "bound not computed, not proven optimal; 0 restarts, seed 1, [0-9.]+ s\n"
                   "VORNE Search cut short: Time budget of 0.001 s spent; the report holds the best primer set found "
                   "so far \\(\\1 primers for 340 sequences\\)\n")))
        << r.standardError;
    const std::string details = readFile(dir / "d.tsv");
    EXPECT_NE(details.find("# search\tthorough\n"), std::string::npos) << details;
    EXPECT_NE(details.find("# lower_bound\t-\n# pairwise_bound\t-\n# cover_bound\t-\n# proven_optimal\tno\n"),
              std::string::npos)
        << details;
}

TEST(SafetyThorough, OneIsSingular) {
    TempDir dir;
    writeFile(dir / "in.fa", ">a\nacgtacgtacgtacgtacgtacgt\n");
    const RunResult r = runBinary({"--search", "thorough", "in.fa", "20", "4", "out.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.standardError,
                                 std::regex("VORNE Thorough search: 1 primer for 1 sequence \\(depth-first search: "
                                            "1\\); lower bound 1, proven optimal; 0 restarts, seed 1, [0-9.]+ s\n")))
        << r.standardError;
}

}  // namespace
}  // namespace vorne_test
