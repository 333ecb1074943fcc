#include "profile/trim.hpp"

#include "limits.hpp"

namespace vorne {

bool isAdmissibleWindow(const BaseMask* residues, const uint8_t* breaks, int32_t start, int32_t primerLengthParam,
                        double limitBits) {
    double sum = 0.0;
    for (int32_t q = start; q < start + primerLengthParam; ++q) {
        if (q != start && breaks[q] != 0) return false;
        sum += degeneracyBits(residues[q]);
    }
    return sum <= limitBits;
}

void trimToPrimerWindows(BaseMask* residues, int32_t* breaks, int32_t& length, int32_t primerLengthParam,
                         double limitBits) {
    const int32_t L = primerLengthParam;
    bool keep[MAX_SEQUENCE_LENGTH];
    for (int32_t p = 0; p < length; ++p) keep[p] = false;

    // Each window's sum is formed afresh from its first position, so that the
    // rounding of every sum is the same whatever window came before.
    for (int32_t p = 0; p < length - L + 1; ++p) {
        double sum = 0.0;
        int32_t q = p;
        bool interrupted = false;
        while (q < p + L) {
            if (q != p && breaks[q] != 0) {
                // Every window starting before q holds the flag at q after its
                // first place: go on with the window that starts at q.
                interrupted = true;
                p = q - 1;
                break;
            }
            sum += degeneracyBits(residues[q]);
            ++q;
        }
        if (!interrupted && sum <= limitBits) {
            for (int32_t m = p; m < p + L; ++m) keep[m] = true;
        }
    }

    // Compaction in one pass; gives the same profile as deleting the
    // unmarked positions one by one and flagging each deletion's successor.
    int32_t out = 0;
    bool deletedBefore = false;
    for (int32_t p = 0; p < length; ++p) {
        if (!keep[p]) {
            deletedBefore = true;
            continue;
        }
        residues[out] = residues[p];
        breaks[out] = deletedBefore ? 1 : breaks[p];
        deletedBefore = false;
        ++out;
    }
    length = out;
}

}  // namespace vorne
