// End-to-end tests of the options that may come before the four fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_binary.hpp"

namespace vorne_test {
namespace {

const std::string kExample = std::string(VORNE_EXAMPLES) + "/cytb_apodemus_sylvaticus_15.fa";

// Sequences that share nothing: every placement into an existing primer is
// refused, so at d_max 1 the search goes on for a long time.
std::string unrelatedSequences(int count, int length) {
    std::mt19937 random(2024);
    std::string text;
    for (int s = 0; s < count; ++s) {
        text += ">r" + std::to_string(s) + "\n";
        for (int i = 0; i < length; ++i) text += "acgt"[random() % 4];
        text += '\n';
    }
    return text;
}

TEST(Options, HelpAndVersionGoToStandardOutput) {
    TempDir dir;
    RunResult help = runBinary({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.standardOutput.rfind("Usage: vorne [OPTIONS] [--] input_file l_min d_max output_file\n", 0), 0u);
    for (const char* option : {"--threads", "--progress", "--max-time", "--details", "--search", "--seed", "--restarts"})
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    EXPECT_EQ(help.standardError, "");
    EXPECT_EQ(runBinary({"-h"}, dir).standardOutput, help.standardOutput);

    RunResult version = runBinary({"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardOutput, "vorne 0.1.0\n");
    EXPECT_TRUE(dir.workEntries().empty());
}

TEST(Options, ErrorsAreClearAndTouchNothing) {
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "Unknown option --bogus"},
        {{"-x"}, "Unknown option -x"},
        {{"-t", "0"}, "--threads takes a whole number from 1 to 1024, not '0'"},
        {{"--threads", "abc"}, "--threads takes a whole number from 1 to 1024, not 'abc'"},
        {{"--threads=1025"}, "--threads takes a whole number from 1 to 1024, not '1025'"},
        {{"-t", "4x"}, "--threads takes a whole number from 1 to 1024, not '4x'"},
        {{"--max-time", "0"}, "--max-time takes a positive number of seconds, not '0'"},
        {{"--max-time", "-1"}, "--max-time takes a positive number of seconds, not '-1'"},
        {{"--max-time", "soon"}, "--max-time takes a positive number of seconds, not 'soon'"},
        {{"--max-time", "nan"}, "--max-time takes a positive number of seconds, not 'nan'"},
        {{"--oligos", ""}, "--oligos takes a file name"},
        {{"--monovalent", "-5"}, "--monovalent takes a concentration, a number from 0, not '-5'"},
        {{"--divalent", "x"}, "--divalent takes a concentration, a number from 0, not 'x'"},
        {{"--dntp", "inf"}, "--dntp takes a concentration, a number from 0, not 'inf'"},
        {{"--oligo-concentration", "0"}, "--oligo-concentration takes a concentration, a number above 0, not '0'"},
        {{"--search", "fast"}, "--search takes specified or thorough, not 'fast'"},
        {{"--search", "thorough", "--seed", "-1"},
         "--seed takes a whole number from 0 to 18446744073709551615, not '-1'"},
        {{"--search", "thorough", "--seed", "18446744073709551616"},
         "--seed takes a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
        {{"--search", "thorough", "--restarts", "0"}, "--restarts takes a whole number from 1 to 1000000000, not '0'"},
        {{"--seed", "3"}, "--seed needs --search thorough"},
        {{"--search", "specified", "--restarts", "5"}, "--restarts needs --search thorough"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "out.txt", "old report");
        std::vector<std::string> args = c.options;
        for (const std::string& field : {kExample, std::string("20"), std::string("256"), (dir / "out.txt").string()})
            args.push_back(field);
        RunResult run = runBinary(args, dir);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.standardError, "VORNE Command Line Unsuitable: " + c.message + " (see vorne --help)\n");
        EXPECT_EQ(readFile(dir / "out.txt"), "old report");
        EXPECT_EQ(dir.workEntries(), (std::set<std::string>{"out.txt"}));
    }
    // An option missing its value, at the end of the line.
    for (const std::string option : {"--details", "-t", "--max-time"}) {
        TempDir dir;
        RunResult run = runBinary({option}, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.standardError, "VORNE Command Line Unsuitable: " + (option == "-t" ? std::string("--threads") : option) +
                                         " needs a value (see vorne --help)\n");
    }
}

TEST(Options, LeaveTheReportUnchanged) {
    TempDir dir;
    RunResult plain = runBinary({kExample, "20", "256", (dir / "plain.txt").string()}, dir);
    ASSERT_EQ(plain.status, 0);
    const std::string expected = withoutTime(readFile(dir / "plain.txt"));
    ASSERT_FALSE(expected.empty());

    const std::vector<std::vector<std::string>> optionSets = {
        {"-t", "1"}, {"--threads", "8"}, {"--max-time", "1000"}, {"--details", "d.tsv"}, {"--"},
        {"--oligos", "o.tsv", "--monovalent", "100", "--divalent", "0", "--dntp", "0.2", "--oligo-concentration", "50"},
        {"-t", "3", "--max-time=500", "--details=e.tsv", "--"},
        {"--search", "specified"},
    };
    for (const auto& options : optionSets) {
        std::vector<std::string> args = options;
        for (const std::string& field : {kExample, std::string("20"), std::string("256"), (dir / "out.txt").string()})
            args.push_back(field);
        RunResult run = runBinary(args, dir);
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        EXPECT_EQ(withoutTime(readFile(dir / "out.txt")), expected) << options.front();
    }
}

TEST(Options, DoubleDashLetsAFieldStartWithADash) {
    TempDir dir;
    writeFile(dir / "-in.fa", ">a\nacgtacgtacgt\n");
    RunResult run = runBinary({"--", "-in.fa", "4", "1", "out.txt"}, dir);
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(withoutTime(readFile(dir / "out.txt")), ">primer0001\nacgtacgtacgt\n000000000000\n");
    // Without "--" the name reads as an unknown option.
    EXPECT_EQ(runBinary({"-in.fa", "4", "1", "out.txt"}, dir).status, 2);
}

TEST(Options, ProgressLineOnRequest) {
    TempDir dir;
    writeFile(dir / "in.fa", unrelatedSequences(3000, 40));
    RunResult run = runBinary({"--progress", "--max-time", "1.5", "in.fa", "20", "1", "out.txt"}, dir);
    EXPECT_EQ(run.status, 0);
    // One line per second, then the cut-short line.
    const std::regex progressLine("VORNE search: [0-9]+\\.[0-9] s, depth [0-9]+ of 3000 \\(deepest [0-9]+\\), best "
                                  "[0-9]+ primers, [0-9.]+( k| M)? placements/s\n");
    EXPECT_TRUE(std::regex_search(run.standardError, progressLine)) << run.standardError;
    EXPECT_EQ(run.standardError.find('\r'), std::string::npos);
}

// Sequences 1 and 3 differ in their last letter only and share a primer;
// sequence 2 shares no window with them at d_max 4.
const std::string kThreeSequences =
    ">id1 first sequence\nacgtacgtacgtacgtacgt\n>  id2\nttttttttggggggggcccc\n>id3\tthird\nacgtacgtacgtacgtacga\n";

TEST(Options, DetailsFileNamesThePrimerOfEverySequence) {
    TempDir dir;
    writeFile(dir / "in.fa", kThreeSequences);
    RunResult run = runBinary({"--details", "details.tsv", "in.fa", "10", "4", "out.txt"}, dir);
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(readFile(dir / "details.tsv"),
              "sequence\tid\tlength\tprimer\n1\tid1\t20\t1\n2\tid2\t20\t2\n3\tid3\t20\t1\n");
    EXPECT_EQ(withoutTime(readFile(dir / "out.txt")),
              ">primer0001\nacgtacgtacgtacgtacgw\n00000000000000000000\n>primer0002\nttttttttggggggggcccc\n"
              "00000000000000000000\n");
}

// Same input: primer 1 is sequence 1 with a w (a or t) at its last position,
// primer 2 is sequence 2. At l_min 10 and d_max 4 (2 bits) every window of
// 10 is admissible: in primer 1 the ten without the w (1 variant) come first,
// by Tm range (all 0) then start, and the one with it (2 variants) last.
TEST(Options, OligosFileListsEveryWindowBestFirst) {
    TempDir dir;
    writeFile(dir / "in.fa", kThreeSequences);
    RunResult run = runBinary({"--oligos", "oligos.tsv", "in.fa", "10", "4", "out.txt"}, dir);
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::string oligos = readFile(dir / "oligos.tsv");
    EXPECT_EQ(oligos.rfind("primer\tstart\toligo\tdegeneracy\tgc_min\tgc_max\ttm_min\ttm_mean\ttm_max\tmatched\tassigned\n"
                           "1\t1\tacgtacgtac\t1\t50.0\t50.0\t31.7\t31.7\t31.7\t2\t2\n"
                           "1\t2\tcgtacgtacg\t1\t60.0\t60.0\t36.6\t36.6\t36.6\t2\t2\n",
                           0),
              0u)
        << oligos;
    EXPECT_NE(oligos.find("\n1\t10\tcgtacgtacg\t1\t60.0\t60.0\t36.6\t36.6\t36.6\t2\t2\n"
                          "1\t11\tgtacgtacgw\t2\t50.0\t50.0\t31.2\t31.5\t31.7\t2\t2\n"
                          "2\t1\tttttttttgg\t1\t20.0\t20.0\t21.4\t21.4\t21.4\t1\t1\n"),
              std::string::npos)
        << oligos;
    EXPECT_EQ(std::count(oligos.begin(), oligos.end(), '\n'), 1 + 11 + 11);

    // More salt, a higher melting temperature.
    run = runBinary({"--monovalent", "200", "--oligos", "salty.tsv", "in.fa", "10", "4", "out.txt"}, dir);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / "salty.tsv").find("1\t1\tacgtacgtac\t1\t50.0\t50.0\t31.7"), std::string::npos);
    EXPECT_NE(readFile(dir / "salty.tsv").find("1\t1\tacgtacgtac\t1\t50.0\t50.0\t34.4\t34.4\t34.4\t2\t2\n"),
              std::string::npos);
}

// Every primer position is the union of its sequences' letters and a window
// holds no break, so every assigned sequence carries every window.
TEST(Options, OligosMatchEveryAssignedSequenceOfARealSet) {
    TempDir dir;
    const std::string input = std::string(VORNE_TEST_DATA) + "/sets/its_cypripedioideae_orchids_94.fa";
    RunResult run = runBinary({"--oligos", "oligos.tsv", input, "20", "256", "out.txt"}, dir);
    ASSERT_EQ(run.status, 0) << run.standardError;
    std::istringstream rows(readFile(dir / "oligos.tsv"));
    std::string row;
    std::getline(rows, row);
    std::map<int, int> assignedPerPrimer;
    int windows = 0;
    while (std::getline(rows, row)) {
        std::vector<std::string> columns;
        std::istringstream fields(row);
        for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
        ASSERT_EQ(columns.size(), 11u) << row;
        EXPECT_EQ(columns[9], columns[10]) << row;
        assignedPerPrimer[std::stoi(columns[0])] = std::stoi(columns[10]);
        ++windows;
    }
    EXPECT_GT(windows, 0);
    int sequences = 0;
    for (const auto& [primer, assigned] : assignedPerPrimer) sequences += assigned;
    EXPECT_EQ(sequences, 94);
}

TEST(Options, OligosFileFailures) {
    const struct {
        std::string input;
        std::string oligos;
        std::string message;
        bool reportWritten;
    } cases[] = {
        {">a\nacgtacgtacgt\n", "missing/oligos.tsv",
         "VORNE Unsuitable input file format: Cannot open the oligos file for writing\n", true},
        {">a\nacgtacgtacgt\n", "/dev/full", "VORNE Unsuitable input file format: Cannot write the oligos file\n", true},
        {">a\nacg-tacgt\n", "oligos.tsv",
         "VORNE Unsuitable input file format: Unrecognied character in input string: 'M'\n", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "in.fa", c.input);
        RunResult run = runBinary({"--oligos", c.oligos, "in.fa", "4", "1", "out.txt"}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_EQ(fs::exists(dir / "out.txt"), c.reportWritten);
        EXPECT_FALSE(fs::exists(dir / "oligos.tsv"));
    }
}

TEST(Options, DetailsFileFailures) {
    const std::string good = ">a\nacgtacgtacgt\n";
    const struct {
        std::string input;
        std::string details;
        int status;
        std::string message;
        bool reportWritten;
    } cases[] = {
        {good, "missing/details.tsv", 1, "VORNE Unsuitable input file format: Cannot open the details file for writing\n",
         true},
        {good, "/dev/full", 1, "VORNE Unsuitable input file format: Cannot write the details file\n", true},
        // An earlier failure creates no details file.
        {">a\nacgu\n", "details.tsv", 1,
         "VORNE Unsuitable input file format: Unrecognied character in input string: 'u'\n", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "in.fa", c.input);
        RunResult run = runBinary({"--details", c.details, "in.fa", "4", "1", "out.txt"}, dir);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_EQ(fs::exists(dir / "out.txt"), c.reportWritten) << c.details;
        EXPECT_FALSE(fs::exists(dir / "details.tsv"));
    }
}

TEST(Options, TimeBudgetWritesTheBestSetFoundSoFar) {
    TempDir dir;
    writeFile(dir / "in.fa", unrelatedSequences(3000, 40));
    const auto start = std::chrono::steady_clock::now();
    RunResult run = runBinary({"--max-time", "0.5", "--details", "d.tsv", "in.fa", "20", "1", "out.txt"}, dir);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0);
    const std::regex cutShort("VORNE Search cut short: Time budget of 0\\.5 s spent; the report holds the best primer "
                              "set found so far \\(3000 primers for 3000 sequences\\)\n");
    EXPECT_TRUE(std::regex_match(run.standardError, cutShort)) << run.standardError;
    const std::string report = readFile(dir / "out.txt");
    EXPECT_EQ(report.rfind(">primer0001\n", 0), 0u);
    EXPECT_NE(report.find(">primer3000\n"), std::string::npos);
    const std::string details = readFile(dir / "d.tsv");
    EXPECT_EQ(std::count(details.begin(), details.end(), '\n'), 3001);
    EXPECT_LT(seconds, 30.0);  // stopped, not run to the end
}

// The thorough search keeps the report's format, says what it found on
// standard error and in the details file, and does not depend on the threads.
TEST(Options, ThoroughSearchFindsFewerPrimersOnARealSet) {
    TempDir dir;
    const std::string input = std::string(VORNE_TEST_DATA) + "/sets/rnpb_rnasep_rna_bacteria_340.fa";
    std::string reports[2];
    const char* threads[2] = {"1", "3"};
    for (int k = 0; k < 2; ++k) {
        RunResult run = runBinary({"--search", "thorough", "--restarts", "6", "--seed", "5", "-t", threads[k],
                                   "--details", "d.tsv", input, "20", "256", "out.txt"},
                                  dir);
        ASSERT_EQ(run.status, 0) << run.standardError;
        std::smatch m;
        const std::regex summary("VORNE Thorough search: ([0-9]+) primers for 340 sequences \\(depth-first search: "
                                 "9\\); lower bound ([0-9]+), not proven optimal; 6 restarts, seed 5, [0-9]+\\.[0-9] s\n");
        ASSERT_TRUE(std::regex_match(run.standardError, m, summary)) << run.standardError;
        const int primers = std::stoi(m[1]);
        EXPECT_LT(primers, 9);
        EXPECT_GE(primers, std::stoi(m[2]));
        reports[k] = withoutTime(readFile(dir / "out.txt"));
        // Three lines a primer, numbered from 1.
        EXPECT_EQ(std::count(reports[k].begin(), reports[k].end(), '\n'), 3 * primers);
        char last[16];
        std::snprintf(last, sizeof last, ">primer%04d\n", primers);
        EXPECT_NE(reports[k].find(last), std::string::npos);

        const std::string details = readFile(dir / "d.tsv");
        const std::string notes = "# search\tthorough\n# primers\t" + std::to_string(primers) +
                                  "\n# depth_first_primers\t9\n# lower_bound\t" + std::string(m[2]) +
                                  "\n# pairwise_bound\t" + std::string(m[2]) +
                                  "\n# cover_bound\t0\n# proven_optimal\tno\n# pairwise_conflicting_sequences\t";
        EXPECT_EQ(details.rfind(notes, 0), 0u) << details.substr(0, 300);
        EXPECT_NE(details.find("# restarts\t6\n# seed\t5\nsequence\tid\tlength\tprimer\n"), std::string::npos);
    }
    EXPECT_EQ(reports[0], reports[1]);
}

TEST(Options, ThoroughSearchStopsWhenTheBoundIsMet) {
    TempDir dir;
    writeFile(dir / "in.fa", kThreeSequences);
    RunResult run = runBinary({"--search", "thorough", "in.fa", "10", "4", "out.txt"}, dir);
    ASSERT_EQ(run.status, 0) << run.standardError;
    // Sequence 2 shares no window with 1 or 3: two primers are needed, and
    // the depth-first search found two.
    const std::regex summary("VORNE Thorough search: 2 primers for 3 sequences \\(depth-first search: 2\\); lower "
                             "bound 2, proven optimal; 0 restarts, seed 1, [0-9]+\\.[0-9] s\n");
    EXPECT_TRUE(std::regex_match(run.standardError, summary)) << run.standardError;
    EXPECT_EQ(withoutTime(readFile(dir / "out.txt")),
              ">primer0001\nacgtacgtacgtacgtacgw\n00000000000000000000\n>primer0002\nttttttttggggggggcccc\n"
              "00000000000000000000\n");
}

TEST(Options, FirstInterruptWritesWhatWasFoundThenExits130) {
    TempDir dir;
    writeFile(dir / "in.fa", unrelatedSequences(3000, 40));
    RunningBinary run({"--progress", "in.fa", "20", "1", "out.txt"}, dir);
    // The first status line says the search is under way (and Ctrl-C caught).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (run.standardError().find("VORNE search: ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.signal(SIGINT);
    int signalNumber = 0;
    EXPECT_EQ(run.wait(signalNumber), 130);
    EXPECT_EQ(signalNumber, 0);
    const std::string cutShort =
        "VORNE Search cut short: Interrupted; the report holds the best primer set found so far (3000 primers for "
        "3000 sequences)\n";
    const std::string messages = run.standardError();
    ASSERT_GE(messages.size(), cutShort.size());
    EXPECT_EQ(messages.substr(messages.size() - cutShort.size()), cutShort) << messages;
    EXPECT_NE(readFile(dir / "out.txt").find(">primer3000\n"), std::string::npos);
}

}  // namespace
}  // namespace vorne_test
