#include "search/conflict_bound.hpp"

#include <algorithm>

#include "profile/window_filter.hpp"

namespace vorne {

namespace {

// Pair tests handed to the pool at once: the deadline is looked at between
// batches.
constexpr int32_t PAIR_BATCH = 4096;
// Pair tests are counted in matrix cells (the product of the two lengths),
// so that the work, and with it the clique found, depends on the input alone,
// never on the threads (only a deadline can cut it shorter). Every pair among the candidates is
// tested, and the greedy picks by conflict count, when that costs at most
// FULL_TEST_CELLS; all the greedy runs together test at most
// PAIR_TEST_CELLS (the filter covers several G cells a second a thread).
constexpr int64_t FULL_TEST_CELLS = int64_t{10} * 1000 * 1000 * 1000;
// ... and at most this many pairs, for the byte matrix of their outcomes.
constexpr int64_t FULL_TEST_PAIRS = int64_t{4} * 1000 * 1000;
constexpr int64_t PAIR_TEST_CELLS = int64_t{40} * 1000 * 1000 * 1000;

struct CliqueSearch {
    const ProfileStore& store;
    WorkerPool& pool;
    std::vector<std::unique_ptr<PlacementArea>>& areas;
    const SearchDeadline& deadline;
    int64_t cellsLeft = PAIR_TEST_CELLS;

    int64_t cells(int32_t a, int32_t b) const {
        return int64_t{store.sequenceProfiles[a].length} * store.sequenceProfiles[b].length;
    }

    // Takes the cost of some tests from what is left; false when it is more.
    bool spend(int64_t cost) {
        if (cost > cellsLeft) return false;
        cellsLeft -= cost;
        return true;
    }

    bool conflict(int32_t a, int32_t b, int32_t thread) {
        return !sequencesMayShare(store.sequenceProfiles[a], store.sequenceProfiles[b], store.primerLengthParam,
                                  store.degeneracyLimitBits, areas[thread]->alignment.input);
    }

    // Runs task(index, thread) for index 0 .. count-1 on the pool, a batch at
    // a time; false when the deadline passed first.
    template <typename Task>
    bool runBatched(size_t count, const Task& task) {
        for (size_t first = 0; first < count; first += PAIR_BATCH) {
            if (deadline.passed()) return false;
            const auto items = static_cast<int32_t>(std::min<size_t>(PAIR_BATCH, count - first));
            pool.run(items, [&](int32_t item, int32_t thread) { task(first + static_cast<size_t>(item), thread); });
        }
        return true;
    }

    // The candidates that conflict with v, in their order; false when the
    // deadline passed or the cells ran out first.
    bool keepConflicting(std::vector<int32_t>& candidates, int32_t v) {
        int64_t cost = 0;
        for (int32_t c : candidates) cost += cells(v, c);
        if (!spend(cost)) return false;
        std::vector<uint8_t> conflicts(candidates.size(), 0);
        const bool done = runBatched(candidates.size(), [&](size_t k, int32_t thread) {
            conflicts[k] = candidates[k] != v && conflict(v, candidates[k], thread) ? 1 : 0;
        });
        if (!done) return false;
        size_t kept = 0;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (conflicts[k] != 0) candidates[kept++] = candidates[k];
        candidates.resize(kept);
        return true;
    }

    // Every pair among few candidates: the greedy then picks the candidate
    // with the most conflicts among those left, first in order on a tie.
    void finishByCounts(std::vector<int32_t> candidates, std::vector<int32_t>& clique) {
        const size_t m = candidates.size();
        std::vector<uint8_t> matrix(m * m, 0);
        const bool done = runBatched(m, [&](size_t a, int32_t thread) {
            for (size_t b = a + 1; b < m; ++b) {
                const uint8_t c = conflict(candidates[a], candidates[b], thread) ? 1 : 0;
                matrix[a * m + b] = c;
                matrix[b * m + a] = c;
            }
        });
        if (!done) return;
        // Conflicts of each candidate among those left, kept up to date as
        // candidates leave: O(m^2) in all.
        std::vector<int64_t> conflicts(m, 0);
        for (size_t x = 0; x < m; ++x)
            for (size_t y = 0; y < m; ++y) conflicts[x] += matrix[x * m + y];
        std::vector<size_t> left(m);
        for (size_t k = 0; k < m; ++k) left[k] = k;
        std::vector<size_t> gone;
        while (!left.empty()) {
            size_t pick = 0;
            for (size_t x = 1; x < left.size(); ++x)
                if (conflicts[left[x]] > conflicts[left[pick]]) pick = x;
            const size_t v = left[pick];
            clique.push_back(candidates[v]);
            size_t kept = 0;
            gone.clear();
            for (size_t y : left) {
                if (matrix[v * m + y] != 0)
                    left[kept++] = y;
                else
                    gone.push_back(y);
            }
            left.resize(kept);
            for (size_t y : gone)
                for (size_t x : left) conflicts[x] -= matrix[x * m + y];
        }
    }

    std::vector<int32_t> run(int32_t start) {
        std::vector<int32_t> clique{start};
        std::vector<int32_t> candidates;
        candidates.reserve(static_cast<size_t>(store.sequenceCount));
        for (int32_t i = 0; i < store.sequenceCount; ++i) candidates.push_back(i);
        int32_t v = start;
        for (;;) {
            if (!keepConflicting(candidates, v)) return clique;
            if (candidates.empty()) return clique;
            int64_t lengths = 0;
            int64_t squares = 0;
            for (int32_t c : candidates) {
                lengths += store.sequenceProfiles[c].length;
                squares += int64_t{store.sequenceProfiles[c].length} * store.sequenceProfiles[c].length;
            }
            const int64_t allPairs = (lengths * lengths - squares) / 2;
            const auto m = static_cast<int64_t>(candidates.size());
            if (m * (m - 1) / 2 <= FULL_TEST_PAIRS && allPairs <= FULL_TEST_CELLS && spend(allPairs)) {
                finishByCounts(std::move(candidates), clique);
                return clique;
            }
            v = candidates.front();
            clique.push_back(v);
        }
    }
};

}  // namespace

bool sequencesMayShare(const PrimerProfile& a, const PrimerProfile& b, int32_t primerLengthParam, double limitBits,
                       AlignmentInput& input) {
    loadAlignmentInputs(a, b, input);
    return placementMayKeepWindow(input, primerLengthParam, limitBits);
}

std::vector<int32_t> greedyConflictClique(const ProfileStore& store, const std::vector<int32_t>& starts,
                                          size_t enough, WorkerPool& pool,
                                          std::vector<std::unique_ptr<PlacementArea>>& areas,
                                          const SearchDeadline& deadline) {
    CliqueSearch search{store, pool, areas, deadline};
    std::vector<int32_t> best;
    if (store.sequenceCount == 0) return best;
    std::vector<int32_t> from = starts;
    if (from.empty()) from.push_back(0);
    for (int32_t start : from) {
        if (deadline.passed() || search.cellsLeft <= 0) break;
        std::vector<int32_t> clique = search.run(start);
        if (clique.size() > best.size()) best = std::move(clique);
        if (best.size() >= enough) break;
    }
    if (best.empty()) best.push_back(from.front());  // one sequence needs one primer
    return best;
}

bool isConflictClique(const ProfileStore& store, const std::vector<int32_t>& members, AlignmentInput& input) {
    for (size_t x = 0; x < members.size(); ++x)
        for (size_t y = x + 1; y < members.size(); ++y)
            if (members[x] == members[y] ||
                sequencesMayShare(store.sequenceProfiles[members[x]], store.sequenceProfiles[members[y]],
                                  store.primerLengthParam, store.degeneracyLimitBits, input))
                return false;
    return true;
}

}  // namespace vorne
