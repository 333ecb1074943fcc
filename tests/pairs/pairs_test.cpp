// Pairs of a design: the oligo rules, the choice against a reference that
// expands every variant and places every window letter by letter, the notes
// of primers without a pair, and the files.
#include "vorne/pairs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codes/base_codes.hpp"
#include "oligos/melting.hpp"
#include "profile/profile_store.hpp"
#include "profile/trim.hpp"
#include "vorne/design.hpp"
#include "vorne/match.hpp"
#include "vorne/thermo.hpp"
#include "text_fields.hpp"

namespace vorne {
namespace {

std::vector<BaseMask> masksOf(const std::string& letters) {
    std::vector<BaseMask> masks;
    for (char c : letters) masks.push_back(letterToMask(static_cast<uint8_t>(c)));
    return masks;
}

TEST(PairOligoRules, EachRuleOverEveryVariant) {
    const struct {
        const char* oligo;
        int32_t plain;
        bool plainEnd;
        bool clamp;
        int32_t maxRun;
        bool runs;
    } cases[] = {
        {"acgtacgtag", 3, true, true, 4, true},
        {"acgtacgtan", 3, false, true, 4, true},   // n at the 3' end: plain fails; the clamp holds (c, g, maybe n)
        {"racgtacgta", 3, true, true, 4, true},    // degenerate at the 5' end only
        {"acgtacgtna", 0, true, true, 4, true},    // no plain end asked for
        {"acgtacgtna", 2, false, true, 4, true},
        {"ttttaaaaag", 1, true, true, 4, false},   // five a: a run over 4
        {"ttttaaaarg", 1, true, true, 4, false},   // r may be a: a variant with five a
        {"ttttaaaarg", 1, true, true, 5, true},
        {"ttttnnnnng", 1, true, false, 4, false},  // every n may be g or c: more than 3 possible
        {"ttacaaaaaa", 3, true, false, 5, false},  // no G or C among the last five
        {"tttaagggcc", 3, true, false, 4, true},   // five G or C among the last five
        {"tttaaagccs", 3, false, false, 4, true},  // s: four G or C in every variant
        {"tttaaaagcs", 3, false, true, 4, true},   // three G or C in every variant
        {"tttaaaaaas", 3, false, true, 6, true},   // one G or C in every variant
        {"tttaaaaaar", 3, false, false, 7, true},  // r may be a: a variant without any
        {"gc", 3, true, true, 4, true},            // shorter than the windows
    };
    for (const auto& c : cases) {
        const std::vector<BaseMask> m = masksOf(c.oligo);
        const int32_t n = static_cast<int32_t>(m.size());
        EXPECT_EQ(threePrimeIsPlain(m.data(), n, c.plain), c.plainEnd) << c.oligo;
        EXPECT_EQ(hasGcClamp(m.data(), n), c.clamp) << c.oligo;
        EXPECT_EQ(runsWithin(m.data(), n, c.maxRun), c.runs) << c.oligo;
    }
}

// Sequences of one family: variants of a random genome with point changes,
// some of them degenerate letters, so that primers get degenerate windows.
// A negative length: a genome of -length letters whose letters 100 .. 199
// come again at 400.
Sequences familySequences(uint32_t seed, int32_t count, int32_t length, int32_t changes) {
    std::mt19937 random(seed);
    std::string genome;
    for (int32_t i = 0; i < std::abs(length); ++i) genome += "acgt"[random() % 4];
    if (length < 0) genome.replace(400, 100, genome.substr(100, 100));
    Sequences sequences;
    for (int32_t s = 0; s < count; ++s) {
        std::string letters = genome;
        for (int32_t c = 0; c < changes; ++c) letters[random() % letters.size()] = "acgtacgtr"[random() % 9];
        std::string name = "s";
        name += std::to_string(s + 1);
        sequences.names.push_back(name);
        sequences.masks.push_back(masksOf(letters));
    }
    return sequences;
}

// ---------------------------------------------------------------- reference

struct ReferenceOligo {
    bool passes = false;
    uint64_t degeneracy = 0;
    double tmMean = 0.0;
    std::vector<std::string> variants;
};

// Whether any variant pair forms a 3' dimer more stable than the limit.
bool formsDimer(const ReferenceOligo& a, const ReferenceOligo& b, const PairRules& rules,
                const TmConditions& conditions) {
    for (const std::string& x : a.variants) {
        for (const std::string& y : b.variants) {
            const Structure dimer = threePrimeDimer(x, y, ThermoSettings{conditions, rules.tmMin});
            if (dimer.found && dimer.deltaG37 < rules.maxDimerDeltaG) return true;
        }
    }
    return false;
}

// The rules by expanding every variant of the oligo.
ReferenceOligo referenceOligo(const std::vector<BaseMask>& masks, const PairRules& rules,
                              const TmConditions& conditions) {
    const int32_t n = static_cast<int32_t>(masks.size());
    ReferenceOligo result;
    std::vector<std::string> variants{""};
    for (BaseMask m : masks) {
        std::vector<std::string> next;
        for (const std::string& v : variants) {
            for (int b = 0; b < 4; ++b)
                if (m & (1 << b)) next.push_back(v + "gact"[b]);
        }
        variants.swap(next);
    }
    result.degeneracy = variants.size();
    for (int32_t i = std::max(0, n - rules.threePrimePlain); i < n; ++i) {
        const BaseMask m = masks[static_cast<size_t>(i)];
        if (m != 1 && m != 2 && m != 4 && m != 8) return result;
    }
    double sum = 0.0, low = std::numeric_limits<double>::infinity();
    for (const std::string& v : variants) {
        int gc = 0, clamp = 0, run = 0, longest = 0;
        for (int32_t i = 0; i < n; ++i) {
            const bool isGc = v[i] == 'g' || v[i] == 'c';
            gc += isGc;
            if (i >= n - 5) clamp += isGc;
            run = i > 0 && v[i] == v[i - 1] ? run + 1 : 1;
            longest = std::max(longest, run);
        }
        const double percent = 100.0 * gc / n;
        if (longest > rules.maxRun || percent < rules.gcMin || percent > rules.gcMax) return result;
        if (rules.gcClamp && (clamp < 1 || clamp > 3)) return result;
        const double tm = meltingTemperature(v, conditions);
        sum += tm;
        low = std::min(low, tm);
    }
    result.tmMean = sum / static_cast<double>(variants.size());
    result.passes = result.tmMean >= rules.tmMin && result.tmMean <= rules.tmMax &&
                    low >= rules.tmMin - PAIR_TM_LOW_VARIANT_MARGIN;
    // The hairpins of the thermodynamic layer (tested on its own), variant by variant.
    for (size_t i = 0; i < variants.size() && result.passes; ++i) {
        const Structure hairpin = hairpinStructure(variants[i], ThermoSettings{conditions, rules.tmMin});
        if (hairpin.found && hairpin.tm > rules.maxHairpinTm) result.passes = false;
    }
    result.variants = variants;
    return result;
}

// The leftmost offset where every sequence letter lies within the window's.
int32_t leftmostMatch(const std::vector<BaseMask>& sequence, const BaseMask* window, int32_t L) {
    for (int32_t at = 0; at + L <= static_cast<int32_t>(sequence.size()); ++at) {
        int32_t j = 0;
        while (j < L && (sequence[static_cast<size_t>(at + j)] & ~window[j] & 15) == 0) ++j;
        if (j == L) return at;
    }
    return -1;
}

// Sites of the window on both strands: where it or its reverse complement lies.
int32_t sitesOnBothStrands(const std::vector<BaseMask>& sequence, const std::vector<BaseMask>& window) {
    const std::vector<BaseMask> reverse = reverseComplementMasks(window.data(), static_cast<int64_t>(window.size()));
    const int32_t L = static_cast<int32_t>(window.size());
    int32_t sites = 0;
    for (const std::vector<BaseMask>* w : {&window, &reverse}) {
        for (int32_t at = 0; at + L <= static_cast<int32_t>(sequence.size()); ++at) {
            int32_t j = 0;
            while (j < L && (sequence[static_cast<size_t>(at + j)] & ~(*w)[static_cast<size_t>(j)] & 15) == 0) ++j;
            sites += j == L;
        }
    }
    return sites;
}

struct ReferencePair {
    int32_t forwardStart = -1, reverseStart = -1;
    int32_t productMin = 0, productMax = 0;
};

// Every pair of admissible windows, the best by the documented order.
std::optional<ReferencePair> referencePair(const Sequences& sequences, const DesignResult& result, int32_t k,
                                           const PairRules& rules, const TmConditions& conditions) {
    const int32_t L = result.params.primerLengthParam;
    const DesignedPrimer& primer = result.primers[static_cast<size_t>(k)];
    const int32_t length = static_cast<int32_t>(primer.masks.size());
    std::vector<int32_t> members;
    for (int32_t i = 0; i < sequences.count(); ++i)
        if (result.assignment[static_cast<size_t>(i)] == k) members.push_back(i);
    struct Window {
        int32_t start;
        ReferenceOligo forward, reverse;
        std::vector<int32_t> offsets;
        std::vector<int32_t> sites;
    };
    std::vector<Window> windows;
    for (int32_t s = 0; s + L <= length; ++s) {
        if (!isAdmissibleWindow(primer.masks.data(), primer.breaks.data(), s, L,
                                limitBitsForDegeneracy(result.params.maxDegeneracy)))
            continue;
        const std::vector<BaseMask> forward(primer.masks.begin() + s, primer.masks.begin() + s + L);
        Window w{s, referenceOligo(forward, rules, conditions),
                 referenceOligo(reverseComplementMasks(forward.data(), L), rules, conditions), {}, {}};
        for (int32_t i : members) {
            w.offsets.push_back(leftmostMatch(sequences.masks[static_cast<size_t>(i)], forward.data(), L));
            w.sites.push_back(sitesOnBothStrands(sequences.masks[static_cast<size_t>(i)], forward));
        }
        windows.push_back(std::move(w));
    }
    std::optional<ReferencePair> best;
    std::tuple<uint64_t, double, int64_t, int32_t, int32_t> bestKey;
    for (const Window& f : windows) {
        if (!f.forward.passes) continue;
        for (const Window& r : windows) {
            if (!r.reverse.passes || r.start < f.start + L) continue;
            const double difference = std::abs(f.forward.tmMean - r.reverse.tmMean);
            if (difference > rules.tmDifference) continue;
            int32_t low = std::numeric_limits<int32_t>::max(), high = 0;
            bool valid = true;
            for (size_t m = 0; m < members.size() && valid; ++m) {
                const int32_t product = r.offsets[m] + L - f.offsets[m];
                valid = f.offsets[m] >= 0 && r.offsets[m] >= f.offsets[m] + L && product >= rules.ampliconMin &&
                        product <= rules.ampliconMax && f.sites[m] == 1 && r.sites[m] == 1;
                low = std::min(low, product);
                high = std::max(high, product);
            }
            if (!valid) continue;
            const auto key = std::make_tuple(f.forward.degeneracy + r.reverse.degeneracy, difference,
                                             std::abs(int64_t{low} + high - rules.ampliconMin - rules.ampliconMax),
                                             f.start, r.start);
            // The dimer only where it could decide: the key would win.
            if ((!best || key < bestKey) && !formsDimer(f.forward, r.reverse, rules, conditions)) {
                best = ReferencePair{f.start, r.start, low, high};
                bestKey = key;
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------- the choice

TEST(DesignPairs, SameChoiceAsEveryPairTriedByHand) {
    const struct {
        uint32_t seed;
        int32_t count, length, changes, l_min, d_max;
        PairRules rules;
    } cases[] = {
        {11, 24, 700, 6, 20, 256, PairRules{}},
        {12, 16, 500, 4, 18, 64, PairRules{150, 300, 50.0, 66.0, 3.0, 2, 25.0, 75.0, true, 4}},
        {13, 30, 900, 10, 22, 64, PairRules{100, 1000, 52.0, 68.0, 8.0, 1, 30.0, 70.0, false, 5}},
        {14, 12, 400, 3, 16, 16, PairRules{60, 250, 45.0, 60.0, 5.0, 3, 20.0, 80.0, true, 3}},
        // A genome that repeats a stretch: windows in it bind twice.
        {15, 10, -600, 4, 20, 256, PairRules{}},
    };
    const TmConditions conditions;
    int32_t found = 0;
    for (const auto& c : cases) {
        const Sequences sequences = familySequences(c.seed, c.count, c.length, c.changes);
        DesignParams params;
        params.primerLengthParam = c.l_min;
        params.maxDegeneracy = c.d_max;
        const DesignResult result = designPrimers(sequences, params);
        for (int32_t threads : {1, 4}) {
            const std::vector<PrimerPairDesign> pairs = designPairs(sequences, result, c.rules, conditions, threads);
            ASSERT_EQ(pairs.size(), result.primers.size());
            for (int32_t k = 0; k < static_cast<int32_t>(pairs.size()); ++k) {
                const PrimerPairDesign& pair = pairs[static_cast<size_t>(k)];
                const std::string where = "seed " + std::to_string(c.seed) + " primer " + std::to_string(k + 1);
                const std::optional<ReferencePair> expected = referencePair(sequences, result, k, c.rules, conditions);
                ASSERT_EQ(pair.found, expected.has_value()) << where << ": " << pair.note;
                if (!expected) continue;
                found += threads == 1;
                EXPECT_EQ(pair.forward.start, expected->forwardStart) << where;
                EXPECT_EQ(pair.reverse.start, expected->reverseStart) << where;
                EXPECT_EQ(pair.productMin, expected->productMin) << where;
                EXPECT_EQ(pair.productMax, expected->productMax) << where;
                EXPECT_EQ(pair.withProduct, pair.assigned) << where;
                // The oligos as ordered, and where they lie in the chrom.
                const DesignedPrimer& primer = result.primers[static_cast<size_t>(k)];
                const int32_t L = c.l_min;
                const std::vector<BaseMask> window(primer.masks.begin() + pair.reverse.start,
                                                   primer.masks.begin() + pair.reverse.start + L);
                EXPECT_EQ(masksOf(pair.forward.letters),
                          std::vector<BaseMask>(primer.masks.begin() + pair.forward.start,
                                                primer.masks.begin() + pair.forward.start + L));
                EXPECT_EQ(masksOf(pair.reverse.letters), reverseComplementMasks(window.data(), L));
                const std::vector<BaseMask>& chrom = sequences.masks[static_cast<size_t>(pair.chromSequence)];
                EXPECT_EQ(result.assignment[static_cast<size_t>(pair.chromSequence)], k);
                EXPECT_EQ(pair.forwardPosition,
                          leftmostMatch(chrom, primer.masks.data() + pair.forward.start, L));
                EXPECT_EQ(pair.reversePosition, leftmostMatch(chrom, window.data(), L));
            }
        }
    }
    EXPECT_GE(found, 4);  // the cases do pair, not only fail
}

// A primer without a pair says which rule removed the last candidates.
TEST(DesignPairs, NotesNameTheLastRule) {
    const Sequences family = familySequences(21, 10, 600, 3);
    // Two oligos may melt at exactly the same temperature (the same stacks in
    // another order); in this one no two candidates do.
    const Sequences other = familySequences(23, 10, 300, 3);
    Sequences gapped;  // an n every fifth letter: no window at all at d_max 1
    gapped.names = {"g"};
    gapped.masks = {masksOf("acgtnacgtnacgtnacgtnacgtnacgtnacgtnacgtn")};
    Sequences shortOne;  // too short for two windows that face each other
    shortOne.names = {"s"};
    shortOne.masks = {std::vector<BaseMask>(family.masks[0].begin(), family.masks[0].begin() + 29)};
    const auto rulesWith = [](auto change) {
        PairRules r;
        change(r);
        return r;
    };
    const struct {
        const Sequences* sequences;
        int32_t l_min, d_max;
        PairRules rules;
        const char* note;
    } cases[] = {
        {&family, 20, 256, rulesWith([](PairRules& r) { r.tmMin = 90; r.tmMax = 95; }),
         "no forward oligo: the last removed by Tm outside 90:95"},
        {&family, 20, 256, rulesWith([](PairRules& r) { r.gcMin = 95; }),
         "no forward oligo: the last removed by GC outside 95:70"},
        {&family, 20, 256, rulesWith([](PairRules& r) { r.maxRun = 1; }),
         "no forward oligo: the last removed by a run of more than 1 of one base"},
        {&family, 20, 256, rulesWith([](PairRules& r) { r.ampliconMin = 1; r.ampliconMax = 30; }),
         "every pair has a product outside 1:30 in some sequence"},
        {&other, 20, 256, rulesWith([](PairRules& r) { r.tmDifference = 0; }),
         "every pair has |ΔTm| > 0 °C (best "},
        {&shortOne, 15, 1, rulesWith([](PairRules& r) { r.tmMin = 0; r.tmMax = 150; r.gcMin = 0; r.gcMax = 100; r.gcClamp = false; r.maxRun = 64; }),
         "no reverse oligo 3' of any forward oligo"},
        {&gapped, 5, 1, PairRules{}, "no admissible window"},
    };
    for (const auto& c : cases) {
        DesignParams params;
        params.primerLengthParam = c.l_min;
        params.maxDegeneracy = c.d_max;
        const DesignResult result = designPrimers(*c.sequences, params);
        const std::vector<PrimerPairDesign> pairs = designPairs(*c.sequences, result, c.rules, TmConditions{}, 1);
        ASSERT_FALSE(pairs.empty());
        for (const PrimerPairDesign& pair : pairs) {
            EXPECT_FALSE(pair.found) << c.note;
            EXPECT_EQ(pair.note.rfind(c.note, 0), 0u) << "expected: " << c.note << "\nnote: " << pair.note;
        }
    }
}

// ---------------------------------------------------------------- files

using vorne_test::fieldsOf;
using vorne_test::linesOf;

TEST(PairFiles, ColumnsBedRowsAndReference) {
    PrimerPairDesign found;
    found.primer = 0;
    found.found = true;
    found.forward = {4, "acgtacgtacgtacgtacga", 1, 50.0, 50.0, 58.04, 58.04, 58.04};
    found.reverse = {200, "ttgcaryttgcattgcattg", 2, 35.0, 40.0, 56.1, 56.25, 56.4};
    found.productMin = 217;
    found.productMax = 219;
    found.assigned = 3;
    found.withProduct = 3;
    found.chromSequence = 1;
    found.forwardPosition = 10;
    found.reversePosition = 207;
    found.dimerFound = true;
    found.dimerDeltaG = -6.34;
    found.dimerBound = true;
    found.reverseHairpinFound = true;
    found.reverseHairpinTm = 38.46;
    found.pool = 2;
    PrimerPairDesign none;
    none.primer = 1;
    none.assigned = 2;
    none.note = "no admissible window";
    PrimerPairDesign again = found;  // a chrom whose identifier another chrom has
    again.primer = 2;
    again.chromSequence = 3;
    PrimerPairDesign unnamed = found;
    unnamed.primer = 3;
    unnamed.chromSequence = 0;

    const std::vector<std::string> rows = linesOf(formatPairs({found, none}));
    ASSERT_EQ(rows.size(), 3u);
    for (const std::string& row : rows) EXPECT_EQ(fieldsOf(row).size(), 26u) << row;
    EXPECT_EQ(rows[1],
              "1\tacgtacgtacgtacgtacga\t5\tttgcaryttgcattgcattg\t201\t1\t2\t50.0\t50.0\t35.0\t40.0\t58.0\t58.0\t58.0\t"
              "56.1\t56.2\t56.4\t217\t219\t3\t3\t>=-6.3\t-\t38.5\t2\tok");
    EXPECT_EQ(rows[2], "2" + std::string(18, '\t') + "\t2\t\t\t\t\t\tno admissible window");

    Sequences sequences;
    sequences.names = {"", "chr", "other", "chr"};
    std::string long130;
    for (int i = 0; i < 130; ++i) long130 += "acgtr"[i % 5];
    sequences.masks = {masksOf("acgt"), masksOf(long130), masksOf("a"), masksOf("tt")};
    const std::string bed = formatPrimerBed({found, none, again, unnamed}, sequences, "vorne", "made by a test");
    EXPECT_EQ(bed,
              "# made by a test\n"
              "chr\t10\t30\tvorne_1_LEFT_1\t2\t+\tACGTACGTACGTACGTACGA\n"
              "chr\t207\t227\tvorne_1_RIGHT_1\t2\t-\tTTGCARYTTGCATTGCATTG\n"
              "chr_4\t10\t30\tvorne_3_LEFT_1\t2\t+\tACGTACGTACGTACGTACGA\n"
              "chr_4\t207\t227\tvorne_3_RIGHT_1\t2\t-\tTTGCARYTTGCATTGCATTG\n"
              "sequence1\t10\t30\tvorne_4_LEFT_1\t2\t+\tACGTACGTACGTACGTACGA\n"
              "sequence1\t207\t227\tvorne_4_RIGHT_1\t2\t-\tTTGCARYTTGCATTGCATTG\n");
    std::string upper;
    for (char c : long130) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(formatPairReference({found, none, again, unnamed}, sequences),
              ">chr\n" + upper.substr(0, 60) + "\n" + upper.substr(60, 60) + "\n" + upper.substr(120) +
                  "\n>chr_4\nTT\n>sequence1\nACGT\n");
}

}  // namespace
}  // namespace vorne
