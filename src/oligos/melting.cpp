#include "oligos/melting.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorne {

namespace {

// Stack parameters of SantaLucia (1998), 1 M NaCl, in tenths: enthalpy in
// 0.1 kcal/mol, entropy in 0.1 cal/(K mol). Indexed by 4 * first + second,
// a = 0, c = 1, g = 2, t = 3, both read 5' to 3' on the same strand. Summed
// as integers, the totals are exact: oligos made of the same stacks and ends
// get the very same temperature, whatever the order of their stacks.
struct StackTerm {
    int32_t enthalpy;
    int32_t entropy;
};

constexpr StackTerm STACKS[16] = {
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

constexpr StackTerm INITIATION_GC = {1, -28};
constexpr StackTerm INITIATION_AT = {23, 41};
constexpr int32_t SYMMETRY_ENTROPY = -14;
constexpr double GAS_CONSTANT = 1.987;  // cal/(K mol)
constexpr double SALT_ENTROPY_FACTOR = 0.368;
constexpr double DIVALENT_FACTOR = 120.0;
constexpr double KELVIN_OFFSET = 273.15;

// 0..3 for a c g t, -1 for anything else.
int baseIndex(char letter) {
    switch (letter) {
        case 'a':
            return 0;
        case 'c':
            return 1;
        case 'g':
            return 2;
        case 't':
            return 3;
        default:
            return -1;
    }
}

const StackTerm& initiation(int base) { return (base == 1 || base == 2) ? INITIATION_GC : INITIATION_AT; }

bool isSelfComplementary(std::string_view oligo) {
    for (size_t i = 0, j = oligo.size() - 1; i < j; ++i, --j) {
        if (baseIndex(oligo[i]) != 3 - baseIndex(oligo[j])) return false;
    }
    // An odd length has a middle base that would pair with itself.
    return oligo.size() % 2 == 0;
}

}  // namespace

double meltingTemperature(std::string_view oligo, const TmConditions& conditions) {
    const size_t length = oligo.size();
    if (length == 0) return std::numeric_limits<double>::quiet_NaN();

    int32_t enthalpyTenths = 0;
    int32_t entropyTenths = 0;
    int previous = baseIndex(oligo[0]);
    if (previous < 0) return std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 1; i < length; ++i) {
        const int base = baseIndex(oligo[i]);
        if (base < 0) return std::numeric_limits<double>::quiet_NaN();
        const StackTerm& stack = STACKS[4 * previous + base];
        enthalpyTenths += stack.enthalpy;
        entropyTenths += stack.entropy;
        previous = base;
    }
    const StackTerm& first = initiation(baseIndex(oligo[0]));
    const StackTerm& last = initiation(previous);
    enthalpyTenths += first.enthalpy + last.enthalpy;
    entropyTenths += first.entropy + last.entropy;

    const bool symmetric = isSelfComplementary(oligo);
    if (symmetric) entropyTenths += SYMMETRY_ENTROPY;

    const double enthalpy = enthalpyTenths * 100.0;  // cal/mol
    double entropy = entropyTenths / 10.0;           // cal/(K mol)

    double sodiumMilliMolar = conditions.monovalentMilliMolar;
    const double freeDivalent = conditions.divalentMilliMolar - conditions.dntpMilliMolar;
    if (freeDivalent > 0.0) sodiumMilliMolar += DIVALENT_FACTOR * std::sqrt(freeDivalent);
    if (length > 1) {
        entropy += SALT_ENTROPY_FACTOR * static_cast<double>(length - 1) * std::log(sodiumMilliMolar / 1000.0);
    }

    const double strandMolar = conditions.oligoNanoMolar * 1e-9;
    const double concentrationTerm = GAS_CONSTANT * std::log(symmetric ? strandMolar : strandMolar / 4.0);
    return enthalpy / (entropy + concentrationTerm) - KELVIN_OFFSET;
}

}  // namespace vorne
