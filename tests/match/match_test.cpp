#include "vorne/match.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codes/base_codes.hpp"

namespace vorne {

std::ostream& operator<<(std::ostream& out, const PrimerSite& s) {
    return out << "{position " << s.position << (s.reverseStrand ? " reverse" : " forward") << ", mismatches "
               << s.mismatches << ", 3' " << s.threePrimeMismatches << "}";
}

namespace {

std::vector<BaseMask> masksOf(const std::string& letters) {
    std::vector<BaseMask> masks;
    for (char c : letters) masks.push_back(letterToMask(static_cast<uint8_t>(c)));
    return masks;
}

// Written out by hand, apart from the engine's bit arithmetic.
char complementLetter(char c) {
    const std::string from = "acgtrykmbvdhswn";
    const std::string to = "tgcayrmkvbhdswn";
    return to[from.find(c)];
}

std::string reverseComplementByHand(const std::string& letters) {
    std::string out;
    for (auto it = letters.rbegin(); it != letters.rend(); ++it) out += complementLetter(*it);
    return out;
}

bool matchesByHand(BaseMask templ, BaseMask primer, bool lenient) {
    if (templ == 0) return false;
    return lenient ? (templ & primer) != 0 : (templ | primer) == primer;
}

// Every position, every strand, every primer base compared one by one. On
// the reverse strand primer base i lies at template position p + L-1-i,
// complemented.
std::vector<PrimerSite> sitesByHand(const std::string& primer, const std::string& templ, const MatchRules& rules) {
    const auto p = masksOf(primer);
    const auto t = masksOf(templ);
    const int64_t L = static_cast<int64_t>(p.size());
    std::vector<PrimerSite> sites;
    for (int64_t pos = 0; pos + L <= static_cast<int64_t>(t.size()); ++pos) {
        for (bool reverse : {false, true}) {
            int32_t mismatches = 0, inWindow = 0, inReport = 0;
            for (int64_t i = 0; i < L; ++i) {
                const int64_t at = reverse ? pos + L - 1 - i : pos + i;
                const BaseMask primerBase =
                    reverse ? letterToMask(static_cast<uint8_t>(complementLetter(primer[static_cast<size_t>(i)])))
                            : p[static_cast<size_t>(i)];
                if (matchesByHand(t[static_cast<size_t>(at)], primerBase, rules.lenient)) continue;
                ++mismatches;
                const int64_t fromThreePrime = L - 1 - i;  // 0: the 3'-most base
                if (fromThreePrime < rules.threePrime) ++inWindow;
                if (fromThreePrime < THREE_PRIME_REPORT_LENGTH) ++inReport;
            }
            if (mismatches <= rules.mismatches && inWindow == 0) sites.push_back({pos, reverse, mismatches, inReport});
        }
    }
    return sites;
}

std::vector<PrimerSite> sitesOf(const std::string& primer, const std::string& templ, const MatchRules& rules) {
    const auto p = masksOf(primer);
    const auto t = masksOf(templ);
    const std::optional<PrimerMatcher> matcher = preparePrimer(p.data(), static_cast<int32_t>(p.size()), rules);
    EXPECT_TRUE(matcher.has_value());
    std::vector<PrimerSite> sites;
    if (matcher) findPrimerSites(*matcher, t.data(), static_cast<int64_t>(t.size()), sites);
    return sites;
}

TEST(ReverseComplement, EveryLetterAndCase) {
    EXPECT_EQ(reverseComplementLetters("acgtrykmbvdhswn"), "nwsdhbvkmryacgt");
    EXPECT_EQ(reverseComplementLetters("AcGT"), "ACgT");
    EXPECT_EQ(reverseComplementLetters("a-Ru"), "uY-t");  // no letter: kept in its mirrored place
    EXPECT_EQ(reverseComplementLetters(""), "");
    for (const BaseLetterEntry& e : baseLetterTable) {
        const char letter = static_cast<char>(e.letter);
        EXPECT_EQ(complementMask(e.mask), letterToMask(static_cast<uint8_t>(complementLetter(letter)))) << letter;
        EXPECT_EQ(complementMask(complementMask(e.mask)), e.mask) << letter;
    }
    const auto masks = masksOf("gattaca");
    EXPECT_EQ(reverseComplementMasks(masks.data(), 7), masksOf("tgtaatc"));
    EXPECT_TRUE(reverseComplementMasks(masks.data(), 0).empty());
}

TEST(PreparePrimer, RefusesLengthsAndRulesOutOfRange) {
    const std::vector<BaseMask> primer(65, 2);
    EXPECT_FALSE(preparePrimer(primer.data(), 0, MatchRules{}));
    EXPECT_FALSE(preparePrimer(primer.data(), 65, MatchRules{}));
    EXPECT_TRUE(preparePrimer(primer.data(), 64, MatchRules{}));
    EXPECT_TRUE(preparePrimer(primer.data(), 1, MatchRules{}));
    EXPECT_FALSE(preparePrimer(primer.data(), 20, MatchRules{-1, 3, false}));
    EXPECT_FALSE(preparePrimer(primer.data(), 20, MatchRules{0, -1, false}));
}

struct SiteCase {
    const char* name;
    std::string primer;
    std::string templ;
    MatchRules rules;
    std::vector<PrimerSite> sites;
};

// Hand-checked: each expected site worked out on paper.
TEST(FindPrimerSites, HandCheckedCases) {
    const std::vector<SiteCase> cases = {
        {"exact forward", "acgg", "ttacggtt", {}, {{2, false, 0, 0}}},
        // Reverse complement of aacg is cgtt: found where cgtt lies, the
        // primer's 3' end (g, paired with the template's c) at position 3.
        {"reverse strand at its leftmost position", "aacg", "tttcgtta", {}, {{3, true, 0, 0}}},
        // Mismatch at the primer's last base: inside the 3' window of 3.
        {"3' mismatch refused", "aaccgatg", "aaccgatc", {1, 3, false}, {}},
        // The same mismatch with no 3' window.
        {"3' mismatch allowed anywhere", "aaccgatg", "aaccgatc", {1, 0, false}, {{0, false, 1, 1}}},
        // Mismatch four bases from the 3' end: outside the window of 3.
        {"mismatch outside the window", "aaccgatg", "aacagatg", {1, 3, false}, {{0, false, 1, 1}}},
        {"mismatch beyond the report window", "aaccgatg", "taccgatg", {1, 3, false}, {{0, false, 1, 0}}},
        {"too many mismatches", "aaccgatg", "ttccgatg", {1, 3, false}, {}},
        // Reverse strand: the primer's 3' end is the site's left end, so a
        // mismatch there is refused and one at the right end is not.
        {"reverse 3' mismatch refused", "aacg", "gtta", {1, 2, false}, {}},
        {"reverse 5' mismatch allowed", "aacg", "cgtc", {1, 2, false}, {{0, true, 1, 1}}},
        {"n in the template strict", "acgg", "acng", {}, {}},
        {"n in the template lenient", "acgg", "acng", {0, 3, true}, {{0, false, 0, 0}}},
        {"n in both strict", "acng", "acng", {}, {{0, false, 0, 0}}},
        {"r in the template under an r", "acrt", "acrt", {}, {{0, false, 0, 0}}},
        {"a in the template under an r", "acrt", "acat", {}, {{0, false, 0, 0}}},
        {"r in the template under an a strict", "acat", "acrt", {}, {}},
        {"r in the template under an a lenient", "acat", "acrt", {0, 3, true}, {{0, false, 0, 0}}},
        // acgt is its own reverse complement: both strands at every site.
        {"palindrome on both strands", "acgt", "acgtacgt", {},
         {{0, false, 0, 0}, {0, true, 0, 0}, {4, false, 0, 0}, {4, true, 0, 0}}},
        {"template shorter than the primer", "acgtacgt", "acgt", {3, 0, true}, {}},
        {"one base primer", "g", "agcc", {}, {{1, false, 0, 0}, {2, true, 0, 0}, {3, true, 0, 0}}},
    };
    for (const SiteCase& c : cases) {
        EXPECT_EQ(sitesOf(c.primer, c.templ, c.rules), c.sites) << c.name;
        EXPECT_EQ(sitesByHand(c.primer, c.templ, c.rules), c.sites) << c.name << " (by hand)";
    }
}

TEST(FindPrimerSites, TemplateMaskZeroMatchesNothing) {
    const auto p = masksOf("acg");
    const std::vector<BaseMask> t = {2, 0, 1};
    const auto matcher = preparePrimer(p.data(), 3, MatchRules{0, 0, true});
    ASSERT_TRUE(matcher);
    std::vector<PrimerSite> sites;
    findPrimerSites(*matcher, t.data(), 3, sites);
    EXPECT_TRUE(sites.empty());
    const auto one = preparePrimer(p.data(), 3, MatchRules{1, 0, true});
    findPrimerSites(*one, t.data(), 3, sites);
    EXPECT_EQ(sites, (std::vector<PrimerSite>{{0, false, 1, 1}}));
}

// A 64-base primer uses the word's top bit; the site must still be found
// at both ends of the template and with mismatches at the first base.
TEST(FindPrimerSites, SixtyFourBasePrimer) {
    std::string primer;
    for (int i = 0; i < 64; ++i) primer += "acgtg"[i % 5];
    const std::string templ = "tt" + primer + reverseComplementByHand(primer);
    std::string changed = primer;
    changed[0] = 'n';
    for (const MatchRules& rules : {MatchRules{}, MatchRules{2, 5, false}, MatchRules{3, 0, true}}) {
        EXPECT_EQ(sitesOf(primer, templ, rules), sitesByHand(primer, templ, rules));
        EXPECT_EQ(sitesOf(changed, templ, rules), sitesByHand(changed, templ, rules));
    }
    EXPECT_EQ(sitesOf(primer, templ, {}), (std::vector<PrimerSite>{{2, false, 0, 0}, {66, true, 0, 0}}));
}

// Chunks overlapping by L-1, positions shifted by each chunk's start, give
// the whole template's sites once each.
TEST(FindPrimerSites, ChunksOverlappingByPrimerLengthGiveEverySiteOnce) {
    std::mt19937 rng(7);
    std::string templ;
    for (int i = 0; i < 500; ++i) templ += "acgt"[rng() % 4];
    const std::string primer = templ.substr(100, 6);
    const MatchRules rules{1, 2, false};
    const auto whole = sitesOf(primer, templ, rules);
    ASSERT_FALSE(whole.empty());
    const auto p = masksOf(primer);
    const auto t = masksOf(templ);
    const auto matcher = preparePrimer(p.data(), 6, rules);
    std::vector<PrimerSite> streamed;
    for (int64_t start = 0; start < 500; start += 37 - 5) {
        std::vector<PrimerSite> chunk;
        findPrimerSites(*matcher, t.data() + start, std::min<int64_t>(37, 500 - start), chunk);
        for (PrimerSite s : chunk) {
            s.position += start;
            streamed.push_back(s);
        }
        if (start + 37 >= 500) break;
    }
    EXPECT_EQ(streamed, whole);
}

// A random letter that leans on a c g t: two in three are plain bases.
char randomLetter(std::mt19937& rng) {
    static const std::string letters = "acgtrykmswhbvdn";
    return rng() % 3 == 0 ? letters[rng() % 15] : letters[rng() % 4];
}

// A template of fewer than maxLength random letters and a primer of L
// letters: half the time (where it fits) cut from the template, on either
// strand, then changed by `edit`; otherwise random.
struct RandomSiteCase {
    std::string primer;
    std::string templ;
};

template <typename Edit>
RandomSiteCase randomSiteCase(std::mt19937& rng, int32_t L, uint32_t maxLength, Edit&& edit) {
    RandomSiteCase c;
    const int32_t n = static_cast<int32_t>(rng() % maxLength);
    for (int32_t i = 0; i < n; ++i) c.templ += randomLetter(rng);
    if (n >= L && rng() % 2 == 0) {
        c.primer = c.templ.substr(rng() % static_cast<uint32_t>(n - L + 1), static_cast<size_t>(L));
        if (rng() % 2 == 0) c.primer = reverseComplementByHand(c.primer);
        edit(c.primer);
    } else {
        for (int32_t i = 0; i < L; ++i) c.primer += randomLetter(rng);
    }
    return c;
}

// Random IUPAC primers (1 to 64 bases) and templates against the
// one-by-one comparison, site by site, strict and lenient. Templates lean on a c g t so that sites with mismatches
// are common; the primer is often cut from the template.
TEST(FindPrimerSites, RandomCasesMatchTheComparisonOneByOne) {
    std::mt19937 rng(20261223);
    int64_t sitesSeen = 0;
    for (int round = 0; round < 3000; ++round) {
        const int32_t L = 1 + static_cast<int32_t>(rng() % (round % 4 == 0 ? 64 : 12));
        const auto [primer, templ] = randomSiteCase(rng, L, 200, [&](std::string& cut) {
            for (int e = 0; e < 3; ++e) cut[rng() % static_cast<uint32_t>(L)] = randomLetter(rng);
        });
        // Every tenth case allows 4 to 7 mismatches: the engine's path for any count.
        const int32_t mismatches = static_cast<int32_t>(round % 10 == 0 ? 4 + rng() % 4 : rng() % 4);
        const MatchRules rules{mismatches, static_cast<int32_t>(rng() % 6), rng() % 2 == 0};
        const auto expected = sitesByHand(primer, templ, rules);
        sitesSeen += static_cast<int64_t>(expected.size());
        ASSERT_EQ(sitesOf(primer, templ, rules), expected)
            << "primer " << primer << " template " << templ << " mismatches " << rules.mismatches
            << " threePrime " << rules.threePrime << (rules.lenient ? " lenient" : " strict");
    }
    EXPECT_GT(sitesSeen, 1000);  // the cases do exercise sites, not only misses
}

// The forward strand alone, the first site and the site at one place, on
// the cases of the test above: each must agree with the full scan of both
// strands (itself checked against the comparison one by one).
TEST(FindPrimerSites, ForwardOnlyFirstSiteAndOnePlaceAgreeWithTheScan) {
    std::mt19937 rng(20261224);
    int64_t sitesSeen = 0;
    for (int round = 0; round < 1500; ++round) {
        const int32_t L = 1 + static_cast<int32_t>(rng() % (round % 4 == 0 ? 64 : 12));
        const auto [primer, templ] = randomSiteCase(rng, L, 150, [&](std::string& cut) {
            if (rng() % 2 == 0) cut[rng() % static_cast<uint32_t>(L)] = randomLetter(rng);
        });
        const int32_t n = static_cast<int32_t>(templ.size());
        MatchRules rules{static_cast<int32_t>(round % 10 == 0 ? 4 + rng() % 4 : rng() % 3),
                         static_cast<int32_t>(rng() % 6), rng() % 2 == 0};
        const auto both = sitesByHand(primer, templ, rules);
        const auto p = masksOf(primer);
        const auto t = masksOf(templ);
        const std::string context = "primer " + primer + " template " + templ;

        for (bool forwardOnly : {false, true}) {
            rules.forwardOnly = forwardOnly;
            const std::optional<PrimerMatcher> matcher = preparePrimer(p.data(), L, rules);
            ASSERT_TRUE(matcher);
            std::vector<PrimerSite> expected;
            for (const PrimerSite& site : both) {
                if (!forwardOnly || !site.reverseStrand) expected.push_back(site);
            }
            sitesSeen += static_cast<int64_t>(expected.size());
            std::vector<PrimerSite> sites;
            findPrimerSites(*matcher, t.data(), n, sites);
            ASSERT_EQ(sites, expected) << context << (forwardOnly ? " forward only" : "");

            const std::optional<PrimerSite> first = firstPrimerSite(*matcher, t.data(), n);
            ASSERT_EQ(first.has_value(), !expected.empty()) << context;
            if (first) {
                EXPECT_EQ(*first, expected.front()) << context;
            }

            // Every place, and the places just outside the template.
            size_t next = 0;
            for (int64_t position = -2; position <= n + 1; ++position) {
                for (bool reverse : {false, true}) {
                    const std::optional<PrimerSite> here = primerSiteAt(*matcher, t.data(), n, position, reverse);
                    const bool listed = next < expected.size() && expected[next].position == position &&
                                        expected[next].reverseStrand == reverse;
                    ASSERT_EQ(here.has_value(), listed) << context << " at " << position << (reverse ? " reverse" : "");
                    if (listed) {
                        EXPECT_EQ(*here, expected[next++]) << context;
                    }
                }
            }
            EXPECT_EQ(next, expected.size()) << context;
        }
    }
    EXPECT_GT(sitesSeen, 1000);
}

// A forward-only matcher of a primer that is its own reverse complement
// finds each site once; a mask of 0 in the primer matches nothing there.
TEST(FindPrimerSites, ForwardOnlyHandChecked) {
    MatchRules rules;
    rules.forwardOnly = true;
    EXPECT_EQ(sitesOf("acgt", "acgtacgt", rules), (std::vector<PrimerSite>{{0, false, 0, 0}, {4, false, 0, 0}}));
    EXPECT_EQ(sitesOf("aacg", "tttcgtta", rules), std::vector<PrimerSite>{});
    const std::vector<BaseMask> p = {2, 0, 4};
    const std::vector<BaseMask> t = masksOf("anc");
    const auto strict = preparePrimer(p.data(), 3, rules);
    ASSERT_TRUE(strict);
    EXPECT_FALSE(primerSiteAt(*strict, t.data(), 3, 0, false));
    EXPECT_FALSE(primerSiteAt(*strict, t.data(), 3, 0, true));
    rules.mismatches = 1;
    rules.threePrime = 0;
    const auto one = preparePrimer(p.data(), 3, rules);
    EXPECT_EQ(primerSiteAt(*one, t.data(), 3, 0, false), (PrimerSite{0, false, 1, 1}));
}

}  // namespace
}  // namespace vorne
