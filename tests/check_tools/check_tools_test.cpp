// vorne-check against two other in-silico PCR tools, each run as a black box
// on the same real files: seqkit amplicon (Debian's seqkit) and EMBOSS
// primersearch. Where a tool is not on PATH its test is skipped.
//
// The tools do not mean the same thing by a product, so each comparison
// checks only what both promise:
// - seqkit amplicon reports one product per pair, record and strand, the
//   longest, and its -m mismatches may fall anywhere (so vorne-check runs
//   with --three-prime 0). With -m above 0 a degenerate primer letter is read
//   literally (y matches only y), and an n in a primer without another
//   degenerate letter is read literally at any -m.
// - primersearch reports every amplimer, with -mismatchpercent P allowing
//   floor(length * P / 100) mismatches per primer anywhere in it.
// Each test prints how many products agreed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_tool.hpp"
#include "iupac_masks.hpp"

namespace vorne_test {
namespace {

// ---------------------------------------------------------------- letters

// The bases an IUPAC letter stands for: a 1, c 2, g 4, t 8 (0: no letter).
char complementOf(char letter) {
    static const std::string from = "ACGTRYSWKMBDHVN";
    static const std::string to = "TGCAYRSWMKVHDBN";
    const size_t at = from.find(letter);
    return at == std::string::npos ? letter : to[at];
}

std::string reverseComplement(const std::string& letters) {
    std::string result(letters.rbegin(), letters.rend());
    for (char& c : result) c = complementOf(c);
    return result;
}

std::string upper(std::string letters) {
    for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return letters;
}

bool onlyBases(const std::string& letters) { return letters.find_first_not_of("ACGT") == std::string::npos; }

// vorne-check's default matching: every base the sequence letter may stand
// for is one the primer letter allows.
int strictMismatches(const std::string& primer, const std::string& site) {
    int count = 0;
    for (size_t i = 0; i < primer.size(); ++i) {
        const int t = iupacMask(site[i]);
        if (t == 0 || (t & ~iupacMask(primer[i])) != 0) ++count;
    }
    return count;
}

int literalMismatches(const std::string& primer, const std::string& site) {
    int count = 0;
    for (size_t i = 0; i < primer.size(); ++i) count += primer[i] != site[i];
    return count;
}

// ---------------------------------------------------------------- files

struct Record {
    std::string id;
    std::string letters;  // upper case
};

std::vector<Record> readFasta(const fs::path& path) {
    std::vector<Record> records;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '>') {
            records.push_back({line.substr(1, line.find_first_of(" \t") - 1), ""});
        } else if (!records.empty()) {
            for (char c : line)
                if (!std::isspace(static_cast<unsigned char>(c))) records.back().letters += c;
        }
    }
    for (Record& r : records) r.letters = upper(r.letters);
    return records;
}

std::string fastaText(const std::vector<Record>& records) {
    std::string text;
    for (const Record& r : records) text += ">" + r.id + "\n" + r.letters + "\n";
    return text;
}

std::vector<std::vector<std::string>> tsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        std::string cell;
        while (std::getline(cellsIn, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

int numberOr(const std::string& cell, int otherwise) {
    return cell.empty() || cell == "-" ? otherwise : std::stoi(cell);
}

struct Pair {
    std::string name;
    std::string forward;  // 5' to 3', upper case
    std::string reverse;
    bool degenerate = false;
};

std::string pairTable(const std::vector<Pair>& pairs) {
    std::string text;
    for (const Pair& p : pairs) text += p.name + "\t" + p.forward + "\t" + p.reverse + "\n";
    return text;
}

// One row of vorne-check's output.
struct CheckRow {
    int length = -1;  // -1: no product
    int forwardStart = -1;
    char forwardStrand = '-';
    int forwardMismatches = -1;
    int reverseStart = -1;
    char reverseStrand = '-';
    int reverseMismatches = -1;
    int otherProducts = 0;

    // The product's leftmost letter on the sequence as given, from 1.
    int productStart() const { return std::min(forwardStart, reverseStart); }
};

using RowKey = std::pair<std::string, std::string>;  // sequence, pair

std::map<RowKey, CheckRow> readCheckOutput(const fs::path& path) {
    std::map<RowKey, CheckRow> rows;
    const auto table = tsvRows(readFile(path));
    EXPECT_FALSE(table.empty());
    for (size_t i = 1; i < table.size(); ++i) {
        const auto& c = table[i];
        EXPECT_EQ(c.size(), 14u) << "row " << i;
        if (c.size() != 14) continue;
        CheckRow row;
        row.length = numberOr(c[2], -1);
        row.forwardStart = numberOr(c[4], -1);
        row.forwardStrand = c[5].empty() ? '-' : c[5][0];
        row.forwardMismatches = numberOr(c[6], -1);
        row.reverseStart = numberOr(c[9], -1);
        row.reverseStrand = c[10].empty() ? '-' : c[10][0];
        row.reverseMismatches = numberOr(c[11], -1);
        row.otherProducts = numberOr(c[13], 0);
        rows[{c[0], c[1]}] = row;
    }
    return rows;
}

// The letters of a reported site as the oligo reads them.
std::string siteAsOligo(const std::string& sequence, int start, char strand, size_t length) {
    const std::string site = sequence.substr(static_cast<size_t>(start - 1), length);
    return strand == '+' ? site : reverseComplement(site);
}

// ======================================================== seqkit amplicon

struct Window {
    int start = 0;
    std::string oligo;  // upper case
    int degeneracy = 1;
};

// The windows of the primer with the most of them in vorne's oligos file.
std::vector<Window> widestPrimerWindows(const fs::path& oligos) {
    std::map<int, std::vector<Window>> byPrimer;
    const auto table = tsvRows(readFile(oligos));
    for (size_t i = 1; i < table.size(); ++i) {
        const auto& c = table[i];
        if (c.size() < 4) continue;
        byPrimer[std::stoi(c[0])].push_back({std::stoi(c[1]), upper(c[2]), std::stoi(c[3])});
    }
    std::vector<Window> widest;
    for (auto& [primer, windows] : byPrimer)
        if (windows.size() > widest.size()) widest = windows;
    std::sort(widest.begin(), widest.end(), [](const Window& a, const Window& b) { return a.start < b.start; });
    return widest;
}

// Pairs from one primer's windows: a window as forward primer and the reverse
// complement of a later window as reverse, aimed at products of about 80 to
// 1300 letters, spread over the primer; five of exact windows, five of
// degenerate ones (degeneracy 2 to 64).
std::vector<Pair> pairsFromWindows(const std::vector<Window>& windows) {
    std::vector<Pair> pairs;
    if (windows.empty()) return pairs;
    const int first = windows.front().start;
    const int span = windows.back().start - first;
    const std::vector<int> targets{80, 200, 450, 800, 1300};
    for (const bool degenerate : {false, true}) {
        std::vector<Window> kind;
        for (const Window& w : windows)
            if ((w.degeneracy > 1) == degenerate && w.degeneracy <= 64) kind.push_back(w);
        for (size_t i = 0; i < targets.size(); ++i) {
            const int anchor = first + static_cast<int>(i) * span / static_cast<int>(targets.size() + 1);
            const auto forward =
                std::find_if(kind.begin(), kind.end(), [&](const Window& w) { return w.start >= anchor; });
            if (forward == kind.end()) continue;
            const Window* reverse = nullptr;
            for (const Window& w : kind) {
                if (w.start < forward->start + 40) continue;
                const int size = w.start + static_cast<int>(w.oligo.size()) - forward->start;
                const int best = reverse ? reverse->start + static_cast<int>(reverse->oligo.size()) - forward->start
                                         : 0;
                if (!reverse || std::abs(size - targets[i]) < std::abs(best - targets[i])) reverse = &w;
            }
            if (!reverse) continue;
            pairs.push_back({(degenerate ? "degenerate" : "exact") + std::to_string(i + 1), forward->oligo,
                             reverseComplement(reverse->oligo), degenerate});
        }
    }
    return pairs;
}

// The set's sequences, every second one also reverse complemented and every
// third one also as a tandem copy of itself (so that pairs have several
// products, and seqkit's longest is not vorne-check's shortest).
std::vector<Record> templatesOf(const std::vector<Record>& set) {
    std::vector<Record> records;
    for (size_t i = 0; i < set.size(); ++i) {
        records.push_back(set[i]);
        if (i % 2 == 1) records.push_back({set[i].id + "_rc", reverseComplement(set[i].letters)});
        if (i % 3 == 2) records.push_back({set[i].id + "_tandem", set[i].letters + set[i].letters});
    }
    return records;
}

struct Amplicon {
    int start = 0;  // leftmost letter on the sequence as given, from 1
    int length = 0;
    char strand = '+';
};

// seqkit's --bed lines (sequence, start, end, pair, score, strand, amplicon)
// by sequence and pair. For the minus strand some versions count the
// coordinates from the sequence's end: the amplicon column tells which.
std::map<RowKey, std::vector<Amplicon>> readSeqkitBed(const std::string& text,
                                                       const std::map<std::string, std::string>& sequences) {
    std::map<RowKey, std::vector<Amplicon>> found;
    for (const auto& c : tsvRows(text)) {
        EXPECT_GE(c.size(), 7u);
        if (c.size() < 7 || !sequences.count(c[0])) {
            ADD_FAILURE() << "unexpected seqkit line starting " << (c.empty() ? "" : c[0]);
            continue;
        }
        const std::string& sequence = sequences.at(c[0]);
        const int size = static_cast<int>(sequence.size());
        int begin = std::stoi(c[1]);
        int end = std::stoi(c[2]);
        const char strand = c[5].empty() ? '?' : c[5][0];
        const std::string amplicon = upper(c[6]);
        auto reads = [&](int b, int e) {
            if (b < 0 || e > size || b >= e) return false;
            const std::string region = sequence.substr(static_cast<size_t>(b), static_cast<size_t>(e - b));
            return (strand == '+' ? region : reverseComplement(region)) == amplicon;
        };
        if (!reads(begin, end) && strand == '-' && reads(size - end, size - begin)) {
            const int plusBegin = size - end;
            end = size - begin;
            begin = plusBegin;
        }
        EXPECT_TRUE(reads(begin, end)) << c[0] << " " << c[3] << ": seqkit's coordinates " << c[1] << "-" << c[2]
                                       << " do not hold its amplicon";
        found[{c[0], c[3]}].push_back({begin + 1, end - begin, strand});
    }
    return found;
}

// The mismatches seqkit counts for a site at -m MISMATCHES: literal letters,
// but degenerate letters read as their bases at -m 0, unless n is the
// primer's only degenerate letter.
int seqkitMismatches(const std::string& primer, const std::string& site, int mismatches) {
    const bool degenerate = primer.find_first_not_of("ACGTN") != std::string::npos;
    return mismatches == 0 && degenerate ? strictMismatches(primer, site) : literalMismatches(primer, site);
}

struct SeqkitCase {
    const char* label;
    const char* set;  // a path under the source tree
    size_t designedOn;  // the primers come from this many of its first sequences
    const char* dMax;
    int mismatches;
};

void PrintTo(const SeqkitCase& c, std::ostream* os) { *os << c.label << " -m " << c.mismatches; }

class SeqkitAmplicon : public ::testing::TestWithParam<SeqkitCase> {};

TEST_P(SeqkitAmplicon, EveryProductAgrees) {
    const SeqkitCase& c = GetParam();
    const std::string seqkit = findOnPath("seqkit");
    if (seqkit.empty()) GTEST_SKIP() << "seqkit is not installed (Debian package seqkit): comparison skipped";
    TempDir dir;

    // Primers: vorne's own oligos for the first sequences of the set, so
    // that the others bind them with mismatches here and there.
    const std::vector<Record> set = readFasta(c.set);
    ASSERT_GT(set.size(), c.designedOn);
    writeFile(dir / "design.fa", fastaText(std::vector<Record>(set.begin(), set.begin() + c.designedOn)));
    RunResult design = runTool(VORNE_DESIGN_BINARY,
                               {"-t", "2", "--oligos", "oligos.tsv", "--oligos-per-primer", "all", "design.fa", "20",
                                c.dMax, "report.txt"},
                               dir, "vorne");
    ASSERT_EQ(design.status, 0) << design.standardError;
    const std::vector<Pair> pairs = pairsFromWindows(widestPrimerWindows(dir / "oligos.tsv"));
    ASSERT_GE(pairs.size(), 8u) << "too few windows for pairs in " << c.set;
    std::map<std::string, Pair> pairByName;
    for (const Pair& p : pairs) pairByName[p.name] = p;
    writeFile(dir / "pairs.tsv", pairTable(pairs));

    const std::vector<Record> records = templatesOf(set);
    std::map<std::string, std::string> sequences;
    for (const Record& r : records) sequences[r.id] = r.letters;
    writeFile(dir / "sequences.fa", fastaText(records));

    const std::string k = std::to_string(c.mismatches);
    RunResult check = runBinary(
        {"-t", "2", "--three-prime", "0", "--mismatches", k, "pairs.tsv", "sequences.fa", "check.tsv"}, dir);
    ASSERT_EQ(check.status, 0) << check.standardError;
    const std::map<RowKey, CheckRow> rows = readCheckOutput(dir / "check.tsv");
    ASSERT_EQ(rows.size(), records.size() * pairs.size());

    RunResult amplicon = runTool(seqkit,
                                 {"amplicon", "--quiet", "-t", "dna", "--bed", "-m", k, "-p", "pairs.tsv", "-j", "2",
                                  "sequences.fa"},
                                 dir, "seqkit");
    ASSERT_EQ(amplicon.status, 0) << amplicon.standardError;
    const auto found = readSeqkitBed(amplicon.standardOutput, sequences);

    // Every seqkit product within vorne-check's --product is one of
    // vorne-check's, at the same place on the same strand. Where the row
    // shows a shorter one (its shortest), a further run with --product L:L,
    // L being seqkit's length, over those sequences must show seqkit's.
    int reported = 0, inRange = 0, samePlace = 0, behindShorter = 0;
    auto expectSamePlace = [&](const RowKey& key, const Amplicon& a, const CheckRow& row) {
        SCOPED_TRACE(key.first + " " + key.second + ": seqkit's product at " + std::to_string(a.start) + ", " +
                     std::to_string(a.length) + " letters, strand " + a.strand);
        EXPECT_EQ(row.productStart(), a.start);
        EXPECT_EQ(row.length, a.length);
        EXPECT_EQ(row.forwardStrand, a.strand);
        const bool same = row.productStart() == a.start && row.length == a.length && row.forwardStrand == a.strand;
        samePlace += same;
        return same;
    };
    std::map<int, std::vector<std::pair<RowKey, Amplicon>>> byLength;  // those behind a shorter product
    for (const auto& [key, amplicons] : found) {
        ASSERT_TRUE(rows.count(key)) << key.first << " " << key.second;
        const CheckRow& row = rows.at(key);
        int counted = 0;
        for (const Amplicon& a : amplicons) {
            ++reported;
            if (a.length < 50 || a.length > 3000) continue;  // outside vorne-check's --product
            ++inRange;
            ++counted;
            EXPECT_NE(row.length, -1) << key.first << " " << key.second << ": vorne-check finds no product";
            if (row.length == -1) continue;
            if (row.otherProducts == 0 || a.length == row.length)
                expectSamePlace(key, a, row);
            else
                byLength[a.length].push_back({key, a});
        }
        if (row.length != -1) {
            EXPECT_LE(counted, 1 + row.otherProducts) << key.first << " " << key.second;
        }
    }
    for (const auto& [length, amplicons] : byLength) {
        std::set<std::string> ids, names;
        for (const auto& [key, a] : amplicons) {
            ids.insert(key.first);
            names.insert(key.second);
        }
        std::vector<Record> some;
        for (const Record& r : records)
            if (ids.count(r.id)) some.push_back(r);
        std::vector<Pair> pairsOf;
        for (const std::string& name : names) pairsOf.push_back(pairByName.at(name));
        writeFile(dir / "some.fa", fastaText(some));
        writeFile(dir / "some_pairs.tsv", pairTable(pairsOf));
        const std::string range = std::to_string(length) + ":" + std::to_string(length);
        RunResult exact = runBinary({"-t", "2", "--three-prime", "0", "--mismatches", k, "--product", range,
                                     "some_pairs.tsv", "some.fa", "exact.tsv"},
                                    dir);
        ASSERT_EQ(exact.status, 0) << exact.standardError;
        const std::map<RowKey, CheckRow> exactRows = readCheckOutput(dir / "exact.tsv");
        for (const auto& [key, a] : amplicons) behindShorter += expectSamePlace(key, a, exactRows.at(key));
    }

    // The other way: where vorne-check's shortest product has sites seqkit
    // must see too (plain bases in the sequence, few enough mismatches as
    // seqkit counts them), seqkit reports a product at least as long on that
    // strand.
    int products = 0, withMismatches = 0, comparable = 0, alsoBySeqkit = 0;
    for (const auto& [key, row] : rows) {
        if (row.length == -1) continue;
        ++products;
        withMismatches += row.forwardMismatches + row.reverseMismatches > 0;
        const Pair& pair = pairByName.at(key.second);
        const std::string& sequence = sequences.at(key.first);
        const std::string forwardSite = siteAsOligo(sequence, row.forwardStart, row.forwardStrand, pair.forward.size());
        const std::string reverseSite = siteAsOligo(sequence, row.reverseStart, row.reverseStrand, pair.reverse.size());
        // The row's own counts, as a guard that the sites are read right.
        EXPECT_EQ(strictMismatches(pair.forward, forwardSite), row.forwardMismatches) << key.first << " " << key.second;
        EXPECT_EQ(strictMismatches(pair.reverse, reverseSite), row.reverseMismatches) << key.first << " " << key.second;
        if (!onlyBases(forwardSite) || !onlyBases(reverseSite) ||
            seqkitMismatches(pair.forward, forwardSite, c.mismatches) > c.mismatches ||
            seqkitMismatches(pair.reverse, reverseSite, c.mismatches) > c.mismatches)
            continue;
        ++comparable;
        bool seen = false;
        if (const auto at = found.find(key); at != found.end())
            for (const Amplicon& a : at->second) seen |= a.strand == row.forwardStrand && a.length >= row.length;
        EXPECT_TRUE(seen) << key.first << " " << key.second << ": seqkit reports no product for vorne-check's at "
                          << row.productStart() << ", " << row.length << " letters";
        alsoBySeqkit += seen;
    }

    std::cout << "[ agreement ] " << c.label << " -m " << c.mismatches << ", " << pairs.size() << " pairs, "
              << records.size() << " sequences: seqkit " << reported << " products, " << inRange
              << " within 50:3000, " << samePlace << " of them found by vorne-check at the same place (" << behindShorter
              << " behind a shorter one, with --product L:L); vorne-check " << products << " (sequence, pair) with "
              << "products (" << withMismatches << " with mismatches), " << comparable << " with sites seqkit can see, " << alsoBySeqkit
              << " of them reported by seqkit" << std::endl;
    EXPECT_GT(samePlace, 0);
    EXPECT_GT(behindShorter, 0) << "no seqkit product behind a shorter one: the tandem copies should give some";
}

INSTANTIATE_TEST_SUITE_P(
    RealSets, SeqkitAmplicon,
    ::testing::Values(SeqkitCase{"influenza", VORNE_TEST_DATA "/sets/influenza_a_h1n1_ha_first40.fa", 10, "256", 0},
                      SeqkitCase{"influenza", VORNE_TEST_DATA "/sets/influenza_a_h1n1_ha_first40.fa", 10, "256", 1},
                      SeqkitCase{"influenza", VORNE_TEST_DATA "/sets/influenza_a_h1n1_ha_first40.fa", 10, "256", 2},
                      SeqkitCase{"cytb", VORNE_EXAMPLES "/cytb_apodemus_sylvaticus_15.fa", 5, "256", 0},
                      SeqkitCase{"cytb", VORNE_EXAMPLES "/cytb_apodemus_sylvaticus_15.fa", 5, "256", 1},
                      SeqkitCase{"cytb", VORNE_EXAMPLES "/cytb_apodemus_sylvaticus_15.fa", 5, "256", 2}),
    [](const ::testing::TestParamInfo<SeqkitCase>& info) {
        return std::string(info.param.label) + "_m" + std::to_string(info.param.mismatches);
    });

// ======================================================== EMBOSS primersearch

struct Amplimer {
    int start = 0;  // leftmost letter, from 1: where the primer on the forward strand hits
    int length = 0;
    int mismatches = 0;  // of both primers
};

// primersearch's output by sequence: "Sequence: ID", "... hits forward strand
// at X with M mismatches", "... hits reverse strand at [X] with M
// mismatches", "Amplimer length: L bp".
std::map<std::string, std::vector<Amplimer>> readPrimersearch(const std::string& text) {
    std::map<std::string, std::vector<Amplimer>> found;
    std::istringstream in(text);
    std::string line, sequence;
    Amplimer current;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Amplimer" && line.find("length:") == std::string::npos) {
            current = Amplimer{};
        } else if (first == "Sequence:") {
            words >> sequence;
        } else if (const size_t hits = line.find(" hits "); hits != std::string::npos) {
            const size_t with = line.find(" with ");
            const int mismatches = std::stoi(line.substr(with + 6));
            current.mismatches += mismatches;
            if (line.find("forward strand at ") != std::string::npos)
                current.start = std::stoi(line.substr(line.find("forward strand at ") + 18));
        } else if (const size_t length = line.find("Amplimer length:"); length != std::string::npos) {
            current.length = std::stoi(line.substr(length + 16));
            found[sequence].push_back(current);
        }
    }
    return found;
}

// A base other than the one given (a mismatch), a degenerate letter that
// allows it, and one that does not.
char otherBase(char base) { return base == 'A' ? 'C' : base == 'C' ? 'G' : base == 'G' ? 'T' : 'A'; }
char allowingCode(char base) { return base == 'A' ? 'R' : base == 'C' ? 'Y' : base == 'G' ? 'K' : 'W'; }
char refusingCode(char base) { return base == 'A' || base == 'G' ? 'Y' : 'R'; }

struct PrimersearchCase {
    const char* name;
    int primerLength;
    int productLength;
    std::vector<int> forwardMismatches;  // positions in the primer, 5' end 0
    std::vector<int> reverseMismatches;
    std::vector<int> forwardAllowing;  // degenerate letters that allow the base
    std::vector<int> forwardRefusing;  // degenerate letters that do not (a mismatch)
    int percent;
    bool tandem;    // the template followed by a copy of itself: three products
    int expected;   // products per orientation of the template
};

// The comparison template: the first sequence of plain bases in the
// influenza set, 1701 letters.
std::string primersearchTemplate() {
    for (const Record& r : readFasta(VORNE_TEST_DATA "/sets/influenza_a_h1n1_ha_first40.fa"))
        if (onlyBases(r.letters)) return r.letters;
    return "";
}

void PrintTo(const PrimersearchCase& c, std::ostream* os) { *os << c.name; }

class Primersearch : public ::testing::TestWithParam<PrimersearchCase> {};

TEST_P(Primersearch, AmplimersAgree) {
    const PrimersearchCase& c = GetParam();
    const std::string primersearch = findOnPath("primersearch");
    if (primersearch.empty())
        GTEST_SKIP() << "primersearch is not installed (Debian package emboss): comparison skipped";
    const std::string base = primersearchTemplate();
    ASSERT_GT(base.size(), 1200u);
    const size_t at = 300;
    const size_t length = static_cast<size_t>(c.primerLength);
    const size_t product = static_cast<size_t>(c.productLength);
    std::string forward = base.substr(at, length);
    std::string reverse = reverseComplement(base.substr(at + product - length, length));
    for (int i : c.forwardMismatches) forward[i] = otherBase(forward[i]);
    for (int i : c.reverseMismatches) reverse[i] = otherBase(reverse[i]);
    for (int i : c.forwardAllowing) forward[i] = allowingCode(forward[i]);
    for (int i : c.forwardRefusing) forward[i] = refusingCode(forward[i]);
    const int allowed = c.primerLength * c.percent / 100;  // primersearch truncates

    const std::string plus = c.tandem ? base + base : base;
    TempDir dir;
    writeFile(dir / "template.fa", fastaText({{"plus", plus}, {"minus", reverseComplement(plus)}}));
    writeFile(dir / "pairs.txt", "pair " + forward + " " + reverse + "\n");
    writeFile(dir / "pairs.tsv", "pair\t" + forward + "\t" + reverse + "\n");

    RunResult search = runTool(primersearch,
                               {"-seqall", "template.fa", "-infile", "pairs.txt", "-mismatchpercent",
                                std::to_string(c.percent), "-outfile", "search.txt"},
                               dir, "primersearch");
    ASSERT_EQ(search.status, 0) << search.standardError;
    const auto amplimers = readPrimersearch(readFile(dir / "search.txt"));

    RunResult check = runBinary({"--three-prime", "0", "--mismatches", std::to_string(allowed), "pairs.tsv",
                                 "template.fa", "check.tsv"},
                                dir);
    ASSERT_EQ(check.status, 0) << check.standardError;
    const auto rows = readCheckOutput(dir / "check.tsv");

    for (const std::string sequence : {"plus", "minus"}) {
        SCOPED_TRACE(sequence);
        const std::vector<Amplimer> found = amplimers.count(sequence) ? amplimers.at(sequence) : std::vector<Amplimer>{};
        ASSERT_TRUE(rows.count({sequence, "pair"}));
        const CheckRow& row = rows.at({sequence, "pair"});
        const int checkCount = row.length == -1 ? 0 : 1 + row.otherProducts;
        EXPECT_EQ(static_cast<int>(found.size()), c.expected) << "primersearch";
        EXPECT_EQ(checkCount, c.expected) << "vorne-check";
        if (row.length == -1 || found.empty()) continue;
        int shortest = found.front().length;
        for (const Amplimer& a : found) shortest = std::min(shortest, a.length);
        EXPECT_EQ(row.length, shortest);
        // vorne-check's shortest is one of primersearch's, with as many mismatches.
        const auto same = std::find_if(found.begin(), found.end(), [&](const Amplimer& a) {
            return a.start == row.productStart() && a.length == row.length;
        });
        ASSERT_NE(same, found.end()) << "no amplimer at " << row.productStart() << ", " << row.length << " letters";
        EXPECT_EQ(same->mismatches, row.forwardMismatches + row.reverseMismatches);
        EXPECT_EQ(row.forwardStrand, sequence == "plus" ? '+' : '-');
        std::cout << "[ agreement ] " << c.name << " " << sequence << ": " << found.size()
                  << " amplimers, shortest " << shortest << " at " << same->start << " with " << same->mismatches
                  << " mismatches, as vorne-check --mismatches " << allowed << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Primersearch,
    ::testing::Values(
        PrimersearchCase{"exact", 20, 300, {}, {}, {}, {}, 0, false, 1},
        PrimersearchCase{"short_product", 20, 60, {}, {}, {}, {}, 0, false, 1},
        PrimersearchCase{"long_product", 20, 1300, {}, {}, {}, {}, 0, false, 1},
        PrimersearchCase{"one_mismatch_inside", 20, 300, {8}, {}, {}, {}, 5, false, 1},
        PrimersearchCase{"one_mismatch_at_3prime_end", 20, 300, {19}, {}, {}, {}, 5, false, 1},
        PrimersearchCase{"one_mismatch_not_allowed", 20, 300, {8}, {}, {}, {}, 0, false, 0},
        PrimersearchCase{"two_mismatches_each", 20, 300, {2, 11}, {5, 19}, {}, {}, 10, false, 1},
        PrimersearchCase{"two_mismatches_one_allowed", 20, 300, {2, 11}, {}, {}, {}, 5, false, 0},
        PrimersearchCase{"three_mismatches_two_allowed", 20, 300, {2, 11, 17}, {}, {}, {}, 10, false, 0},
        PrimersearchCase{"two_mismatches_in_a_25mer", 25, 300, {3, 20}, {}, {}, {}, 10, false, 1},
        PrimersearchCase{"three_mismatches_in_a_25mer", 25, 300, {3, 12, 20}, {}, {}, {}, 10, false, 0},
        PrimersearchCase{"degenerate", 20, 300, {}, {}, {4, 9, 18}, {}, 0, false, 1},
        PrimersearchCase{"degenerate_refusing", 20, 300, {}, {}, {4}, {15}, 5, false, 1},
        PrimersearchCase{"degenerate_refusing_not_allowed", 20, 300, {}, {}, {4}, {15}, 0, false, 0},
        PrimersearchCase{"tandem", 20, 300, {}, {}, {}, {}, 0, true, 3},
        PrimersearchCase{"tandem_two_mismatches", 20, 300, {6}, {13}, {}, {}, 5, true, 3}),
    [](const ::testing::TestParamInfo<PrimersearchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorne_test
