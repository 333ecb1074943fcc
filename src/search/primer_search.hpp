// Depth-first search over the placements of every sequence into primers.
#pragma once

#include "search/placement.hpp"

namespace vorne {

// The bound table: for every depth d and primer count k (1 <= k <= d), the
// highest path score seen at the bound test there, UNSET_SCORE until then.
// Rows 0 .. sequenceCount in one triangular block.
struct DepthBound {
    std::vector<double> entries;
    static size_t rowStart(int32_t depth) {
        return static_cast<size_t>(depth) * (static_cast<size_t>(depth) + 1) / 2;
    }
    double& at(int32_t depth, int32_t primers) { return entries[rowStart(depth) + static_cast<size_t>(primers - 1)]; }
};

// True when the placement's path score s must be pruned against the bound
// entry b: a set entry lets a path pass only far above it.
inline bool pruneByBound(double b, double s) {
    return b != UNSET_SCORE && (b < 0 ? -b : b) * PRUNE_FACTOR + b > s;
}

// Runs the whole search; the best solution is left in bestProfiles and
// bestPrimerCount. Returns false, after its message, when the bound table
// cannot be allocated.
bool searchPrimerSets(SearchState& state);

}  // namespace vorne
