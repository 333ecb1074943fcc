// Placements already evaluated, by the sequence and the exact primer they
// met. On related data a primer soon stops changing, and every later copy of
// a sequence meets the same primer again: its placement is looked up here
// instead of aligned anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "profile/profile_store.hpp"

namespace vorne {

// Per sequence, the first sequence with the same letters: identical
// sequences place identically.
std::vector<int32_t> sequenceClasses(const std::vector<PrimerProfile>& sequenceProfiles, int32_t count);

// Whether two primers hold the same positions (residues and break flags),
// and a hash of those positions: what the placement caches key primers by.
bool samePositions(const PrimerProfile& a, const PrimerProfile& b);
uint64_t positionsHash(const PrimerProfile& primer);

class PlacementCache {
public:
    struct Entry {
        int32_t sequenceClass = 0;
        PrimerProfile primer;  // the primer as it was met, compared in full
        bool kept = false;
        PrimerProfile result;  // the merged and trimmed primer when kept
    };

    // The whole cache is dropped when it would grow beyond byteBudget.
    explicit PlacementCache(size_t byteBudget) : byteBudget_(byteBudget) {}

    const Entry* find(int32_t sequenceClass, const PrimerProfile& primer) const;
    // The same, given positionsHash(primer).
    const Entry* find(int32_t sequenceClass, const PrimerProfile& primer, uint64_t primerHash) const;
    // The merged primer (residues, breaks, length) is read only when kept.
    void insert(int32_t sequenceClass, const PrimerProfile& primer, const BaseMask* residues, const int32_t* breaks,
                int32_t length, bool kept);
    void insert(int32_t sequenceClass, const PrimerProfile& primer, const PrimerProfile& result, bool kept);

private:
    static uint64_t keyOf(int32_t sequenceClass, uint64_t primerHash);

    std::unordered_map<uint64_t, std::vector<Entry>> entries_;
    size_t bytes_ = 0;
    size_t byteBudget_;
};

}  // namespace vorne
