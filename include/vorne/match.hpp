// Where a primer binds a template: every site on either strand (or on the
// forward one alone) within a number of mismatches, none of them close to
// the primer's 3' end. No gaps.
//
//     const std::optional<vorne::PrimerMatcher> matcher =
//         vorne::preparePrimer(primer.data(), primerLength, vorne::MatchRules{});
//     if (!matcher) { /* length outside 1 .. 64 or rules out of range */ }
//     std::vector<vorne::PrimerSite> sites;
//     vorne::findPrimerSites(*matcher, templateMasks.data(), templateLength, sites);
//
// Masks are base masks as in sequences.hpp (g = 1, a = 2, c = 4, t = 8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorne/sequences.hpp"

namespace vorne {

inline constexpr int32_t MAX_MATCH_PRIMER_LENGTH = 64;

// PrimerSite::threePrimeMismatches counts the mismatches among this many
// 3'-most primer bases, whatever MatchRules::threePrime is.
inline constexpr int32_t THREE_PRIME_REPORT_LENGTH = 5;

struct MatchRules {
    // At most this many mismatching positions per site.
    int32_t mismatches = 0;
    // None of them among the primer's last threePrime bases (its 3' end);
    // 0: mismatches may lie anywhere.
    int32_t threePrime = 3;
    // false (strict): a template letter matches a primer letter when every
    // base it may stand for is allowed by the primer letter (an n in the
    // template matches an n in the primer only); true: when they share a base.
    bool lenient = false;
    // true: the primer itself only, as written; its reverse complement is
    // neither looked for nor reported (and the scan does half the work).
    bool forwardOnly = false;
};

struct PrimerSite {
    // 0-based leftmost template position the site covers: the site is
    // template[position .. position + primer length - 1] on either strand.
    int64_t position;
    // false: the primer itself matches there, its 3' end at the right end;
    // true: its reverse complement does, the primer's 3' end at `position`.
    bool reverseStrand;
    int32_t mismatches;
    // Mismatches among the primer's THREE_PRIME_REPORT_LENGTH 3'-most bases.
    int32_t threePrimeMismatches;

    friend bool operator==(const PrimerSite&, const PrimerSite&) = default;
};

// One primer prepared for scanning: per template mask, a word of the
// pattern positions it matches, for the primer and its reverse complement
// (the reverse words stay 0 under forwardOnly). Bit i stands for position i
// of the pattern as it lies on the template, left to right. Made by
// preparePrimer only.
struct PrimerMatcher {
    int32_t length = 0;
    MatchRules rules;
    uint64_t forwardMatches[16] = {};
    uint64_t reverseMatches[16] = {};
    // Pattern positions where a mismatch is allowed (outside the 3' window).
    uint64_t forwardMayMismatch = 0;
    uint64_t reverseMayMismatch = 0;
    // Pattern positions of the primer's THREE_PRIME_REPORT_LENGTH 3'-most bases.
    uint64_t forwardThreePrime = 0;
    uint64_t reverseThreePrime = 0;
};

// The complement of a mask: a <-> t, c <-> g, so r <-> y, k <-> m, b <-> v,
// d <-> h, and s, w, n stay. Only the low four bits are read.
BaseMask complementMask(BaseMask mask);

// masks[length-1 .. 0], each complemented.
std::vector<BaseMask> reverseComplementMasks(const BaseMask* masks, int64_t length);

// The reverse complement of IUPAC letters, each in its own case; a byte
// that is no IUPAC letter is kept as it is (in its mirrored place).
std::string reverseComplementLetters(std::string_view letters);

// The matcher of primer[0 .. length-1], written 5' to 3'. nullopt when
// length is outside 1 .. MAX_MATCH_PRIMER_LENGTH or rules.mismatches or
// rules.threePrime is negative. A primer mask 0 matches nothing.
std::optional<PrimerMatcher> preparePrimer(const BaseMask* primer, int32_t length, const MatchRules& rules);

// Appends every site of the primer in templ[0 .. length-1] to `sites`, in
// ascending position, the forward strand before the reverse one at the same
// position (a primer that is its own reverse complement has both; under
// forwardOnly there are forward sites only). Only the
// low four bits of a template mask are read; a template mask 0 matches no
// primer letter. Positions are relative to `templ`: a caller streaming a
// long template passes chunks that overlap by primer length - 1 and adds
// each chunk's start; every site then lies in exactly one chunk.
// Throws std::bad_alloc.
void findPrimerSites(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length,
                     std::vector<PrimerSite>& sites);

// The first site findPrimerSites would append (the leftmost, the forward
// strand first), found without scanning the rest of the template; nullopt
// when there is none. Same reading of templ as findPrimerSites.
std::optional<PrimerSite> firstPrimerSite(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length);

// The site at one place: the primer (reverseStrand false) or its reverse
// complement on templ[position .. position + primer length - 1], as
// findPrimerSites would report it there; nullopt when it does not lie there
// within the rules, when that stretch is not wholly inside templ[0 ..
// length-1], or for the reverse strand under forwardOnly. Costs one
// comparison over the site, no scan: for a caller that knows where a site
// is likely.
std::optional<PrimerSite> primerSiteAt(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length,
                                       int64_t position, bool reverseStrand);

}  // namespace vorne
