// Plain oligos for the thermodynamic tests and benchmarks: random ones and
// reverse complements, lower-case a, c, g, t.
#pragma once

#include <random>
#include <string>

namespace vorne::testing_oligos {

inline std::string reverseComplement(const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (char& c : r) c = c == 'a' ? 't' : c == 'c' ? 'g' : c == 'g' ? 'c' : 'a';
    return r;
}

inline std::string randomOligo(std::mt19937& rng, int length) {
    static const char BASES[] = "acgt";
    std::string s;
    for (int k = 0; k < length; ++k) s.push_back(BASES[rng() % 4]);
    return s;
}

}  // namespace vorne::testing_oligos
