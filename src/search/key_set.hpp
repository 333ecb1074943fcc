// A set of 64-bit keys at eight bytes a slot, for the placement memo's
// refusals: millions of verdicts that are each one bit, where a node of a
// map would cost ten times the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorne {

// Open addressing with linear probing; no key is ever removed, the set is
// only cleared whole. Any key but ~0. It grows by doubling from a small table up to
// maxSlots (a power of two), and is full when a table of maxSlots is three
// quarters used.
class KeySet {
public:
    explicit KeySet(size_t maxSlots);

    bool contains(uint64_t key) const;
    // False when the set is full and lacks the key (it is not added).
    bool insert(uint64_t key);
    // Keeps the table's size for the keys to come.
    void clear();

    size_t size() const { return count_; }

private:
    // The slot that holds `stored` (a key + 1), or the empty one where it
    // would go.
    size_t slotOf(uint64_t stored) const;
    void grow();

    // A slot holds key + 1, so that 0 marks an empty one (no key is ~0).
    std::vector<uint64_t> slots_;
    size_t count_ = 0;
    size_t maxSlots_;
};

}  // namespace vorne
