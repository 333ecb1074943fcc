// Depth-first search over the placements of every sequence into primers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "search/placement.hpp"
#include "vorne/design.hpp"

namespace vorne {

// The bound table: for every depth d and primer count k (1 <= k <= d), the
// highest path score seen at the bound test there, UNSET_SCORE until then.
// A row grows to the largest primer count tested at its depth, so the table
// costs what the search touches: about depth x primers found, not depth^2/2.
struct DepthBound {
    std::vector<std::vector<double>> rows;
    explicit DepthBound(int32_t sequenceCount) : rows(static_cast<size_t>(sequenceCount) + 1) {}
    // Throws std::bad_alloc when a row cannot grow.
    double& at(int32_t depth, int32_t primers) {
        std::vector<double>& row = rows[static_cast<size_t>(depth)];
        if (row.size() < static_cast<size_t>(primers)) row.resize(static_cast<size_t>(primers), UNSET_SCORE);
        return row[static_cast<size_t>(primers - 1)];
    }
};

// True when the placement's path score s must be pruned against the bound
// entry b: a set entry lets a path pass only far above it.
inline bool pruneByBound(double b, double s) {
    return b != UNSET_SCORE && (b < 0 ? -b : b) * PRUNE_FACTOR + b > s;
}

enum class SearchOutcome { Complete, TimeBudgetSpent, Interrupted, OutOfMemory };

// When work that may be cut short has to stop, as a StopCondition asks: a
// stop flag, or a budget of milliseconds from a start tick (0: none).
struct SearchDeadline {
    const std::atomic<bool>* stopRequested = nullptr;
    uint32_t start = 0;
    uint32_t budgetMilliseconds = 0;
    bool interrupted() const { return stopRequested && stopRequested->load(std::memory_order_relaxed); }
    bool spent() const;
    bool passed() const { return interrupted() || spent(); }
};

// Runs the search; the best solution found is left in bestProfiles,
// bestPrimerCount and bestAssignment, also when the search is stopped early.
// OutOfMemory when the bound table or a work area cannot grow.
SearchOutcome searchPrimerSets(SearchState& state, const StopCondition& control = {});

}  // namespace vorne
