// The Watson-Crick nearest-neighbour parameters shared by the melting
// temperature (melting.cpp) and the thermodynamic alignment (src/thermo/),
// and the salt and concentration constants both apply.
#pragma once

#include <cmath>
#include <cstdint>

#include "vorne/oligos.hpp"

namespace vorne {

// Stack parameters of SantaLucia (1998), 1 M NaCl, in tenths: enthalpy in
// 0.1 kcal/mol, entropy in 0.1 cal/(K mol). Indexed by 4 * first + second,
// a = 0, c = 1, g = 2, t = 3, both read 5' to 3' on the same strand. Summed
// as integers, the totals are exact: oligos made of the same stacks and ends
// get the very same temperature, whatever the order of their stacks.
struct StackTerm {
    int32_t enthalpy;
    int32_t entropy;
};

inline constexpr StackTerm WATSON_CRICK_STACKS[16] = {
    {-79, -222},   // aa / tt
    {-84, -224},   // ac / gt
    {-78, -210},   // ag / ct
    {-72, -204},   // at
    {-85, -227},   // ca / tg
    {-80, -199},   // cc / gg
    {-106, -272},  // cg
    {-78, -210},   // ct / ag
    {-82, -222},   // ga / tc
    {-98, -244},   // gc
    {-80, -199},   // gg / cc
    {-84, -224},   // gt / ac
    {-72, -213},   // ta
    {-82, -222},   // tc / ga
    {-85, -227},   // tg / ca
    {-79, -222},   // tt / aa
};

// Initiation of a helix, one term per end by its terminal pair (SantaLucia
// 1998); their difference is the terminal A.T penalty.
inline constexpr StackTerm INITIATION_GC = {1, -28};
inline constexpr StackTerm INITIATION_AT = {23, 41};
inline constexpr int32_t SYMMETRY_ENTROPY = -14;
inline constexpr double GAS_CONSTANT = 1.987;  // cal/(K mol)
inline constexpr double SALT_ENTROPY_FACTOR = 0.368;
inline constexpr double DIVALENT_FACTOR = 120.0;
inline constexpr double KELVIN_OFFSET = 273.15;

// The Na+ equivalent in mM: the monovalent ions plus 120 sqrt([Mg2+] -
// [dNTP]) where the divalent ions exceed the dNTPs.
inline double sodiumEquivalentMilliMolar(const TmConditions& conditions) {
    double sodium = conditions.monovalentMilliMolar;
    const double freeDivalent = conditions.divalentMilliMolar - conditions.dntpMilliMolar;
    if (freeDivalent > 0.0) sodium += DIVALENT_FACTOR * std::sqrt(freeDivalent);
    return sodium;
}

}  // namespace vorne
