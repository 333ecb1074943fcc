// Placements already evaluated, shared by the threads of the thorough
// search: by the sequence's class (identical sequences place identically)
// and the identity of the exact primer contents it met. Restarts meet the
// same primers again and again (every first placement into a new primer is a
// pairwise one, and a perturbation keeps most of the incumbent's primers), so
// most placements are looked up instead of aligned anew.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "profile/profile_store.hpp"

namespace vorne {

// A primer that placements and groups share without copying its positions.
using SharedPrimer = std::shared_ptr<const PrimerProfile>;

inline constexpr size_t SHARED_PLACEMENT_CACHE_BYTES = size_t{32} << 20;

class SharedPlacementCache {
public:
    // What placing a sequence into a primer gives: kept, the merged and
    // trimmed primer (its score set) and the identity of its contents.
    struct Placement {
        bool kept = false;
        uint64_t resultId = 0;
        SharedPrimer result;
    };
    struct Counts {
        int64_t lookups = 0;
        int64_t hits = 0;
        size_t bytes = 0;      // held now
        size_t peakBytes = 0;  // the most held at once
    };

    // The budget is split evenly over the shards; a shard that would grow
    // beyond its part drops everything it holds (an identity handed out
    // stays valid: it never names other contents).
    SharedPlacementCache(const std::vector<PrimerProfile>& sequenceProfiles, int32_t sequenceCount,
                         size_t byteBudget);
    SharedPlacementCache(const SharedPlacementCache&) = delete;
    SharedPlacementCache& operator=(const SharedPlacementCache&) = delete;

    int32_t sequenceClass(int32_t sequence) const { return classes_[static_cast<size_t>(sequence)]; }

    // The identity of the primer's contents (positions and flags, not the
    // score): equal contents get the same one while the cache remembers
    // them, and an identity never names two different contents. Never 0.
    uint64_t identify(const PrimerProfile& primer);
    uint64_t identify(const SharedPrimer& primer);

    // What is known of two sequences: whether any primer built by placing
    // sequences into one another can hold both (sequencesMayShare). Kept
    // for every pair while that costs at most a quarter of the budget.
    enum class Pair { Unknown, MayShare, Conflict };
    bool keepsPairs() const { return pairWords_ > 0; }
    Pair pair(int32_t a, int32_t b) const;
    void recordPair(int32_t a, int32_t b, bool conflict);

    // False when the placement of a sequence of this class into the primer
    // of this identity is not known.
    bool find(int32_t sequenceClass, uint64_t primerId, Placement& placement);
    void insert(int32_t sequenceClass, uint64_t primerId, const Placement& placement);

    Counts counts() const;

private:
    static constexpr size_t SHARDS = 64;
    struct Known {
        uint64_t id;
        SharedPrimer primer;
    };
    struct Shard {
        std::mutex mutex;
        // Contents by their hash, to find their identity.
        std::unordered_multimap<uint64_t, Known> primers;
        // Placements by class and primer identity.
        std::unordered_map<uint64_t, Placement> placements;
        uint64_t nextId = 1;
        size_t bytes = 0;
        int64_t lookups = 0;
        int64_t hits = 0;
    };
    uint64_t identifyIn(const PrimerProfile& primer, const SharedPrimer* shared);
    // Makes room for `size` more bytes in the shard, whose lock is held.
    void charge(Shard& shard, size_t size);

    std::vector<int32_t> classes_;
    // Two bits of a count x count matrix per pair, both ways round: known,
    // and conflict (set before known).
    size_t count_ = 0;
    size_t pairWords_ = 0;
    std::unique_ptr<std::atomic<uint64_t>[]> pairKnown_;
    std::unique_ptr<std::atomic<uint64_t>[]> pairConflict_;
    size_t shardBudget_;
    std::unique_ptr<Shard[]> shards_;
    std::atomic<size_t> bytes_{0};
    std::atomic<size_t> peakBytes_{0};
};

}  // namespace vorne
