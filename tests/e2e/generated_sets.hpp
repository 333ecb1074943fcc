// Sequence files made by the tests themselves, for sizes no real set has.
#pragma once

#include <random>
#include <string>

namespace vorne_test {

// `count` random sequences of `length` plain bases, the same every run: at
// d_max 1 no two of them share a primer.
inline std::string unrelatedSequences(int count, int length) {
    std::mt19937 random(2024);
    std::string text;
    for (int s = 0; s < count; ++s) {
        text += ">r" + std::to_string(s) + "\n";
        for (int i = 0; i < length; ++i) text += "acgt"[random() % 4];
        text += '\n';
    }
    return text;
}

}  // namespace vorne_test
