/*
 * Remembers the outcome of placing a sequence into a primer, so that a repeated pair is answered
 * by content. Sequences with equal letters share a class number, and that class with a hash of the
 * primer's positions picks a bucket. The hash only narrows the choice: a lookup compares the
 * stored primer in full before it answers.
 */
#include "search/placement_cache.hpp"

#include <string_view>

namespace vorne {

namespace {

std::string_view bytesOf(const std::vector<uint8_t>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

}  // namespace

bool samePositions(const PrimerProfile& a, const PrimerProfile& b) {
    return a.length == b.length && a.residues == b.residues && a.breaks == b.breaks;
}

uint64_t positionsHash(const PrimerProfile& primer) {
    const std::hash<std::string_view> hash;
    // Multiplying before the xor keeps the two hashes apart; a plain xor would give 0 whenever
    // residues and breaks held equal bytes.
    return hash(bytesOf(primer.residues)) * 0x9e3779b97f4a7c15ULL ^ hash(bytesOf(primer.breaks));
}

std::vector<int32_t> sequenceClasses(const std::vector<PrimerProfile>& sequenceProfiles, int32_t count) {
    std::unordered_map<std::string_view, int32_t> first;
    std::vector<int32_t> classes(static_cast<size_t>(count));
    // An existing key stays as it is, so letters X, Y, X give classes 0, 1, 0.
    for (int32_t i = 0; i < count; ++i) {
        // Sequences carry no break flags, so their letters say it all.
        classes[i] = first.emplace(bytesOf(sequenceProfiles[i].residues), i).first->second;
    }
    return classes;
}

uint64_t PlacementCache::keyOf(int32_t sequenceClass, uint64_t primerHash) {
    return primerHash * 0x9e3779b97f4a7c15ULL ^ static_cast<uint64_t>(sequenceClass);
}

const PlacementCache::Entry* PlacementCache::find(int32_t sequenceClass, const PrimerProfile& primer) const {
    return find(sequenceClass, primer, positionsHash(primer));
}

const PlacementCache::Entry* PlacementCache::find(int32_t sequenceClass, const PrimerProfile& primer,
                                                  uint64_t primerHash) const {
    const auto bucket = entries_.find(keyOf(sequenceClass, primerHash));
    if (bucket == entries_.end()) return nullptr;
    // Different pairs can share a 64-bit key, so both parts are checked again.
    for (const Entry& entry : bucket->second) {
        if (entry.sequenceClass == sequenceClass && samePositions(entry.primer, primer)) return &entry;
    }
    return nullptr;
}

void PlacementCache::insert(int32_t sequenceClass, const PrimerProfile& primer, const BaseMask* residues,
                            const int32_t* breaks, int32_t length, bool kept) {
    PrimerProfile result;
    if (kept) result.assign(residues, breaks, length);
    insert(sequenceClass, primer, result, kept);
}

// Ends the life of pointers from find: clearing destroys the entries, and appending may move a
// bucket's.
void PlacementCache::insert(int32_t sequenceClass, const PrimerProfile& primer, const PrimerProfile& result, bool kept) {
    const size_t size =
        sizeof(Entry) + 2 * static_cast<size_t>(primer.length) + (kept ? 2 * static_cast<size_t>(result.length) : 0);
    // Tested before the clearing below, so an entry that can never fit does not empty the cache.
    if (size > byteBudget_) return;
    if (bytes_ + size > byteBudget_) {
        entries_.clear();
        bytes_ = 0;
    }
    Entry entry;
    entry.sequenceClass = sequenceClass;
    entry.primer = primer;
    entry.kept = kept;
    if (kept) entry.result = result;
    entries_[keyOf(sequenceClass, positionsHash(primer))].push_back(std::move(entry));
    bytes_ += size;
}

}  // namespace vorne
