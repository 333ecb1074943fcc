/*
 * Keeps each key plus one in a power-of-two table; lookup and insert share one linear probe, which
 * ends because a quarter of the slots stay empty.
 */
#include "search/key_set.hpp"

#include <algorithm>
#include <bit>

namespace vorne {

namespace {

constexpr size_t FIRST_SLOTS = 1024;

// Fibonacci hashing: the placement keys differ mostly in their low bits.
size_t hashOf(uint64_t stored, size_t slotCount) {
    // The top bits form the index: 1024 slots give a shift of 54, so 0 to 1023.
    return static_cast<size_t>((stored * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(slotCount)));
}

}  // namespace

// Rounds down, so 3000 becomes 2048, but not below 1024.
KeySet::KeySet(size_t maxSlots) : maxSlots_(std::max(std::bit_floor(maxSlots), FIRST_SLOTS)) {}

size_t KeySet::slotOf(uint64_t stored) const {
    const size_t mask = slots_.size() - 1;
    size_t at = hashOf(stored, slots_.size());
    while (slots_[at] != 0 && slots_[at] != stored) at = (at + 1) & mask;
    return at;
}

bool KeySet::contains(uint64_t key) const {
    // Before the first insert the table has no slots for slotOf to probe.
    if (count_ == 0) return false;
    return slots_[slotOf(key + 1)] != 0;
}

void KeySet::grow() {
    std::vector<uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (const uint64_t stored : old)
        if (stored != 0) slots_[slotOf(stored)] = stored;
}

bool KeySet::insert(uint64_t key) {
    if (slots_.empty()) slots_.assign(FIRST_SLOTS, 0);
    const uint64_t stored = key + 1;
    size_t at = slotOf(stored);
    if (slots_[at] == stored) return true;
    // At most three quarters used, so that a probe ends soon.
    if (4 * (count_ + 1) > 3 * slots_.size()) {
        // With 1024 slots, the 769th key is the first to get here.
        if (slots_.size() >= maxSlots_) return false;
        grow();
        // Growing rehashed the table, so the slot found before is stale.
        at = slotOf(stored);
    }
    slots_[at] = stored;
    ++count_;
    return true;
}

void KeySet::clear() {
    std::fill(slots_.begin(), slots_.end(), 0);
    count_ = 0;
}

}  // namespace vorne
