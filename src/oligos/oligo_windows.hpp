// The oligos to order for a primer set: every admissible window of every
// primer, with its degeneracy, GC content, melting temperatures and how many
// of the primer's sequences it matches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oligos/melting.hpp"
#include "profile/profile_store.hpp"

namespace vorne {

struct OligoWindow {
    int32_t primer;      // index into bestProfiles (the report numbers it primer + 1)
    int32_t start;       // first position in the primer, from 0 (reported as start + 1)
    std::string oligo;   // lower-case IUPAC letters
    uint64_t degeneracy; // number of expanded variants, saturating at UINT64_MAX
    double gcMin, gcMax; // GC content over the variants, percent
    bool tmComputed;     // false when the variants exceed MAX_TM_VARIANTS; the Tm fields are then 0
    double tmMin, tmMean, tmMax;
    int32_t matched;     // sequences of the primer that contain a match of the window
    int32_t assigned;    // sequences of the primer
};

// Melting temperatures are computed only for windows of at most this many
// variants.
inline constexpr uint64_t MAX_TM_VARIANTS = 4096;

// Every admissible window (the windows trimming keeps positions for) of
// bestProfiles[0 .. bestPrimerCount-1], primer by primer; within a primer by
// lowest degeneracy, then narrowest Tm range (max - min), then lowest start.
// The residues of the primers and sequences must still be masks. A window
// matches a sequence at an offset where every sequence mask is a subset of
// the window's mask at that place, so an n in a sequence matches only an n.
std::vector<OligoWindow> findOligoWindows(const ProfileStore& store, const TmConditions& conditions);

// The TSV text: a header line, then one line per window, in the given order.
// GC and Tm with one decimal; over the variant cap tm_min holds
// "not computed" and tm_mean, tm_max hold "-".
std::string formatOligoReport(const std::vector<OligoWindow>& windows);

}  // namespace vorne
