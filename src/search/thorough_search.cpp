#include "search/thorough_search.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numeric>

#include "util/clock.hpp"
#include "search/conflict_bound.hpp"
#include "search/cover_bound.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

namespace {

// Restarts are judged in batches of a fixed size, whatever the thread count,
// so that what a restart starts from never depends on it.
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

using Placement = SharedPlacementCache::Placement;

// Placements of fewer matrix cells than this are evaluated every time: the
// filter refuses them, or the kernel aligns them, in a few microseconds,
// about what a lookup costs once the cache is larger than the processor's.
constexpr int64_t CACHED_CELLS = 20000;

// A primer that is one sequence whole, as openGroup makes it: placing into it
// tests the pair itself.
bool isWholeSequence(const ProfileStore& store, const PrimerGroup& group) {
    if (group.members.size() != 1) return false;
    const PrimerProfile& only = store.sequenceProfiles[group.members.front()];
    return group.primer.length == only.length && group.primer.residues == only.residues &&
           group.primer.breaks == only.breaks;
}

// True when a member of the group is known to conflict with the sequence, or
// found to by a test of the pair with the first member: no primer that holds
// that member can take the sequence (sequencesMayShare), so the placement
// would be refused. The pair stays known for every later primer that holds
// both.
bool knownToRefuse(const ProfileStore& store, SharedPlacementCache& cache, int32_t sequenceClass,
                   const PrimerGroup& group, bool expensive, PlacementArea& area) {
    if (!cache.keepsPairs()) return false;
    for (int32_t member : group.members)
        if (cache.pair(sequenceClass, cache.sequenceClass(member)) == SharedPlacementCache::Pair::Conflict) return true;
    // Only where the test costs at most about twice the filter on the
    // placement: a primer trimmed far below its first sequence is cheaper
    // to try than the pair.
    const int32_t first = cache.sequenceClass(group.members.front());
    if (!expensive || group.members.size() < 2 || store.sequenceProfiles[first].length > 2 * group.primer.length)
        return false;
    if (cache.pair(sequenceClass, first) != SharedPlacementCache::Pair::Unknown) return false;
    const bool conflict =
        !sequencesMayShare(store.sequenceProfiles[sequenceClass], store.sequenceProfiles[first],
                           store.primerLengthParam, store.degeneracyLimitBits, area.alignment.input);
    cache.recordPair(sequenceClass, first, conflict);
    return conflict;
}

// The placement of the sequence into the group's primer, from what the cache
// knows when it knows it, else evaluated (and remembered there). True when
// kept.
bool placementInto(const ProfileStore& store, SharedPlacementCache* cache, int32_t sequence, PrimerGroup& group,
                   PlacementArea& area, Placement& placement) {
    const PrimerProfile& profile = store.sequenceProfiles[sequence];
    const bool expensive = int64_t{profile.length} * group.primer.length >= CACHED_CELLS;
    const int32_t sequenceClass = cache != nullptr ? cache->sequenceClass(sequence) : 0;
    if (cache != nullptr) {
        if (knownToRefuse(store, *cache, sequenceClass, group, expensive, area)) {
            placement = Placement{};
            return false;
        }
        if (expensive) {
            if (group.primerId == 0) group.primerId = cache->identify(group.primer);
            if (cache->find(sequenceClass, group.primerId, placement)) return placement.kept;
        }
    }
    placement = Placement{};
    const PlacementVerdict verdict = evaluatePlacement(profile, group.primer, store.primerLengthParam,
                                                       store.degeneracyLimitBits, AlignmentEngine::Fast,
                                                       area.alignment, area.merged);
    if (verdict == PlacementVerdict::Kept) {
        auto result = std::make_shared<PrimerProfile>();
        result->assign(area.merged.residues, area.merged.breaks, area.merged.length);
        result->score = profileScore(*result);
        placement.kept = true;
        placement.result = std::move(result);
        // Identified now when the result will be looked up as a primer
        // (a primer that short is identified when first needed).
        if (cache != nullptr && expensive && int64_t{profile.length} * placement.result->length >= CACHED_CELLS)
            placement.resultId = cache->identify(placement.result);
    }
    if (cache != nullptr) {
        // Into a sequence whole, the filter tested the pair.
        if (cache->keepsPairs() && isWholeSequence(store, group))
            cache->recordPair(sequenceClass, cache->sequenceClass(group.members.front()),
                              verdict == PlacementVerdict::Filtered);
        if (expensive) cache->insert(sequenceClass, group.primerId, placement);
    }
    return placement.kept;
}

void takePlacement(int32_t sequence, const Placement& placement, PrimerGroup& group) {
    group.primer = *placement.result;
    group.primerId = placement.resultId;
    group.members.push_back(sequence);
}

// A group's primer before a tentative placement changed it: undone in
// reverse order, each also takes back the member that was added.
struct UndoStep {
    size_t group;
    PrimerProfile primer;
    uint64_t primerId;
};

// Places the sequence into the group of `groups` (skipping `skip`) whose
// score it lowers least; false when none takes it. With `undo`, what the
// placement changed is recorded there.
bool placeBestFit(const ProfileStore& store, SharedPlacementCache* cache, int32_t sequence, PrimerSet& groups,
                  size_t skip, PlacementArea& area, const SearchDeadline& deadline,
                  std::vector<UndoStep>* undo = nullptr) {
    size_t bestGroup = groups.size();
    double leastLoss = 0.0;
    Placement chosen;
    Placement placement;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g == skip) continue;
        if (deadline.passed()) return false;
        if (!placementInto(store, cache, sequence, groups[g], area, placement)) continue;
        const double loss = groups[g].primer.score - placement.result->score;
        if (bestGroup == groups.size() || loss < leastLoss) {
            bestGroup = g;
            leastLoss = loss;
            chosen = std::move(placement);
        }
    }
    if (bestGroup == groups.size()) return false;
    PrimerGroup& group = groups[bestGroup];
    if (undo != nullptr) undo->push_back({bestGroup, std::move(group.primer), group.primerId});
    takePlacement(sequence, chosen, group);
    return true;
}

void undoPlacements(std::vector<UndoStep>& undo, PrimerSet& groups) {
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
        PrimerGroup& group = groups[step->group];
        group.primer = std::move(step->primer);
        group.primerId = step->primerId;
        group.members.pop_back();
    }
    undo.clear();
}

// Grows a primer from order[0] by placing the others into it in turn; false
// when the deadline passed first.
bool growFromSeed(const ProfileStore& store, SharedPlacementCache* cache, const std::vector<int32_t>& order,
                  PlacementArea& area, const SearchDeadline& deadline, PrimerGroup& group) {
    group = openGroup(store, order[0]);
    for (size_t k = 1; k < order.size(); ++k) {
        if (deadline.passed()) return false;
        placeIntoGroup(store, order[k], group, area, cache);
    }
    return true;
}

// One round of the greedy cover, whose seeds any thread may grow: each seed
// is claimed once, from `next`.
struct SeedRound {
    const ProfileStore& store;
    SharedPlacementCache* cache;
    const SearchDeadline& deadline;
    const std::vector<std::vector<int32_t>>& orders;
    int64_t restart;  // whose round it is
    std::vector<PrimerGroup> groups;
    std::vector<uint8_t> complete;
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> finished{0};
    int32_t helpers = 0;  // threads other than the owner in the round, under SeedHelp's lock

    // Grows seeds until none is left to claim.
    void growSeeds(PlacementArea& area) {
        const auto count = static_cast<int32_t>(orders.size());
        for (int32_t seed = next.fetch_add(1); seed < count; seed = next.fetch_add(1)) {
            complete[seed] = growFromSeed(store, cache, orders[seed], area, deadline, groups[seed]) ? 1 : 0;
            finished.fetch_add(1, std::memory_order_acq_rel);
        }
    }
};

// Rounds of the greedy cover open to threads that have nothing else to do:
// on related data one such restart costs as much as many others, and a
// batch waits for its slowest restart.
class SeedHelp {
public:
    explicit SeedHelp(std::condition_variable& idle) : idle_(idle) {}

    // The owner's thread grows seeds along with any helpers and returns once
    // every seed is grown.
    void run(SeedRound& round, PlacementArea& area) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_.push_back(&round);
        }
        idle_.notify_all();
        round.growSeeds(area);
        std::unique_lock<std::mutex> lock(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), &round));
        done_.wait(lock, [&] {
            return round.helpers == 0 && round.finished.load(std::memory_order_acquire) ==
                                             static_cast<int32_t>(round.orders.size());
        });
    }

    // Whether a round of a restart before `restart` (any, when negative)
    // has seeds left: restarts count in order, so the earliest comes first.
    bool wanted(int64_t restart) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const SeedRound* round = earliestOpen();
        return round != nullptr && (restart < 0 || round->restart < restart);
    }

    // Grows seeds of the earliest open round, if there is one.
    void help(PlacementArea& area) {
        SeedRound* round = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            round = earliestOpen();
            if (round == nullptr) return;
            ++round->helpers;
        }
        round->growSeeds(area);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --round->helpers;
        }
        done_.notify_all();
    }

private:
    SeedRound* earliestOpen() const {
        SeedRound* earliest = nullptr;
        for (SeedRound* round : open_)
            if (round->next.load(std::memory_order_relaxed) < static_cast<int32_t>(round->orders.size()) &&
                (earliest == nullptr || round->restart < earliest->restart))
                earliest = round;
        return earliest;
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable& idle_;
    std::vector<SeedRound*> open_;
};

// Greedy cover: the primer that takes the most of the sequences left goes
// first. Each round grows a primer from a few seeds drawn from the sequences
// left, placing the others into it in a shuffled order, and keeps the
// largest; the sequences it took leave the pool. The orders never depend on
// the placements, so with `help` a round's seeds grow side by side, and the
// generator is set back to where the seeds it would have used leave it.
bool buildLargestFirst(const ProfileStore& store, SharedPlacementCache* cache, Random& random, int32_t seedsPerRound,
                       PlacementArea& area, const SearchDeadline& deadline, PrimerSet& set, SeedHelp* help,
                       int64_t restart) {
    set.clear();
    std::vector<int32_t> left(static_cast<size_t>(store.sequenceCount));
    std::iota(left.begin(), left.end(), 0);
    std::vector<std::vector<int32_t>> orders(static_cast<size_t>(seedsPerRound));
    std::vector<uint64_t> drawn(static_cast<size_t>(seedsPerRound));
    std::vector<uint8_t> taken(static_cast<size_t>(store.sequenceCount), 0);
    while (!left.empty()) {
        for (int32_t seed = 0; seed < seedsPerRound; ++seed) {
            std::vector<int32_t>& order = orders[seed];
            order = left;
            std::swap(order[0], order[random.below(static_cast<uint32_t>(order.size()))]);
            shuffle(order, 1, random);
            drawn[seed] = random.state;
        }
        SeedRound round{store, cache, deadline, orders, restart, std::vector<PrimerGroup>(orders.size()),
                        std::vector<uint8_t>(orders.size(), 0)};
        // Alone, a seed is grown only when the ones before it leave it a
        // chance to count.
        const bool together = help != nullptr && left.size() > 1;
        if (together) help->run(round, area);
        PrimerGroup largest;
        int32_t used = seedsPerRound - 1;
        for (int32_t seed = 0; seed < seedsPerRound; ++seed) {
            if (!together)
                round.complete[seed] = growFromSeed(store, cache, orders[seed], area, deadline, round.groups[seed]);
            if (round.complete[seed] == 0) return false;
            if (round.groups[seed].members.size() > largest.members.size()) largest = std::move(round.groups[seed]);
            if (largest.members.size() == left.size()) {
                used = seed;
                break;
            }
        }
        random.state = drawn[used];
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
bool perturbIncumbent(const ProfileStore& store, SharedPlacementCache* cache, const PrimerSet& incumbent,
                      Random& random, PlacementArea& area, const SearchDeadline& deadline, PrimerSet& set) {
    const auto groups = static_cast<uint32_t>(incumbent.size());
    const uint32_t ruined = std::min<uint32_t>(groups, 2 + random.below(3));
    std::vector<uint8_t> picked(groups, 0);
    for (uint32_t r = 0; r < ruined; ++r) {
        // The smaller of two drawn primers, among those not picked yet.
        uint32_t pick = groups;
        for (int draw = 0; draw < 2; ++draw) {
            uint32_t g = random.below(groups);
            while (picked[g] != 0) g = (g + 1) % groups;
            if (pick == groups || incumbent[g].members.size() < incumbent[pick].members.size()) pick = g;
        }
        picked[pick] = 1;
    }
    // Only the primers that stay are copied.
    std::vector<int32_t> loose;
    set.clear();
    for (uint32_t g = 0; g < groups; ++g) {
        if (picked[g] != 0)
            loose.insert(loose.end(), incumbent[g].members.begin(), incumbent[g].members.end());
        else
            set.push_back(incumbent[g]);
    }
    shuffle(loose, 0, random);
    for (int32_t sequence : loose) {
        if (!placeBestFit(store, cache, sequence, set, set.size(), area, deadline)) {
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
void runRestart(const ProfileStore& store, SharedPlacementCache* cache, uint64_t seed, int64_t k, const PrimerSet& depthFirst,
                const PrimerSet& incumbent, const std::vector<int32_t>& clique, PlacementArea& area,
                const SearchDeadline& deadline, SeedHelp* help, RestartResult& result) {
    PrimerSet& set = result.set;
    Random random{seed ^ (0xd1b54a32d192ed03ull * static_cast<uint64_t>(k))};
    const int64_t kind = (k / 2) % 3;
    if (k == 0) {
        set = depthFirst;
    } else if (k % 2 == 1) {
        if (!perturbIncumbent(store, cache, incumbent, random, area, deadline, set)) return;
    } else if (kind == 0) {
        if (!buildLargestFirst(store, cache, random, LARGEST_FIRST_SEEDS, area, deadline, set, help, k)) return;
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
        if (!buildPrimerSet(store, order, kind == 2 ? FitRule::Best : FitRule::First, area, deadline, set, cache))
            return;
    }
    result.complete = dissolveSmallGroups(store, set, area, deadline, cache);
}

}  // namespace

PrimerGroup openGroup(const ProfileStore& store, int32_t sequence) {
    PrimerGroup group;
    group.primer = store.sequenceProfiles[sequence];
    group.primer.score = profileScore(group.primer);
    group.members.push_back(sequence);
    return group;
}

bool placeIntoGroup(const ProfileStore& store, int32_t sequence, PrimerGroup& group, PlacementArea& area,
                    SharedPlacementCache* cache) {
    Placement placement;
    if (!placementInto(store, cache, sequence, group, area, placement)) return false;
    takePlacement(sequence, placement, group);
    return true;
}

bool buildPrimerSet(const ProfileStore& store, const std::vector<int32_t>& order, FitRule rule, PlacementArea& area,
                    const SearchDeadline& deadline, PrimerSet& set, SharedPlacementCache* cache) {
    set.clear();
    for (int32_t sequence : order) {
        bool placed = false;
        if (rule == FitRule::First) {
            for (PrimerGroup& group : set) {
                if (deadline.passed()) return false;
                if (placeIntoGroup(store, sequence, group, area, cache)) {
                    placed = true;
                    break;
                }
            }
        } else {
            placed = placeBestFit(store, cache, sequence, set, set.size(), area, deadline);
        }
        if (deadline.passed()) return false;
        if (!placed) set.push_back(openGroup(store, sequence));
    }
    return true;
}

bool dissolveSmallGroups(const ProfileStore& store, PrimerSet& set, PlacementArea& area,
                         const SearchDeadline& deadline, SharedPlacementCache* cache) {
    // A trial works on the set itself and takes back what it changed when a
    // sequence finds no other primer: no copy of the set per trial.
    std::vector<UndoStep> undo;
    for (bool dissolved = true; dissolved;) {
        dissolved = false;
        std::vector<size_t> bySize(set.size());
        std::iota(bySize.begin(), bySize.end(), size_t{0});
        std::stable_sort(bySize.begin(), bySize.end(),
                         [&](size_t a, size_t b) { return set[a].members.size() < set[b].members.size(); });
        for (size_t g : bySize) {
            bool allPlaced = true;
            for (int32_t sequence : set[g].members) {
                if (!placeBestFit(store, cache, sequence, set, g, area, deadline, &undo)) {
                    allPlaced = false;
                    break;
                }
            }
            if (!allPlaced || deadline.passed()) undoPlacements(undo, set);
            if (deadline.passed()) return false;
            if (allPlaced) {
                undo.clear();
                set.erase(set.begin() + static_cast<std::ptrdiff_t>(g));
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
    std::unique_ptr<SharedPlacementCache> cache;
    if (settings.cacheBytes > 0)
        cache = std::make_unique<SharedPlacementCache>(store.sequenceProfiles, store.sequenceCount, settings.cacheBytes);
    // Every restart copies primers of these two sets: each is identified
    // once here rather than in every restart.
    const auto identifyAll = [&](PrimerSet& set) {
        if (cache == nullptr) return;
        for (PrimerGroup& group : set)
            if (group.primerId == 0) group.primerId = cache->identify(group.primer);
    };
    PrimerSet depthFirst = primerSetFromBest(store);
    identifyAll(depthFirst);
    PrimerSet incumbent = depthFirst;
    int64_t incumbentUnevenness = unevenness(incumbent);
    double incumbentScore = totalScore(incumbent);

    const int32_t threads = std::max(settings.threads, 1);
    WorkerPool pool(threads);
    report.threadsStarted = pool.threads();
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

    // The restarts run as one stream on the threads rather than batch by
    // batch. A batch is still judged whole, in restart order, once its last
    // restart is done; meanwhile idle threads go on with the next batches'
    // even restarts, which build a set anew and read nothing the judging
    // changes. A perturbation starts only once the batches before its own
    // are judged, so every restart does the very work it would batch by
    // batch, whatever the threads and whenever it runs.
    constexpr int64_t AHEAD_BATCHES = 3;
    constexpr int64_t SLOTS = AHEAD_BATCHES * RESTART_BATCH;
    const int64_t limit = settings.restarts == 0 ? INT64_MAX : std::max<int64_t>(settings.restarts, 0);
    const auto batchCount = [&](int64_t batch) {
        return static_cast<int32_t>(std::min<int64_t>(RESTART_BATCH, limit - batch * RESTART_BATCH));
    };
    std::vector<RestartResult> results(SLOTS);
    std::vector<uint8_t> claimed(SLOTS, 0);
    std::vector<uint8_t> done(SLOTS, 0);
    std::mutex mutex;
    std::condition_variable changed;
    SeedHelp help(changed);
    int64_t judged = 0;  // batches judged; restart k's slot is k % SLOTS
    int32_t running = 0;
    bool stopped = static_cast<int32_t>(incumbent.size()) <= report.lowerBound || limit == 0;

    // Judged in restart order, up to the first one the deadline cut (or
    // that never ran): which restarts count never depends on the threads.
    // Stops the stream after a cut, at the bound, or after the last batch.
    const auto judge = [&](int64_t batch) {
        const int32_t count = batchCount(batch);
        for (int32_t item = 0; item < count && !stopped; ++item) {
            const size_t slot = static_cast<size_t>((batch * RESTART_BATCH + item) % SLOTS);
            RestartResult& result = results[slot];
            if (done[slot] == 0 || !result.complete) {
                stopped = true;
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
            if (static_cast<int32_t>(incumbent.size()) <= report.lowerBound) stopped = true;
        }
        for (int32_t item = 0; item < count; ++item) {
            const size_t slot = static_cast<size_t>((batch * RESTART_BATCH + item) % SLOTS);
            claimed[slot] = 0;
            done[slot] = 0;
            results[slot] = RestartResult{};
        }
        ++judged;
        if (judged * RESTART_BATCH >= limit) stopped = true;
        identifyAll(incumbent);
    };
    const auto batchDone = [&](int64_t batch) {
        const int32_t count = batchCount(batch);
        for (int32_t item = 0; item < count; ++item)
            if (done[static_cast<size_t>((batch * RESTART_BATCH + item) % SLOTS)] == 0) return false;
        return true;
    };
    // The first restart that may start now: the current batch's in order,
    // then the even ones of the batches after it.
    const auto claim = [&]() -> int64_t {
        const int64_t first = judged * RESTART_BATCH;
        const int64_t end = std::min(first + SLOTS, limit);
        for (int64_t k = first; k < end; ++k) {
            if (claimed[static_cast<size_t>(k % SLOTS)] != 0) continue;
            if (k % 2 == 1 && k >= first + RESTART_BATCH) continue;
            return k;
        }
        return -1;
    };

    const uint32_t start = tickCount();
    uint32_t lastProgress = 0;
    int64_t judgedAtProgress = 0;
    // The caller's thread reports progress, as it did between batches.
    const auto reportProgress = [&](std::unique_lock<std::mutex>& lock) {
        const uint32_t elapsed = tickCount() - start;
        if (!onProgress || judged == judgedAtProgress || elapsed - lastProgress < progressIntervalMilliseconds) return;
        lastProgress = elapsed;
        judgedAtProgress = judged;
        DesignProgress progress;
        progress.thorough = true;
        progress.elapsedMilliseconds = elapsed;
        progress.sequenceCount = store.sequenceCount;
        progress.bestPrimerCount = static_cast<int32_t>(incumbent.size());
        progress.restarts = report.restarts;
        progress.lowerBound = report.lowerBound;
        lock.unlock();
        onProgress(progress);
        lock.lock();
    };
    pool.run(pool.threads(), [&](int32_t, int32_t thread) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (thread == 0) reportProgress(lock);
            if (stopped || deadline.passed()) break;
            const int64_t k = claim();
            // Seeds of an earlier restart's greedy cover come first.
            if (help.wanted(k)) {
                lock.unlock();
                help.help(*areas[thread]);
                lock.lock();
                continue;
            }
            if (k < 0) {
                // Nothing may start until a running restart ends.
                if (running == 0) break;
                changed.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            const size_t slot = static_cast<size_t>(k % SLOTS);
            claimed[slot] = 1;
            ++running;
            lock.unlock();
            runRestart(store, cache.get(), settings.seed, k, depthFirst, incumbent, report.clique, *areas[thread],
                       deadline, pool.threads() > 1 ? &help : nullptr, results[slot]);
            lock.lock();
            --running;
            done[slot] = 1;
            while (!stopped && batchDone(judged)) judge(judged);
            changed.notify_all();
        }
        changed.notify_all();
    });
    // What the deadline left of the current batch.
    if (!stopped) judge(judged);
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
    if (cache != nullptr) {
        const SharedPlacementCache::Counts counts = cache->counts();
        report.placementLookups = counts.lookups;
        report.placementHits = counts.hits;
        report.cachePeakBytes = counts.peakBytes;
    }
    return report;
}

}  // namespace vorne
