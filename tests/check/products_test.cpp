// Products of primer pairs, checked against a base-by-base reference that
// tries every position, both strands and every pair of sites.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "vorne/check.hpp"

namespace vorne {
namespace {

// a, c, g, t as masks, and the IUPAC letters some templates hold.
constexpr BaseMask A = 2, C = 4, G = 1, T = 8;

BaseMask complementOf(BaseMask m) {
    BaseMask out = 0;
    if (m & A) out |= T;
    if (m & T) out |= A;
    if (m & C) out |= G;
    if (m & G) out |= C;
    return out;
}

bool letterMatches(BaseMask templ, BaseMask primer, bool lenient) {
    if (templ == 0) return false;
    return lenient ? (templ & primer) != 0 : (templ & ~primer & 15) == 0;
}

// Every site of one oligo, by comparing letter by letter at every position.
std::vector<PrimerSite> referenceSites(const std::vector<BaseMask>& templ, const std::vector<BaseMask>& primer,
                                       const MatchRules& rules) {
    std::vector<PrimerSite> sites;
    const int64_t L = static_cast<int64_t>(primer.size());
    for (int64_t i = 0; i + L <= static_cast<int64_t>(templ.size()); ++i) {
        for (bool reverse : {false, true}) {
            int32_t mismatches = 0;
            int32_t threePrime = 0;
            bool inWindow = false;
            for (int64_t j = 0; j < L; ++j) {
                // Primer position k lies on template position i + j.
                const int64_t k = reverse ? L - 1 - j : j;
                const BaseMask letter = reverse ? complementOf(primer[k]) : primer[k];
                if (letterMatches(templ[i + j], letter, rules.lenient)) continue;
                ++mismatches;
                if (k >= L - THREE_PRIME_REPORT_LENGTH) ++threePrime;
                if (rules.threePrime > 0 && k >= L - rules.threePrime) inWindow = true;
            }
            if (mismatches <= rules.mismatches && !inWindow) sites.push_back({i, reverse, mismatches, threePrime});
        }
    }
    return sites;
}

struct ReferenceProduct {
    int64_t length;
    int32_t mismatches;
    int64_t start;
    bool otherStrand;
    int32_t f, r;
    PrimerSite forward, reverse;
};

PairCheck referenceCheck(const std::vector<BaseMask>& templ, const PrimerPair& pair, const CheckRules& rules) {
    std::vector<std::vector<PrimerSite>> fSites, rSites;
    for (const PrimerOligo& o : pair.forward) fSites.push_back(referenceSites(templ, o.masks, rules.match));
    for (const PrimerOligo& o : pair.reverse) rSites.push_back(referenceSites(templ, o.masks, rules.match));
    const auto bestOf = [](const std::vector<std::vector<PrimerSite>>& lists, int64_t& total) {
        OligoSite best;
        total = 0;
        for (size_t o = 0; o < lists.size(); ++o) {
            for (const PrimerSite& s : lists[o]) {
                ++total;
                const auto key = [](const PrimerSite& x) {
                    return std::tuple(x.mismatches, x.threePrimeMismatches, x.position, x.reverseStrand);
                };
                if (!best.found || key(s) < key(best.site)) best = {true, static_cast<int32_t>(o), s};
            }
        }
        return best;
    };
    PairCheck check;
    if (pair.reverse.empty()) {
        int64_t total = 0;
        check.forward = bestOf(fSites, total);
        check.otherSites = check.forward.found ? total - 1 : 0;
        return check;
    }
    std::optional<ReferenceProduct> best;
    int64_t count = 0;
    const auto consider = [&](const ReferenceProduct& p) {
        ++count;
        const auto key = [](const ReferenceProduct& x) {
            return std::tuple(x.length, x.mismatches, x.start, x.otherStrand, x.f, x.r);
        };
        if (!best || key(p) < key(*best)) best = p;
    };
    for (size_t f = 0; f < pair.forward.size(); ++f) {
        const int64_t Lf = static_cast<int64_t>(pair.forward[f].masks.size());
        for (size_t r = 0; r < pair.reverse.size(); ++r) {
            const int64_t Lr = static_cast<int64_t>(pair.reverse[r].masks.size());
            for (const PrimerSite& a : fSites[f]) {
                for (const PrimerSite& b : rSites[r]) {
                    if (!a.reverseStrand && b.reverseStrand) {  // forward on the plus strand
                        const int64_t length = b.position + Lr - a.position;
                        if (b.position >= a.position && b.position + Lr >= a.position + Lf &&
                            length >= rules.productMin && length <= rules.productMax)
                            consider({length, a.mismatches + b.mismatches, a.position, false, static_cast<int32_t>(f),
                                      static_cast<int32_t>(r), a, b});
                    }
                    if (a.reverseStrand && !b.reverseStrand) {  // reverse on the plus strand
                        const int64_t length = a.position + Lf - b.position;
                        if (a.position >= b.position && a.position + Lf >= b.position + Lr &&
                            length >= rules.productMin && length <= rules.productMax)
                            consider({length, a.mismatches + b.mismatches, b.position, true, static_cast<int32_t>(f),
                                      static_cast<int32_t>(r), a, b});
                    }
                }
            }
        }
    }
    if (best) {
        check.product = true;
        check.productLength = best->length;
        check.otherProducts = count - 1;
        check.forward = {true, best->f, best->forward};
        check.reverse = {true, best->r, best->reverse};
        return check;
    }
    int64_t ignored = 0;
    check.forward = bestOf(fSites, ignored);
    check.reverse = bestOf(rSites, ignored);
    return check;
}

void expectSameSite(const OligoSite& got, const OligoSite& want, const std::string& where) {
    ASSERT_EQ(got.found, want.found) << where;
    if (!want.found) return;
    EXPECT_EQ(got.oligo, want.oligo) << where;
    EXPECT_EQ(got.site, want.site) << where;
}

void expectSameCheck(const PairCheck& got, const PairCheck& want, const std::string& where) {
    ASSERT_EQ(got.product, want.product) << where;
    EXPECT_EQ(got.productLength, want.productLength) << where;
    EXPECT_EQ(got.otherProducts, want.otherProducts) << where;
    EXPECT_EQ(got.otherSites, want.otherSites) << where;
    expectSameSite(got.forward, want.forward, where + " forward");
    expectSameSite(got.reverse, want.reverse, where + " reverse");
}

PrimerOligo oligoOf(const std::string& name, const std::vector<BaseMask>& masks) {
    std::string letters;
    for (BaseMask m : masks) letters.push_back(maskLetter(m));
    return {name, letters, masks};
}

// A random template with some IUPAC letters, primers cut from it (some
// reverse-complemented, some mutated, some degenerate) so that products
// are common but not certain.
struct RandomCase {
    std::vector<BaseMask> templ;
    PrimerSet set;
    CheckRules rules;
};

RandomCase randomCase(std::mt19937& rng) {
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RandomCase c;
    const int length = pick(20, 400);
    const BaseMask plain[] = {A, C, G, T};
    for (int i = 0; i < length; ++i) {
        c.templ.push_back(pick(0, 30) == 0 ? static_cast<BaseMask>(pick(1, 15)) : plain[pick(0, 3)]);
    }
    // Repeats make several products per pair.
    if (pick(0, 2) == 0 && length > 80) {
        const int from = pick(0, length / 2 - 20);
        std::copy(c.templ.begin() + from, c.templ.begin() + from + 20, c.templ.begin() + length / 2 + pick(0, 20));
    }
    const auto cut = [&](bool reverseComplement) {
        const int L = pick(4, std::min(24, length));
        const int at = pick(0, length - L);
        std::vector<BaseMask> masks(c.templ.begin() + at, c.templ.begin() + at + L);
        for (BaseMask& m : masks) {
            if (pick(0, 12) == 0) m = plain[pick(0, 3)];        // a mismatch, perhaps
            if (pick(0, 10) == 0) m |= plain[pick(0, 3)];       // a degenerate letter
        }
        if (reverseComplement) {
            std::reverse(masks.begin(), masks.end());
            for (BaseMask& m : masks) m = complementOf(m);
        }
        return masks;
    };
    const int pairs = pick(1, 3);
    for (int p = 0; p < pairs; ++p) {
        PrimerPair pair;
        pair.name = std::to_string(p);
        const bool single = pick(0, 5) == 0;
        const int forwards = pick(0, 3) == 0 ? 2 : 1;
        for (int f = 0; f < forwards; ++f) pair.forward.push_back(oligoOf(std::to_string(f), cut(pick(0, 4) == 0)));
        if (!single) pair.reverse.push_back(oligoOf("r", cut(pick(0, 4) != 0)));
        c.set.pairs.push_back(pair);
    }
    c.rules.match.mismatches = pick(0, 3);
    c.rules.match.threePrime = pick(0, 4);
    c.rules.match.lenient = pick(0, 1) == 1;
    c.rules.productMin = pick(1, 60);
    c.rules.productMax = c.rules.productMin + pick(0, 400);
    return c;
}

TEST(CheckProducts, MatchTheReferenceOnRandomCases) {
    std::mt19937 rng(20261223);
    int products = 0, several = 0, none = 0;
    for (int n = 0; n < 2000; ++n) {
        const RandomCase c = randomCase(rng);
        const std::optional<PreparedPrimerSet> prepared = preparePrimerSet(c.set, c.rules.match);
        ASSERT_TRUE(prepared);
        const SequenceCheck got =
            checkSequence(c.set, *prepared, c.templ.data(), static_cast<int64_t>(c.templ.size()), c.rules);
        ASSERT_EQ(got.pairs.size(), c.set.pairs.size());
        for (size_t p = 0; p < c.set.pairs.size(); ++p) {
            const PairCheck want = referenceCheck(c.templ, c.set.pairs[p], c.rules);
            expectSameCheck(got.pairs[p], want, "case " + std::to_string(n) + " pair " + std::to_string(p));
            if (testing::Test::HasFailure()) return;
            if (want.product) ++products;
            if (want.otherProducts > 0) ++several;
            if (!want.product && !c.set.pairs[p].reverse.empty()) ++none;
        }
    }
    // The cases reach every branch.
    EXPECT_GT(products, 200);
    EXPECT_GT(several, 20);
    EXPECT_GT(none, 200);
}

// A hand-checked table: 20-letter primers on a template laid out so.
TEST(CheckProducts, HandCheckedLayouts) {
    const auto masksOf = [](const std::string& letters) {
        std::vector<BaseMask> masks;
        for (char c : letters) {
            switch (c) {
                case 'a': masks.push_back(A); break;
                case 'c': masks.push_back(C); break;
                case 'g': masks.push_back(G); break;
                case 't': masks.push_back(T); break;
                case 'n': masks.push_back(15); break;
                case 'r': masks.push_back(A | G); break;
            }
        }
        return masks;
    };
    const std::string fwd = "acgtacgtaacctgcatgca";  // forward primer, as written
    const std::string revSite = "ttgcaaccgtagctagcatc";  // where the reverse primer's complement lies
    std::string revPrimer(revSite.rbegin(), revSite.rend());
    for (char& ch : revPrimer) ch = ch == 'a' ? 't' : ch == 't' ? 'a' : ch == 'c' ? 'g' : 'c';
    const std::string spacer(60, 'g');
    PrimerSet set;
    set.pairs.push_back({"amp", {oligoOf("amp_LEFT", masksOf(fwd))}, {oligoOf("amp_RIGHT", masksOf(revPrimer))}});
    const auto reverseComplement = [](std::string s) {
        std::reverse(s.begin(), s.end());
        for (char& ch : s) ch = ch == 'a' ? 't' : ch == 't' ? 'a' : ch == 'c' ? 'g' : ch == 'g' ? 'c' : ch;
        return s;
    };
    struct Row {
        const char* what;
        std::string templ;
        bool product;
        int64_t length;
        int64_t forwardStart;  // from 0
        bool forwardMinus;
        int64_t reverseStart;
        int64_t others;
    };
    const std::string plus = "tt" + fwd + spacer + revSite + "aa";  // product 100 at 2
    const Row rows[] = {
        {"plus strand", plus, true, 100, 2, false, 82, 0},
        {"minus strand", reverseComplement(plus), true, 100, 82, true, 2, 0},
        {"too long", "tt" + fwd + std::string(3000, 'g') + revSite, false, 0, 2, false, 3022, 0},
        {"not facing", "tt" + revSite + spacer + fwd, false, 0, 82, false, 2, 0},
        {"two reverse sites", "tt" + fwd + spacer + revSite + spacer + revSite, true, 100, 2, false, 82, 1},
        {"forward only", "tt" + fwd + spacer, false, 0, 2, false, -1, 0},
        {"an n in the template", "tt" + fwd.substr(0, 5) + "n" + fwd.substr(6) + spacer + revSite, false, 0, -1, false,
         82, 0},
    };
    CheckRules rules;
    const std::optional<PreparedPrimerSet> prepared = preparePrimerSet(set, rules.match);
    ASSERT_TRUE(prepared);
    for (const Row& row : rows) {
        const std::vector<BaseMask> templ = masksOf(row.templ);
        const PairCheck check =
            checkSequence(set, *prepared, templ.data(), static_cast<int64_t>(templ.size()), rules).pairs[0];
        EXPECT_EQ(check.product, row.product) << row.what;
        if (row.product) {
            EXPECT_EQ(check.productLength, row.length) << row.what;
        }
        EXPECT_EQ(check.otherProducts, row.others) << row.what;
        EXPECT_EQ(check.forward.found, row.forwardStart >= 0) << row.what;
        if (row.forwardStart >= 0) {
            EXPECT_EQ(check.forward.site.position, row.forwardStart) << row.what;
            EXPECT_EQ(check.forward.site.reverseStrand, row.forwardMinus) << row.what;
        }
        EXPECT_EQ(check.reverse.found, row.reverseStart >= 0) << row.what;
        if (row.reverseStart >= 0) {
            EXPECT_EQ(check.reverse.site.position, row.reverseStart) << row.what;
        }
    }
}

std::string lettersOf(const std::vector<BaseMask>& masks) {
    std::string text;
    for (BaseMask m : masks) text.push_back(maskLetter(m));
    return text;
}

// A whole file, streamed in pieces, gives what each sequence gives in
// memory: sequences long enough to be cut, sites planted across the cuts.
TEST(CheckProducts, StreamedFileMatchesSequencesInMemory) {
    std::mt19937 rng(7);
    const BaseMask plain[] = {A, C, G, T};
    std::vector<std::vector<BaseMask>> sequences;
    for (const int length : {0, 30, 5000, (1 << 18) + 1000, 3 * (1 << 18) + 1000, 1200}) {
        std::vector<BaseMask> s(static_cast<size_t>(length));
        for (BaseMask& m : s) m = plain[rng() % 4];
        sequences.push_back(s);
    }
    const std::vector<BaseMask> fwd(sequences[2].begin() + 100, sequences[2].begin() + 122);
    std::vector<BaseMask> rev(sequences[2].begin() + 900, sequences[2].begin() + 921);
    std::reverse(rev.begin(), rev.end());
    for (BaseMask& m : rev) m = complementOf(m);
    // Plant the amplicon of sequence 2 so that its sites straddle every cut.
    const std::vector<BaseMask> amplicon(sequences[2].begin() + 100, sequences[2].begin() + 921);
    for (size_t s : {3u, 4u}) {
        // Cut k holds the forward site (k even) or the reverse one (k odd),
        // its last letter the first letter after the cut: the piece after
        // it sees the site only with an overlap of one letter less than
        // the longest primer.
        int k = 0;
        for (int64_t cut = 1 << 18; cut < static_cast<int64_t>(sequences[s].size()); cut += 1 << 18, ++k) {
            const int64_t start = k % 2 == 0 ? cut - 21 : cut - 820;
            std::copy(amplicon.begin(), amplicon.end(), sequences[s].begin() + start);
        }
    }
    PrimerSet set;
    set.pairs.push_back({"amp", {oligoOf("amp_LEFT", fwd)}, {oligoOf("amp_RIGHT", rev)}});
    set.pairs.push_back({"single", {oligoOf("single", fwd)}, {}});
    CheckSettings settings;
    settings.rules.match.mismatches = 1;
    settings.threads = 3;

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorne_check_stream_" + std::to_string(::getpid()) + ".fa");
    {
        std::ofstream out(path, std::ios::binary);
        for (size_t s = 0; s < sequences.size(); ++s) {
            out << ">seq" << s << " description\n";
            const std::string letters = lettersOf(sequences[s]);
            for (size_t at = 0; at < letters.size(); at += 70) out << letters.substr(at, 70) << '\n';
        }
    }
    std::vector<SequenceCheck> streamed;
    const CheckSummary summary = checkSequenceFile(set, path.string(), settings, [&](const SequenceCheck& check) {
        streamed.push_back(check);
        return true;
    });
    std::filesystem::remove(path);
    ASSERT_EQ(summary.outcome, CheckOutcome::Done);
    ASSERT_EQ(streamed.size(), sequences.size());
    EXPECT_EQ(summary.sequences, static_cast<int64_t>(sequences.size()));
    const std::optional<PreparedPrimerSet> prepared = preparePrimerSet(set, settings.rules.match);
    int64_t amplified = 0;
    for (size_t s = 0; s < sequences.size(); ++s) {
        EXPECT_EQ(streamed[s].index, static_cast<int64_t>(s));
        EXPECT_EQ(streamed[s].id, "seq" + std::to_string(s));
        EXPECT_EQ(streamed[s].length, static_cast<int64_t>(sequences[s].size()));
        const SequenceCheck inMemory = checkSequence(set, *prepared, sequences[s].data(),
                                                     static_cast<int64_t>(sequences[s].size()), settings.rules);
        for (size_t p = 0; p < set.pairs.size(); ++p)
            expectSameCheck(streamed[s].pairs[p], inMemory.pairs[p], "sequence " + std::to_string(s));
        if (inMemory.pairs[0].product) ++amplified;
    }
    EXPECT_EQ(summary.amplified[0], amplified);
    // Every planted copy is found: one in sequence 3, three in sequence 4.
    EXPECT_TRUE(streamed[3].pairs[0].product);
    EXPECT_EQ(streamed[4].pairs[0].otherProducts, 2);
}

}  // namespace
}  // namespace vorne
