// The thorough search: after the depth-first search, restarts with other
// sequence orders and re-placement of the sequences of small primers look for
// a set with fewer primers, against a lower bound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "profile/profile_store.hpp"
#include "search/placement.hpp"
#include "search/primer_search.hpp"
#include "search/shared_placement_cache.hpp"

namespace vorne {

// One primer and the sequences in it, in the order they were placed: the
// primer is the first sequence whole, each later one aligned, merged and
// trimmed into it, exactly as the depth-first search builds its primers.
struct PrimerGroup {
    PrimerProfile primer;
    std::vector<int32_t> members;
    // The cache's identity of the primer's contents; 0: not known yet.
    uint64_t primerId = 0;
};
using PrimerSet = std::vector<PrimerGroup>;

// First: each sequence goes into the first primer that takes it. Best: into
// the primer whose score it lowers least (first on a tie).
enum class FitRule { First, Best };

// A primer of the one sequence, whole.
PrimerGroup openGroup(const ProfileStore& store, int32_t sequence);

// Places the sequence into the group's primer; false, and the group left as
// it was, when trimming keeps nothing. With a cache, placements are looked
// up there first and remembered there when evaluated: the same outcome,
// less work.
bool placeIntoGroup(const ProfileStore& store, int32_t sequence, PrimerGroup& group, PlacementArea& area,
                    SharedPlacementCache* cache = nullptr);

// Places the sequences in the given order, each into an existing primer by
// the rule or else into a new one. False when the deadline passed first.
bool buildPrimerSet(const ProfileStore& store, const std::vector<int32_t>& order, FitRule rule, PlacementArea& area,
                    const SearchDeadline& deadline, PrimerSet& set, SharedPlacementCache* cache = nullptr);

// Takes the smallest primers apart in turn and places their sequences into
// the other primers (the one each lowers least); a primer goes only when all
// of its sequences find another. Repeats until no primer can go. False when
// the deadline passed first (the set is then still complete and valid).
bool dissolveSmallGroups(const ProfileStore& store, PrimerSet& set, PlacementArea& area,
                         const SearchDeadline& deadline, SharedPlacementCache* cache = nullptr);

// The primers rebuilt from their sequences in the order given; length 0 when
// a placement fails. What the tests check every primer of a result with.
PrimerProfile rebuildPrimer(const ProfileStore& store, const std::vector<int32_t>& members, PlacementArea& area);

// The depth-first search's result (bestProfiles, bestAssignment) as groups:
// it places the sequences in file order.
PrimerSet primerSetFromBest(const ProfileStore& store);

// Writes the set into bestProfiles, bestPrimerCount and bestAssignment.
void storePrimerSet(ProfileStore& store, const PrimerSet& set);

struct ThoroughSettings {
    uint64_t seed = 1;
    // Restarts to run; 0: until the deadline (or a proof of optimality).
    int64_t restarts = 0;
    int32_t threads = 1;
    // The placement cache the restarts share; 0: none (every placement is
    // evaluated, as the tests compare against).
    size_t cacheBytes = SHARED_PLACEMENT_CACHE_BYTES;
};


struct ThoroughSearchReport {
    int32_t depthFirstPrimerCount = 0;  // the depth-first search's
    int32_t primerCount = 0;           // the result's
    int32_t lowerBound = 0;            // the larger of the two below
    int32_t pairwiseBound = 0;         // the clique's size
    int32_t coverBound = 0;            // d_max 1 only: the l_min-mer cover bound, else 0
    bool provenOptimal = false;        // primerCount equals lowerBound
    int64_t restarts = 0;              // completed and counted
    std::vector<int32_t> clique;       // sequences that pairwise cannot share a primer
    // The depth-first set, then every set with fewer primers than all before it.
    std::vector<ThoroughImprovement> improvements;
    PrimerSet primers;                 // the result, as stored, with the order of placement
    // The placement cache: lookups, hits and the most bytes it held.
    int64_t placementLookups = 0;
    int64_t placementHits = 0;
    size_t cachePeakBytes = 0;
    int32_t threadsStarted = 1;        // fewer than settings.threads where the system refused threads
    SearchOutcome outcome = SearchOutcome::Complete;
};

// Starts from the depth-first search's result in the store and leaves there
// the best set found: fewer primers, or the same set. The result depends on
// the seed and on how many restarts completed, never on which thread ran
// what: restart k always does the same work, and the restarts counted are
// 0 .. k-1 without a gap. Stops early when the set meets the bound.
ThoroughSearchReport improvePrimerSet(ProfileStore& store, const ThoroughSettings& settings,
                                const SearchDeadline& deadline,
                                const std::function<void(const DesignProgress&)>& onProgress = {},
                                uint32_t progressIntervalMilliseconds = 1000);

}  // namespace vorne
