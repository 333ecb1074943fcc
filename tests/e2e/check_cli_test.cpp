// vorne-check end to end: the real binary on real sequences, every primer
// format, gzip input, the summary, refusals and a stop signal.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "e2e/run_binary.hpp"
#include "text_fields.hpp"

namespace vorne_test {
namespace {

const fs::path HA_SET = fs::path(VORNE_TEST_DATA) / "sets" / "influenza_a_h1n1_ha_first40.fa";

// Two pairs on the HA set: one binds every sequence exactly; the other's
// forward primer has one mismatch in its middle.
constexpr const char* HA_PAIRS =
    "name\tforward\treverse\n"
    "ha1\tttatgtataggttatcatgc\tatytgaaatgataataccag\n"
    "ha1_mm\tttatgtatacgttatcatgc\tatytgaaatgataataccag\n";

constexpr const char* HA_BED =
    "# the same pairs as a primer BED file\n"
    "ref\t57\t77\tha1_LEFT\t1\t+\tTTATGTATAGGTTATCATGC\n"
    "ref\t838\t858\tha1_RIGHT\t1\t-\tATYTGAAATGATAATACCAG\n"
    "ref\t57\t77\tha1_mm_LEFT_1\t2\t+\tTTATGTATACGTTATCATGC\n"
    "ref\t838\t858\tha1_mm_RIGHT_1\t2\t-\tATYTGAAATGATAATACCAG\n";

constexpr const char* PAIR_HEADER =
    "sequence\tpair\tproduct_length\tforward_oligo\tforward_start\tforward_strand\tforward_mismatches\t"
    "forward_3prime_mismatches\treverse_oligo\treverse_start\treverse_strand\treverse_mismatches\t"
    "reverse_3prime_mismatches\tother_products\n";

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

void writeGzip(const fs::path& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
}

class CheckCli : public testing::Test {
protected:
    TempDir dir_;
    void SetUp() override {
        writeFile(dir_.work() / "pairs.tsv", HA_PAIRS);
        writeFile(dir_.work() / "primer.bed", HA_BED);
        fs::copy_file(HA_SET, dir_.work() / "ha.fa");
    }
    RunResult run(const std::vector<std::string>& args) { return runBinary(args, dir_); }
};

TEST_F(CheckCli, PairsOnRealSequences) {
    const RunResult r =
        run({"-t", "3", "--summary", "summary.tsv", "--html", "check.html", "pairs.tsv", "ha.fa", "out.tsv"});
    ASSERT_EQ(r.status, 0) << r.standardError;
    // The page, written with the others: a bar per pair and one for the set,
    // and no sequence without a product.
    const std::string page = readFile(dir_.work() / "check.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<td>ha1</td><td class=\"num\">40</td><td class=\"num\">40</td><td class=\"num\">100.00</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>ha1_mm</td><td class=\"num\">0</td>"), std::string::npos);
    EXPECT_NE(page.find("Every sequence has a product of some pair."), std::string::npos);
    EXPECT_EQ(filesIn(dir_.work()), (std::set<std::string>{"check.html", "ha.fa", "out.tsv", "pairs.tsv", "primer.bed",
                                                            "summary.tsv"}));
    const std::string summary =
        "pair\tamplified\tsequences\tpercent\nha1\t40\t40\t100.00\nha1_mm\t0\t40\t0.00\nany pair\t40\t40\t100.00\n";
    EXPECT_EQ(r.standardError, summary);
    EXPECT_EQ(readFile(dir_.work() / "summary.tsv"), summary);
    EXPECT_EQ(r.standardOutput, "");

    const std::vector<std::string> lines = linesOf(readFile(dir_.work() / "out.tsv"));
    ASSERT_EQ(lines.size(), 81u);
    EXPECT_EQ(lines[0] + "\n", PAIR_HEADER);
    const std::vector<std::string> ids = linesOf(readFile(HA_SET));
    for (size_t s = 0; s < 40; ++s) {
        const std::vector<std::string> exact = fieldsOf(lines[1 + 2 * s]);
        const std::vector<std::string> mismatched = fieldsOf(lines[2 + 2 * s]);
        ASSERT_EQ(exact.size(), 14u);
        EXPECT_EQ(exact[1], "ha1");
        EXPECT_EQ(std::vector<std::string>(exact.begin() + 2, exact.end()),
                  (std::vector<std::string>{"801", "ha1_LEFT", "58", "+", "0", "0", "ha1_RIGHT", "839", "-", "0", "0",
                                            "0"}));
        // No product: the forward primer binds nowhere, the reverse one where it does.
        EXPECT_EQ(std::vector<std::string>(mismatched.begin() + 1, mismatched.end()),
                  (std::vector<std::string>{"ha1_mm", "-", "-", "-", "-", "-", "-", "ha1_mm_RIGHT", "839", "-", "0", "0",
                                            "0"}));
    }
    EXPECT_EQ(fieldsOf(lines[1])[0], "A/Silver_Spring/SP509/2009") << "the first word of the first header";

    // One mismatch allowed: the second pair amplifies too, its mismatch shown.
    const RunResult one = run({"--mismatches", "1", "pairs.tsv", "ha.fa", "one.tsv"});
    ASSERT_EQ(one.status, 0) << one.standardError;
    EXPECT_NE(one.standardError.find("ha1_mm\t40\t40\t100.00\n"), std::string::npos) << one.standardError;
    EXPECT_EQ(fieldsOf(linesOf(readFile(dir_.work() / "one.tsv"))[2])[6], "1");

    // --progress on a log: at least the final figures, before the summary.
    const RunResult progress = run({"--progress", "pairs.tsv", "ha.fa", "progress.tsv"});
    ASSERT_EQ(progress.status, 0);
    EXPECT_EQ(progress.standardError.rfind("VORNE-CHECK: 40 sequences, 0.1 Mb, ", 0), 0u) << progress.standardError;
    EXPECT_NE(progress.standardError.find(" s\n" + summary), std::string::npos) << progress.standardError;
}

// A primer BED file, gzip, RNA letters, gaps and CR line ends change nothing.
TEST_F(CheckCli, InputFormsAgree) {
    ASSERT_EQ(run({"pairs.tsv", "ha.fa", "table.tsv"}).status, 0);
    const RunResult bed = run({"primer.bed", "ha.fa", "bed.tsv"});
    ASSERT_EQ(bed.status, 0) << bed.standardError;
    std::string expected = readFile(dir_.work() / "table.tsv");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"ha1_mm_LEFT", "ha1_mm_LEFT_1"},
                                   {"ha1_mm_RIGHT", "ha1_mm_RIGHT_1"}}) {
        for (size_t at = expected.find(from + "\t"); at != std::string::npos; at = expected.find(from + "\t", at + 1))
            expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(readFile(dir_.work() / "bed.tsv"), expected);

    const std::string fasta = readFile(HA_SET);
    writeGzip(dir_.work() / "ha.fa.gz", fasta);
    ASSERT_EQ(run({"pairs.tsv", "ha.fa.gz", "gzip.tsv"}).status, 0);
    EXPECT_EQ(readFile(dir_.work() / "gzip.tsv"), readFile(dir_.work() / "table.tsv"));

    // Every t of the letters as u, a gap after every tenth letter, CR line ends.
    std::string rna;
    bool header = false;
    int letters = 0;
    for (char c : fasta) {
        if (c == '>') header = true;
        if (c == '\n') {
            header = false;
            rna += "\r";
            continue;
        }
        if (!header && (c == 'T' || c == 't')) c = c == 'T' ? 'U' : 'u';
        rna += c;
        if (!header && ++letters % 10 == 0) rna += letters % 20 == 0 ? '-' : '.';
    }
    writeFile(dir_.work() / "rna.fa", rna);
    const RunResult r = run({"pairs.tsv", "rna.fa", "rna.tsv"});
    ASSERT_EQ(r.status, 0) << r.standardError;
    EXPECT_EQ(readFile(dir_.work() / "rna.tsv"), readFile(dir_.work() / "table.tsv"));
}

TEST_F(CheckCli, SingleOligos) {
    writeFile(dir_.work() / "oligos.fa", ">fwd\nTTATGTATAGGTTATCATGC\n>rev\nATYTGAAATGATAATACCAG\n>none\nGGGGGGGGGGGGGGGGGGGGGGG\n");
    const RunResult r = run({"oligos.fa", "ha.fa", "oligos.tsv"});
    ASSERT_EQ(r.status, 0) << r.standardError;
    const std::vector<std::string> lines = linesOf(readFile(dir_.work() / "oligos.tsv"));
    ASSERT_EQ(lines.size(), 121u);
    EXPECT_EQ(lines[0], "sequence\toligo\tstart\tstrand\tmismatches\t3prime_mismatches\tother_sites");
    EXPECT_EQ(lines[1], "A/Silver_Spring/SP509/2009\tfwd\t58\t+\t0\t0\t0");
    EXPECT_EQ(lines[2], "A/Silver_Spring/SP509/2009\trev\t839\t-\t0\t0\t0");
    EXPECT_EQ(lines[3], "A/Silver_Spring/SP509/2009\tnone\t-\t-\t-\t-\t-");
    EXPECT_EQ(r.standardError,
              "oligo\tbound\tsequences\tpercent\nfwd\t40\t40\t100.00\nrev\t40\t40\t100.00\nnone\t0\t40\t0.00\n"
              "any oligo\t40\t40\t100.00\n");
}

TEST_F(CheckCli, RefusalsLeaveEveryFileAsItWas) {
    writeFile(dir_.work() / "old.tsv", "old output\n");
    writeFile(dir_.work() / "bad.bed", "ref\t57\t77\tha1_LEFT\t1\t+\tTTATGTATAGGTTATCATGC\nref\t838\t858\tha1_MIDDLE\t1\t-\tACGT\n");
    writeFile(dir_.work() / "bad.fa", ">a\nACGT\nAC*T\n");
    writeFile(dir_.work() / "text.fa", "just text\n");
    writeFile(dir_.work() / "empty.fa", "\n");
    std::string compressed;
    {
        writeGzip(dir_.work() / "whole.gz", readFile(HA_SET));
        compressed = readFile(dir_.work() / "whole.gz");
        fs::remove(dir_.work() / "whole.gz");
    }
    writeFile(dir_.work() / "cut.fa.gz", compressed.substr(0, compressed.size() / 2));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"pairs.tsv", "ha.fa"}, 2,
         "VORNE-CHECK Command line: Use vorne-check [OPTIONS] PRIMERS SEQUENCES OUTPUT (see vorne-check --help)\n"},
        {{"--mismatches", "65", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: --mismatches takes a whole number from 0 to 64, not '65' (see vorne-check --help)\n"},
        {{"--product", "100", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: --product takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000000, not "
         "'100' (see vorne-check --help)\n"},
        {{"--three-prime", "-1", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: --three-prime takes a whole number from 0 to 64, not '-1' (see vorne-check "
         "--help)\n"},
        {{"--frobnicate", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: Unknown option --frobnicate (see vorne-check --help)\n"},
        {{"pairs.tsv", "ha.fa", "ha.fa"}, 2,
         "VORNE-CHECK Command line: The output file and the sequence file are the same file: ha.fa\n"},
        {{"--summary", "old.tsv", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: The summary file and the output file are the same file: old.tsv\n"},
        {{"missing.tsv", "ha.fa", "old.tsv"}, 1, "VORNE-CHECK Primer file: Cannot read the primer file missing.tsv\n"},
        {{"bad.bed", "ha.fa", "old.tsv"}, 1,
         "VORNE-CHECK Primer file: Line 2 of bad.bed: the name 'ha1_MIDDLE' has no _LEFT or _RIGHT\n"},
        {{"pairs.tsv", "missing.fa", "old.tsv"}, 1,
         "VORNE-CHECK Sequence file: Cannot read the sequence file missing.fa\n"},
        {{"pairs.tsv", "bad.fa", "old.tsv"}, 1,
         "VORNE-CHECK Sequence file: '*' in line 3 of bad.fa is no IUPAC nucleotide letter\n"},
        {{"pairs.tsv", "text.fa", "old.tsv"}, 1,
         "VORNE-CHECK Sequence file: text.fa is no FASTA file: 'j' in line 1 before the first '>'\n"},
        {{"pairs.tsv", "empty.fa", "old.tsv"}, 1, "VORNE-CHECK Sequence file: No sequences in empty.fa\n"},
        {{"pairs.tsv", "cut.fa.gz", "old.tsv"}, 1,
         "VORNE-CHECK Sequence file: Reading cut.fa.gz failed: the file is damaged or cut short\n"},
        {{"pairs.tsv", "ha.fa", "nofolder/out.tsv"}, 1,
         "VORNE-CHECK Output file: Cannot open the output file for writing: nofolder/out.tsv\n"},
        {{"--summary", "nofolder/s.tsv", "pairs.tsv", "ha.fa", "old.tsv"}, 1,
         "VORNE-CHECK Output file: Cannot open the summary file for writing: nofolder/s.tsv\n"},
        {{"--html", "old.tsv", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: The HTML file and the output file are the same file: old.tsv\n"},
        {{"--summary", "s.tsv", "--html", "s.tsv", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: The HTML file and the summary file are the same file: s.tsv\n"},
        {{"--html", "", "pairs.tsv", "ha.fa", "old.tsv"}, 2,
         "VORNE-CHECK Command line: --html takes a file name (see vorne-check --help)\n"},
        {{"--html", "nofolder/p.html", "pairs.tsv", "ha.fa", "old.tsv"}, 1,
         "VORNE-CHECK Output file: Cannot open the HTML file for writing: nofolder/p.html\n"},
        {{"--summary", "s.tsv", "--html", "/dev/full", "pairs.tsv", "ha.fa", "old.tsv"}, 1,
         "VORNE-CHECK Output file: Cannot write the HTML file: /dev/full\n"},
    };
    const std::set<std::string> before = filesIn(dir_.work());
    for (const Case& c : cases) {
        if (std::find(c.args.begin(), c.args.end(), "/dev/full") != c.args.end() && !fs::exists("/dev/full")) continue;
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.front();
        EXPECT_EQ(r.standardError, c.message);
        EXPECT_EQ(readFile(dir_.work() / "old.tsv"), "old output\n") << c.message;
        EXPECT_EQ(filesIn(dir_.work()), before) << c.message;
    }
}

TEST_F(CheckCli, HelpAndVersion) {
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.standardOutput.find("Usage: vorne-check [OPTIONS] PRIMERS SEQUENCES OUTPUT"), std::string::npos);
    EXPECT_NE(help.standardOutput.find("the gap characters - and . are dropped"), std::string::npos);
    EXPECT_NE(help.standardOutput.find("--html FILE"), std::string::npos);
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardOutput, "vorne-check 0.1.0\n");
}

// A signal while the sequences still come in (here through a pipe that stays
// open) stops the check: nothing is written, the old output stays.
TEST_F(CheckCli, StopSignalWritesNothing) {
    for (const int number : {SIGINT, SIGTERM}) {
        writeFile(dir_.work() / "old.tsv", "old output\n");
        const fs::path fifo = dir_.work() / "sequences.fifo";
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::set<std::string> before = filesIn(dir_.work());
        RunningBinary running({"-t", "2", "pairs.tsv", "sequences.fifo", "old.tsv"}, dir_);
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const std::string part = readFile(HA_SET);
        ASSERT_EQ(write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        running.signal(number);
        int signalNumber = 0;
        const int status = running.wait(signalNumber);
        close(writer);
        EXPECT_EQ(status, 128 + number) << running.standardError();
        EXPECT_EQ(running.standardError(),
                  std::string("VORNE-CHECK Stopped: ") + (number == SIGINT ? "Interrupted" : "Terminated") +
                      " before the end of the sequences; no output was written\n");
        EXPECT_EQ(readFile(dir_.work() / "old.tsv"), "old output\n");
        EXPECT_EQ(filesIn(dir_.work()), before);
    }
}

// The dimers file of a set: a self-complementary 3' end pairs with itself,
// a degenerate oligo is judged by its worst variant, and the thresholds
// decide what is listed; it is written with the output, or not at all.
TEST_F(CheckCli, DimersOfTheSet) {
    writeFile(dir_.work() / "sticky.tsv",
              "name\tforward\treverse\n"
              "sticky\tttagcatgcagtcgaattcg\tcctgatyagcttgcatgcaa\n"
              "ha1\tttatgtataggttatcatgc\tatytgaaatgataataccag\n");
    const RunResult r = run({"--dimers", "dimers.tsv", "--max-dimer-dg", "-5", "sticky.tsv", "ha.fa", "out.tsv"});
    ASSERT_EQ(r.status, 0) << r.standardError;
    const std::vector<std::string> lines = linesOf(readFile(dir_.work() / "dimers.tsv"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "kind\toligo_a\toligo_b\tdelta_g_37\tdelta_g_anneal\ttm\tthree_prime_paired\tvariant_a\tvariant_b\t"
              "bound\tstructure_a\tstructure_b");
    bool selfDimer = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = fieldsOf(lines[i]);
        ASSERT_EQ(f.size(), 12u) << lines[i];
        if (f[0] != "dimer") continue;
        EXPECT_LE(std::stod(f[3]), -5.0 + 0.05) << lines[i];
        EXPECT_NE(f[6], "-") << lines[i];
        // gaattcg: its 3' end pairs with itself (an EcoRI site).
        if (f[1] == "sticky_LEFT" && f[2] == "sticky_LEFT") selfDimer = true;
    }
    EXPECT_TRUE(selfDimer) << readFile(dir_.work() / "dimers.tsv");

    // A stricter limit lists fewer; nothing else changes.
    ASSERT_EQ(run({"--dimers", "few.tsv", "--max-dimer-dg", "-20", "sticky.tsv", "ha.fa", "out2.tsv"}).status, 0);
    EXPECT_LT(linesOf(readFile(dir_.work() / "few.tsv")).size(), lines.size());
    EXPECT_EQ(readFile(dir_.work() / "out2.tsv"), readFile(dir_.work() / "out.tsv"));

    const RunResult bad = run({"--max-dimer-dg", "-5", "sticky.tsv", "ha.fa", "bad.tsv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.standardError,
              "VORNE-CHECK Command line: --max-dimer-dg needs --dimers (see vorne-check --help)\n");
    EXPECT_FALSE(fs::exists(dir_.work() / "bad.tsv"));
}

}  // namespace
}  // namespace vorne_test
