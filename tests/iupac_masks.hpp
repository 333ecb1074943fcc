// The tests' own reading of IUPAC letters, kept apart from the program's
// tables so that a fault there cannot hide itself.
#pragma once

#include <cctype>

namespace vorne_test {

// The bases a letter stands for, one bit each (a 1, c 2, g 4, t 8), in
// either case; 0 for anything else.
inline int iupacMask(char letter) {
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'a': return 1;
        case 'c': return 2;
        case 'g': return 4;
        case 't': return 8;
        case 'r': return 1 | 4;
        case 'y': return 2 | 8;
        case 's': return 2 | 4;
        case 'w': return 1 | 8;
        case 'k': return 4 | 8;
        case 'm': return 1 | 2;
        case 'b': return 2 | 4 | 8;
        case 'd': return 1 | 4 | 8;
        case 'h': return 1 | 2 | 8;
        case 'v': return 1 | 2 | 4;
        case 'n': return 15;
        default: return 0;
    }
}

}  // namespace vorne_test
