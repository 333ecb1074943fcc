// The thermodynamic alignment's entry points below the public API
// (vorne/thermo.hpp): on base codes for the degenerate layer's enumeration,
// and on base sets for its mask-level bound.
#pragma once

#include <cstdint>

#include "vorne/thermo.hpp"

namespace vorne::thermo {

// Free energy at 37 C (cal/mol) a salt correction adds per nearest-neighbour
// link (each pair after a helix's first): -310.15 * 0.368 ln[Na+].
int32_t saltLinkG(const TmConditions& conditions);

// Bases as codes 0..3 (a c g t), 1..MAX_OLIGO of them. The least free
// energy at 37 C in cal/mol of a structure of a with b (threePrimeA: one
// that pairs a's 3'-most base), INF_G where no pair is possible; nothing
// but the value, for the enumeration of variant pairs.
int32_t duplexFreeEnergy(const uint8_t* a, int n, const uint8_t* b, int m, bool threePrimeA, int32_t saltG);

// The same on base sets (masks as below): the least free energy of any
// structure with every term at its least over the sets' bases, a lower
// bound on every choice of bases; with single-base sets, exactly theirs.
int32_t duplexFreeEnergyOnSets(const uint8_t* a, int n, const uint8_t* b, int m, bool threePrimeA, int32_t saltG);

// Base sets as masks (bit k for base k, never 0). Every term takes its
// least free energy over the bases the sets allow, independently of the
// other terms: the structure found is at least as stable as that of any
// choice of bases. With single-base sets, the structure of those bases.
// sameOligo: a and b are copies of one self-complementary oligo (the
// full strand concentration in the Tm, as melting.cpp).
Structure duplexOnSets(const uint8_t* a, int n, const uint8_t* b, int m, DuplexMode mode, bool sameOligo,
                       const ThermoSettings& settings);
Structure hairpinOnSets(const uint8_t* s, int n, const ThermoSettings& settings);

// A structure of (b, a) turned end for end into one of (a, b).
void turnStructure(Structure& s);

}  // namespace vorne::thermo
