// Melting temperature of an oligo by the nearest-neighbour model.
#pragma once

#include <string_view>

#include "vorne/oligos.hpp"

namespace vorne {


// Two-state melting temperature in degrees Celsius of the duplex of oligo
// (lower-case a, c, g, t) with its exact complement:
//
//   Tm = dH / (dS + 0.368 (N - 1) ln[Na+] + R ln(C / x)) - 273.15
//
// dH, dS: sums of the ten unified nearest-neighbour stacks (SantaLucia 1998)
// plus one initiation term per end (terminal G.C or A.T), and a symmetry
// entropy of -1.4 cal/(K mol) for a self-complementary oligo; N the length;
// [Na+] in M, the monovalent ions plus 120 sqrt([Mg2+] - [dNTP]) (mM) where
// the divalent ions exceed the dNTPs; C the oligo concentration in M, with
// x = 1 for a self-complementary oligo and 4 otherwise; R = 1.987.
//
// A single base has no stack and takes both initiation terms of its one base
// pair, which gives a temperature far below zero rather than a special case.
// An empty oligo, or one holding any other letter, gives NaN. Without any
// cations the result is -273.15.
double meltingTemperature(std::string_view oligo, const TmConditions& conditions);

}  // namespace vorne
