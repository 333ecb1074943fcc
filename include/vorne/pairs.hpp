// A forward and a reverse primer for each primer of a design: two windows
// of its profile that face each other in every sequence assigned to it,
// with a product of a usable length, melting near the same temperature and
// ending on plain bases, and the primer BED file amplicon pipelines read.
//
//     vorne::PairRules rules;                           // 100:1000, 55:65 C, ...
//     const std::vector<vorne::PrimerPairDesign> pairs =
//         vorne::designPairs(sequences, result, rules, vorne::TmConditions{}, 8);
//     std::fputs(vorne::formatPairs(pairs).c_str(), stdout);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorne/design.hpp"
#include "vorne/oligos.hpp"

namespace vorne {

struct PairRules {
    int32_t ampliconMin = 100;   // product length in every assigned sequence, inclusive
    int32_t ampliconMax = 1000;
    double tmMin = 55.0;         // each oligo's mean Tm over its variants, inclusive;
    double tmMax = 65.0;         // its lowest variant at least tmMin - 5
    double tmDifference = 5.0;   // at most this between the two oligos' mean Tm
    int32_t threePrimePlain = 3; // the 3'-most N letters of each oligo name one base
    double gcMin = 30.0;         // GC percent of every variant, inclusive
    double gcMax = 70.0;
    bool gcClamp = true;         // 1 to 3 G or C among the 5 3'-most letters, in every variant
    int32_t maxRun = 4;          // no variant with a run of more of one base
    // Over every variant pair: no forward-reverse dimer with a paired 3'
    // end more stable than this (kcal/mol at 37 C), no oligo whose hairpin
    // melts above maxHairpinTm (degrees C).
    double maxDimerDeltaG = -9.0;
    double maxHairpinTm = 45.0;
};

// How far a window may lie below tmMin in its lowest variant.
inline constexpr double PAIR_TM_LOW_VARIANT_MARGIN = 5.0;

// One oligo of a pair, as ordered.
struct PairOligo {
    int32_t start = 0;          // its window's first position in the primer, from 0
    std::string letters;        // 5' to 3', lower case (the reverse oligo is the window's reverse complement)
    uint64_t degeneracy = 0;
    double gcMin = 0.0, gcMax = 0.0;
    double tmMin = 0.0, tmMean = 0.0, tmMax = 0.0;
};

struct PrimerPairDesign {
    int32_t primer = 0;          // index into the result's primers
    bool found = false;
    PairOligo forward, reverse;
    int32_t productMin = 0;      // over the assigned sequences
    int32_t productMax = 0;
    int32_t assigned = 0;
    int32_t withProduct = 0;     // assigned sequences in which the engine finds the product
    // The worst forward-reverse 3' dimer over the variant pairs (dimerBound:
    // a bound, more variant pairs than are aligned) and each oligo's worst
    // hairpin Tm; no structure: 0 and no hairpin Tm (hairpinFound false).
    bool dimerFound = false;
    double dimerDeltaG = 0.0;
    bool dimerBound = false;
    bool forwardHairpinFound = false, reverseHairpinFound = false;
    double forwardHairpinTm = 0.0, reverseHairpinTm = 0.0;
    int32_t pool = 1;            // the multiplex pool, from 1
    // Where the pair lies in the primer's first assigned sequence (the
    // primer BED file's chrom): its index and each oligo's leftmost offset.
    int32_t chromSequence = -1;
    int32_t forwardPosition = 0;
    int32_t reversePosition = 0;
    // No pair: which constraint removed the last candidates, and what each removed.
    std::string note;
};

// One pair (or none) per primer of the result, in report order. Windows are
// the admissible windows of each primer (as the oligos file lists them);
// among the valid pairs the choice is the lowest total degeneracy, then the
// smallest Tm difference, then the product length nearest the middle of the
// amplicon range, then the lowest forward and reverse starts. Runs on
// `threads` threads; the result does not depend on their number. Throws
// std::bad_alloc.
std::vector<PrimerPairDesign> designPairs(const Sequences& sequences, const DesignResult& result,
                                          const PairRules& rules, const TmConditions& conditions, int32_t threads);

// The pairs file: a header line, then one row per primer in report order:
// the oligos (5' to 3') and their windows' starts in the primer (from 1),
// each oligo's degeneracy, GC range and Tm minimum, mean and maximum, the
// product lengths, the sequences assigned and those with a product, and a
// note; a primer without a pair has empty oligo and product columns and a
// note that says why.
std::string formatPairs(const std::vector<PrimerPairDesign>& pairs);

// The primer BED file of amplicon pipelines: `comment` as a "# " line (a
// line end in it written as a space), then per pair found a LEFT and a
// RIGHT row: chrom (the identifier of the primer's first assigned sequence),
// start and end (0-based, half-open, where the oligo lies in it), name
// PREFIX_N_LEFT_1 / PREFIX_N_RIGHT_1 (N the primer number from 1), pool 1,
// strand + or -, and the oligo 5' to 3' in upper case; tab-separated.
std::string formatPrimerBed(const std::vector<PrimerPairDesign>& pairs, const Sequences& sequences,
                            std::string_view prefix, std::string_view comment);

// The FASTA of every chrom the primer BED file names, in its order: a ">"
// line with the identifier, then the sequence's letters in upper case, 60 to
// a line.
std::string formatPairReference(const std::vector<PrimerPairDesign>& pairs, const Sequences& sequences);

// Multiplex pools: pairs that clash (a primer of one forms a 3' dimer with
// a primer of the other) go to different pools, in as few pools as the
// search finds, at most maxPools. Where maxPools cannot keep every clash
// apart, each pair goes to the pool where it clashes least and the clashes
// left in one pool are listed.
struct PoolAssignment {
    std::vector<int32_t> pool;   // per pair, from 1
    int32_t pools = 0;           // pools used
    bool fewest = false;         // no assignment without clashes uses fewer pools
    std::vector<std::pair<int32_t, int32_t>> clashesLeft;  // pairs (a < b) sharing a pool
};

// count pairs, clashes as index pairs (either order, repeats allowed), maxPools >= 1.
// Deterministic; the search for fewer pools stops after a fixed number of steps.
PoolAssignment assignPools(int32_t count, const std::vector<std::pair<int32_t, int32_t>>& clashes, int32_t maxPools);

// Checks of one oligo (masks 5' to 3') against the rules, each true when it passes.
bool threePrimeIsPlain(const BaseMask* oligo, int32_t length, int32_t plain);
bool hasGcClamp(const BaseMask* oligo, int32_t length);
bool runsWithin(const BaseMask* oligo, int32_t length, int32_t maxRun);

}  // namespace vorne
