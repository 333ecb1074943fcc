// How stably two oligos bind each other, or one folds on itself: the most
// stable secondary structure by a thermodynamic alignment with
// nearest-neighbour parameters (Watson-Crick stacks, internal mismatches,
// dangling ends, terminal mismatches, bulge and internal loops; hairpin
// loops of at least 3 bases), at the salt and oligo conditions of the
// melting temperatures (vorne/oligos.hpp).
//
//     vorne::ThermoSettings settings;                  // 50 mM Na+, 1.5 mM Mg2+, ...
//     const vorne::Structure dimer =
//         vorne::threePrimeDimer("acgtacgtgg", "ccacgtacgt", settings);
//     if (dimer.found && dimer.deltaG37 < -9.0) { /* an extensible primer-dimer */ }
//
// Degenerate oligos (IUPAC masks) are judged by their worst variants: every
// variant pair is accounted for up to a cap; above it, or to rule variant
// pairs out quickly, a mask-level alignment gives a bound that no variant
// pair can be more stable than.
//
// The structure found is the one of least deltaG37 (the objective; its Tm
// follows from its deltaH and deltaS). Parameters: Watson-Crick stacks,
// initiation and terminal A.T penalty as the melting temperatures
// (SantaLucia 1998); single internal and tandem G.T mismatches (Allawi &
// SantaLucia 1997-1998, Peyret et al. 1999); terminal mismatches (SantaLucia
// & Peyret 2001) and dangling ends (Bommarito et al. 2000) at helix ends and
// as the first mismatches of internal and hairpin loops; bulge, internal
// (with 0.3 kcal/mol per base of asymmetry) and hairpin loop initiation by
// length (SantaLucia & Hicks 2004); a 1-base bulge keeps its neighbours'
// stack. Loops hold at most 30 unpaired bases. Salt: the Na+ equivalent of
// the melting temperatures, 0.368 (N - 1) ln[Na+] added to the entropy with
// N the structure's base pairs (a hairpin stem's: one fewer). Dimers: Tm =
// dH / (dS + R ln(C / 4)), C / 1 for a self-complementary oligo with itself;
// hairpins: Tm = dH / dS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorne/oligos.hpp"
#include "vorne/sequences.hpp"

namespace vorne {

struct ThermoSettings {
    TmConditions conditions;           // salt, dNTPs and each oligo's concentration
    double annealingCelsius = 55.0;    // where deltaGAnneal is given
};

// The most stable structure found. Energies in kcal/mol, entropy in
// cal/(K mol), temperatures in degrees C.
// found false: no structure with a negative free energy at 37 C; the fields
// then describe the least unstable structure considered, or stay as below
// where no base pair is possible at all or the input is not valid.
struct Structure {
    bool found = false;        // false: no structure with a negative free energy at 37 C
    double deltaH = 0.0;
    double deltaS = 0.0;
    double deltaG37 = 0.0;     // deltaH - 310.15 deltaS / 1000
    double deltaGAnneal = 0.0; // the same at annealingCelsius
    double tm = 0.0;           // of the structure at the conditions
    bool threePrimePairedA = false;  // the 3'-most base of oligo A (the hairpin's oligo) is paired
    bool threePrimePairedB = false;  // the same for B (hairpin: as A)
    // The structure as two aligned lines for a reader: A 5'->3' above, B
    // 3'->5' below, paired bases in the same column, upper case; unpaired
    // bases lower case, '-' opposite a loop's longer side, ' ' beyond an
    // oligo's end (hairpin: the oligo's two arms, the 3' arm read 3'->5';
    // with several stems side by side, the oligo above and under each base
    // '(' paired towards the 3' end, ')' towards the 5' end, '.' unpaired).
    std::string lineA;
    std::string lineB;
};

enum class DuplexMode {
    Any,          // any structure of A with B
    ThreePrimeA,  // structures in which A's 3'-most base is paired
};

// Oligos are plain lower-case a, c, g, t, 1 to 60 letters (more or other
// letters: found false).
Structure duplexStructure(std::string_view a, std::string_view b, DuplexMode mode, const ThermoSettings& settings);

// The more stable of ThreePrimeA for (a, b) and for (b, a): a dimer either
// primer's polymerase could extend.
Structure threePrimeDimer(std::string_view a, std::string_view b, const ThermoSettings& settings);

Structure hairpinStructure(std::string_view oligo, const ThermoSettings& settings);

// Variant pairs aligned at most; above it the bound stands for them all.
inline constexpr uint64_t MAX_THERMO_VARIANT_PAIRS = 4096;

// A degenerate oligo's (or pair's) worst structure.
struct VariantStructure {
    Structure worst;               // lowest deltaG37 (dimers), highest tm (hairpins)
    std::string variantA, variantB;  // the variants it was found for; empty for a bound
    uint64_t variantPairs = 0;     // variant pairs (saturating); hairpins: variants
    bool bound = false;            // true: `worst` is the mask-level bound, not a variant's structure
};

// The mask-level bound: the alignment of the masks themselves, each term of
// a structure (stack, mismatch, loop, end) taking its lowest deltaG37 over
// the bases the masks allow, each term on its own; its deltaG37 is at most
// that of any variant's structure. Its lines show IUPAC letters.

// The worst 3' dimer (threePrimeDimer) over the variant pairs of two
// degenerate oligos (masks 5'->3', 1 to 60 non-empty masks; otherwise
// worst.found false and variantPairs 0):
// - bound true, worst the mask-level bound of both orientations (the more
//   stable), when its deltaG37 is above ruleOutAbove (no variant pair can be
//   as stable as that) or there are more than MAX_THERMO_VARIANT_PAIRS
//   variant pairs;
// - otherwise bound false and worst the threePrimeDimer of variantA with
//   variantB, a variant pair of the lowest deltaG37 of all. Variant pairs are
//   searched by splitting the masks: a subset whose mask-level bound is no
//   lower than the best pair found so far is not aligned pair by pair, as
//   none of its pairs can be lower.
VariantStructure worstThreePrimeDimer(const BaseMask* a, int32_t lengthA, const BaseMask* b, int32_t lengthB,
                                      const ThermoSettings& settings, double ruleOutAbove);

// The worst hairpin over the variants of a degenerate oligo (1 to 60
// non-empty masks): up to MAX_THERMO_VARIANT_PAIRS variants, the
// hairpinStructure of the variant (variantA, and variantB the same) of the
// highest tm among those found (found true) if any, else among all; above
// it, bound true and the mask-level bound hairpin, whose deltaG37 is at most
// every variant's and whose tm is that structure's (an estimate, not a
// bound).
VariantStructure worstHairpin(const BaseMask* oligo, int32_t length, const ThermoSettings& settings);

}  // namespace vorne
