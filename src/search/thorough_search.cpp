#include "search/thorough_search.hpp"

#include <algorithm>
#include <numeric>

#include "util/clock.hpp"
#include "search/conflict_bound.hpp"
#include "search/cover_bound.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

namespace {

// Restarts are handed out and judged in batches of a fixed size, whatever
// the thread count, so that what a restart starts from never depends on it.
constexpr int32_t RESTART_BATCH = 32;
// Greedy clique runs: one from the first sequence of each of this many
// primers of the depth-first result.
constexpr size_t CLIQUE_STARTS = 16;
// Seeds a greedy cover round grows a primer from.
constexpr int32_t LARGEST_FIRST_SEEDS = 8;

// splitmix64: a small generator whose stream is the same on every platform
// and library, unlike the standard distributions.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Below n (n >= 1), by multiply and shift.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
};

void shuffle(std::vector<int32_t>& items, size_t from, Random& random) {
    for (size_t i = items.size(); i > from + 1; --i) {
        const size_t j = from + random.below(static_cast<uint32_t>(i - from));
        std::swap(items[i - 1], items[j]);
    }
}

double totalScore(const PrimerSet& set) {
    double total = 0.0;
    for (const PrimerGroup& group : set) total += group.primer.score;
    return total;
}

// Places the sequence into the group of `groups` (skipping `skip`) whose
// score it lowers least; false when none takes it.
bool placeBestFit(const ProfileStore& store, int32_t sequence, PrimerSet& groups, size_t skip, PlacementArea& area,
                  PrimerProfile& chosen, const SearchDeadline& deadline) {
    size_t bestGroup = groups.size();
    double leastLoss = 0.0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g == skip) continue;
        if (deadline.passed()) return false;
        const PrimerProfile& primer = groups[g].primer;
        if (evaluatePlacement(store.sequenceProfiles[sequence], primer, store.primerLengthParam,
                              store.degeneracyLimitBits, AlignmentEngine::Fast, area.alignment,
                              area.merged) != PlacementVerdict::Kept)
            continue;
        const double score = profileScore(area.merged.residues, area.merged.breaks, area.merged.length);
        const double loss = primer.score - score;
        if (bestGroup == groups.size() || loss < leastLoss) {
            bestGroup = g;
            leastLoss = loss;
            chosen.assign(area.merged.residues, area.merged.breaks, area.merged.length);
            chosen.score = score;
        }
    }
    if (bestGroup == groups.size()) return false;
    std::swap(groups[bestGroup].primer, chosen);
    groups[bestGroup].members.push_back(sequence);
    return true;
}

// Greedy cover: the primer that takes the most of the sequences left goes
// first. Each round grows a primer from a few seeds drawn from the sequences
// left, placing the others into it in a shuffled order, and keeps the
// largest; the sequences it took leave the pool.
bool buildLargestFirst(const ProfileStore& store, Random& random, int32_t seedsPerRound, PlacementArea& area,
                       const SearchDeadline& deadline, PrimerSet& set) {
    set.clear();
    std::vector<int32_t> left(static_cast<size_t>(store.sequenceCount));
    std::iota(left.begin(), left.end(), 0);
    std::vector<int32_t> order;
    std::vector<uint8_t> taken(static_cast<size_t>(store.sequenceCount), 0);
    while (!left.empty()) {
        PrimerGroup largest;
        for (int32_t seed = 0; seed < seedsPerRound; ++seed) {
            order = left;
            std::swap(order[0], order[random.below(static_cast<uint32_t>(order.size()))]);
            shuffle(order, 1, random);
            PrimerGroup group = openGroup(store, order[0]);
            for (size_t k = 1; k < order.size(); ++k) {
                if (deadline.passed()) return false;
                placeIntoGroup(store, order[k], group, area);
            }
            if (group.members.size() > largest.members.size()) largest = std::move(group);
            if (largest.members.size() == left.size()) break;
        }
        for (int32_t s : largest.members) taken[s] = 1;
        size_t kept = 0;
        for (int32_t s : left)
            if (taken[s] == 0) left[kept++] = s;
        left.resize(kept);
        set.push_back(std::move(largest));
    }
    return true;
}

struct RestartResult {
    bool complete = false;
    PrimerSet set;
};

// Sum of the squared primer sizes: of two sets with as many primers, the one
// with more uneven primers is nearer to losing its smallest.
int64_t unevenness(const PrimerSet& set) {
    int64_t sum = 0;
    for (const PrimerGroup& group : set) sum += static_cast<int64_t>(group.members.size()) * group.members.size();
    return sum;
}

// Ruin and recreate: a few primers of the incumbent, small ones more often,
// are taken apart and their sequences placed anew in a shuffled order, each
// into the primer it changes least or a new one.
bool perturbIncumbent(const ProfileStore& store, const PrimerSet& incumbent, Random& random, PlacementArea& area,
                      const SearchDeadline& deadline, PrimerSet& set) {
    set = incumbent;
    const auto groups = static_cast<uint32_t>(set.size());
    const uint32_t ruined = std::min<uint32_t>(groups, 2 + random.below(3));
    std::vector<uint8_t> picked(groups, 0);
    for (uint32_t r = 0; r < ruined; ++r) {
        // The smaller of two drawn primers, among those not picked yet.
        uint32_t pick = groups;
        for (int draw = 0; draw < 2; ++draw) {
            uint32_t g = random.below(groups);
            while (picked[g] != 0) g = (g + 1) % groups;
            if (pick == groups || set[g].members.size() < set[pick].members.size()) pick = g;
        }
        picked[pick] = 1;
    }
    std::vector<int32_t> loose;
    PrimerSet kept;
    for (uint32_t g = 0; g < groups; ++g) {
        if (picked[g] != 0)
            loose.insert(loose.end(), set[g].members.begin(), set[g].members.end());
        else
            kept.push_back(std::move(set[g]));
    }
    set = std::move(kept);
    shuffle(loose, 0, random);
    PrimerProfile chosen;
    for (int32_t sequence : loose) {
        if (!placeBestFit(store, sequence, set, set.size(), area, chosen, deadline)) {
            if (deadline.passed()) return false;
            set.push_back(openGroup(store, sequence));
        }
    }
    return true;
}

// Restart k does the same work wherever it runs: 0 takes the depth-first
// result apart; every odd one ruins and recreates part of the incumbent (the
// best set of the batches before); the others build a set anew, in turns: a
// shuffled order by first fit; a shuffled order with the clique's sequences
// first (each needs a primer of its own) by best fit; and the greedy cover,
// largest primer first. Each then takes small primers apart.
void runRestart(const ProfileStore& store, uint64_t seed, int64_t k, const PrimerSet& depthFirst,
                const PrimerSet& incumbent, const std::vector<int32_t>& clique, PlacementArea& area,
                const SearchDeadline& deadline, RestartResult& result) {
    PrimerSet& set = result.set;
    Random random{seed ^ (0xd1b54a32d192ed03ull * static_cast<uint64_t>(k))};
    const int64_t kind = (k / 2) % 3;
    if (k == 0) {
        set = depthFirst;
    } else if (k % 2 == 1) {
        if (!perturbIncumbent(store, incumbent, random, area, deadline, set)) return;
    } else if (kind == 0) {
        if (!buildLargestFirst(store, random, LARGEST_FIRST_SEEDS, area, deadline, set)) return;
    } else {
        std::vector<int32_t> order;
        order.reserve(static_cast<size_t>(store.sequenceCount));
        size_t fixed = 0;
        if (kind == 2) {
            order = clique;
            shuffle(order, 0, random);
            fixed = order.size();
            std::vector<uint8_t> inClique(static_cast<size_t>(store.sequenceCount), 0);
            for (int32_t s : clique) inClique[s] = 1;
            for (int32_t s = 0; s < store.sequenceCount; ++s)
                if (inClique[s] == 0) order.push_back(s);
        } else {
            order.resize(static_cast<size_t>(store.sequenceCount));
            std::iota(order.begin(), order.end(), 0);
        }
        shuffle(order, fixed, random);
        if (!buildPrimerSet(store, order, kind == 2 ? FitRule::Best : FitRule::First, area, deadline, set)) return;
    }
    result.complete = dissolveSmallGroups(store, set, area, deadline);
}

}  // namespace

PrimerGroup openGroup(const ProfileStore& store, int32_t sequence) {
    PrimerGroup group;
    group.primer = store.sequenceProfiles[sequence];
    group.primer.score = profileScore(group.primer);
    group.members.push_back(sequence);
    return group;
}

bool placeIntoGroup(const ProfileStore& store, int32_t sequence, PrimerGroup& group, PlacementArea& area) {
    if (evaluatePlacement(store.sequenceProfiles[sequence], group.primer, store.primerLengthParam,
                          store.degeneracyLimitBits, AlignmentEngine::Fast, area.alignment,
                          area.merged) != PlacementVerdict::Kept)
        return false;
    group.primer.assign(area.merged.residues, area.merged.breaks, area.merged.length);
    group.primer.score = profileScore(group.primer);
    group.members.push_back(sequence);
    return true;
}

bool buildPrimerSet(const ProfileStore& store, const std::vector<int32_t>& order, FitRule rule, PlacementArea& area,
                    const SearchDeadline& deadline, PrimerSet& set) {
    set.clear();
    PrimerProfile chosen;
    for (int32_t sequence : order) {
        bool placed = false;
        if (rule == FitRule::First) {
            for (PrimerGroup& group : set) {
                if (deadline.passed()) return false;
                if (placeIntoGroup(store, sequence, group, area)) {
                    placed = true;
                    break;
                }
            }
        } else {
            placed = placeBestFit(store, sequence, set, set.size(), area, chosen, deadline);
        }
        if (deadline.passed()) return false;
        if (!placed) set.push_back(openGroup(store, sequence));
    }
    return true;
}

bool dissolveSmallGroups(const ProfileStore& store, PrimerSet& set, PlacementArea& area,
                         const SearchDeadline& deadline) {
    PrimerProfile chosen;
    for (bool dissolved = true; dissolved;) {
        dissolved = false;
        std::vector<size_t> bySize(set.size());
        std::iota(bySize.begin(), bySize.end(), size_t{0});
        std::stable_sort(bySize.begin(), bySize.end(),
                         [&](size_t a, size_t b) { return set[a].members.size() < set[b].members.size(); });
        for (size_t g : bySize) {
            PrimerSet trial = set;
            bool allPlaced = true;
            for (int32_t sequence : set[g].members) {
                if (!placeBestFit(store, sequence, trial, g, area, chosen, deadline)) {
                    allPlaced = false;
                    break;
                }
            }
            if (deadline.passed()) return false;
            if (allPlaced) {
                trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(g));
                set = std::move(trial);
                dissolved = true;
                break;
            }
        }
    }
    return true;
}

PrimerProfile rebuildPrimer(const ProfileStore& store, const std::vector<int32_t>& members, PlacementArea& area) {
    if (members.empty()) return {};
    PrimerGroup group = openGroup(store, members.front());
    for (size_t k = 1; k < members.size(); ++k)
        if (!placeIntoGroup(store, members[k], group, area)) return {};
    return group.primer;
}

PrimerSet primerSetFromBest(const ProfileStore& store) {
    PrimerSet set(static_cast<size_t>(store.bestPrimerCount));
    for (int32_t k = 0; k < store.bestPrimerCount; ++k) set[k].primer = store.bestProfiles[k];
    for (int32_t s = 0; s < store.sequenceCount; ++s) set[store.bestAssignment[s]].members.push_back(s);
    return set;
}

void storePrimerSet(ProfileStore& store, const PrimerSet& set) {
    store.bestPrimerCount = static_cast<int32_t>(set.size());
    for (size_t k = 0; k < set.size(); ++k) {
        store.bestProfiles[k] = set[k].primer;
        for (int32_t s : set[k].members) store.bestAssignment[s] = static_cast<int32_t>(k);
    }
}

ThoroughSearchReport improvePrimerSet(ProfileStore& store, const ThoroughSettings& settings,
                                const SearchDeadline& deadline,
                                const std::function<void(const DesignProgress&)>& onProgress,
                                uint32_t progressIntervalMilliseconds) {
    ThoroughSearchReport report;
    report.depthFirstPrimerCount = store.bestPrimerCount;
    // Only the primer count is kept per point: a history costs nothing.
    report.improvements.push_back({0, tickCount() - deadline.start, report.depthFirstPrimerCount});
    const PrimerSet depthFirst = primerSetFromBest(store);
    PrimerSet incumbent = depthFirst;
    int64_t incumbentUnevenness = unevenness(incumbent);
    double incumbentScore = totalScore(incumbent);

    const int32_t threads = std::max(settings.threads, 1);
    WorkerPool pool(threads);
    std::vector<std::unique_ptr<PlacementArea>> areas;
    for (int32_t t = 0; t < threads; ++t) areas.push_back(std::make_unique<PlacementArea>());

    std::vector<int32_t> starts;
    for (const PrimerGroup& group : depthFirst) {
        if (starts.size() == CLIQUE_STARTS) break;
        starts.push_back(group.members.front());
    }
    report.clique = greedyConflictClique(store, starts, depthFirst.size(), pool, areas, deadline);
    report.pairwiseBound = static_cast<int32_t>(report.clique.size());
    report.coverBound = windowCoverBound(store, deadline);
    report.lowerBound = std::max(report.pairwiseBound, report.coverBound);

    const uint32_t start = tickCount();
    uint32_t lastProgress = 0;
    std::vector<RestartResult> results(RESTART_BATCH);
    int64_t next = 0;
    while (static_cast<int32_t>(incumbent.size()) > report.lowerBound &&
           (settings.restarts == 0 || next < settings.restarts) && !deadline.passed()) {
        const int64_t left = settings.restarts == 0 ? RESTART_BATCH : settings.restarts - next;
        const auto count = static_cast<int32_t>(std::min<int64_t>(RESTART_BATCH, left));
        pool.run(count, [&](int32_t item, int32_t thread) {
            results[item] = RestartResult{};
            runRestart(store, settings.seed, next + item, depthFirst, incumbent, report.clique, *areas[thread],
                       deadline, results[item]);
        });
        // Judged in restart order, up to the first one the deadline cut:
        // which restarts count never depends on the threads.
        bool cut = false;
        for (int32_t item = 0; item < count; ++item) {
            RestartResult& result = results[item];
            if (!result.complete) {
                cut = true;
                break;
            }
            ++report.restarts;
            // The incumbent: fewest primers, then the most uneven, then the
            // highest score; the first of equals.
            const int64_t uneven = unevenness(result.set);
            const double score = totalScore(result.set);
            const bool fewer = result.set.size() < incumbent.size();
            if (fewer ||
                (result.set.size() == incumbent.size() &&
                 (uneven > incumbentUnevenness || (uneven == incumbentUnevenness && score > incumbentScore)))) {
                incumbent = std::move(result.set);
                incumbentUnevenness = uneven;
                incumbentScore = score;
                if (fewer)
                    report.improvements.push_back(
                        {report.restarts, tickCount() - deadline.start, static_cast<int32_t>(incumbent.size())});
            }
            if (static_cast<int32_t>(incumbent.size()) <= report.lowerBound) break;
        }
        next += count;
        if (cut) break;
        const uint32_t elapsed = tickCount() - start;
        if (onProgress && elapsed - lastProgress >= progressIntervalMilliseconds) {
            lastProgress = elapsed;
            DesignProgress progress;
            progress.thorough = true;
            progress.elapsedMilliseconds = elapsed;
            progress.sequenceCount = store.sequenceCount;
            progress.bestPrimerCount = static_cast<int32_t>(incumbent.size());
            progress.restarts = report.restarts;
            progress.lowerBound = report.lowerBound;
            onProgress(progress);
        }
    }
    // The depth-first result stays unless a set has fewer primers.
    const bool improved = incumbent.size() < depthFirst.size();
    PrimerSet best = improved ? std::move(incumbent) : depthFirst;
    report.primerCount = static_cast<int32_t>(best.size());
    report.provenOptimal = report.primerCount <= report.lowerBound;
    if (!report.provenOptimal) {
        if (deadline.interrupted())
            report.outcome = SearchOutcome::Interrupted;
        else if (settings.restarts == 0 || report.restarts < settings.restarts)
            report.outcome = SearchOutcome::TimeBudgetSpent;
    }
    if (improved) storePrimerSet(store, best);
    report.primers = std::move(best);
    return report;
}

}  // namespace vorne
