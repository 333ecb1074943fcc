// Between the public values and the search's profile store.
#pragma once

#include "profile/profile_store.hpp"
#include "vorne/design.hpp"

namespace vorne {

// The store a design starts from: every sequence its own primer. Throws
// std::bad_alloc.
void fillStoreFromSequences(const Sequences& sequences, const DesignParams& params, ProfileStore& store);

// The store of a finished design: its sequences and, as the best set, the
// result's primers and assignment (what the oligos table reads). Throws
// std::bad_alloc.
void fillStoreFromResult(const Sequences& sequences, const DesignResult& result, ProfileStore& store);

}  // namespace vorne
