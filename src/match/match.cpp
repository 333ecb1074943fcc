#include "vorne/match.hpp"

#include <algorithm>
#include <bit>

#include "codes/base_codes.hpp"

namespace vorne {
namespace {

bool letterMatches(BaseMask templ, BaseMask primer, bool lenient) {
    templ &= 15;
    primer &= 15;
    if (templ == 0) return false;
    return lenient ? (templ & primer) != 0 : (templ & ~primer) == 0;
}

// Bits first .. first+count-1 (within 0 .. 63).
uint64_t bitRange(int32_t first, int32_t count) {
    if (count <= 0) return 0;
    const uint64_t ones = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    return ones << first;
}

// The mismatching pattern positions of a site starting at templ[0].
uint64_t mismatchWord(const uint64_t* matches, const BaseMask* templ, int32_t length) {
    uint64_t word = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (((matches[templ[i] & 15] >> i) & 1) == 0) word |= uint64_t{1} << i;
    }
    return word;
}

}  // namespace

BaseMask complementMask(BaseMask mask) {
    // g (1) <-> c (4), a (2) <-> t (8): swap the two bit pairs.
    return static_cast<BaseMask>(((mask & 3) << 2) | ((mask >> 2) & 3));
}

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
    if (length < 1 || length > MAX_MATCH_PRIMER_LENGTH || rules.mismatches < 0 || rules.threePrime < 0) {
        return std::nullopt;
    }
    PrimerMatcher m;
    m.length = length;
    m.rules = rules;
    // The reverse-strand pattern is the primer's reverse complement: its
    // position i is primer position length-1-i, complemented. A template mask
    // matches it as its own complement matches the primer letter.
    for (int t = 0; t < 16; ++t) {
        for (int32_t i = 0; i < length; ++i) {
            if (letterMatches(static_cast<BaseMask>(t), primer[i], rules.lenient)) {
                m.forwardMatches[t] |= uint64_t{1} << i;
            }
            if (letterMatches(static_cast<BaseMask>(t), complementMask(primer[length - 1 - i]), rules.lenient)) {
                m.reverseMatches[t] |= uint64_t{1} << i;
            }
        }
    }
    // Forward the 3' end is the pattern's right end, reversed its left end.
    const int32_t window = rules.threePrime == 0 ? 0 : std::min(rules.threePrime, length);
    const uint64_t all = bitRange(0, length);
    m.forwardMayMismatch = all & ~bitRange(length - window, window);
    m.reverseMayMismatch = all & ~bitRange(0, window);
    const int32_t report = std::min(THREE_PRIME_REPORT_LENGTH, length);
    m.forwardThreePrime = bitRange(length - report, report);
    m.reverseThreePrime = bitRange(0, report);
    return m;
}

namespace {

// Shift-and with substitutions (one word per mismatch count d): bit i of
// level[d], after template position j, says pattern[0 .. i] lies on
// templ[j-i .. j] with at most d mismatches, each at an allowed position. A
// step shifts every level by one, keeps the bits whose position matches the
// new template mask, and lets level d take level d-1's shifted bits where a
// mismatch is allowed. Bit length-1 of the top level marks a site ending at
// j; its exact counts come from one comparison over the site, as sites are
// rare next to template positions. Both strands run in the same pass.
// Levels is the word count when fixed at compile time (the levels then stay
// in registers), 0 for any count (k + 1 of them).
template <int32_t Levels>
void scanTemplate(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length, int32_t k,
                  std::vector<PrimerSite>& sites) {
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
        sites.push_back({position, reverseStrand, std::popcount(word), std::popcount(word & threePrime)});
    };

    for (int64_t j = 0; j < length; ++j) {
        const unsigned t = templ[j] & 15u;
        const uint64_t fm = matcher.forwardMatches[t];
        const uint64_t rm = matcher.reverseMatches[t];
        // High levels first: each reads the level below before its update.
        for (int32_t d = levels - 1; d >= 1; --d) {
            forward[d] = (((forward[d] << 1) | 1) & fm) | (((forward[d - 1] << 1) | 1) & fMay);
            reverse[d] = (((reverse[d] << 1) | 1) & rm) | (((reverse[d - 1] << 1) | 1) & rMay);
        }
        forward[0] = ((forward[0] << 1) | 1) & fm;
        reverse[0] = ((reverse[0] << 1) | 1) & rm;
        if (((forward[levels - 1] | reverse[levels - 1]) & top) != 0) {
            const int64_t position = j - L + 1;
            if (forward[levels - 1] & top) report(position, false);
            if (reverse[levels - 1] & top) report(position, true);
        }
    }
}

}  // namespace

void findPrimerSites(const PrimerMatcher& matcher, const BaseMask* templ, int64_t length,
                     std::vector<PrimerSite>& sites) {
    const int32_t L = matcher.length;
    if (L < 1 || L > MAX_MATCH_PRIMER_LENGTH || length < L) return;
    const int32_t k = std::min(matcher.rules.mismatches, L);
    switch (k) {
        case 0: scanTemplate<1>(matcher, templ, length, k, sites); break;
        case 1: scanTemplate<2>(matcher, templ, length, k, sites); break;
        case 2: scanTemplate<3>(matcher, templ, length, k, sites); break;
        case 3: scanTemplate<4>(matcher, templ, length, k, sites); break;
        default: scanTemplate<0>(matcher, templ, length, k, sites); break;
    }
}

}  // namespace vorne
