#include "profile/merge.hpp"

#include <algorithm>

#include "limits.hpp"
#include "profile/alignment.hpp"

namespace vorne {

int32_t mergeAlignedPair(const uint8_t* sequenceRow, const int32_t* sequenceBreaks, const uint8_t* primerRow,
                         const int32_t* primerBreaks, BaseMask* outResidues, int32_t* outBreaks, int32_t columns) {
    std::fill(outBreaks, outBreaks + MAX_SEQUENCE_LENGTH, 0);
    int32_t sequencePosition = -1;
    int32_t primerPosition = -1;
    int32_t out = 0;
    for (int32_t column = columns - 1; column >= 0; --column) {
        const uint8_t s = sequenceRow[column];
        const uint8_t p = primerRow[column];
        if (s != GAP_MARK) ++sequencePosition;
        if (p != GAP_MARK) ++primerPosition;
        if (s == GAP_MARK || p == GAP_MARK) {
            // The flag lands on the next position that will be written.
            outBreaks[out] = 1;
            continue;
        }
        outResidues[out] = static_cast<BaseMask>(s | p);
        if (sequenceBreaks[sequencePosition] != 0 || primerBreaks[primerPosition] != 0) outBreaks[out] = 1;
        ++out;
    }
    outBreaks[0] = 0;
    return out;
}

}  // namespace vorne
