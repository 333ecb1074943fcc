#include "search/primer_search.hpp"

#include <new>

#include "util/clock.hpp"

namespace vorne {

bool SearchDeadline::spent() const {
    return budgetMilliseconds != 0 && tickCount() - start >= budgetMilliseconds;
}

namespace {

SearchOutcome runSearch(SearchState& state, const StopCondition& control, uint32_t start) {
    ProfileStore& store = state.store;
    const int32_t n = store.sequenceCount;
    // Only rows 0 .. sequenceCount can be reached.
    DepthBound bound(n);

    std::vector<int32_t>& candidate = state.candidate;
    std::vector<int32_t>& primerCount = state.primerCount;
    int32_t depth = 0;
    candidate[0] = 0;
    primerCount[0] = 0;
    prepareSearch(state);
    enterDepth(state, 0);

    // Moves of the loop: after a placement the search either tries the next
    // candidate, descends, or leaves the depth (undo, then step back).
    enum class Next { TryCandidate, LeaveDepth, StepBack };
    Next next = Next::TryCandidate;
    uint64_t placements = 0;
    int32_t deepest = 0;
    uint32_t lastProgress = 0;
    // With a budget or a progress report the clock is read at every step: a
    // monotonic clock read costs tens of nanoseconds, a placement at least a
    // record copy, and one placement may take milliseconds.
    auto progressAt = [&](uint32_t elapsed, int32_t shownDepth) {
        DesignProgress progress;
        progress.elapsedMilliseconds = elapsed;
        progress.sequenceCount = n;
        progress.bestPrimerCount = store.bestPrimerCount;
        progress.placements = placements;
        progress.depth = shownDepth;
        progress.deepest = deepest;
        return progress;
    };
    const bool watchClock = control.maxMilliseconds != 0 || static_cast<bool>(control.onProgress);
    for (;;) {
        if (control.stop && control.stop->load(std::memory_order_relaxed))
            return SearchOutcome::Interrupted;
        if (watchClock) {
            const uint32_t elapsed = tickCount() - start;
            if (control.maxMilliseconds != 0 && elapsed >= control.maxMilliseconds)
                return SearchOutcome::TimeBudgetSpent;
            if (control.onProgress && elapsed - lastProgress >= control.progressIntervalMilliseconds) {
                lastProgress = elapsed;
                control.onProgress(progressAt(elapsed, depth));
            }
        }

        if (next == Next::LeaveDepth) {
            restorePrimer(state, depth);
            next = Next::StepBack;
        }
        if (next == Next::StepBack) {
            --depth;
            if (depth < 0) break;
            restorePrimer(state, depth);
            ++candidate[depth];
            next = Next::TryCandidate;
        }

        if (candidate[depth] > primerCount[depth]) {
            next = Next::StepBack;  // every candidate of this depth was tried
            continue;
        }
        ++placements;
        if (placeSequence(state, depth) == 0) {
            restorePrimer(state, depth);
            ++candidate[depth];
            continue;
        }
        const int32_t k = primerCount[depth + 1];
        const double s = store.pathScore[depth + 1];
        if (k >= store.bestPrimerCount) {
            next = Next::LeaveDepth;
            continue;
        }
        double& b = bound.at(depth + 1, k);
        if (pruneByBound(b, s)) {
            if (s > b) b = s;
            next = Next::LeaveDepth;
            continue;
        }
        b = s;
        if (depth == n - 1) {
            recordBestSolution(state);
            next = Next::LeaveDepth;
            continue;
        }
        ++depth;
        if (depth > deepest) deepest = depth;
        candidate[depth] = 0;
        enterDepth(state, depth);
    }
    // The last report shows how deep the search went, not where it ended.
    if (control.onProgress) control.onProgress(progressAt(tickCount() - start, deepest));
    return SearchOutcome::Complete;
}

}  // namespace

SearchOutcome searchPrimerSets(SearchState& state, const StopCondition& control) {
    ProfileStore& store = state.store;
    const int32_t n = store.sequenceCount;
    if (n == 0) return SearchOutcome::Complete;
    const uint32_t start = tickCount();

    try {
        return runSearch(state, control, start);
    } catch (const std::bad_alloc&) {
        return SearchOutcome::OutOfMemory;
    }
}

}  // namespace vorne
