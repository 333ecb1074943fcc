#include "vorne/match.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "codes/base_codes.hpp"

namespace vorne {
namespace {

// Bits first .. first+count-1 (within 0 .. 63).
uint64_t bitRange(int32_t first, int32_t count) {
    if (count <= 0) return 0;
    const uint64_t ones = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    return ones << first;
}

// The mismatching pattern positions of a site starting at templ[0].
uint64_t mismatchWord(const uint64_t* matches, const BaseMask* templ, int32_t length) {
    // Branch-free: a site is checked where the template is mostly not in
    // cache, and the loads then overlap.
    uint64_t matched = 0;
    for (int32_t i = 0; i < length; ++i) matched |= matches[templ[i] & 15] & (uint64_t{1} << i);
    return ~matched & bitRange(0, length);
}

// Per mask, bit 16 b set where the mask holds base b: the masks of sixteen
// positions, each shifted by its place, leave each base's positions in a
// field of 16 bits of one word.
constexpr std::array<uint64_t, 16> BASE_FIELDS = [] {
    std::array<uint64_t, 16> fields{};
    for (unsigned mask = 0; mask < 16; ++mask) {
        for (unsigned b = 0; b < 4; ++b) {
            if (mask & (1u << b)) fields[mask] |= uint64_t{1} << (16 * b);
        }
    }
    return fields;
}();

// g (1) <-> c (4), a (2) <-> t (8): swap the two bit pairs.
BaseMask complementOf(BaseMask mask) { return static_cast<BaseMask>(((mask & 3) << 2) | ((mask >> 2) & 3)); }

// bases[b]: the positions of the primer whose letter holds base b. Eight
// positions at a time: their masks as the bytes of one word, each base's
// bits gathered into a byte by one multiplication (the lowest bit of byte j
// lands on bit 56 + j, with no carries between them).
void forwardBasePositions(const BaseMask* primer, int32_t length, uint64_t bases[4]) {
    constexpr uint64_t LOW_BITS = 0x0101010101010101;
    constexpr uint64_t GATHER = 0x0102040810204080;
    for (int32_t first = 0; first < length; first += 8) {
        const int32_t end = std::min(length, first + 8);
        uint64_t bytes = 0;
        for (int32_t i = first; i < end; ++i) bytes |= static_cast<uint64_t>(primer[i] & 15) << (8 * (i - first));
        for (unsigned b = 0; b < 4; ++b) bases[b] |= ((((bytes >> b) & LOW_BITS) * GATHER) >> 56) << first;
    }
}

// bases[b]: the positions of the primer's reverse complement whose letter
// holds base b.
void reverseBasePositions(const BaseMask* primer, int32_t length, uint64_t bases[4]) {
    for (int32_t first = 0; first < length; first += 16) {
        const int32_t end = std::min(length, first + 16);
        uint64_t fields = 0;
        for (int32_t i = first; i < end; ++i) fields |= BASE_FIELDS[complementOf(primer[length - 1 - i])] << (i - first);
        for (unsigned b = 0; b < 4; ++b) bases[b] |= ((fields >> (16 * b)) & 0xffff) << first;
    }
}

}  // namespace

BaseMask complementMask(BaseMask mask) { return complementOf(mask); }

std::vector<BaseMask> reverseComplementMasks(const BaseMask* masks, int64_t length) {
    std::vector<BaseMask> out(static_cast<size_t>(std::max<int64_t>(length, 0)));
    for (int64_t i = 0; i < length; ++i) out[static_cast<size_t>(length - 1 - i)] = complementMask(masks[i]);
    return out;
}

std::string reverseComplementLetters(std::string_view letters) {
    std::string out(letters.rbegin(), letters.rend());
    for (char& c : out) {
        const auto byte = static_cast<uint8_t>(c);
        const bool upper = byte >= 'A' && byte <= 'Z';
        const BaseMask mask = letterToMask(upper ? static_cast<uint8_t>(byte - 'A' + 'a') : byte);
        if (mask == 0) continue;
        const uint8_t letter = maskToLetter(complementMask(mask));
        c = static_cast<char>(upper ? letter - 'a' + 'A' : letter);
    }
    return out;
}

std::optional<PrimerMatcher> preparePrimer(const BaseMask* primer, int32_t length, const MatchRules& rules) {
    // Built in the returned object: a caller may prepare one per window.
    std::optional<PrimerMatcher> matcher;
    if (length < 1 || length > MAX_MATCH_PRIMER_LENGTH || rules.mismatches < 0 || rules.threePrime < 0) {
        return matcher;
    }
    PrimerMatcher& m = matcher.emplace();
    m.length = length;
    m.rules = rules;
    // Per base (bit b of a mask), the pattern positions whose letter holds
    // it. The reverse-strand pattern is the primer's reverse complement: its
    // position i is primer position length-1-i, complemented; a template
    // mask matches it as its own complement matches the primer letter.
    uint64_t forwardBases[4] = {};
    uint64_t reverseBases[4] = {};
    forwardBasePositions(primer, length, forwardBases);
    if (!rules.forwardOnly) reverseBasePositions(primer, length, reverseBases);
    // A template mask matches a position strictly when the letter holds
    // every one of its bases, leniently when it holds any: the positions of
    // mask t are those of t less its lowest base, combined with those of
    // that base. Mask 0 matches nothing.
    for (unsigned t = 1; t < 16; ++t) {
        const unsigned lowest = static_cast<unsigned>(std::countr_zero(t));
        const unsigned others = t & (t - 1);
        const auto combine = [&](const uint64_t* table, const uint64_t* bases) {
            if (others == 0) return bases[lowest];
            return rules.lenient ? table[others] | bases[lowest] : table[others] & bases[lowest];
        };
        m.forwardMatches[t] = combine(m.forwardMatches, forwardBases);
        if (!rules.forwardOnly) m.reverseMatches[t] = combine(m.reverseMatches, reverseBases);
    }
    // Forward the 3' end is the pattern's right end, reversed its left end.
    const int32_t window = rules.threePrime == 0 ? 0 : std::min(rules.threePrime, length);
    const uint64_t all = bitRange(0, length);
    m.forwardMayMismatch = all & ~bitRange(length - window, window);
    m.reverseMayMismatch = rules.forwardOnly ? 0 : all & ~bitRange(0, window);
    const int32_t report = std::min(THREE_PRIME_REPORT_LENGTH, length);
    m.forwardThreePrime = bitRange(length - report, report);
    m.reverseThreePrime = rules.forwardOnly ? 0 : bitRange(0, report);
    return matcher;
}

namespace {

// The site at templ[0 ..] on one strand within the rules, from one
// comparison over it.
std::optional<PrimerSite> siteHere(const PrimerMatcher& matcher, const BaseMask* templ, int64_t position,
                                   bool reverseStrand) {
    const uint64_t* matches = reverseStrand ? matcher.reverseMatches : matcher.forwardMatches;
    const uint64_t mayMismatch = reverseStrand ? matcher.reverseMayMismatch : matcher.forwardMayMismatch;
    const uint64_t threePrime = reverseStrand ? matcher.reverseThreePrime : matcher.forwardThreePrime;
    const uint64_t word = mismatchWord(matches, templ, matcher.length);
    // The common exact site without counting (popcount may be a library call).
    if (word == 0) return PrimerSite{position, reverseStrand, 0, 0};
    const int32_t mismatches = std::popcount(word);
    if (mismatches > matcher.rules.mismatches || (word & ~mayMismatch) != 0) return std::nullopt;
    return PrimerSite{position, reverseStrand, mismatches, std::popcount(word & threePrime)};
}

// Shift-and with substitutions (one word per mismatch count d): bit i of
// level[d], after template position j, says pattern[0 .. i] lies on
// templ[j-i .. j] with at most d mismatches, each at an allowed position. A
// step shifts every level by one, keeps the bits whose position matches the
// new template mask, and lets level d take level d-1's shifted bits where a
// mismatch is allowed. Bit length-1 of the top level marks a site ending at
// j; its exact counts come from one comparison over the site, as sites are
// rare next to template positions. Both strands run in the same pass, or the
// forward one alone (BothStrands false).
// Levels is the word count when fixed at compile time (the levels then stay
// in registers), 0 for any count (k + 1 of them). `take` receives each site
// and returns false to end the scan there.
template <int32_t Levels, bool BothStrands, typename Take>
void scanTemplate(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length, int32_t k, Take&& take) {
    const int32_t L = matcher.length;
    const int32_t levels = Levels > 0 ? Levels : k + 1;
    const uint64_t top = uint64_t{1} << (L - 1);
    const uint64_t fMay = matcher.forwardMayMismatch;
    const uint64_t rMay = matcher.reverseMayMismatch;
    uint64_t forward[Levels > 0 ? Levels : MAX_MATCH_PRIMER_LENGTH + 1] = {};
    uint64_t reverse[Levels > 0 ? Levels : MAX_MATCH_PRIMER_LENGTH + 1] = {};

    const auto report = [&](int64_t position, bool reverseStrand) {
        const uint64_t* matches = reverseStrand ? matcher.reverseMatches : matcher.forwardMatches;
        const uint64_t threePrime = reverseStrand ? matcher.reverseThreePrime : matcher.forwardThreePrime;
        const uint64_t word = mismatchWord(matches, templ + position, L);
        return take(PrimerSite{position, reverseStrand, std::popcount(word), std::popcount(word & threePrime)});
    };

    for (int64_t j = 0; j < length; ++j) {
        const unsigned t = templ[j] & 15u;
        const uint64_t fm = matcher.forwardMatches[t];
        // High levels first: each reads the level below before its update.
        for (int32_t d = levels - 1; d >= 1; --d) {
            forward[d] = (((forward[d] << 1) | 1) & fm) | (((forward[d - 1] << 1) | 1) & fMay);
        }
        forward[0] = ((forward[0] << 1) | 1) & fm;
        if constexpr (BothStrands) {
            const uint64_t rm = matcher.reverseMatches[t];
            for (int32_t d = levels - 1; d >= 1; --d) {
                reverse[d] = (((reverse[d] << 1) | 1) & rm) | (((reverse[d - 1] << 1) | 1) & rMay);
            }
            reverse[0] = ((reverse[0] << 1) | 1) & rm;
            if (((forward[levels - 1] | reverse[levels - 1]) & top) != 0) {
                const int64_t position = j - L + 1;
                if ((forward[levels - 1] & top) && !report(position, false)) return;
                if ((reverse[levels - 1] & top) && !report(position, true)) return;
            }
        } else if ((forward[levels - 1] & top) != 0) {
            if (!report(j - L + 1, false)) return;
        }
    }
}

template <bool BothStrands, typename Take>
void scanWithLevels(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length, Take&& take) {
    const int32_t k = std::min(matcher.rules.mismatches, matcher.length);
    switch (k) {
        case 0: scanTemplate<1, BothStrands>(matcher, templ, length, k, take); break;
        case 1: scanTemplate<2, BothStrands>(matcher, templ, length, k, take); break;
        case 2: scanTemplate<3, BothStrands>(matcher, templ, length, k, take); break;
        case 3: scanTemplate<4, BothStrands>(matcher, templ, length, k, take); break;
        default: scanTemplate<0, BothStrands>(matcher, templ, length, k, take); break;
    }
}

template <typename Take>
void scan(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length, Take&& take) {
    const int32_t L = matcher.length;
    if (L < 1 || L > MAX_MATCH_PRIMER_LENGTH || length < L) return;
    if (matcher.rules.forwardOnly) scanWithLevels<false>(matcher, templ, length, take);
    else scanWithLevels<true>(matcher, templ, length, take);
}

}  // namespace

void findPrimerSites(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length,
                     std::vector<PrimerSite>& sites) {
    scan(matcher, templ, length, [&sites](const PrimerSite& site) {
        sites.push_back(site);
        return true;
    });
}

std::optional<PrimerSite> firstPrimerSite(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length) {
    std::optional<PrimerSite> first;
    scan(matcher, templ, length, [&first](const PrimerSite& site) {
        first = site;
        return false;
    });
    return first;
}

std::optional<PrimerSite> primerSiteAt(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length,
                                       int64_t position, bool reverseStrand) {
    const int32_t L = matcher.length;
    if (L < 1 || L > MAX_MATCH_PRIMER_LENGTH || position < 0 || position > length - L) return std::nullopt;
    if (reverseStrand && matcher.rules.forwardOnly) return std::nullopt;
    return siteHere(matcher, templ + position, position, reverseStrand);
}

}  // namespace vorne
