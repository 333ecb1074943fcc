#include "design/result_store.hpp"

#include <vector>

namespace vorne {

void fillStoreFromSequences(const Sequences& sequences, const DesignParams& params, ProfileStore& store) {
    std::vector<int32_t> lengths;
    lengths.reserve(sequences.masks.size());
    for (const std::vector<BaseMask>& masks : sequences.masks) lengths.push_back(static_cast<int32_t>(masks.size()));
    setupProfileStore(store, sequences.masks, lengths, sequences.count(), params.primerLengthParam,
                      limitBitsForDegeneracy(params.maxDegeneracy));
}

void fillStoreFromResult(const Sequences& sequences, const DesignResult& result, ProfileStore& store) {
    fillStoreFromSequences(sequences, result.params, store);
    store.bestPrimerCount = static_cast<int32_t>(result.primers.size());
    for (size_t k = 0; k < result.primers.size(); ++k) {
        const DesignedPrimer& primer = result.primers[k];
        store.bestProfiles[k].assign(primer.masks.data(), primer.breaks.data(), static_cast<int32_t>(primer.masks.size()));
    }
    store.bestAssignment.assign(result.assignment.begin(), result.assignment.end());
}

}  // namespace vorne
