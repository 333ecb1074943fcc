// End-to-end tests of the pair outputs (--pairs, --bed, --reference) and
// their rules, read as an amplicon pipeline reads them: the primer BED rows
// cut out of the reference FASTA, the products found by seqkit amplicon, the
// oligos' Tm by oligotm. The files are read here with readers of the tests'
// own, not the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/run_binary.hpp"
#include "iupac_masks.hpp"
#include "text_fields.hpp"

namespace vorne_test {
namespace {

// VORNE_TEST_DATA and VORNE_EXAMPLES are macros the build has to define as strings. The data
// folder gets its "/sets/" here, trailing slash included, so a case appends a bare file name.
const std::string kSets = std::string(VORNE_TEST_DATA) + "/sets/";
const std::string kExample = std::string(VORNE_EXAMPLES) + "/cytb_apodemus_sylvaticus_15.fa";
const std::string kCommandLineTitle = "VORNE Command Line Unsuitable: ";

// ---- Plain readers ----

std::string upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for a negative char, which
    // a byte above 127 may be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct FastaRecord {
    std::string id;       // the header up to its first blank
    std::string letters;  // upper case
};

// A header opens a record and the lines after it are joined onto that record, so a sequence may
// span any number of lines. Text before the first header has no record to go to and is dropped.
std::vector<FastaRecord> parseFasta(const std::string& text) {
    std::vector<FastaRecord> records;
    for (const std::string& line : linesOf(text)) {
        if (!line.empty() && line[0] == '>') {
            // The count is the blank's position less one for the '>': in ">same_6 x" the blank is
            // at 7, so six letters are taken, "same_6". Without a blank, find gives npos and
            // substr stops at the end of the line; a bare ">" gives an empty id.
            records.push_back({line.substr(1, line.find_first_of(" \t\r") - 1), ""});
        } else if (!records.empty()) {
            // Blanks inside a sequence line are skipped, among them the carriage return of a
            // Windows line end, which would otherwise count as a letter and shift positions.
            for (char c : line)
                if (!std::isspace(static_cast<unsigned char>(c)))
                    records.back().letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return records;
}

// ---- IUPAC letters ----

// How many bases a letter stands for.
int baseCount(char letter) {
    // The mask has one bit per base: 1 for A, 2 for C, 4 for G and 8 for T, the order
    // plainTemplate and variantsOf rely on too. R is A or G, mask 5, so the sum is 1 + 0 + 1 + 0 =
    // 2. A mask of zero counts 0.
    const int bases = iupacMask(letter);
    return (bases & 1) + ((bases >> 1) & 1) + ((bases >> 2) & 1) + ((bases >> 3) & 1);
}

// The two strings are read in parallel, so a letter and its complement must stand at the same
// index. S, W and N are their own complements. A letter not in the table, U included, gives '?',
// and case is kept.
char complementOf(char letter) {
    static const std::string from = "acgtrykmbvdhswn";
    static const std::string to = "tgcayrmkvbhdswn";
    const bool isUpper = std::isupper(static_cast<unsigned char>(letter)) != 0;
    const size_t at = from.find(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    if (at == std::string::npos) return '?';
    return isUpper ? static_cast<char>(std::toupper(to[at])) : to[at];
}

// Both steps are needed to read the opposite strand in its own 5' to 3' direction: "aacg" is first
// turned round to "gcaa" and then complemented to "cgtt".
std::string reverseComplement(const std::string& letters) {
    std::string result(letters.rbegin(), letters.rend());
    for (char& c : result) c = complementOf(c);
    return result;
}

// Whether the oligo matches the stretch letter by letter: each stretch
// letter's bases all among the oligo letter's.
bool oligoCovers(const std::string& oligo, const std::string& stretch) {
    if (oligo.size() != stretch.size()) return false;
    for (size_t i = 0; i < oligo.size(); ++i) {
        const int have = iupacMask(stretch[i]);
        // The stretch's bases must be a subset of the oligo's. Oligo R (5) over A (1) passes, as 1
        // & ~5 is 0; oligo A over R fails, as 5 & ~1 leaves 4. An empty mask is a subset of
        // everything, so it is turned down on its own.
        if (have == 0 || (have & ~iupacMask(oligo[i])) != 0) return false;
    }
    return true;
}

// ---- The run's rules and Tm conditions ----

struct Rules {
    // These defaults must equal the program's. optionsOf leaves out an option whose value is the
    // default, so the program then uses its own figure while the checks use this one. The cases
    // set fields by name, which C++ allows only in the order of declaration.
    int ampliconMin = 100, ampliconMax = 1000;
    double tmMin = 55, tmMax = 65, tmDifference = 5;
    int threePrimePlain = 3;
    double gcMin = 30, gcMax = 70;
    bool gcClamp = true;
    int maxRun = 4;
    double maxDimerDeltaG = -9, maxHairpinTm = 45;
};

struct Conditions {
    // The order counts, as a case gives these by position: {100, 3, 0.8, 500}. They are handed
    // unconverted to both the program and oligotm, so they are in oligotm's units: millimolar for
    // the first three and nanomolar for the oligo.
    double monovalent = 50, divalent = 1.5, dntp = 0.6, oligoNanoMolar = 250;
};

// The %g format writes the figure as one would type it, 55 as "55" and 1.5 as "1.5", where
// std::to_string would give "55.000000". It keeps six significant digits, so a rule with more
// would reach the program rounded.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The options that give these rules and conditions: those that differ from
// the defaults.
std::vector<std::string> optionsOf(const Rules& r, const Conditions& c) {
    const Rules dr;
    const Conditions dc;
    std::vector<std::string> options;
    // An empty value marks a flag that stands alone, such as --no-gc-clamp; otherwise option and
    // value become two separate arguments.
    const auto add = [&](bool differs, const char* option, const std::string& value) {
        if (!differs) return;
        options.push_back(option);
        if (!value.empty()) options.push_back(value);
    };
    // A range is one option, so it is written whole when either end differs. kRelaxed changes just
    // the lower Tm and gives "--tm" "50:65", with the upper end filled in from its default.
    add(r.ampliconMin != dr.ampliconMin || r.ampliconMax != dr.ampliconMax, "--amplicon",
        std::to_string(r.ampliconMin) + ":" + std::to_string(r.ampliconMax));
    add(r.tmMin != dr.tmMin || r.tmMax != dr.tmMax, "--tm", number(r.tmMin) + ":" + number(r.tmMax));
    add(r.tmDifference != dr.tmDifference, "--tm-difference", number(r.tmDifference));
    add(r.threePrimePlain != dr.threePrimePlain, "--three-prime-plain", std::to_string(r.threePrimePlain));
    add(r.gcMin != dr.gcMin || r.gcMax != dr.gcMax, "--gc", number(r.gcMin) + ":" + number(r.gcMax));
    add(!r.gcClamp, "--no-gc-clamp", "");
    add(r.maxRun != dr.maxRun, "--max-run", std::to_string(r.maxRun));
    add(r.maxDimerDeltaG != dr.maxDimerDeltaG, "--max-dimer-dg", number(r.maxDimerDeltaG));
    add(r.maxHairpinTm != dr.maxHairpinTm, "--max-hairpin-tm", number(r.maxHairpinTm));
    add(c.monovalent != dc.monovalent, "--monovalent", number(c.monovalent));
    add(c.divalent != dc.divalent, "--divalent", number(c.divalent));
    add(c.dntp != dc.dntp, "--dntp", number(c.dntp));
    add(c.oligoNanoMolar != dc.oligoNanoMolar, "--oligo-concentration", number(c.oligoNanoMolar));
    return options;
}

// ---- The pairs file ----

const char* const kPairsHeader =
    "primer\tforward\tforward_start\treverse\treverse_start\tforward_degeneracy\treverse_degeneracy\t"
    "forward_gc_min\tforward_gc_max\treverse_gc_min\treverse_gc_max\tforward_tm_min\tforward_tm_mean\t"
    "forward_tm_max\treverse_tm_min\treverse_tm_mean\treverse_tm_max\tproduct_min\tproduct_max\tassigned\t"
    "with_product\tdimer_dg\tforward_hairpin_tm\treverse_hairpin_tm\tpool\tnote";
// Must match the number of names in kPairsHeader. parsePairs reads fields by fixed index, so a new
// column also moves the indices there.
constexpr size_t kPairsColumns = 26;

struct Oligo {
    std::string letters;
    // Read as the file gives it. The checks use just the distance between the two oligos' starts,
    // not where the count begins.
    int start = 0;
    unsigned long long degeneracy = 0;
    double gc[2] = {};  // min, max
    double tm[3] = {};  // min, mean, max
};

struct PairRow {
    int primer = 0;
    // True when the note is "ok". Otherwise the row carries its primer, assigned and note, and the
    // other members keep their zero or empty values, so the tests skip such rows before using
    // them.
    bool found = false;
    Oligo forward, reverse;
    int productMin = 0, productMax = 0, assigned = 0, withProduct = 0, pool = 0;
    std::string dimer, forwardHairpin, reverseHairpin;  // "-": no structure; ">=X": a bound
    std::string note;
};

// The rows of a pairs file; checks its header and that every row has all
// columns, and that a row without a pair has only its primer, assigned and
// note.
std::vector<PairRow> parsePairs(const std::string& text) {
    // Problems are reported without stopping, so one run shows as many bad rows as it can. A
    // number that does not parse makes std::stoi or std::stod throw, which gtest reports as a
    // failure of the test.
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_FALSE(text.empty() || text.back() != '\n') << "the pairs file does not end in a line end";
    std::vector<PairRow> rows;
    if (lines.empty()) {
        // Without a first line there is no header to compare, and lines[0] below would be out of
        // range.
        ADD_FAILURE() << "empty pairs file";
        return rows;
    }
    EXPECT_EQ(lines[0], kPairsHeader);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = fieldsOf(lines[i]);
        // A row of another width is reported and left out, since the fixed indices below reach up
        // to f[25].
        if (f.size() != kPairsColumns) {
            ADD_FAILURE() << "pairs row " << i << " has " << f.size() << " columns: " << lines[i];
            continue;
        }
        PairRow row;
        row.primer = std::stoi(f[0]);
        row.assigned = std::stoi(f[19]);
        row.note = f[25];
        // The note alone decides which of the two layouts the rest of the row must have.
        row.found = row.note == "ok";
        if (row.found) {
            for (const std::string& field : f) EXPECT_FALSE(field.empty()) << lines[i];
            // Takes the column index of each property. gc and tm name the first of adjacent
            // columns: gc = 7 reads 7 and 8, and tm = 11 reads 11 to 13 as min, mean and max.
            const auto oligo = [&](int letters, int start, int degeneracy, int gc, int tm) {
                Oligo o;
                o.letters = f[letters];
                o.start = std::stoi(f[start]);
                o.degeneracy = std::stoull(f[degeneracy]);
                for (int k = 0; k < 2; ++k) o.gc[k] = std::stod(f[gc + k]);
                for (int k = 0; k < 3; ++k) o.tm[k] = std::stod(f[tm + k]);
                return o;
            };
            row.forward = oligo(1, 2, 5, 7, 11);
            row.reverse = oligo(3, 4, 6, 9, 14);
            row.productMin = std::stoi(f[17]);
            row.productMax = std::stoi(f[18]);
            row.withProduct = std::stoi(f[20]);
            row.dimer = f[21];
            row.forwardHairpin = f[22];
            row.reverseHairpin = f[23];
            row.pool = std::stoi(f[24]);
        } else {
            // The two loops leave out index 19, assigned, and index 25, the note, which are filled
            // even without a pair. Messages count columns from 1.
            for (size_t k = 1; k < 19; ++k) EXPECT_EQ(f[k], "") << "column " << k + 1 << " of " << lines[i];
            for (size_t k = 20; k < 25; ++k) EXPECT_EQ(f[k], "") << "column " << k + 1 << " of " << lines[i];
            EXPECT_FALSE(row.note.empty()) << lines[i];
        }
        rows.push_back(row);
    }
    return rows;
}

// Sequence numbers (from 1) per primer number, from the details file.
std::map<int, std::vector<int>> assignedSequences(const std::string& details, const std::vector<FastaRecord>& input) {
    // The details rows are keyed by their fourth field, the primer, and keep the order of the
    // file. A primer that no row names has no entry here, which callers take as no sequences.
    std::map<int, std::vector<int>> assigned;
    const std::vector<std::string> lines = linesOf(details);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = fieldsOf(lines[i]);
        if (f.size() < 4) {
            ADD_FAILURE() << "details row " << lines[i];
            continue;
        }
        const int sequence = std::stoi(f[0]);
        // Sequence numbers start at 1 while the records start at 0. A number outside the input
        // makes at() throw rather than read a wrong record, and the id check shows that both files
        // count the sequences alike.
        EXPECT_EQ(f[1], input.at(static_cast<size_t>(sequence - 1)).id) << "details row " << i;
        assigned[std::stoi(f[3])].push_back(sequence);
    }
    return assigned;
}

// ---- Runs ----

struct PairCase {
    // Becomes part of the gtest name, so it must be unique and hold just ASCII letters, digits and
    // underscores.
    const char* name;
    std::string input;
    // Kept as text because it goes to the command line as it is. expectOutputsAgree also reads it
    // as a number: the length that both oligos of a pair must have.
    const char* lMin;
    const char* dMax;
    Rules rules;
    Conditions conditions;
    size_t minPaired;  // at least this many primers get a pair
};

// Test names show the case's name, not its bytes.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Everything is read into memory, so these outputs no longer depend on the files once runPairs
// returns. The input is parsed from the original FASTA, which gives the checks a source that the
// program did not write.
struct PairOutputs {
    RunResult run;
    std::vector<FastaRecord> input;
    std::vector<PairRow> pairs;
    std::map<int, std::vector<int>> assigned;
    std::string bed;
    std::string reference;
};

PairOutputs runPairs(const PairCase& c, const TempDir& dir) {
    PairOutputs outputs;
    std::vector<std::string> args = optionsOf(c.rules, c.conditions);
    // Asks for all pair outputs and the details in a single run, so that they can be compared with
    // one another. The input, the two figures and the report path follow the options, in that
    // order.
    for (const std::string& a : {std::string("--pairs"), (dir / "pairs.tsv").string(), std::string("--bed"),
                                 (dir / "primer.bed").string(), std::string("--reference"),
                                 (dir / "reference.fa").string(), std::string("--details"),
                                 (dir / "details.tsv").string(), c.input, std::string(c.lMin), std::string(c.dMax),
                                 (dir / "report.txt").string()})
        args.push_back(a);
    outputs.run = runBinary(args, dir);
    EXPECT_EQ(outputs.run.status, 0) << outputs.run.standardError;
    // A successful run must also be silent. A note about pools that cannot keep dimers apart goes
    // to standard error, so a case that met one would fail here.
    EXPECT_EQ(outputs.run.standardError, "");
    outputs.input = parseFasta(readFile(c.input));
    outputs.pairs = parsePairs(readFile(dir / "pairs.tsv"));
    // Has to come after the input is parsed, as the details' identifiers are checked against it.
    outputs.assigned = assignedSequences(readFile(dir / "details.tsv"), outputs.input);
    outputs.bed = readFile(dir / "primer.bed");
    outputs.reference = readFile(dir / "reference.fa");
    size_t paired = 0;
    for (const PairRow& row : outputs.pairs) paired += row.found ? 1 : 0;
    // The later checks loop over the pairs found, so with none they would pass without testing
    // anything. The minimum guards against that.
    EXPECT_GE(paired, c.minPaired);
    return outputs;
}

// A shell command's standard output (its standard error dropped), with
// `status` its exit status.
std::string commandOutput(const std::string& command, int& status) {
    std::string output;
    // The redirection is added at the end of the text and so applies to the last command of it;
    // callers pass a single command.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        // Minus one means the pipe did not open. Otherwise pclose gives a wait status, which is 0
        // when the command exited with 0 but is not the plain exit code, so compare it with 0
        // alone.
        status = -1;
        return output;
    }
    char buffer[4096];
    // A read from a pipe may return less than a full buffer, so the loop runs until a read gives
    // nothing. Appending by length keeps zero bytes.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

bool toolInstalled(const char* tool) {
    // "command -v" is part of the shell and succeeds when the name can be run, so the tool itself
    // is not started.
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

class PairOutputsTest : public ::testing::TestWithParam<PairCase> {};

// Rules under which more of the primers get a pair.
const Rules kRelaxed{.tmMin = 50, .threePrimePlain = 1, .maxHairpinTm = 60};

// ---- 1. The BED rows, the reference and the pairs file agree ----

// What the rules ask of every oligo, from its letters alone.
void expectOligoRules(const Oligo& o, const Rules& rules, size_t length) {
    SCOPED_TRACE(o.letters);
    // An ASSERT in a helper leaves the helper, not the test. The length is checked first because
    // everything below counts and indexes by it.
    ASSERT_EQ(o.letters.size(), length);
    unsigned long long degeneracy = 1;
    // Mask 6 is C and G together. A letter is sure when all its bases are C or G (C, G, S) and
    // maybe when at least one is. Letters vary independently, so the sure count is the least GC of
    // any variant and the maybe count is the most. R adds to maybe alone and S to both.
    int gcSure = 0, gcMaybe = 0;
    for (char c : o.letters) {
        // This must come before the GC counts: an empty mask has no base outside C and G and would
        // pass as a sure one.
        ASSERT_NE(iupacMask(c), 0) << c;
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << "the pairs file writes lower case";
        degeneracy *= static_cast<unsigned long long>(baseCount(c));
        gcSure += (iupacMask(c) & ~6) == 0 ? 1 : 0;
        gcMaybe += (iupacMask(c) & 6) != 0 ? 1 : 0;
    }
    EXPECT_EQ(o.degeneracy, degeneracy);
    const double gcMin = 100.0 * gcSure / static_cast<double>(length);
    const double gcMax = 100.0 * gcMaybe / static_cast<double>(length);
    // The slack covers a figure rounded to one decimal, at most 0.05 off, and a little for
    // floating point. Seven sure letters of 15 are 46.667 percent, and 46.7 differs from that by
    // 0.033.
    EXPECT_NEAR(o.gc[0], gcMin, 0.051);
    EXPECT_NEAR(o.gc[1], gcMax, 0.051);
    // The limits are tested on the recomputed percentages, not on the rounded ones in the file,
    // and are inclusive: 6 of 20 letters is exactly 30 and meets the default minimum.
    EXPECT_GE(gcMin, rules.gcMin);
    EXPECT_LE(gcMax, rules.gcMax);
    // Starts at the first of the last threePrimePlain letters, 17 for three of 20. The min stops
    // the unsigned subtraction from wrapping when the rule asks for more letters than the oligo
    // has.
    for (size_t i = length - std::min(length, static_cast<size_t>(rules.threePrimePlain)); i < length; ++i)
        EXPECT_EQ(baseCount(o.letters[i]), 1) << "3' letter " << i + 1 - length;
    // A variant with a run of more than maxRun of one base: maxRun + 1
    // letters in a row that all allow that base.
    for (int base : {1, 2, 4, 8}) {
        int run = 0;
        for (char c : o.letters) {
            // A letter that allows the base extends the run and another ends it. In "rrraa" every
            // letter allows A, so the run reaches 5 and breaks the default limit of 4, although
            // the letters written are not all "a".
            run = (iupacMask(c) & base) != 0 ? run + 1 : 0;
            EXPECT_LE(run, rules.maxRun) << "a run of base " << base;
        }
    }
    if (rules.gcClamp) {
        int sure = 0, maybe = 0;
        for (size_t i = length - std::min<size_t>(length, 5); i < length; ++i) {
            sure += (iupacMask(o.letters[i]) & ~6) == 0 ? 1 : 0;
            maybe += (iupacMask(o.letters[i]) & 6) != 0 ? 1 : 0;
        }
        // With the last five letters "actrs", C and S are sure and R is a maybe, giving sure 2 and
        // maybe 3, which passes. With "aatar" nothing is sure, as R may be A, so the variant
        // "aataa" would have no clamp.
        EXPECT_GE(sure, 1) << "a variant without a GC clamp";
        EXPECT_LE(maybe, 3) << "a variant with more than 3 G or C among the last 5";
    }
}

// The pairs file, the primer BED file and the reference as a pipeline
// reads them, each against the others and the input.
void expectOutputsAgree(const PairCase& c, const PairOutputs& out) {
    const size_t length = static_cast<size_t>(std::stoi(c.lMin));

    // Points into out.pairs, which stays alive and unchanged for the whole check. A primer without
    // a pair has no entry, so the size is the number of pairs the other files must show.
    std::map<int, const PairRow*> found;
    int expectedPrimer = 1;
    for (const PairRow& row : out.pairs) {
        // Counts every row, with or without a pair: a primer that got no pair must still have its
        // row, and the numbers run from 1 without gaps.
        EXPECT_EQ(row.primer, expectedPrimer++) << "primers in report order";
        const auto assigned = out.assigned.find(row.primer);
        EXPECT_EQ(row.assigned, assigned == out.assigned.end() ? 0 : static_cast<int>(assigned->second.size()));
        if (!row.found) continue;
        SCOPED_TRACE("primer " + std::to_string(row.primer));
        found[row.primer] = &row;
        // A pair is accepted just when it gives a product in every sequence assigned to its
        // primer, not in some of them.
        EXPECT_EQ(row.withProduct, row.assigned);
        expectOligoRules(row.forward, c.rules, length);
        expectOligoRules(row.reverse, c.rules, length);
        // The reverse oligo may begin right where the forward one ends but may not overlap it:
        // with a forward start of 10 and length 20, the reverse start is at least 30.
        EXPECT_GE(row.reverse.start, row.forward.start + static_cast<int>(length)) << "the oligos face each other";
        EXPECT_LE(row.productMin, row.productMax);
        EXPECT_GE(row.productMin, c.rules.ampliconMin);
        EXPECT_LE(row.productMax, c.rules.ampliconMax);
    }

    // The reference: upper case, 60 letters to a line, one record per chrom.
    std::map<std::string, std::string> reference;
    {
        // The raw lines are checked before parseFasta reads the text, because it joins lines and
        // turns letters to upper case, which would hide a wrong width or a lower-case letter.
        const std::vector<std::string> lines = linesOf(out.reference);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (!line.empty() && line[0] == '>') continue;
            EXPECT_LE(line.size(), 60u) << "reference line " << i + 1;
            // A line shorter than 60 is right at the end of a record, that is before a header or
            // at the end of the file. The end of the file is tested first, so lines[i + 1] stays
            // in range.
            EXPECT_TRUE(line.size() == 60 || i + 1 == lines.size() || lines[i + 1][0] == '>')
                << "a short reference line inside a record: " << i + 1;
            for (char letter : line)
                EXPECT_TRUE(std::isupper(static_cast<unsigned char>(letter)) && iupacMask(letter) != 0) << letter;
        }
        for (const FastaRecord& record : parseFasta(out.reference))
            EXPECT_TRUE(reference.emplace(record.id, record.letters).second) << "chrom twice: " << record.id;
    }

    const std::vector<std::string> lines = linesOf(out.bed);
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // line begins with "# ".
    EXPECT_EQ(lines[0].rfind("# ", 0), 0u) << lines[0];
    // The comment line, then a LEFT and a RIGHT row for each pair. With no pair at all the file is
    // that one comment line.
    EXPECT_EQ(lines.size(), 1 + 2 * found.size());
    // The first group is the primer number and the second the side, as in vorne_3_LEFT_1. The
    // prefix allows no underscore, so the number cannot be taken from inside it.
    const std::regex nameShape("^[a-zA-Z0-9\\-]+_([0-9]+)_(LEFT|RIGHT)_[0-9]+$");
    const std::regex poolShape("^[1-9][0-9]*$");
    struct Side {
        // Counts the rows put into this side. A repeated LEFT row overwrites the other members,
        // and this count is what shows it.
        int rows = 0;
        std::string chrom, sequence;
        long start = 0, end = 0;
    };
    std::map<int, std::map<std::string, Side>> sides;  // primer number, LEFT/RIGHT
    std::set<std::string> chroms;
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::vector<std::string> f = fieldsOf(lines[i]);
        ASSERT_EQ(f.size(), 7u);
        std::smatch name;
        ASSERT_TRUE(std::regex_match(f[3], name, nameShape)) << f[3];
        EXPECT_TRUE(std::regex_match(f[4], poolShape)) << f[4];
        const std::string side = name[2];
        EXPECT_EQ(f[5], side == "LEFT" ? "+" : "-");
        const std::string& sequence = f[6];
        EXPECT_EQ(sequence, upper(sequence));
        const long start = std::stol(f[1]);
        const long end = std::stol(f[2]);
        // BED intervals are half open, start included and end not, so end minus start is the
        // length: 12 to 27 is 15 letters.
        EXPECT_EQ(static_cast<size_t>(end - start), sequence.size());
        chroms.insert(f[0]);
        const auto chrom = reference.find(f[0]);
        ASSERT_NE(chrom, reference.end()) << "chrom not in the reference: " << f[0];
        // These bounds stop the check before substr, where a negative start cast to size_t would
        // become a huge position and throw.
        ASSERT_GE(start, 0);
        ASSERT_LE(static_cast<size_t>(end), chrom->second.size());
        const std::string stretch = chrom->second.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        // A RIGHT oligo is written 5' to 3' on the opposite strand, so it is compared with the
        // reverse complement of the reference stretch, and a LEFT oligo with the stretch itself.
        EXPECT_TRUE(oligoCovers(sequence, side == "LEFT" ? stretch : reverseComplement(stretch)))
            << side << " oligo " << sequence << " on " << stretch;
        Side& s = sides[std::stoi(name[1])][side];
        ++s.rows;
        s.chrom = f[0];
        s.sequence = sequence;
        s.start = start;
        s.end = end;
    }
    // Each BED chrom was found in the reference above, so equal counts mean that the two sets are
    // the same.
    EXPECT_EQ(chroms.size(), reference.size()) << "the reference holds chroms the BED file does not name";

    // One LEFT and one RIGHT per pair found, on one chrom that is one of the
    // primer's sequences, with the oligos of the pairs file.
    EXPECT_EQ(sides.size(), found.size());
    for (const auto& [primer, row] : found) {
        SCOPED_TRACE("primer " + std::to_string(primer));
        const auto pair = sides.find(primer);
        ASSERT_NE(pair, sides.end()) << "a pair without BED rows";
        // A missing side becomes an empty Side, kept alive by the reference, and its row count of
        // 0 fails the ASSERT below in place of an exception from at().
        const Side& left = pair->second.count("LEFT") ? pair->second.at("LEFT") : Side{};
        const Side& right = pair->second.count("RIGHT") ? pair->second.at("RIGHT") : Side{};
        ASSERT_EQ(left.rows, 1);
        ASSERT_EQ(right.rows, 1);
        EXPECT_EQ(left.chrom, right.chrom);
        EXPECT_EQ(left.sequence, upper(row->forward.letters));
        EXPECT_EQ(right.sequence, upper(row->reverse.letters));
        // The product includes both oligos, from the first base of LEFT to the end of RIGHT: a
        // start of 100 and an end of 350 give 250 bases.
        const long product = right.end - left.start;
        EXPECT_GE(product, row->productMin);
        EXPECT_LE(product, row->productMax);
        // The chrom is matched by its letters and not its name, since input identifiers may repeat
        // or be empty and a chrom name then need not equal one.
        bool chromAssigned = false;
        for (int sequence : out.assigned.at(primer))
            chromAssigned = chromAssigned ||
                            out.input[static_cast<size_t>(sequence - 1)].letters == reference.at(left.chrom);
        EXPECT_TRUE(chromAssigned) << "the chrom " << left.chrom << " is none of the primer's sequences";
    }
}

TEST_P(PairOutputsTest, BedRowsLieInTheReferenceAndNameThePairs) {
    TempDir dir;
    expectOutputsAgree(GetParam(), runPairs(GetParam(), dir));
}

// Chrom names stay unique where identifiers repeat or are empty, and the
// BED comment stays one line where the input's path holds a line end.
TEST(PairOutputs, RepeatedIdentifiersAndALineEndInThePath) {
    TempDir dir;
    std::string fasta;
    int record = 0;
    for (const FastaRecord& r : parseFasta(readFile(kSets + "rnpb_rnasep_rna_bacteria_340.fa"))) {
        // The three headers are dealt out in turn, so each is used many times. "same_6" is there
        // because it looks like a name made by adding a number to "same": a name built that way
        // must also be checked against those in the input.
        const char* ids[] = {"same", "", "same_6"};
        fasta += std::string(">") + ids[record++ % 3] + "\n" + r.letters + "\n";
    }
    const std::string input = (dir / "renamed\nset.fa").string();
    writeFile(input, fasta);
    PairCase c{"renamed", input, "15", "1", kRelaxed, {}, 5};
    const PairOutputs out = runPairs(c, dir);
    expectOutputsAgree(c, out);
    // The file's own comment is at its very start with no line end before it, so a match would be
    // a second comment line. A piece of the path that spilled onto a line of its own is caught by
    // the line count in expectOutputsAgree.
    EXPECT_EQ(out.bed.find("\n# "), std::string::npos);
}

// ---- 2. seqkit amplicon finds every product ----

// seqkit matches a degenerate oligo letter to plain template bases only, not
// to a template's own ambiguity letter (Y against y): each such letter is
// given to it as one of its bases, which an oligo letter covering the
// ambiguity letter covers too.
std::string plainTemplate(std::string letters) {
    for (char& c : letters) {
        const int bases = iupacMask(c);
        // Takes the lowest base set: R becomes A, Y becomes C and K becomes G. Letters are
        // replaced one for one, so positions and product lengths stay as they were.
        if (baseCount(c) > 1) c = "ACGT"[bases & 1 ? 0 : bases & 2 ? 1 : bases & 4 ? 2 : 3];
    }
    return letters;
}

// A sequence's record in seqkit's input: its number, as identifiers may repeat.
std::string recordName(int sequence) {
    std::string name = "s";
    name += std::to_string(sequence);
    return name;
}

TEST_P(PairOutputsTest, SeqkitFindsEveryProduct) {
    // Without the tool the test is reported as skipped and not as passed.
    if (!toolInstalled("seqkit")) GTEST_SKIP() << "seqkit (Debian package seqkit) is not installed";
    const PairCase& c = GetParam();
    TempDir dir;
    const PairOutputs out = runPairs(c, dir);
    int pairs = 0, sequences = 0, agreed = 0;
    for (const PairRow& row : out.pairs) {
        if (!row.found) continue;
        SCOPED_TRACE("primer " + std::to_string(row.primer));
        ++pairs;
        // The primer's sequences, named by their number in the input.
        std::string fasta;
        // Each pair is tried on its own primer's sequences alone, since the pairs file promises a
        // product in those and says nothing of the others.
        for (int sequence : out.assigned.at(row.primer)) {
            fasta += '>';
            fasta += recordName(sequence);
            fasta += '\n';
            fasta += plainTemplate(out.input[static_cast<size_t>(sequence - 1)].letters);
            fasta += '\n';
        }
        const fs::path file = dir / ("primer" + std::to_string(row.primer) + ".fa");
        writeFile(file, fasta);
        int status = 0;
        // "-m 0" allows no mismatch, so a product is found just where both oligos fit in full.
        // Both are given 5' to 3', as in the pairs file. The path stands in single quotes because
        // the command goes through a shell.
        const std::string bed = commandOutput("seqkit amplicon --bed -m 0 -j 2 -F " + upper(row.forward.letters) +
                                                  " -R " + upper(row.reverse.letters) + " '" + file.string() + "'",
                                              status);
        ASSERT_EQ(status, 0);
        // Per sequence, the product lengths on its own strand.
        std::map<std::string, std::vector<long>> products;
        for (const std::string& line : linesOf(bed)) {
            const std::vector<std::string> f = fieldsOf(line);
            ASSERT_GE(f.size(), 6u) << line;
            // The oligos are tried on both strands. Rows on the minus strand are dropped, as the
            // pairs file describes products in the direction of the input.
            if (f[5] == "+") products[f[0]].push_back(std::stol(f[2]) - std::stol(f[1]));
        }
        long shortest = -1, longest = -1;
        for (int sequence : out.assigned.at(row.primer)) {
            ++sequences;
            const std::string id = recordName(sequence);
            const auto found = products.find(id);
            // Exactly one product is required: none means that the pair misses the sequence, and
            // two or more that it also binds elsewhere.
            if (found == products.end() || found->second.size() != 1) {
                ADD_FAILURE() << "seqkit finds " << (found == products.end() ? 0 : found->second.size())
                              << " products in sequence " << sequence << " ("
                              << out.input[static_cast<size_t>(sequence - 1)].id << ")";
                continue;
            }
            const long product = found->second[0];
            if (product >= row.productMin && product <= row.productMax) ++agreed;
            EXPECT_GE(product, row.productMin) << "sequence " << sequence;
            EXPECT_LE(product, row.productMax) << "sequence " << sequence;
            // Minus one means no product yet. The minimum needs that case of its own, since
            // min(-1, 212) would stay at -1, while max replaces it by itself. Lengths 212, 198 and
            // 240 end as 198 and 240.
            shortest = shortest < 0 ? product : std::min(shortest, product);
            longest = std::max(longest, product);
        }
        // The bounds must be reached and not just hold: a range wider than the products found
        // would pass the two checks per sequence and fail here.
        EXPECT_EQ(shortest, row.productMin);
        EXPECT_EQ(longest, row.productMax);
    }
    // Written to gtest's XML or JSON report, so that a run shows how many products were compared
    // and not merely that none failed.
    RecordProperty("pairs", pairs);
    RecordProperty("sequences", sequences);
    RecordProperty("agreed", agreed);
}

// ---- 3. oligotm gives each oligo's Tm ----

std::optional<double> oligotmOf(const std::string& oligo, const Conditions& c) {
    // The run's own conditions are passed on, so that both programs compute for the same salt and
    // oligo concentrations; "-tp" and "-sc" choose oligotm's thermodynamic table and salt
    // correction.
    int status = 0;
    const std::string output = commandOutput("oligotm -tp 1 -sc 1 -mv " + number(c.monovalent) + " -dv " +
                                                 number(c.divalent) + " -n " + number(c.dntp) + " -d " +
                                                 number(c.oligoNanoMolar) + " " + oligo,
                                             status);
    char* end = nullptr;
    const double value = std::strtod(output.c_str(), &end);
    // When strtod reads no number it leaves end at the start of the text. That and a failed
    // command both give no value, so that a message is not taken for a Tm of 0.
    if (status != 0 || end == output.c_str()) return std::nullopt;
    return value;
}

// Every plain-base variant of a degenerate oligo.
std::vector<std::string> variantsOf(const std::string& oligo) {
    // Starts from one empty string, because each letter extends the strings already there and an
    // empty list would stay empty. "rs" goes from "" to "a", "g" and then to "ac", "ag", "gc",
    // "gg". The size ends as the oligo's degeneracy.
    std::vector<std::string> variants{""};
    for (char letter : oligo) {
        std::vector<std::string> longer;
        for (const std::string& v : variants) {
            for (int i = 0; i < 4; ++i)
                if (iupacMask(letter) & (1 << i)) longer.push_back(v + "acgt"[i]);
        }
        variants.swap(longer);
    }
    return variants;
}

// The variants' Tm range and mean, one call of oligotm per variant.
constexpr unsigned long long kMostVariantsAsked = 256;

TEST_P(PairOutputsTest, OligotmGivesEachOligosTm) {
    if (!toolInstalled("oligotm")) GTEST_SKIP() << "oligotm (Debian package primer3) is not installed";
    const PairCase& c = GetParam();
    TempDir dir;
    const PairOutputs out = runPairs(c, dir);
    int oligos = 0, plain = 0, agreed = 0;
    for (const PairRow& row : out.pairs) {
        if (!row.found) continue;
        SCOPED_TRACE("primer " + std::to_string(row.primer));
        double mean[2] = {};
        // Counts the oligos measured for this pair. One with too many variants is passed over and
        // not counted, so the comparison of the two means below runs just when both were measured.
        int side = 0;
        for (const Oligo* o : {&row.forward, &row.reverse}) {
            SCOPED_TRACE(o->letters);
            if (o->degeneracy > kMostVariantsAsked) continue;
            // Starting values beyond any real Tm, so that the first variant replaces both.
            double low = 1e9, high = -1e9, sum = 0;
            const std::vector<std::string> variants = variantsOf(o->letters);
            for (const std::string& v : variants) {
                const std::optional<double> tm = oligotmOf(v, c.conditions);
                ASSERT_TRUE(tm.has_value()) << v;
                low = std::min(low, *tm);
                high = std::max(high, *tm);
                sum += *tm;
            }
            // A plain average in which each variant weighs the same. The index moves on here,
            // which is why the lines below read mean[side - 1].
            mean[side++] = sum / static_cast<double>(variants.size());
            ++oligos;
            plain += o->degeneracy == 1 ? 1 : 0;
            // The same three comparisons as the EXPECT lines, done once more so that the oligos
            // that agree can be counted for the report.
            const bool agrees = std::abs(o->tm[0] - low) <= 0.1 && std::abs(o->tm[1] - mean[side - 1]) <= 0.1 &&
                                std::abs(o->tm[2] - high) <= 0.1;
            agreed += agrees ? 1 : 0;
            EXPECT_NEAR(o->tm[0], low, 0.1);
            EXPECT_NEAR(o->tm[1], mean[side - 1], 0.1);
            EXPECT_NEAR(o->tm[2], high, 0.1);
            // The Tm rules by oligotm's figures, a tenth of slack for the rounding.
            EXPECT_GE(mean[side - 1], c.rules.tmMin - 0.1);
            EXPECT_LE(mean[side - 1], c.rules.tmMax + 0.1);
            // The range applies to the mean, while the lowest variant may lie up to 5 degrees
            // under the minimum. With the defaults the mean must be within 54.9 and 65.1 and the
            // lowest variant at least 49.9.
            EXPECT_GE(low, c.rules.tmMin - 5 - 0.1);
        }
        if (side == 2) {
            EXPECT_LE(std::abs(mean[0] - mean[1]), c.rules.tmDifference + 0.1);
        }
    }
    RecordProperty("oligos", oligos);
    RecordProperty("plain", plain);
    RecordProperty("agreed", agreed);
}

// Each case is run by all three PairOutputsTest tests, with a program run for each. Empty braces
// keep the default rules or conditions. The last number is a lower bound, so finding more pairs
// does not fail a case.
INSTANTIATE_TEST_SUITE_P(
    RealSets, PairOutputsTest,
    ::testing::Values(PairCase{"cytb_20_256", kExample, "20", "256", {}, {}, 1},
                      PairCase{"influenza_20_256", kSets + "influenza_a_h1n1_ha_first40.fa", "20", "256", {}, {}, 1},
                      PairCase{"rnpb_15_1", kSets + "rnpb_rnasep_rna_bacteria_340.fa", "15", "1", {}, {}, 5},
                      PairCase{"rnpb_15_1_relaxed", kSets + "rnpb_rnasep_rna_bacteria_340.fa", "15", "1", kRelaxed,
                               {}, 6},
                      // Other Tm conditions and every rule off its default.
                      PairCase{"rnpb_15_1_conditions",
                               kSets + "rnpb_rnasep_rna_bacteria_340.fa",
                               "15",
                               "1",
                               {.ampliconMin = 150,
                                .ampliconMax = 400,
                                .tmMax = 70,
                                .tmDifference = 3,
                                .threePrimePlain = 2,
                                .gcMin = 40,
                                .gcMax = 65,
                                .gcClamp = false,
                                .maxRun = 3},
                               {100, 3, 0.8, 500},
                               4},
                      // Products of different lengths; degenerate oligos.
                      PairCase{"its_15_1", kSets + "its_cypripedioideae_orchids_94.fa", "15", "1", {}, {}, 1},
                      PairCase{"its_15_16", kSets + "its_cypripedioideae_orchids_94.fa", "15", "16", {}, {}, 1},
                      // Ambiguity letters in the sequences under the oligos; a product at the
                      // shortest length allowed.
                      PairCase{"lactobacillus_18_64_wide",
                               kSets + "16s_rrna_lactobacillus_117.fa",
                               "18",
                               "64",
                               {.ampliconMin = 50,
                                .ampliconMax = 2000,
                                .tmMin = 45,
                                .tmMax = 70,
                                .tmDifference = 10,
                                .threePrimePlain = 0,
                                .gcMin = 20,
                                .gcMax = 80,
                                .gcClamp = false,
                                .maxRun = 6,
                                // Its windows hold palindromes (gacgtc) that fold.
                                .maxDimerDeltaG = -15,
                                .maxHairpinTm = 75},
                               {},
                               1},
                      // No pair: a BED file of its comment and an empty reference.
                      PairCase{"lactobacillus_20_256", kSets + "16s_rrna_lactobacillus_117.fa", "20", "256", {}, {},
                               0},
                      PairCase{"protists_20_256_relaxed", kSets + "18s_rrna_v4_protist_amplicons_2000.fa", "20", "256",
                               kRelaxed, {}, 1}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });


// ---- 4. Option errors ----

TEST(PairOptions, BadValuesExitTwoAndWriteNothing) {
    const std::string help = " (see vorne --help)";
    // The values lie just past a limit (0, 65, 151, 1000001), are in the wrong order or are
    // malformed. "nan" and "inf" matter because C's number parsing accepts them, and a test such
    // as MIN > MAX is false for nan. The two messages about a shared file come without the hint to
    // --help.
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--pairs", "p.tsv", "--amplicon", "10"},
         "--amplicon takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000, not '10'" + help},
        {{"--pairs", "p.tsv", "--amplicon", "500:100"},
         "--amplicon takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000, not '500:100'" + help},
        {{"--pairs", "p.tsv", "--amplicon", "0:100"},
         "--amplicon takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000, not '0:100'" + help},
        {{"--bed", "b.bed", "--amplicon", "100:1000001"},
         "--amplicon takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000, not '100:1000001'" + help},
        {{"--pairs", "p.tsv", "--amplicon", "100:200:300"},
         "--amplicon takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000, not '100:200:300'" + help},
        {{"--pairs", "p.tsv", "--amplicon", " 100:200"},
         "--amplicon takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000, not ' 100:200'" + help},
        {{"--pairs", "p.tsv", "--tm", "70:60"},
         "--tm takes MIN:MAX in degrees C, numbers with 0 <= MIN <= MAX <= 150, not '70:60'" + help},
        {{"--pairs", "p.tsv", "--tm", "60"},
         "--tm takes MIN:MAX in degrees C, numbers with 0 <= MIN <= MAX <= 150, not '60'" + help},
        {{"--reference", "r.fa", "--tm", "nan:60"},
         "--tm takes MIN:MAX in degrees C, numbers with 0 <= MIN <= MAX <= 150, not 'nan:60'" + help},
        {{"--pairs", "p.tsv", "--tm", "50:151"},
         "--tm takes MIN:MAX in degrees C, numbers with 0 <= MIN <= MAX <= 150, not '50:151'" + help},
        {{"--pairs", "p.tsv", "--gc", "30:101"},
         "--gc takes MIN:MAX in percent, numbers with 0 <= MIN <= MAX <= 100, not '30:101'" + help},
        {{"--pairs", "p.tsv", "--gc", "70:30"},
         "--gc takes MIN:MAX in percent, numbers with 0 <= MIN <= MAX <= 100, not '70:30'" + help},
        {{"--pairs", "p.tsv", "--max-run", "0"}, "--max-run takes a whole number from 1 to 64, not '0'" + help},
        {{"--pairs", "p.tsv", "--max-run", "65"}, "--max-run takes a whole number from 1 to 64, not '65'" + help},
        {{"--pairs", "p.tsv", "--three-prime-plain", "65"},
         "--three-prime-plain takes a whole number from 0 to 64, not '65'" + help},
        {{"--pairs", "p.tsv", "--three-prime-plain", "-1"},
         "--three-prime-plain takes a whole number from 0 to 64, not '-1'" + help},
        {{"--pairs", "p.tsv", "--tm-difference", "-1"},
         "--tm-difference takes degrees C, a number from 0 to 150, not '-1'" + help},
        {{"--pairs", "p.tsv", "--tm-difference", "inf"},
         "--tm-difference takes degrees C, a number from 0 to 150, not 'inf'" + help},
        {{"--pairs", "p.tsv", "--gc-clamp", "--no-gc-clamp"},
         "--gc-clamp and --no-gc-clamp cannot both be given" + help},
        {{"--amplicon", "100:500"}, "--amplicon needs --pairs, --bed, --reference, --dimers or --html" + help},
        {{"--pools", "2"}, "--pools needs --pairs, --bed, --reference, --dimers or --html" + help},
        {{"--pairs", "p.tsv", "--pools", "0"}, "--pools takes a whole number from 1 to 1000, not '0'" + help},
        {{"--pairs", "p.tsv", "--max-dimer-dg", "3"}, "--max-dimer-dg takes kcal/mol, a number from -100 to 0, not '3'" + help},
        {{"--pairs", "p.tsv", "--max-hairpin-tm", "-1"}, "--max-hairpin-tm takes degrees C, a number from 0 to 150, not '-1'" + help},
        {{"--dimers", ""}, "--dimers takes a file name" + help},
        {{"--oligos", "o.tsv", "--tm", "50:60"}, "--tm needs --pairs, --bed, --reference, --dimers or --html" + help},
        {{"--details", "d.tsv", "--no-gc-clamp"}, "--no-gc-clamp needs --pairs, --bed, --reference, --dimers or --html" + help},
        {{"--max-run", "3"}, "--max-run needs --pairs, --bed, --reference, --dimers or --html" + help},
        {{"--bed", ""}, "--bed takes a file name" + help},
        {{"--pairs", ""}, "--pairs takes a file name" + help},
        {{"--reference", ""}, "--reference takes a file name" + help},
        {{"--pairs", "p.tsv", "--pairs", "q.tsv"}, "--pairs was given twice" + help},
        {{"--bed", "b.bed", "--gc", "30:70", "--gc=30:70"}, "--gc was given twice" + help},
        // Two outputs in one file would lose one of them.
        {{"--pairs", "p.tsv", "--bed", "p.tsv"}, "The primer BED file and the pairs file are the same file: p.tsv"},
        {{"--reference", "out.txt"}, "The reference file and the output file are the same file: out.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        // The report path already holds text, so a program that opened it before checking its
        // options would be seen to have emptied it.
        writeFile(dir / "out.txt", "old report");
        std::vector<std::string> args = c.options;
        // The rest of the command line is valid, so the options are the one reason for the run to
        // fail.
        for (const std::string& field : {kExample, std::string("20"), std::string("256"), std::string("out.txt")})
            args.push_back(field);
        const RunResult run = runBinary(args, dir);
        EXPECT_EQ(run.status, 2);
        // The whole of standard error is compared, so an extra line fails as well.
        EXPECT_EQ(run.standardError, kCommandLineTitle + c.message + "\n");
        EXPECT_EQ(readFile(dir / "out.txt"), "old report");
        // No p.tsv, b.bed or temporary file may be left either: the folder holds just what the
        // test put there.
        EXPECT_EQ(dir.workEntries(), (std::set<std::string>{"out.txt"}));
    }
}

// ---- 5. All outputs or none ----

// One of the pair outputs in a folder that does not exist: the run fails
// before the search and leaves every file as it was.
TEST(PairOutputs, AnOutputThatCannotBeWrittenLeavesEveryFile) {
    const struct {
        const char* option;
        const char* message;
    } cases[] = {
        {"--reference", "Cannot open the reference file for writing"},
        {"--bed", "Cannot open the primer BED file for writing"},
        {"--pairs", "Cannot open the pairs file for writing"},
    };
    for (const auto& c : cases) {
        // Both starts are needed: an empty folder shows whether new files are left behind, and old
        // files show whether existing ones are changed.
        for (const bool oldFiles : {false, true}) {
            SCOPED_TRACE(std::string(c.option) + (oldFiles ? " over old files" : ""));
            TempDir dir;
            std::map<std::string, std::string> outputs = {
                {"--pairs", "pairs.tsv"}, {"--bed", "primer.bed"}, {"--reference", "reference.fa"}};
            // Just the output under test is moved into the absent folder. The other two can be
            // written, so the test sees whether they are touched although one output cannot be.
            outputs[c.option] = "missing/" + outputs[c.option];
            std::set<std::string> before;
            if (oldFiles) {
                for (const std::string name : {"report.txt", "pairs.tsv", "primer.bed", "reference.fa"}) {
                    writeFile(dir / name, "old " + name);
                    // Holds exactly the files that existed before the run. In the first round it
                    // is empty, and then the folder must still be empty afterwards.
                    before.insert(name);
                }
            }
            std::vector<std::string> args;
            for (const auto& [option, path] : outputs) {
                args.push_back(option);
                args.push_back(path);
            }
            for (const std::string& field :
                 {kExample, std::string("20"), std::string("256"), std::string("report.txt")})
                args.push_back(field);
            const RunResult run = runBinary(args, dir);
            // Status 1 is for a run that fails with valid options; a faulty command line gives 2.
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.standardError, std::string("VORNE Unsuitable input file format: ") + c.message + "\n");
            EXPECT_EQ(dir.workEntries(), before);
            for (const std::string& name : before) EXPECT_EQ(readFile(dir / name), "old " + name);
        }
    }
}

// ---- 6. The report stays as it was ----

TEST(PairOutputs, LeaveTheReportAndDetailsUnchanged) {
    TempDir dir;
    // Primers with a pair and without.
    const std::string input = kSets + "its_cypripedioideae_orchids_94.fa";
    // The baseline: the same input and figures without any pair option. Its two files keep their
    // names while the later runs write to with.txt and with.tsv.
    const RunResult plain = runBinary({"--details", "plain.tsv", input, "15", "1", "plain.txt"}, dir);
    ASSERT_EQ(plain.status, 0) << plain.standardError;
    const std::string report = withoutTime(readFile(dir / "plain.txt"));
    // An empty baseline would equal another empty report, and the comparisons below would prove
    // nothing.
    ASSERT_FALSE(report.empty());
    const std::vector<std::vector<std::string>> optionSets = {
        {"--pairs", "p.tsv"},
        {"--bed", "b.bed", "--reference", "r.fa"},
        {"--pairs", "p.tsv", "--bed", "b.bed", "--reference", "r.fa", "--amplicon", "150:400", "--tm", "50:70",
         "--tm-difference", "2", "--three-prime-plain", "0", "--gc", "20:80", "--no-gc-clamp", "--max-run", "6",
         "--monovalent", "100"},
        // The defaults said out loud.
        {"--pairs", "p.tsv", "--amplicon", "100:1000", "--tm", "55:65", "--tm-difference", "5", "--three-prime-plain",
         "3", "--gc", "30:70", "--gc-clamp", "--max-run", "4"},
    };
    for (const auto& options : optionSets) {
        std::string joined;
        for (const std::string& o : options) joined += o + " ";
        SCOPED_TRACE(joined);
        std::vector<std::string> args = options;
        // c_str() makes every element of the list a const char*. With a std::string among them the
        // list would have no single type and would not compile.
        for (const std::string a : {"--details", "with.tsv", input.c_str(), "15", "1", "with.txt"}) args.push_back(a);
        const RunResult run = runBinary(args, dir);
        ASSERT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        EXPECT_EQ(withoutTime(readFile(dir / "with.txt")), report);
        EXPECT_EQ(readFile(dir / "with.tsv"), readFile(dir / "plain.tsv"));
    }
}

// The pair outputs are the same on one thread and on several.
TEST(PairOutputs, DoNotDependOnTheThreads) {
    TempDir dir;
    const std::string input = kSets + "rnpb_rnasep_rna_bacteria_340.fa";
    // Filled by the first run and compared with by the second, in the order pairs, BED and
    // reference.
    std::string first[3];
    for (const char* threads : {"1", "5"}) {
        SCOPED_TRACE(threads);
        const RunResult run = runBinary({"-t", threads, "--pairs", "p.tsv", "--bed", "b.bed", "--reference", "r.fa",
                                         "--three-prime-plain", "1", input, "15", "1", "out.txt"},
                                        dir);
        ASSERT_EQ(run.status, 0) << run.standardError;
        const std::string texts[3] = {readFile(dir / "p.tsv"), readFile(dir / "b.bed"), readFile(dir / "r.fa")};
        for (int k = 0; k < 3; ++k) {
            // An empty entry is one not filled yet, so the run with one thread sets the texts and
            // is compared with itself; the run with five threads is the real test.
            if (first[k].empty()) first[k] = texts[k];
            EXPECT_EQ(texts[k], first[k]) << k;
        }
    }
}

// ---- Dimers and pools ----

const char* const kDimersHeader =
    "kind\toligo_a\toligo_b\tdelta_g_37\tdelta_g_anneal\ttm\tthree_prime_paired\tvariant_a\tvariant_b\tbound\t"
    "structure_a\tstructure_b";

// Holds the columns the test uses, not the whole row.
struct DimerRow {
    std::string kind, a, b;
    double deltaG = 0.0, tm = 0.0;
    std::string paired;
};

std::vector<DimerRow> parseDimers(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    std::vector<DimerRow> rows;
    if (lines.empty()) {
        ADD_FAILURE() << "empty dimers file";
        return rows;
    }
    EXPECT_EQ(lines[0], kDimersHeader);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = fieldsOf(lines[i]);
        // All twelve columns must be there, although fewer are read, so a change of the layout
        // shows here as well as in the header.
        if (f.size() != 12) {
            ADD_FAILURE() << "dimers row " << i << " has " << f.size() << " columns: " << lines[i];
            continue;
        }
        // Indices 3 and 5 are delta_g_37 and tm. Both are read as numbers in hairpin rows too, so
        // neither may hold a "-".
        rows.push_back({f[0], f[1], f[2], std::stod(f[3]), std::stod(f[5]), f[6]});
    }
    return rows;
}

// The pair number of a BED name vorne_N_LEFT_1 / vorne_N_RIGHT_1.
int pairNumber(const std::string& name) { return std::stoi(name.substr(name.find('_') + 1)); }

// Every dimer beyond the threshold and every hairpin above its limit is
// listed; pools keep the pairs of each listed dimer apart wherever the run
// says nothing of clashes, and the BED and pairs files agree on them.
TEST(PairDimers, DimersFileAndPoolsAgree) {
    const std::string input = kSets + "rnpb_rnasep_rna_bacteria_340.fa";
    // A limit nearer to zero lists weaker dimers and so more of them. The first two cases have
    // pools enough to separate the pairs; at -2 with two pools this cannot be done, and the run
    // has to say so.
    const struct {
        const char* maxDimer;
        const char* pools;
        bool clashesExpected;
    } cases[] = {{"-9", "4", false}, {"-4", "6", false}, {"-2", "2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.maxDimer) + " " + c.pools);
        TempDir dir;
        const RunResult run =
            runBinary({"--pairs", "p.tsv", "--bed", "b.bed", "--dimers", "d.tsv", "--max-dimer-dg", c.maxDimer,
                       "--pools", c.pools, "--three-prime-plain", "1", input, "15", "1", "out.txt"},
                      dir);
        ASSERT_EQ(run.status, 0) << run.standardError;
        const double limit = std::stod(c.maxDimer);
        const std::vector<DimerRow> dimers = parseDimers(readFile(dir / "d.tsv"));
        // Filled from the pairs file and then used to judge both the BED rows and the dimers.
        std::map<int, int> poolOf;
        for (const PairRow& row : parsePairs(readFile(dir / "p.tsv"))) {
            if (!row.found) continue;
            poolOf[row.primer] = row.pool;
            EXPECT_GE(row.pool, 1);
            EXPECT_LE(row.pool, std::stoi(c.pools));
            // The pair's own 3' dimer passed the rule.
            if (row.dimer != "-" && row.dimer.rfind(">=", 0) != 0) {
                // The slack is for rounding to one decimal. A value of the form ">=X" is a bound
                // and not a figure, so it is left out, as is "-".
                EXPECT_GE(std::stod(row.dimer), limit - 0.05);
            }
        }
        ASSERT_GE(poolOf.size(), 4u);
        for (const std::string& line : linesOf(readFile(dir / "b.bed"))) {
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> f = fieldsOf(line);
            // For a number without a pair, poolOf adds an entry of 0, which no valid pool equals,
            // so a stray BED row fails here.
            EXPECT_EQ(std::stoi(f[4]), poolOf[pairNumber(f[3])]) << line;
        }
        bool clash = false;
        for (const DimerRow& d : dimers) {
            if (d.kind == "hairpin") {
                // The run gives no --max-hairpin-tm, so the limit is the default of 45.
                EXPECT_GE(d.tm, 45.0 - 0.05);
                EXPECT_EQ(d.b, "-");
                continue;
            }
            EXPECT_EQ(d.kind, "dimer");
            EXPECT_LE(d.deltaG, limit + 0.05);  // below the limit, printed to one decimal
            EXPECT_NE(d.paired, "-") << "a 3' dimer pairs a 3' end";
            // Both oligos must belong to pairs found. Stopping here also keeps the lookups below
            // from adding pool 0 for unknown numbers, which would then look like two pairs in one
            // pool.
            ASSERT_TRUE(poolOf.count(pairNumber(d.a)) && poolOf.count(pairNumber(d.b))) << d.a << " " << d.b;
            // Two oligos of the same pair have to share a pool and cannot be kept apart, so just
            // dimers between different pairs count as a clash.
            if (pairNumber(d.a) != pairNumber(d.b) && poolOf[pairNumber(d.a)] == poolOf[pairNumber(d.b)]) {
                clash = true;
                // The message names the lower number first whichever oligo the row lists first, so
                // a dimer of pairs 7 and 3 is looked for as "vorne_3 and vorne_7".
                const std::string named = "vorne_" + std::to_string(std::min(pairNumber(d.a), pairNumber(d.b))) +
                                          " and vorne_" +
                                          std::to_string(std::max(pairNumber(d.a), pairNumber(d.b)));
                EXPECT_NE(run.standardError.find(named), std::string::npos) << run.standardError;
            }
        }
        EXPECT_EQ(clash, c.clashesExpected);
        // Tested in both directions: the message must open standard error when a clash is expected
        // and must be absent otherwise.
        EXPECT_EQ(run.standardError.rfind("VORNE Pools: " + std::string(c.pools) + " pools cannot keep", 0) == 0,
                  c.clashesExpected)
            << run.standardError;
    }
}

}  // namespace
}  // namespace vorne_test
