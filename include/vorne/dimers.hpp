// Interactions within a primer set: 3' dimers between any two oligos (one
// with itself too) and hairpins of each, over every variant of degenerate
// oligos, beyond the thresholds; and the multiplex pools they force.
//
//     std::vector<vorne::NamedOligo> oligos = ...;           // name, masks 5'->3'
//     const std::vector<vorne::Interaction> found =
//         vorne::findInteractions(oligos, vorne::InteractionRules{}, 8);
//     std::fputs(vorne::formatInteractions(oligos, found).c_str(), stdout);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorne/pairs.hpp"
#include "vorne/thermo.hpp"

namespace vorne {

struct NamedOligo {
    std::string name;
    std::vector<BaseMask> masks;  // 5' to 3', 1 to 60
};

struct InteractionRules {
    ThermoSettings settings;
    double maxDimerDeltaG = -9.0;  // kcal/mol at 37 C: a 3' dimer below it is reported
    double maxHairpinTm = 45.0;    // degrees C: a hairpin melting above it is reported
};

enum class InteractionKind { Dimer, Hairpin };

struct Interaction {
    InteractionKind kind = InteractionKind::Dimer;
    int32_t a = 0;  // index into the oligos
    int32_t b = 0;  // the other oligo (a for a self-dimer and for a hairpin)
    VariantStructure structure;
};

// Every 3' dimer (a <= b) more stable than maxDimerDeltaG and every hairpin
// melting above maxHairpinTm, dimers first, each kind in index order. Runs
// on `threads` threads; the result does not depend on them. Throws
// std::bad_alloc.
std::vector<Interaction> findInteractions(const std::vector<NamedOligo>& oligos, const InteractionRules& rules,
                                          int32_t threads);

// The dimers file: a header line, then one row per interaction (see the
// README).
std::string formatInteractions(const std::vector<NamedOligo>& oligos, const std::vector<Interaction>& interactions);

// The oligos of the pairs found, as the primer BED file names them
// (PREFIX_N_LEFT_1, PREFIX_N_RIGHT_1), in pair order; `pairOf` gets each
// oligo's index into `pairs`.
std::vector<NamedOligo> pairOligos(const std::vector<PrimerPairDesign>& pairs, std::string_view prefix,
                                   std::vector<int32_t>& pairOf);

// Pools for the pairs found: pairs whose oligos form a 3' dimer beyond the
// threshold (one of `interactions`, found on pairOligos) go to different
// pools, at most maxPools; each pair's `pool` is set (pairs without oligos
// keep 0). Returns the assignment over the pairs found, in pair order.
PoolAssignment poolPairs(std::vector<PrimerPairDesign>& pairs, const std::vector<int32_t>& pairOf,
                         const std::vector<Interaction>& interactions, int32_t maxPools);

}  // namespace vorne
