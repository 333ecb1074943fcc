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
// variant pair is aligned up to a cap; above it, or to rule variant pairs
// out quickly, a mask-level alignment gives a bound that no variant pair can
// be more stable than.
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
struct Structure {
    bool found = false;        // false: no structure with a negative free energy at 37 C
    double deltaH = 0.0;
    double deltaS = 0.0;
    double deltaG37 = 0.0;     // deltaH - 310.15 deltaS / 1000
    double deltaGAnneal = 0.0; // the same at annealingCelsius
    double tm = 0.0;           // of the structure at the conditions
    bool threePrimePairedA = false;  // the 3'-most base of oligo A (the hairpin's oligo) is paired
    bool threePrimePairedB = false;
    // The structure as two aligned lines for a reader: A 5'->3' above, B
    // 3'->5' below, paired bases in the same column (hairpin: the oligo's
    // two arms).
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
    uint64_t variantPairs = 0;     // variant pairs (saturating)
    bool bound = false;            // true: `worst` is the mask-level bound, not a variant's structure
};

// The worst 3' dimer over every variant pair of two degenerate oligos
// (masks 5'->3'). Variant pairs the mask-level bound shows to be no more
// stable than `ruleOutAbove` kcal/mol at 37 C are not aligned one by one.
VariantStructure worstThreePrimeDimer(const BaseMask* a, int32_t lengthA, const BaseMask* b, int32_t lengthB,
                                      const ThermoSettings& settings, double ruleOutAbove);

// The worst hairpin over every variant of a degenerate oligo.
VariantStructure worstHairpin(const BaseMask* oligo, int32_t length, const ThermoSettings& settings);

}  // namespace vorne
