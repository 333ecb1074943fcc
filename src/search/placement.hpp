// One step of the primer set search: placing the sequence of one depth into a
// primer, taking the placement back, and recording a complete solution.
#pragma once

#include <cstdint>
#include <vector>

#include "profile/alignment.hpp"
#include "profile/profile_store.hpp"

namespace vorne {

// Everything the search works on, passed by reference so that tests stay
// independent and each search has its own work area.
struct SearchState {
    ProfileStore& store;
    AlignmentWorkArea& workArea;
    // Per depth: the primer the sequence of that depth goes into (below
    // primerCount[depth] an existing one, equal to it a new one), and the
    // number of primers in use before it is placed (entry sequenceCount is
    // the primer count of a complete placement).
    std::vector<int32_t> candidate;
    std::vector<int32_t> primerCount;

    SearchState(ProfileStore& profileStore, AlignmentWorkArea& work)
        : store(profileStore),
          workArea(work),
          candidate(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
          primerCount(static_cast<size_t>(profileStore.sequenceCount) + 1, 0) {}
};

// Returns 1 when the sequence of this depth was placed into candidate[depth],
// 0 when trimming left that primer empty. Either way restorePrimer(depth)
// must follow before candidate[depth] moves on.
int placeSequence(SearchState& state, int32_t depth);

void restorePrimer(SearchState& state, int32_t depth);

// Copies the primers of the complete placement into bestProfiles.
void recordBestSolution(SearchState& state);

}  // namespace vorne
