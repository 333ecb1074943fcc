#include "search/cover_bound.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorne {

namespace {

// Beyond these the bound is not tried: the windows of all sequences, and the
// simplex tableau (rows x columns doubles).
constexpr int64_t MAX_WINDOWS = int64_t{1} * 1000 * 1000;
constexpr int64_t MAX_TABLEAU = int64_t{4} * 1000 * 1000;
constexpr int32_t MAX_PIVOTS = 100000;
constexpr double EPSILON = 1e-9;
// Weights are checked as integers of this many units.
constexpr double WEIGHT_UNITS = 16777216.0;

// Every l_min-mer of plain bases, as a key: exact below 33 bases (two bits a
// base), a polynomial hash above. Two l_min-mers with one key merge their
// holders, which only makes the bound weaker.
struct Window {
    uint64_t key;
    int32_t sequence;
    bool operator<(const Window& other) const {
        return key != other.key ? key < other.key : sequence < other.sequence;
    }
    bool operator==(const Window& other) const = default;
};

bool collectWindows(const ProfileStore& store, std::vector<Window>& windows) {
    const int32_t length = store.primerLengthParam;
    int64_t total = 0;
    for (int32_t s = 0; s < store.sequenceCount; ++s)
        total += std::max(0, store.sequenceProfiles[s].length - length + 1);
    if (total > MAX_WINDOWS) return false;
    windows.reserve(static_cast<size_t>(total));
    constexpr uint64_t MULTIPLIER = 0x9e3779b97f4a7c15ull;
    uint64_t power = 1;  // MULTIPLIER^(length-1), to drop the oldest base of a hash
    for (int32_t k = 1; k < length; ++k) power *= MULTIPLIER;
    const uint64_t mask = length >= 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * length)) - 1;
    for (int32_t s = 0; s < store.sequenceCount; ++s) {
        const PrimerProfile& profile = store.sequenceProfiles[s];
        uint64_t key = 0;
        int32_t run = 0;  // plain bases ending here
        for (int32_t i = 0; i < profile.length; ++i) {
            const BaseMask base = profile.residues[i];
            if (__builtin_popcount(base) != 1) {
                run = 0;
                key = 0;
                continue;
            }
            const auto code = static_cast<uint64_t>(__builtin_ctz(base));
            if (length <= 32) {
                key = ((key << 2) | code) & mask;
            } else {
                if (run >= length) key -= power * (static_cast<uint64_t>(__builtin_ctz(profile.residues[i - length])) + 1);
                key = key * MULTIPLIER + code + 1;
            }
            if (++run >= length) windows.push_back({key, s});
        }
    }
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    return true;
}

bool isSubset(const std::vector<int32_t>& small, const std::vector<int32_t>& large) {
    return std::includes(large.begin(), large.end(), small.begin(), small.end());
}

// The holder sets of the l_min-mers, without repeats and without sets that
// lie inside another (their constraints follow from the larger one's).
std::vector<std::vector<int32_t>> maximalHolderSets(const std::vector<Window>& windows, int32_t sequenceCount) {
    std::vector<std::vector<int32_t>> sets;
    for (size_t first = 0; first < windows.size();) {
        size_t last = first;
        std::vector<int32_t> holders;
        while (last < windows.size() && windows[last].key == windows[first].key) holders.push_back(windows[last++].sequence);
        sets.push_back(std::move(holders));
        first = last;
    }
    std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    std::vector<std::vector<int32_t>> kept;
    std::vector<std::vector<size_t>> keptHolding(static_cast<size_t>(sequenceCount));  // kept sets by member
    for (std::vector<int32_t>& set : sets) {
        bool inside = false;
        for (size_t k : keptHolding[set.front()])
            if (isSubset(set, kept[k])) {
                inside = true;
                break;
            }
        if (inside) continue;
        for (int32_t s : set) keptHolding[s].push_back(kept.size());
        kept.push_back(std::move(set));
    }
    return kept;
}

// Maximises the sum of y over the variables subject to, for every row, the
// sum of its members' y at most 1, y >= 0: a tableau simplex from the slack
// basis with Bland's rule, which cannot cycle. Empty when the pivots ran out
// or the deadline passed.
std::vector<double> solvePacking(const std::vector<std::vector<int32_t>>& rows, int32_t variables,
                                 const SearchDeadline& deadline) {
    const size_t m = rows.size();
    const size_t width = static_cast<size_t>(variables) + m + 1;  // y, slacks, right-hand side
    std::vector<double> tableau(m * width, 0.0);
    std::vector<double> objective(width, 0.0);
    std::vector<size_t> basis(m);
    for (size_t i = 0; i < m; ++i) {
        for (int32_t s : rows[i]) tableau[i * width + static_cast<size_t>(s)] = 1.0;
        tableau[i * width + static_cast<size_t>(variables) + i] = 1.0;
        tableau[i * width + width - 1] = 1.0;
        basis[i] = static_cast<size_t>(variables) + i;
    }
    // Variables in no row (sequences without a plain l_min-mer) are left out.
    for (const std::vector<int32_t>& members : rows)
        for (int32_t s : members) objective[static_cast<size_t>(s)] = -1.0;
    for (int32_t pivot = 0;; ++pivot) {
        if (pivot == MAX_PIVOTS || (pivot % 64 == 0 && deadline.passed())) return {};
        size_t entering = width;
        for (size_t j = 0; j + 1 < width; ++j)
            if (objective[j] < -EPSILON) {
                entering = j;
                break;
            }
        if (entering == width) break;
        size_t leaving = m;
        double bestRatio = 0.0;
        for (size_t i = 0; i < m; ++i) {
            const double a = tableau[i * width + entering];
            if (a <= EPSILON) continue;
            const double ratio = tableau[i * width + width - 1] / a;
            if (leaving == m || ratio < bestRatio - EPSILON ||
                (ratio <= bestRatio + EPSILON && basis[i] < basis[leaving])) {
                leaving = i;
                bestRatio = ratio;
            }
        }
        if (leaving == m) return {};  // unbounded: cannot happen with rows of 1s
        double* row = &tableau[leaving * width];
        const double scale = row[entering];
        for (size_t j = 0; j < width; ++j) row[j] /= scale;
        for (size_t i = 0; i < m; ++i) {
            if (i == leaving) continue;
            double* other = &tableau[i * width];
            const double factor = other[entering];
            if (factor == 0.0) continue;
            for (size_t j = 0; j < width; ++j) other[j] -= factor * row[j];
        }
        const double factor = objective[entering];
        for (size_t j = 0; j < width; ++j) objective[j] -= factor * row[j];
        basis[leaving] = entering;
    }
    std::vector<double> y(static_cast<size_t>(variables), 0.0);
    for (size_t i = 0; i < m; ++i)
        if (basis[i] < static_cast<size_t>(variables)) y[basis[i]] = tableau[i * width + width - 1];
    return y;
}

}  // namespace

int32_t windowCoverBound(const ProfileStore& store, const SearchDeadline& deadline) {
    if (store.degeneracyLimitBits != 0.0 || store.sequenceCount == 0) return 0;
    std::vector<Window> windows;
    if (!collectWindows(store, windows)) return 0;
    const std::vector<std::vector<int32_t>> rows = maximalHolderSets(windows, store.sequenceCount);
    std::vector<uint8_t> held(static_cast<size_t>(store.sequenceCount), 0);
    for (const Window& window : windows) held[window.sequence] = 1;
    int64_t alone = 0;  // sequences without a plain l_min-mer: a primer each
    for (uint8_t h : held) alone += h == 0 ? 1 : 0;
    if (rows.empty()) return static_cast<int32_t>(alone);
    if (static_cast<int64_t>(rows.size()) * (store.sequenceCount + static_cast<int64_t>(rows.size())) > MAX_TABLEAU)
        return 0;
    const std::vector<double> y = solvePacking(rows, store.sequenceCount, deadline);
    if (y.empty()) return 0;

    // The check, in integers: weights rounded down, scaled by the fullest row.
    std::vector<int64_t> units(y.size(), 0);
    int64_t total = 0;
    for (size_t s = 0; s < y.size(); ++s) {
        units[s] = y[s] > 0.0 ? static_cast<int64_t>(std::floor(y[s] * WEIGHT_UNITS)) : 0;
        total += units[s];
    }
    int64_t fullest = 0;
    for (const std::vector<int32_t>& row : rows) {
        int64_t sum = 0;
        for (int32_t s : row) sum += units[s];
        fullest = std::max(fullest, sum);
    }
    if (fullest == 0) return static_cast<int32_t>(alone);
    return static_cast<int32_t>(alone + (total + fullest - 1) / fullest);
}

}  // namespace vorne
