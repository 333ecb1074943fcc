// In-silico PCR of a primer set against any nucleotide sequences: where each
// pair's primers bind every sequence, and which product they make.
//
//     vorne::PrimerSetRead read = vorne::readPrimerSet("primer.bed");
//     if (read.status != vorne::PrimerSetStatus::Read) { /* tell the user */ }
//     vorne::CheckSettings settings;                 // 0 mismatches, 3' window 3, 50:3000
//     const vorne::CheckSummary summary = vorne::checkSequenceFile(
//         read.set, "genomes.fa.gz", settings, [](const vorne::SequenceCheck& s) { /* a row */ return true; });
//
// A product is a forward primer's site on one strand and a reverse primer's
// site on the other, facing each other: the forward primer's 3' end points
// at the reverse primer and back. Its length runs from the forward primer's
// 5' end to the reverse primer's 5' end, both included. Sites follow the
// matching rules of match.hpp: substitutions only, no gaps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorne/match.hpp"
#include "vorne/sequences.hpp"

namespace vorne {

// One oligo, written 5' to 3'.
struct PrimerOligo {
    std::string name;
    std::string letters;          // as given, u read as t
    std::vector<BaseMask> masks;  // 1 .. MAX_MATCH_PRIMER_LENGTH of them
};

// A pair: any forward oligo with any reverse oligo makes its products
// (a primer BED file's alternative oligos of one amplicon are all of one
// side). A single oligo has no reverse side and makes no products; its
// sites alone are looked for.
struct PrimerPair {
    std::string name;
    std::vector<PrimerOligo> forward;
    std::vector<PrimerOligo> reverse;  // empty: a single oligo
};

enum class PrimerSetFormat {
    Bed,      // chrom, start, end, name PREFIX_N_LEFT[_k] / PREFIX_N_RIGHT[_k], pool, strand, sequence
    Table,    // name, forward, reverse
    Oligos,   // FASTA: one single oligo per record
};

struct PrimerSet {
    PrimerSetFormat format = PrimerSetFormat::Table;
    std::vector<PrimerPair> pairs;  // in the order the file names them
};

enum class PrimerSetStatus {
    Read,
    NotFound,            // cannot be opened or read (or is a folder)
    UnknownFormat,       // the first line is none of the three formats
    MissingColumns,      // too few columns for the format
    BadCoordinate,       // a BED start or end is not a whole number, or end < start
    BadName,             // a BED name without _LEFT or _RIGHT
    BadStrand,           // a BED strand other than + or -, or not the side the name says
    BadLetter,           // a primer letter that is no IUPAC code
    NoLetters,           // an empty primer
    TooLong,             // a primer of more than MAX_MATCH_PRIMER_LENGTH letters
    DuplicateName,       // a name given twice
    Unpaired,            // a BED amplicon with only LEFT or only RIGHT oligos
    NoPrimers,           // nothing but comments and blank lines
    OutOfMemory,
};

struct PrimerSetRead {
    PrimerSetStatus status = PrimerSetStatus::Read;
    PrimerSet set;  // on a failure: no pairs, but the format the file was read as
    int64_t line = 0;     // the line (from 1) the failure was found on; 0 when none applies
    std::string detail;   // the name, column or letter concerned
    int64_t otherLine = 0;  // DuplicateName: the line of the first use
};

// The primer set in a file or text. The format is told from the first line
// that is neither blank nor a comment ('#', and BED "track" and "browser"
// lines): '>' starts FASTA; six or more columns with whole numbers in the
// second and third make a primer BED file; three columns a table, whose
// first line may be a header (its second and third columns both hold a
// character that is no IUPAC letter). Columns are separated by tabs or
// spaces. Letters are IUPAC codes in either case, u read as t.
PrimerSetRead readPrimerSet(const std::string& path);
PrimerSetRead parsePrimerSet(std::string_view text);

struct CheckRules {
    MatchRules match;             // mismatches, 3' window, strict or lenient letters
    int64_t productMin = 50;      // product lengths allowed, inclusive
    int64_t productMax = 3000;
};

// One oligo site of a check: which oligo of its side, and where.
struct OligoSite {
    bool found = false;
    int32_t oligo = 0;            // index into the pair's forward or reverse oligos
    PrimerSite site{};
};

// A pair in one sequence. With a product: its shortest product (ties: fewest
// mismatches in both sites together, then the leftmost, then the one read on
// the sequence's own strand first) and how many other products there are.
// Without one: each side's best site anywhere in the sequence (fewest
// mismatches, fewest among the 3' bases, leftmost, forward strand first), so
// that a failure shows which primer is missing; `otherProducts` is 0. A
// single oligo: its best site in `forward`, the number of its other sites in
// `otherSites`.
struct PairCheck {
    bool product = false;
    int64_t productLength = 0;
    int64_t otherProducts = 0;
    int64_t otherSites = 0;       // single oligos only
    OligoSite forward;
    OligoSite reverse;
};

// Whether the check counts the pair as amplifying the sequence: a product,
// or for a single oligo a site.
bool amplifies(const PairCheck& check, const PrimerPair& pair);

struct SequenceCheck {
    int64_t index = 0;            // from 0, in file order
    std::string id;               // the first word of the header
    int64_t length = 0;           // letters read (gap characters dropped)
    std::vector<PairCheck> pairs; // one per pair of the set, in its order
};

// The sites of every oligo of a set in one sequence, per oligo in the set's
// order (pair by pair, forward oligos before reverse ones), each list in
// ascending position.
using SequenceSites = std::vector<std::vector<PrimerSite>>;

// Each oligo of the set prepared for scanning, in the order of SequenceSites.
struct PreparedPrimerSet {
    std::vector<PrimerMatcher> matchers;
    std::vector<int32_t> firstOligo;  // per pair, its first matcher; then one past the last
    int32_t longestOligo = 0;
};

// nullopt when a rule is out of range (negative mismatches or 3' window).
std::optional<PreparedPrimerSet> preparePrimerSet(const PrimerSet& set, const MatchRules& rules);

// Appends to `sites` (sized to the set's oligos) the sites of every oligo in
// templ[0 .. length-1], their positions shifted by `offset`. Chunks of one
// long sequence overlap by longestOligo - 1 masks; a site is kept only when
// it ends at or after `firstEnd` (the chunk's first new mask), so each site
// is found in one chunk only.
void findSequenceSites(const PreparedPrimerSet& prepared, const BaseMask* templ, int64_t length, int64_t offset,
                       int64_t firstEnd, SequenceSites& sites);

// The check of every pair from the sites of one whole sequence.
std::vector<PairCheck> checkPairs(const PrimerSet& set, const PreparedPrimerSet& prepared, const SequenceSites& sites,
                                  const CheckRules& rules);

// The check of one sequence held in memory.
SequenceCheck checkSequence(const PrimerSet& set, const PreparedPrimerSet& prepared, const BaseMask* masks,
                            int64_t length, const CheckRules& rules);

enum class CheckOutcome {
    Done,
    NotFound,        // the sequence file cannot be opened
    ReadFailed,      // reading failed, or a gzip stream is damaged or cut short
    NotFasta,        // text before the first '>' that is not white space
    BadCharacter,    // a character in a sequence that is no IUPAC letter, gap or white space
    NoSequences,     // no '>' at all
    BadRules,        // negative mismatches or 3' window, or productMin > productMax
    Stopped,         // the stop flag was set
    EmitFailed,      // the callback returned false
    OutOfMemory,
};

struct CheckSettings {
    CheckRules rules;
    int32_t threads = 1;
    const std::atomic<bool>* stop = nullptr;       // checked between blocks of sequences
    // Called now and then with the sequences and letters done so far.
    std::function<void(int64_t sequences, int64_t letters)> onProgress;
};

struct CheckSummary {
    CheckOutcome outcome = CheckOutcome::Done;
    int64_t sequences = 0;                 // sequences checked
    int64_t letters = 0;
    std::vector<int64_t> amplified;        // per pair: sequences with a product (single oligo: with a site)
    int64_t amplifiedByAny = 0;            // sequences with a product of at least one pair (or a site)
    int32_t threadsStarted = 0;            // 0: the check ended before its threads were started
    // BadCharacter: the byte as in the file and its line (from 1).
    uint8_t character = 0;
    int64_t line = 0;
};

// Checks every sequence of a FASTA file, plain or gzip-compressed, streamed:
// memory stays within a few blocks of sequence whatever the file's size.
// Letters are IUPAC codes in either case, u read as t; '-' and '.' (gaps)
// and white space are dropped; a header is the rest of a line that begins
// with '>'. `each` receives the sequences in file order, on the calling
// thread; returning false ends the check with EmitFailed.
CheckSummary checkSequenceFile(const PrimerSet& set, const std::string& path, const CheckSettings& settings,
                               const std::function<bool(const SequenceCheck&)>& each);

}  // namespace vorne
