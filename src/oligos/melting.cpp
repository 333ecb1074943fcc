#include "oligos/melting.hpp"

#include "oligos/nearest_neighbour.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorne {

namespace {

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
        const StackTerm& stack = WATSON_CRICK_STACKS[4 * previous + base];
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

    const double sodiumMilliMolar = sodiumEquivalentMilliMolar(conditions);
    if (length > 1) {
        entropy += SALT_ENTROPY_FACTOR * static_cast<double>(length - 1) * std::log(sodiumMilliMolar / 1000.0);
    }

    const double strandMolar = conditions.oligoNanoMolar * 1e-9;
    const double concentrationTerm = GAS_CONSTANT * std::log(symmetric ? strandMolar : strandMolar / 4.0);
    return enthalpy / (entropy + concentrationTerm) - KELVIN_OFFSET;
}

}  // namespace vorne
