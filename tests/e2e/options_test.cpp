// End-to-end tests of the options that may come before the four fields.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/generated_sets.hpp"
#include "e2e/run_binary.hpp"

namespace vorne_test {
namespace {

const std::string kExample = std::string(VORNE_EXAMPLES) + "/cytb_apodemus_sylvaticus_15.fa";

// Sequences that share nothing: every placement into an existing primer is
// refused, so at d_max 1 the search goes on for a long time.

TEST(Options, HelpAndVersionGoToStandardOutput) {
    TempDir dir;
    RunResult help = runBinary({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.standardOutput.rfind("Usage: vorne [OPTIONS] [--] input_file l_min d_max output_file\n", 0), 0u);
    for (const char* option : {"--threads", "--progress", "--max-time", "--details", "--search", "--seed", "--restarts",
                               "--oligos-per-primer", "--html"})
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    EXPECT_EQ(help.standardError, "");
    EXPECT_EQ(runBinary({"-h"}, dir).standardOutput, help.standardOutput);
    // A flag given twice means what it means once.
    EXPECT_EQ(runBinary({"--help", "-h"}, dir).standardOutput, help.standardOutput);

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
        // strtoll, strtoull and strtod skip leading white space and take a sign.
        {{"-t", " 4"}, "--threads takes a whole number from 1 to 1024, not ' 4'"},
        {{"-t", "+4"}, "--threads takes a whole number from 1 to 1024, not '+4'"},
        {{"--max-time", "0"}, "--max-time takes a number of seconds above 0, up to 4000000, not '0'"},
        {{"--max-time", "-1"}, "--max-time takes a number of seconds above 0, up to 4000000, not '-1'"},
        {{"--max-time", "soon"}, "--max-time takes a number of seconds above 0, up to 4000000, not 'soon'"},
        {{"--max-time", "nan"}, "--max-time takes a number of seconds above 0, up to 4000000, not 'nan'"},
        {{"--max-time", "4000001"}, "--max-time takes a number of seconds above 0, up to 4000000, not '4000001'"},
        {{"--max-time", " 1"}, "--max-time takes a number of seconds above 0, up to 4000000, not ' 1'"},
        {{"--max-time", "+1"}, "--max-time takes a number of seconds above 0, up to 4000000, not '+1'"},
        {{"--max-time", "0x10"}, "--max-time takes a number of seconds above 0, up to 4000000, not '0x10'"},
        {{"--oligos", ""}, "--oligos takes a file name"},
        {{"--html", ""}, "--html takes a file name"},
        {{"--amplicon", "100:200"}, "--amplicon needs --pairs, --bed, --reference, --dimers or --html"},
        {{"--details", "d.tsv", "--max-run", "3"}, "--max-run needs --pairs, --bed, --reference, --dimers or --html"},
        {{"--monovalent", "-5"}, "--monovalent takes a concentration in mM, a number from 0 to 1000000, not '-5'"},
        {{"--monovalent", "1000001"},
         "--monovalent takes a concentration in mM, a number from 0 to 1000000, not '1000001'"},
        {{"--divalent", "x"}, "--divalent takes a concentration in mM, a number from 0 to 1000000, not 'x'"},
        {{"--divalent", " 1.5"}, "--divalent takes a concentration in mM, a number from 0 to 1000000, not ' 1.5'"},
        {{"--dntp", "inf"}, "--dntp takes a concentration in mM, a number from 0 to 1000000, not 'inf'"},
        {{"--dntp", "+0.2"}, "--dntp takes a concentration in mM, a number from 0 to 1000000, not '+0.2'"},
        {{"--oligo-concentration", "0"},
         "--oligo-concentration takes a concentration in nM, a number above 0, up to 1000000, not '0'"},
        {{"--oligo-concentration", "1e7"},
         "--oligo-concentration takes a concentration in nM, a number above 0, up to 1000000, not '1e7'"},
        {{"--search", "fast"}, "--search takes depth-first or thorough, not 'fast'"},
        {{"--search", "thorough", "--seed", "-1"},
         "--seed takes a whole number from 0 to 18446744073709551615, not '-1'"},
        {{"--search", "thorough", "--seed", "18446744073709551616"},
         "--seed takes a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
        // strtoull reads this as 2^64 - 1.
        {{"--search", "thorough", "--seed", " -1"},
         "--seed takes a whole number from 0 to 18446744073709551615, not ' -1'"},
        {{"--search", "thorough", "--restarts", "0"}, "--restarts takes a whole number from 1 to 1000000000, not '0'"},
        {{"--search", "thorough", "--restarts", " 5"}, "--restarts takes a whole number from 1 to 1000000000, not ' 5'"},
        {{"--seed", "3"}, "--seed needs --search thorough"},
        {{"--search", "depth-first", "--restarts", "5"}, "--restarts needs --search thorough"},
        {{"--oligos", "o.tsv", "--oligos-per-primer", "0"},
         "--oligos-per-primer takes a whole number from 1 to 1000000 or all, not '0'"},
        {{"--oligos", "o.tsv", "--oligos-per-primer", "1000001"},
         "--oligos-per-primer takes a whole number from 1 to 1000000 or all, not '1000001'"},
        {{"--oligos", "o.tsv", "--oligos-per-primer", " 5"},
         "--oligos-per-primer takes a whole number from 1 to 1000000 or all, not ' 5'"},
        {{"--oligos", "o.tsv", "--oligos-per-primer", "ALL"},
         "--oligos-per-primer takes a whole number from 1 to 1000000 or all, not 'ALL'"},
        {{"--oligos-per-primer", "5"}, "--oligos-per-primer needs --oligos"},
        {{"--oligos-per-primer", "all", "--details", "d.tsv"}, "--oligos-per-primer needs --oligos"},
        // Which of two values was meant cannot be told, even when they agree.
        {{"-t", "4", "-t", "8"}, "--threads was given twice"},
        {{"-t", "1", "--threads=1", "-t1"}, "--threads was given 3 times"},
        {{"--details", "a.tsv", "--details=b.tsv"}, "--details was given twice"},
        {{"--search", "thorough", "--search", "thorough"}, "--search was given twice"},
        {{"--dntp", "1", "--dntp", "1"}, "--dntp was given twice"},
        {{"--oligos", "o.tsv", "--oligos-per-primer", "all", "--oligos-per-primer", "3"},
         "--oligos-per-primer was given twice"},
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
    for (const std::string option : {"--details", "-t", "--max-time", "--oligos-per-primer"}) {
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
        {"--search", "depth-first"},
        // The limits themselves are accepted.
        {"--max-time", "4000000"},
        {"--oligos", "p.tsv", "--oligos-per-primer", "1", "--monovalent", "1000000", "--oligo-concentration", "1e6"},
        {"--oligos", "q.tsv", "--oligos-per-primer=1000000"},
        {"--oligos", "r.tsv", "--oligos-per-primer", "all", "--max-time", ".5e3"},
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

// The threads of this process's running child, 0 once it has ended.
int threadsOfChild() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        int parent = -1, threads = 0;
        bool ended = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("State:", 0) == 0) ended = line.find_first_of("ZX") != std::string::npos;
            if (line.rfind("PPid:", 0) == 0) parent = std::stoi(line.substr(5));
            if (line.rfind("Threads:", 0) == 0) threads = std::stoi(line.substr(8));
        }
        if (parent == getpid()) return ended ? 0 : threads;
    }
    return 0;
}

// The most threads the binary ran at once, sampled until it ends.
int peakThreads(const std::vector<std::string>& args, const TempDir& dir) {
    RunningBinary run(args, dir);
    int peak = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int threads; (threads = threadsOfChild()) > 0 && std::chrono::steady_clock::now() < deadline;) {
        peak = std::max(peak, threads);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int signalNumber = 0;
    EXPECT_EQ(run.wait(signalNumber), 0);
    return peak;
}

// Without --threads, one thread for each CPU the process may run on (as
// under taskset), not for each CPU of the machine. The child inherits the
// test's CPU mask; the thorough search holds its threads until its budget
// is spent (this set needs 0.03 s for the depth-first search, 1 s in the
// Debug build, and has no proof of optimality to stop at).
TEST(Options, DefaultThreadsFollowTheCpuMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) GTEST_SKIP() << "no CPU mask";
    cpu_set_t two;
    CPU_ZERO(&two);
    int cpus = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &two);
        ++cpus;
    }
    struct RestoreMask {
        cpu_set_t mask;
        ~RestoreMask() { sched_setaffinity(0, sizeof mask, &mask); }
    } restore{allowed};
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);

    TempDir dir;
    const std::vector<std::string> run = {"--search", "thorough", "--max-time", "2",
                                          std::string(VORNE_TEST_DATA) + "/sets/its_cypripedioideae_orchids_94.fa",
                                          "20", "256", "out.txt"};
    std::vector<std::string> asManyArgs = {"-t", std::to_string(cpus)};
    asManyArgs.insert(asManyArgs.end(), run.begin(), run.end());
    const int asMany = peakThreads(asManyArgs, dir);
    ASSERT_GE(asMany, cpus) << "the sampling missed the search's threads";
    EXPECT_EQ(peakThreads(run, dir), asMany);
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
    // Each primer's best window (start 1) lies at the start of its sequences.
    EXPECT_EQ(readFile(dir / "details.tsv"),
              "sequence\tid\tlength\tprimer\twindow\tposition\n1\tid1\t20\t1\t1\t1\n2\tid2\t20\t2\t1\t1\n"
              "3\tid3\t20\t1\t1\t1\n");
    EXPECT_EQ(withoutTime(readFile(dir / "out.txt")),
              ">primer0001\nacgtacgtacgtacgtacgw\n00000000000000000000\n>primer0002\nttttttttggggggggcccc\n"
              "00000000000000000000\n");
}

std::vector<std::string> tabColumns(const std::string& row) {
    std::vector<std::string> columns;
    std::istringstream fields(row);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    return columns;
}

// The letters of each sequence of a FASTA file, lower case.
std::vector<std::string> fastaLetters(const std::string& text) {
    std::vector<std::string> sequences;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '>') {
            sequences.emplace_back();
            continue;
        }
        for (char c : line) {
            if (std::isalpha(static_cast<unsigned char>(c))) sequences.back() += static_cast<char>(std::tolower(c));
        }
    }
    return sequences;
}

// Whether every letter of the stretch stands for bases the oligo's letter
// there allows.
bool oligoHolds(const std::string& oligo, const std::string& stretch) {
    const std::string codes = "acgtrykmswbdhvn";
    const int bases[] = {1, 2, 4, 8, 1 | 4, 2 | 8, 4 | 8, 1 | 2, 2 | 4, 1 | 8, 2 | 4 | 8, 1 | 4 | 8, 1 | 2 | 8, 1 | 2 | 4, 15};
    for (size_t j = 0; j < oligo.size(); ++j) {
        const int allowed = bases[codes.find(oligo[j])];
        const int given = bases[codes.find(stretch[j])];
        if ((given & ~allowed) != 0) return false;
    }
    return true;
}

// On real sets: each sequence's window is the first row of its primer in
// the oligos file (of every window, at the same conditions) that the
// sequence holds, and the position is the leftmost place where it does;
// the text is the same on 1 and 3 threads. In the second set the Tm
// conditions change which window is best for some primers.
TEST(Options, DetailsPlaceEachSequenceAtItsPrimersBestMatchingWindow) {
    struct SetCase {
        const char* set;
        const char* l_min;
        const char* d_max;
        int sequences;
        bool conditionsMatter;
    };
    for (const SetCase& c : {SetCase{"rnpb_rnasep_rna_bacteria_340", "20", "256", 340, false},
                             SetCase{"16s_rrna_lactobacillus_117", "18", "64", 117, true}}) {
        TempDir dir;
        const std::string input = std::string(VORNE_TEST_DATA) + "/sets/" + c.set + ".fa";
        const std::vector<std::string> sequences = fastaLetters(readFile(input));
        std::vector<std::string> detailsPerConditions;
        for (const std::vector<std::string>& conditions :
             {std::vector<std::string>{}, std::vector<std::string>{"--monovalent", "5", "--divalent", "0"}}) {
            std::string details[2];
            const char* threads[2] = {"1", "3"};
            for (int t = 0; t < 2; ++t) {
                std::vector<std::string> args = {"-t", threads[t], "--details", "d.tsv", "--oligos", "o.tsv",
                                                 "--oligos-per-primer", "all"};
                args.insert(args.end(), conditions.begin(), conditions.end());
                args.insert(args.end(), {input, c.l_min, c.d_max, "out.txt"});
                const RunResult run = runBinary(args, dir);
                ASSERT_EQ(run.status, 0) << run.standardError;
                details[t] = readFile(dir / "d.tsv");
            }
            EXPECT_EQ(details[0], details[1]) << c.set;
            detailsPerConditions.push_back(details[0]);

            // Per primer, its windows in the file's order: start and oligo.
            std::map<int, std::vector<std::pair<int, std::string>>> rows;
            std::istringstream oligos(readFile(dir / "o.tsv"));
            std::string row;
            std::getline(oligos, row);
            while (std::getline(oligos, row)) {
                const std::vector<std::string> columns = tabColumns(row);
                rows[std::stoi(columns[0])].push_back({std::stoi(columns[1]), columns[2]});
            }

            std::istringstream lines(details[0]);
            std::getline(lines, row);
            ASSERT_EQ(row, "sequence\tid\tlength\tprimer\twindow\tposition");
            int checked = 0, moved = 0;
            while (std::getline(lines, row)) {
                const std::vector<std::string> columns = tabColumns(row);
                ASSERT_EQ(columns.size(), 6u) << row;
                const std::string& letters = sequences.at(static_cast<size_t>(std::stoi(columns[0]) - 1));
                const auto leftmost = [&](const std::string& oligo) {
                    for (size_t at = 0; at + oligo.size() <= letters.size(); ++at) {
                        if (oligoHolds(oligo, letters.substr(at, oligo.size()))) return static_cast<int>(at) + 1;
                    }
                    return 0;
                };
                std::string expectedWindow = "-", expectedPosition = "-";
                for (const auto& [start, oligo] : rows[std::stoi(columns[3])]) {
                    const int position = leftmost(oligo);
                    if (position == 0) continue;
                    expectedWindow = std::to_string(start);
                    expectedPosition = std::to_string(position);
                    break;
                }
                EXPECT_EQ(columns[4], expectedWindow) << c.set << ": " << row;
                EXPECT_EQ(columns[5], expectedPosition) << c.set << ": " << row;
                ++checked;
                if (columns[4] != columns[5]) ++moved;
            }
            EXPECT_EQ(checked, c.sequences) << c.set;
            EXPECT_GT(moved, 0) << c.set;  // primers trimmed at their start: the window lies further on
        }
        EXPECT_EQ(detailsPerConditions[0] != detailsPerConditions[1], c.conditionsMatter) << c.set;
    }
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

// The page shows the run's primers and the pairs the pairs file has, designed
// with the same rules whether or not a pairs file is asked for.
TEST(Options, HtmlPageShowsThePrimersAndPairsOfTheRun) {
    TempDir dir;
    const auto section = [](const std::string& page, const std::string& start) {
        const size_t at = page.find(start);
        return at == std::string::npos ? std::string() : page.substr(at, page.find("</section>", at) - at);
    };
    RunResult run = runBinary({"--pairs", "p.tsv", "--html", "p.html", "--details", "d.tsv", kExample, "20", "256",
                               "out.txt"},
                              dir);
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::string page = readFile(dir / "p.html");
    const std::vector<std::string> pair = [&] {
        std::istringstream rows(readFile(dir / "p.tsv"));
        std::string header, row, field;
        std::getline(rows, header);
        std::getline(rows, row);
        std::vector<std::string> fields;
        std::istringstream cells(row);
        while (std::getline(cells, field, '\t')) fields.push_back(field);
        return fields;
    }();
    ASSERT_EQ(pair.back(), "ok");
    EXPECT_NE(page.find("<code class=\"seq\">5'-" + pair[1] + "-3'</code> at " + pair[2] + ","), std::string::npos);
    EXPECT_NE(page.find("<code class=\"seq\">5'-" + pair[3] + "-3'</code> at " + pair[4] + ","), std::string::npos);
    size_t primers = 0, listed = 0;
    for (size_t at = page.find("<section class=\"primer\""); at != std::string::npos;
         at = page.find("<section class=\"primer\"", at + 1))
        ++primers;
    for (size_t at = page.find("<li><span class=\"n\">"); at != std::string::npos; at = page.find("<li><span", at + 1))
        ++listed;
    EXPECT_EQ(primers, 1u);
    EXPECT_EQ(listed, 15u);
    EXPECT_NE(page.find("<dt>Input</dt><dd><code>" + kExample + "</code>: 15 sequences of 965 letters</dd>"),
              std::string::npos);

    // Without the pairs file, the same pairs; other rules, others.
    run = runBinary({"--html", "alone.html", kExample, "20", "256", "out.txt"}, dir);
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(section(readFile(dir / "alone.html"), "<section id=\"pair-table\""), section(page, "<section id=\"pair-table\""));
    run = runBinary({"--html", "short.html", "--amplicon", "1000:2000", kExample, "20", "256", "out.txt"}, dir);
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::string shorter = section(readFile(dir / "short.html"), "<section id=\"pair-table\"");
    EXPECT_NE(shorter.find("<tr class=\"nopair\">"), std::string::npos) << shorter;
    EXPECT_NE(readFile(dir / "short.html").find("product 1000–2000"), std::string::npos);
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

// The header and the first perPrimer rows of each primer of a full oligos file.
std::string bestRowsOfEachPrimer(const std::string& all, int perPrimer) {
    std::istringstream rows(all);
    std::string row;
    std::getline(rows, row);
    std::string kept = row + '\n';
    std::map<std::string, int> listed;
    while (std::getline(rows, row))
        if (listed[row.substr(0, row.find('\t'))]++ < perPrimer) kept += row + '\n';
    return kept;
}

// At 20 256 this set gives a primer of 1 window and one of 441.
TEST(Options, OligosPerPrimerListsTheBestWindowsOfEach) {
    TempDir dir;
    const std::string input = std::string(VORNE_TEST_DATA) + "/sets/its_cypripedioideae_orchids_94.fa";
    const auto oligos = [&](const std::vector<std::string>& perPrimer) {
        std::vector<std::string> args = {"--oligos", "oligos.tsv"};
        args.insert(args.end(), perPrimer.begin(), perPrimer.end());
        for (const std::string& field : {input, std::string("20"), std::string("256"), std::string("out.txt")})
            args.push_back(field);
        RunResult run = runBinary(args, dir);
        EXPECT_EQ(run.status, 0) << run.standardError;
        return readFile(dir / "oligos.tsv");
    };
    const std::string all = oligos({"--oligos-per-primer", "all"});
    ASSERT_GT(std::count(all.begin(), all.end(), '\n'), 1 + 1 + 20);
    EXPECT_EQ(oligos({}), bestRowsOfEachPrimer(all, 20));
    EXPECT_EQ(oligos({"--oligos-per-primer", "3"}), bestRowsOfEachPrimer(all, 3));
    EXPECT_EQ(oligos({"--oligos-per-primer", "1000000"}), all);
}

TEST(Options, OligosFileFailures) {
    const struct {
        std::string input;
        std::string oligos;
        std::string message;
        bool reportWritten;
    } cases[] = {
        // A folder that is missing is found before the input is read.
        {">a\nacgtacgtacgt\n", "missing/oligos.tsv",
         "VORNE Unsuitable input file format: Cannot open the oligos file for writing\n", false},
        // A write that fails comes after the report, which stays written.
        {">a\nacgtacgtacgt\n", "/dev/full", "VORNE Unsuitable input file format: Cannot write the oligos file\n", true},
        {">a\nacg-tacgt\n", "oligos.tsv",
         "VORNE Unsuitable input file format: Unrecognied character in input string: '-'\n", false},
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
        // Found before the input is read.
        {good, "missing/details.tsv", 1, "VORNE Unsuitable input file format: Cannot open the details file for writing\n",
         false},
        // The report and the details file are replaced together or not at all.
        {good, "/dev/full", 1, "VORNE Unsuitable input file format: Cannot write the details file\n", false},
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
        EXPECT_NE(details.find("# restarts\t6\n# seed\t5\nsequence\tid\tlength\tprimer\twindow\tposition\n"),
                  std::string::npos);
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
