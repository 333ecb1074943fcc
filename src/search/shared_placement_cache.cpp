/*
 * Gives primer contents an identity and remembers placement results under sequence class and
 * identity, beside an optional bit table of conflicting class pairs. A caller identifies a primer,
 * looks the placement up, and on a miss evaluates and inserts it. Both maps are split over shards
 * with a mutex each, and a primer and its placements may lie in different shards; the pair table
 * uses atomics instead. All of it is charged to one byte budget, and a shard that runs out is
 * emptied whole.
 */
#include "search/shared_placement_cache.hpp"

#include "search/placement_cache.hpp"

namespace vorne {

namespace {

// Each step can be undone, so distinct inputs stay distinct, and the top six bits, which pick the
// shard, come to depend on the low ones. Unmixed, a small key such as 1097733 would land in shard
// 0.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t contentsHash(const PrimerProfile& primer) { return mix(positionsHash(primer)); }

// A map node: its key, value, link and bucket, and what the allocator adds.
constexpr size_t NODE_OVERHEAD = 48;

size_t contentsBytes(const PrimerProfile& primer) {
    // The record, its two position arrays and the shared pointer's block.
    return sizeof(PrimerProfile) + 2 * static_cast<size_t>(primer.length) + 96;
}

// Class 5 with identity 67 gives 67 * 16384 + 5 = 1097733; a wider class would overlap the
// identity's bits.
uint64_t placementKey(int32_t sequenceClass, uint64_t primerId) {
    static_assert(MAX_SEQUENCES < (1 << 14), "a class fits 14 bits of the key");
    return primerId << 14 | static_cast<uint64_t>(sequenceClass);
}

}  // namespace

SharedPlacementCache::SharedPlacementCache(const std::vector<PrimerProfile>& sequenceProfiles, int32_t sequenceCount,
                                           size_t byteBudget)
    : classes_(sequenceClasses(sequenceProfiles, sequenceCount)),
      count_(static_cast<size_t>(sequenceCount)),
      shards_(std::make_unique<Shard[]>(SHARDS)) {
    const size_t words = (count_ * count_ + 63) / 64;
    // 1000 sequences take 15625 words per table, 250000 bytes for both. When the tables cost too
    // much, the arrays stay null, so callers must check keepsPairs() before pair() or
    // recordPair().
    if (2 * words * sizeof(uint64_t) <= byteBudget / 4) {
        pairWords_ = words;
        pairKnown_ = std::make_unique<std::atomic<uint64_t>[]>(words);
        pairConflict_ = std::make_unique<std::atomic<uint64_t>[]>(words);
        for (size_t w = 0; w < words; ++w) {
            pairKnown_[w].store(0, std::memory_order_relaxed);
            pairConflict_[w].store(0, std::memory_order_relaxed);
        }
        bytes_ = 2 * words * sizeof(uint64_t);
        peakBytes_ = bytes_.load();
    }
    shardBudget_ = (byteBudget - bytes_.load()) / SHARDS;
}

SharedPlacementCache::Pair SharedPlacementCache::pair(int32_t a, int32_t b) const {
    const size_t bit = static_cast<size_t>(a) * count_ + static_cast<size_t>(b);
    const uint64_t mask = uint64_t{1} << (bit % 64);
    // Acquire pairs with the release in recordPair: whoever sees the known bit also sees the
    // conflict bit set before it.
    if ((pairKnown_[bit / 64].load(std::memory_order_acquire) & mask) == 0) return Pair::Unknown;
    return (pairConflict_[bit / 64].load(std::memory_order_relaxed) & mask) != 0 ? Pair::Conflict : Pair::MayShare;
}

void SharedPlacementCache::recordPair(int32_t a, int32_t b, bool conflict) {
    // With 100 sequences, pair (2, 5) sets bit 205 (word 3, bit 13) and bit 502 (word 7, bit 54).
    // fetch_or keeps what other threads set in the same word.
    for (const size_t bit : {static_cast<size_t>(a) * count_ + static_cast<size_t>(b),
                             static_cast<size_t>(b) * count_ + static_cast<size_t>(a)}) {
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if (conflict) pairConflict_[bit / 64].fetch_or(mask, std::memory_order_relaxed);
        pairKnown_[bit / 64].fetch_or(mask, std::memory_order_release);
    }
}

// Callers have checked that `size` alone fits the shard's budget, so an emptied shard has room.
// nextId is not reset, which keeps dropped identities from being reused.
void SharedPlacementCache::charge(Shard& shard, size_t size) {
    if (shard.bytes + size > shardBudget_) {
        // Swapped out rather than cleared: clear() keeps the bucket arrays.
        decltype(shard.primers)().swap(shard.primers);
        decltype(shard.placements)().swap(shard.placements);
        bytes_.fetch_sub(shard.bytes, std::memory_order_relaxed);
        shard.bytes = 0;
    }
    shard.bytes += size;
    const size_t now = bytes_.fetch_add(size, std::memory_order_relaxed) + size;
    size_t peak = peakBytes_.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak`, so this ends once `now` is stored or another thread's peak
    // is at least as high.
    while (now > peak && !peakBytes_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

uint64_t SharedPlacementCache::identifyIn(const PrimerProfile& primer, const SharedPrimer* shared) {
    const uint64_t hash = contentsHash(primer);
    const size_t index = hash >> 58;
    Shard& shard = shards_[index];
    const std::lock_guard<std::mutex> lock(shard.mutex);
    const auto [from, to] = shard.primers.equal_range(hash);
    // Different contents can share a hash, so the positions decide.
    for (auto at = from; at != to; ++at)
        if (samePositions(*at->second.primer, primer)) return at->second.id;
    // The shard's number in the low bits: identities from different shards
    // never collide.
    const uint64_t id = shard.nextId++ << 6 | index;
    const size_t size = NODE_OVERHEAD + sizeof(Known) + contentsBytes(primer);
    if (size > shardBudget_) return id;  // named, but not remembered
    charge(shard, size);
    shard.primers.emplace(hash, Known{id, shared != nullptr ? *shared : std::make_shared<const PrimerProfile>(primer)});
    return id;
}

uint64_t SharedPlacementCache::identify(const PrimerProfile& primer) { return identifyIn(primer, nullptr); }

uint64_t SharedPlacementCache::identify(const SharedPrimer& primer) { return identifyIn(*primer, &primer); }

bool SharedPlacementCache::find(int32_t sequenceClass, uint64_t primerId, Placement& placement) {
    const uint64_t key = placementKey(sequenceClass, primerId);
    Shard& shard = shards_[mix(key) >> 58];
    const std::lock_guard<std::mutex> lock(shard.mutex);
    ++shard.lookups;
    const auto at = shard.placements.find(key);
    if (at == shard.placements.end()) return false;
    ++shard.hits;
    // Copied under the lock, since another thread may empty the shard next; the copied pointer
    // keeps the result alive.
    placement = at->second;
    return true;
}

void SharedPlacementCache::insert(int32_t sequenceClass, uint64_t primerId, const Placement& placement) {
    const uint64_t key = placementKey(sequenceClass, primerId);
    Shard& shard = shards_[mix(key) >> 58];
    // A refusal has no result to measure, but is stored too and saves evaluating it again.
    const size_t size = NODE_OVERHEAD + sizeof(Placement) + (placement.kept ? contentsBytes(*placement.result) : 0);
    if (size > shardBudget_) return;
    const std::lock_guard<std::mutex> lock(shard.mutex);
    // Checked before charging: a duplicate would be counted twice and could empty the shard.
    if (shard.placements.count(key) != 0) return;  // another thread was first
    charge(shard, size);
    shard.placements.emplace(key, placement);
}

SharedPlacementCache::Counts SharedPlacementCache::counts() const {
    Counts counts;
    // Shards are locked one at a time, so during a search the sums are not a single moment's
    // picture.
    for (size_t s = 0; s < SHARDS; ++s) {
        Shard& shard = shards_[s];
        const std::lock_guard<std::mutex> lock(shard.mutex);
        counts.lookups += shard.lookups;
        counts.hits += shard.hits;
    }
    counts.bytes = bytes_.load(std::memory_order_relaxed);
    counts.peakBytes = peakBytes_.load(std::memory_order_relaxed);
    return counts;
}

}  // namespace vorne
