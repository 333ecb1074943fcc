// Multiplex pools as a graph colouring: pairs are vertices, clashes edges,
// pools colours. A greedy colouring by saturation (DSatur) gives a first
// count; a backtracking search of the same order then looks for fewer, down
// to the size of a clique, within a fixed number of steps so that a run's
// result does not depend on time.
#include <algorithm>
#include <vector>

#include "vorne/pairs.hpp"

namespace vorne {
namespace {

constexpr int64_t SEARCH_STEPS = 200000;

using Graph = std::vector<std::vector<int32_t>>;

Graph graphOf(int32_t count, const std::vector<std::pair<int32_t, int32_t>>& clashes) {
    Graph graph(static_cast<size_t>(count));
    for (const auto& [a, b] : clashes) {
        if (a == b || a < 0 || b < 0 || a >= count || b >= count) continue;
        graph[static_cast<size_t>(a)].push_back(b);
        graph[static_cast<size_t>(b)].push_back(a);
    }
    for (std::vector<int32_t>& neighbours : graph) {
        std::sort(neighbours.begin(), neighbours.end());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    }
    return graph;
}

// The uncoloured vertex with the most distinct neighbour colours, then the
// most neighbours, then the lowest index; -1 when all are coloured.
int32_t nextVertex(const Graph& graph, const std::vector<int32_t>& colour) {
    int32_t best = -1;
    size_t bestSaturation = 0, bestDegree = 0;
    std::vector<int32_t> seen;
    for (int32_t v = 0; v < static_cast<int32_t>(graph.size()); ++v) {
        if (colour[static_cast<size_t>(v)] >= 0) continue;
        seen.clear();
        for (int32_t u : graph[static_cast<size_t>(v)])
            if (colour[static_cast<size_t>(u)] >= 0) seen.push_back(colour[static_cast<size_t>(u)]);
        std::sort(seen.begin(), seen.end());
        const size_t saturation = static_cast<size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
        const size_t degree = graph[static_cast<size_t>(v)].size();
        if (best < 0 || saturation > bestSaturation || (saturation == bestSaturation && degree > bestDegree)) {
            best = v;
            bestSaturation = saturation;
            bestDegree = degree;
        }
    }
    return best;
}

bool colourFree(const Graph& graph, const std::vector<int32_t>& colour, int32_t v, int32_t c) {
    for (int32_t u : graph[static_cast<size_t>(v)])
        if (colour[static_cast<size_t>(u)] == c) return false;
    return true;
}

int32_t greedyColouring(const Graph& graph, std::vector<int32_t>& colour) {
    colour.assign(graph.size(), -1);
    int32_t used = 0;
    for (int32_t v = nextVertex(graph, colour); v >= 0; v = nextVertex(graph, colour)) {
        int32_t c = 0;
        while (!colourFree(graph, colour, v, c)) ++c;
        colour[static_cast<size_t>(v)] = c;
        used = std::max(used, c + 1);
    }
    return used;
}

// A clique found greedily: a lower bound on the colours any colouring needs.
int32_t greedyClique(const Graph& graph) {
    std::vector<int32_t> order(graph.size());
    for (size_t v = 0; v < order.size(); ++v) order[v] = static_cast<int32_t>(v);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return graph[static_cast<size_t>(a)].size() > graph[static_cast<size_t>(b)].size(); });
    int32_t best = graph.empty() ? 0 : 1;
    for (int32_t start : order) {
        std::vector<int32_t> clique{start};
        for (int32_t v : graph[static_cast<size_t>(start)]) {
            bool all = true;
            for (int32_t member : clique) {
                const std::vector<int32_t>& n = graph[static_cast<size_t>(member)];
                if (member != start && !std::binary_search(n.begin(), n.end(), v)) all = false;
            }
            if (all) clique.push_back(v);
        }
        best = std::max(best, static_cast<int32_t>(clique.size()));
    }
    return best;
}

enum class Search { Found, Impossible, OutOfSteps };

Search colourWith(const Graph& graph, int32_t colours, std::vector<int32_t>& colour, int64_t& steps) {
    const int32_t v = nextVertex(graph, colour);
    if (v < 0) return Search::Found;
    int32_t used = 0;
    for (int32_t c : colour) used = std::max(used, c + 1);
    bool outOfSteps = false;
    // A colour beyond the ones in use is tried once: the others are alike.
    for (int32_t c = 0; c < std::min(colours, used + 1); ++c) {
        if (!colourFree(graph, colour, v, c)) continue;
        if (--steps < 0) return Search::OutOfSteps;
        colour[static_cast<size_t>(v)] = c;
        const Search result = colourWith(graph, colours, colour, steps);
        if (result == Search::Found) return result;
        if (result == Search::OutOfSteps) outOfSteps = true;
        colour[static_cast<size_t>(v)] = -1;
        if (outOfSteps) break;
    }
    return outOfSteps ? Search::OutOfSteps : Search::Impossible;
}

// Into `pools` pools, each vertex in saturation order where it clashes
// least (then the lowest pool), then single moves while they lower the
// clashes.
void leastClashes(const Graph& graph, int32_t pools, std::vector<int32_t>& colour) {
    colour.assign(graph.size(), -1);
    const auto clashesIn = [&](int32_t v, int32_t c) {
        int32_t n = 0;
        for (int32_t u : graph[static_cast<size_t>(v)]) n += colour[static_cast<size_t>(u)] == c;
        return n;
    };
    for (int32_t v = nextVertex(graph, colour); v >= 0; v = nextVertex(graph, colour)) {
        int32_t best = 0;
        for (int32_t c = 1; c < pools; ++c)
            if (clashesIn(v, c) < clashesIn(v, best)) best = c;
        colour[static_cast<size_t>(v)] = best;
    }
    for (int pass = 0; pass < 100; ++pass) {
        bool moved = false;
        for (int32_t v = 0; v < static_cast<int32_t>(graph.size()); ++v) {
            const int32_t here = colour[static_cast<size_t>(v)];
            int32_t best = here;
            for (int32_t c = 0; c < pools; ++c)
                if (clashesIn(v, c) < clashesIn(v, best)) best = c;
            if (best != here) {
                colour[static_cast<size_t>(v)] = best;
                moved = true;
            }
        }
        if (!moved) break;
    }
}

}  // namespace

PoolAssignment assignPools(int32_t count, const std::vector<std::pair<int32_t, int32_t>>& clashes, int32_t maxPools) {
    const Graph graph = graphOf(count, clashes);
    PoolAssignment result;
    std::vector<int32_t> colour;
    int32_t used = greedyColouring(graph, colour);
    const int32_t clique = greedyClique(graph);
    bool proven = used <= clique;
    int64_t steps = SEARCH_STEPS;
    // Fewer colours, one at a time, while the search can tell.
    for (int32_t target = std::min(used, maxPools + 1) - 1; !proven && target >= std::max(clique, 1); --target) {
        std::vector<int32_t> trial(graph.size(), -1);
        const Search search = colourWith(graph, target, trial, steps);
        if (search == Search::Found) {
            colour = trial;
            used = target;
            proven = target <= clique;
        } else {
            proven = search == Search::Impossible && used <= maxPools;
            break;
        }
    }
    if (used > maxPools) {
        leastClashes(graph, maxPools, colour);
        proven = false;
    }
    // Pools numbered by their first pair.
    std::vector<int32_t> number(static_cast<size_t>(std::max(used, maxPools)) + 1, 0);
    result.pool.resize(static_cast<size_t>(count));
    for (int32_t v = 0; v < count; ++v) {
        int32_t& n = number[static_cast<size_t>(colour[static_cast<size_t>(v)])];
        if (n == 0) n = ++result.pools;
        result.pool[static_cast<size_t>(v)] = n;
    }
    result.fewest = proven;
    for (int32_t a = 0; a < count; ++a) {
        for (int32_t b : graph[static_cast<size_t>(a)])
            if (a < b && result.pool[static_cast<size_t>(a)] == result.pool[static_cast<size_t>(b)])
                result.clashesLeft.push_back({a, b});
    }
    return result;
}

}  // namespace vorne
