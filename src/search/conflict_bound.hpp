// A lower bound on the number of primers: sequences that no primer can hold
// together, pairwise.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "profile/profile_store.hpp"
#include "search/placement.hpp"
#include "search/primer_search.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

// False only when no primer built by placing sequences into one another
// (align, merge, trim, in any order and with any other sequences) can hold
// both a and b.
//
// Why: a primer's position maps to one residue of each sequence in it, and
// two positions with no break flag between them map to consecutive residues
// of every such sequence (a gap column, a sequence's own break and a trimmed
// position all set the flag). A primer window of primerLengthParam positions is
// therefore a diagonal run of primerLengthParam cells of the a x b matrix, with no
// break inside either sequence, whose unions a(i+k) | b(j+k) are subsets of
// the window's masks: its degeneracy is no more than the window's. The
// window filter proves that no such run is within the limit.
// `input` is scratch: the pair is loaded into it.
bool sequencesMayShare(const PrimerProfile& a, const PrimerProfile& b, int32_t primerLengthParam, double limitBits,
                       AlignmentInput& input);

// Sequences that pairwise cannot share a primer, found greedily: every primer
// set needs a primer of its own for each of them. Greedy runs start from the
// sequences of `starts` in turn (for instance the first sequence of every
// primer of a known set, which all failed to join the primers before them);
// each adds the candidate with the most conflicts among the candidates left
// once those are few enough to test every pair, else the first candidate.
// The largest clique is returned, members in the order found; the runs stop
// once one reaches `enough` (a known primer set's size: no clique is larger).
// The work is capped in matrix cells, whatever the threads; a run cut short by
// that cap or by the deadline still gives a clique. Pair tests run on the
// pool, one work area a thread.
std::vector<int32_t> greedyConflictClique(const ProfileStore& store, const std::vector<int32_t>& starts,
                                          size_t enough, WorkerPool& pool,
                                          std::vector<std::unique_ptr<PlacementArea>>& areas,
                                          const SearchDeadline& deadline);

// True when the members pairwise cannot share a primer: what the tests and a
// caller that doubts a clique can check. `input` is scratch, as above.
bool isConflictClique(const ProfileStore& store, const std::vector<int32_t>& members, AlignmentInput& input);

}  // namespace vorne
