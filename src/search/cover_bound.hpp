// A lower bound on the number of primers at d_max 1, from covers of the
// sequences by shared l_min-mers.
#pragma once

#include <cstdint>

#include "profile/profile_store.hpp"
#include "search/primer_search.hpp"

namespace vorne {

// At d_max 1 a primer window admits one base a position, and every sequence
// of a primer holds the window's l_min bases at consecutive positions (the
// argument of sequencesMayShare): each primer of a set built by the rules
// names an l_min-mer that all its sequences hold, so the set is a cover of
// the sequences by l_min-mers, and a sequence without any plain l_min-mer is
// a primer of its own. Any weights y >= 0 on the sequences that sum to at most
// 1 over the holders of every l_min-mer bound every cover from below by their
// total (linear programming duality). The weights come from a simplex on the
// packing problem; the bound is then checked in exact integers, so rounding
// in the simplex can make it weaker but never wrong.
//
// Returns 0 where it does not apply (a limit above 0 bits) or the problem is
// too large to solve here, and when the deadline passes first.
int32_t windowCoverBound(const ProfileStore& store, const SearchDeadline& deadline);

}  // namespace vorne
