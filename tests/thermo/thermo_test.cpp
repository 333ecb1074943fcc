#include "vorne/thermo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "oligos/melting.hpp"
#include "thermo/alignment.hpp"
#include "thermo/plain_oligos.hpp"

namespace vorne {
namespace {

using testing_oligos::randomOligo;
using testing_oligos::reverseComplement;

// The letters of a structure line, lower case, without spacing.
std::string basesOf(const std::string& line) {
    std::string s;
    for (char c : line) {
        if (std::isalpha(static_cast<unsigned char>(c))) s.push_back(static_cast<char>(std::tolower(c)));
    }
    return s;
}

struct ConditionCase {
    const char* name;
    TmConditions conditions;
};

const ConditionCase CONDITIONS[] = {
    {"defaults", {}},
    {"1 M Na+", {1000.0, 0.0, 0.0, 250.0}},
    {"low salt, much Mg2+", {10.0, 4.0, 0.8, 50.0}},
};

// The perfect duplex of an oligo with its complement is the structure
// found, with melting.cpp's Tm (not self-complementary: melting.cpp adds a
// symmetry entropy there, the alignment does not). The integer free
// energies move each term's entropy by less than 0.002 cal/(K mol).
TEST(ThermoDuplex, WatsonCrickDuplexHasTheMeltingTemperature) {
    const char* const OLIGOS[] = {"ggggcccccaaa", "gcggcggcgg", "aaaaaaaaaa", "ttttaaaatttg", "gctaaaga",
                                  "caattacataa", "catacacgtcagca", "cgaaacttgttggccca", "gtgtgaatcgcttaagggt",
                                  "atcggactggcatttttattacact", "aggtcacgcagaggcgcgccctcctgaag",
                                  "cgacgcgctcattcccttgtcggagagttatggaacaaggcgacgcgctcattccctt"};
    for (const ConditionCase& c : CONDITIONS) {
        ThermoSettings settings;
        settings.conditions = c.conditions;
        for (const char* oligo : OLIGOS) {
            const Structure s = duplexStructure(oligo, reverseComplement(oligo), DuplexMode::Any, settings);
            ASSERT_TRUE(s.found) << c.name << " " << oligo;
            EXPECT_NEAR(s.tm, meltingTemperature(oligo, c.conditions), 0.05) << c.name << " " << oligo;
            EXPECT_EQ(s.lineA.size(), std::string(oligo).size()) << oligo;
            EXPECT_EQ(basesOf(s.lineA), oligo);
            EXPECT_TRUE(std::all_of(s.lineA.begin(), s.lineA.end(), [](char x) { return std::isupper(static_cast<unsigned char>(x)); }))
                << s.lineA;
            EXPECT_NEAR(s.deltaG37, s.deltaH - 310.15 * s.deltaS / 1000.0, 1e-9);
            EXPECT_NEAR(s.deltaGAnneal, s.deltaH - (55.0 + 273.15) * s.deltaS / 1000.0, 1e-9);
            EXPECT_TRUE(s.threePrimePairedA && s.threePrimePairedB);
        }
    }
}

// Any structure of a with b is one of b with a, turned end for end.
TEST(ThermoDuplex, AnyModeIsSymmetric) {
    std::mt19937 rng(7);
    const ThermoSettings settings;
    for (int k = 0; k < 200; ++k) {
        const std::string a = randomOligo(rng, 8 + static_cast<int>(rng() % 30));
        std::string b = randomOligo(rng, 8 + static_cast<int>(rng() % 30));
        if (k % 2) b.replace(0, std::min<size_t>(8, b.size()), reverseComplement(a.substr(a.size() - 8)));
        const Structure ab = duplexStructure(a, b, DuplexMode::Any, settings);
        const Structure ba = duplexStructure(b, a, DuplexMode::Any, settings);
        ASSERT_EQ(ab.lineA.empty(), ba.lineA.empty());
        EXPECT_DOUBLE_EQ(ab.deltaG37, ba.deltaG37) << a << " " << b;
        EXPECT_EQ(basesOf(ab.lineA), a);
        EXPECT_EQ(basesOf(ab.lineB), std::string(b.rbegin(), b.rend()));
    }
}

// ThreePrimeA keeps only structures that pair a's 3'-most base; the 3'
// dimer is the more stable of both oligos' and shows a above.
TEST(ThermoDuplex, ThreePrimeStructuresPairTheThreePrimeEnd) {
    const ThermoSettings settings;
    const Structure any = duplexStructure("ggggggggggaaaaa", "cccccccccc", DuplexMode::Any, settings);
    EXPECT_TRUE(any.found);
    EXPECT_FALSE(any.threePrimePairedA);
    const Structure end = duplexStructure("ggggggggggaaaaa", "cccccccccc", DuplexMode::ThreePrimeA, settings);
    EXPECT_FALSE(end.found);
    EXPECT_TRUE(end.lineA.empty());

    std::mt19937 rng(11);
    for (int k = 0; k < 100; ++k) {
        const std::string a = randomOligo(rng, 18 + static_cast<int>(rng() % 8));
        std::string b = randomOligo(rng, 18 + static_cast<int>(rng() % 8));
        b.replace(rng() % 10, 6, reverseComplement((k % 2 ? a : b).substr(0, 6)));
        const Structure ab = duplexStructure(a, b, DuplexMode::ThreePrimeA, settings);
        const Structure ba = duplexStructure(b, a, DuplexMode::ThreePrimeA, settings);
        const Structure dimer = threePrimeDimer(a, b, settings);
        if (!ab.lineA.empty()) {
            EXPECT_TRUE(ab.threePrimePairedA);
        }
        EXPECT_DOUBLE_EQ(dimer.deltaG37, std::min(ab.lineA.empty() ? 1e9 : ab.deltaG37, ba.lineA.empty() ? 1e9 : ba.deltaG37));
        EXPECT_EQ(basesOf(dimer.lineA), a);
        EXPECT_TRUE(dimer.threePrimePairedA || dimer.threePrimePairedB);
        const Structure any = duplexStructure(a, b, DuplexMode::Any, settings);
        EXPECT_LE(any.deltaG37, dimer.deltaG37 + 1e-9);
    }
}

// A 6-pair stem closed by a 4-base loop: five stacks, the loop's terminal
// mismatch GT/CG (-5.9, -16.1) and its initiation (3.5 kcal/mol, no
// enthalpy); no initiation, no A.T penalty. At 1 M Na+ there is no salt
// term: dS = -115.2 - 16.1 - 3500 / 310.15 (ntthal: the same -50.6 kcal/mol,
// -142.58 cal/(K mol)).
TEST(ThermoHairpin, KnownHairpin) {
    ThermoSettings settings;
    settings.conditions = {1000.0, 0.0, 0.0, 250.0};
    const Structure s = hairpinStructure("ccgcagtaagctgcgg", settings);
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(s.deltaH, -50.6, 1e-9);
    EXPECT_NEAR(s.deltaS, -115.2 - 16.1 - 3500.0 / 310.15, 0.01);
    EXPECT_NEAR(s.tm, -50600.0 / s.deltaS - 273.15, 1e-9);
    EXPECT_EQ(s.lineA, "CCGCAGta");
    EXPECT_EQ(s.lineB, "GGCGTCga");
    EXPECT_TRUE(s.threePrimePairedA);

    // Nothing to fold, and a stem next to the 3' end only.
    EXPECT_FALSE(hairpinStructure("aaaaaaaaaaaa", settings).found);
    const Structure tail = hairpinStructure("ttttttttttgcgcgcaaagcgcgc", settings);
    EXPECT_TRUE(tail.found);
    EXPECT_TRUE(tail.threePrimePairedA);
    const std::string arm3 = basesOf(tail.lineB);
    EXPECT_EQ(basesOf(tail.lineA) + std::string(arm3.rbegin(), arm3.rend()), "ttttttttttgcgcgcaaagcgcgc");
}

TEST(ThermoInput, InvalidOligosFindNothing) {
    const ThermoSettings settings;
    const std::string tooLong(61, 'a');
    for (const std::string& bad : {std::string(), tooLong, std::string("acgn"), std::string("ACGT"), std::string("acg u")}) {
        EXPECT_FALSE(duplexStructure(bad, "acgt", DuplexMode::Any, settings).found) << bad;
        EXPECT_TRUE(duplexStructure("acgt", bad, DuplexMode::Any, settings).lineA.empty()) << bad;
        EXPECT_TRUE(hairpinStructure(bad, settings).lineA.empty()) << bad;
    }
    const BaseMask masks[3] = {2, 0, 4};
    const VariantStructure v = worstThreePrimeDimer(masks, 3, masks, 1, settings, -9.0);
    EXPECT_FALSE(v.worst.found);
    EXPECT_EQ(v.variantPairs, 0u);
    EXPECT_EQ(worstHairpin(masks, 0, settings).variantPairs, 0u);
}

// ---------------------------------------------------------------------------
// The degenerate layer against every variant aligned by hand.
// ---------------------------------------------------------------------------

// BaseMask: g = 1, a = 2, c = 4, t = 8.
std::vector<std::string> variantsOf(const std::vector<BaseMask>& masks) {
    std::vector<std::string> out{""};
    for (BaseMask m : masks) {
        std::vector<std::string> next;
        for (const std::string& prefix : out) {
            for (const auto& [bit, letter] : {std::pair{2, 'a'}, std::pair{4, 'c'}, std::pair{1, 'g'}, std::pair{8, 't'}}) {
                if (m & bit) next.push_back(prefix + letter);
            }
        }
        out = std::move(next);
    }
    return out;
}

std::vector<BaseMask> degenerate(std::mt19937& rng, int length, int codes) {
    static const BaseMask BASES[4] = {1, 2, 4, 8};
    std::vector<BaseMask> masks(static_cast<size_t>(length));
    for (auto& m : masks) m = BASES[rng() % 4];
    for (int k = 0; k < codes; ++k) masks[rng() % masks.size()] = static_cast<BaseMask>(1 + rng() % 15);
    return masks;
}

// Some complementarity to find: b's start holds a's 3' end complement.
std::vector<BaseMask> complementOfEnd(std::mt19937& rng, const std::vector<BaseMask>& a, int length) {
    std::vector<BaseMask> b = degenerate(rng, length, 1);
    const int planted = std::min<int>(6, length);
    for (int k = 0; k < planted; ++k) {
        const BaseMask m = a[a.size() - 1 - static_cast<size_t>(k)];
        b[static_cast<size_t>(k)] = static_cast<BaseMask>(((m & 1) ? 4 : 0) | ((m & 2) ? 8 : 0) | ((m & 4) ? 1 : 0) | ((m & 8) ? 2 : 0));
    }
    return b;
}

TEST(ThermoVariants, WorstDimerIsTheMostStableVariantPair) {
    std::mt19937 rng(3);
    const ThermoSettings settings;
    for (int k = 0; k < 40; ++k) {
        const std::vector<BaseMask> a = degenerate(rng, 8 + static_cast<int>(rng() % 8), 1 + static_cast<int>(rng() % 3));
        const std::vector<BaseMask> b = k % 2 ? complementOfEnd(rng, a, 8 + static_cast<int>(rng() % 8))
                                              : degenerate(rng, 8 + static_cast<int>(rng() % 8), 2);
        const std::vector<std::string> va = variantsOf(a), vb = variantsOf(b);
        if (va.size() * vb.size() > MAX_THERMO_VARIANT_PAIRS) continue;
        double least = 1e9;
        for (const std::string& x : va) {
            for (const std::string& y : vb) least = std::min(least, threePrimeDimer(x, y, settings).deltaG37);
        }
        const VariantStructure v = worstThreePrimeDimer(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                        static_cast<int32_t>(b.size()), settings, 1000.0);
        ASSERT_FALSE(v.bound);
        EXPECT_EQ(v.variantPairs, va.size() * vb.size());
        EXPECT_DOUBLE_EQ(v.worst.deltaG37, least) << k;
        EXPECT_DOUBLE_EQ(threePrimeDimer(v.variantA, v.variantB, settings).deltaG37, least);
        EXPECT_NE(std::find(va.begin(), va.end(), v.variantA), va.end());
        EXPECT_NE(std::find(vb.begin(), vb.end(), v.variantB), vb.end());
    }
}

// The mask-level bound is never less stable than the worst variant pair;
// above the threshold it stands alone.
TEST(ThermoVariants, BoundIsNeverLessStableThanTheWorstPair) {
    std::mt19937 rng(5);
    const ThermoSettings settings;
    int ruledOut = 0, kept = 0;
    for (int k = 0; k < 60; ++k) {
        const int length = 12 + static_cast<int>(rng() % 14);
        const std::vector<BaseMask> a = degenerate(rng, length, 1 + static_cast<int>(rng() % 5));
        const std::vector<BaseMask> b = k % 3 ? complementOfEnd(rng, a, length) : degenerate(rng, length, 3);
        const VariantStructure exact =
            worstThreePrimeDimer(a.data(), length, b.data(), length, settings, 1000.0);
        const VariantStructure bound =
            worstThreePrimeDimer(a.data(), length, b.data(), length, settings, -1000.0);
        ASSERT_TRUE(bound.bound);
        EXPECT_TRUE(bound.variantA.empty() && bound.variantB.empty());
        if (exact.bound) continue;  // over the cap
        EXPECT_LE(bound.worst.deltaG37, exact.worst.deltaG37) << k;
        const VariantStructure at9 = worstThreePrimeDimer(a.data(), length, b.data(), length, settings, -9.0);
        if (at9.bound) {
            ++ruledOut;
            EXPECT_GT(at9.worst.deltaG37, -9.0);
            EXPECT_GE(exact.worst.deltaG37, -9.0);
        } else {
            ++kept;
            EXPECT_DOUBLE_EQ(at9.worst.deltaG37, exact.worst.deltaG37);
        }
    }
    EXPECT_GT(ruledOut, 0);
    EXPECT_GT(kept, 0);
    // Past the cap: the bound alone.
    const std::vector<BaseMask> wide(8, 15);
    const VariantStructure capped = worstThreePrimeDimer(wide.data(), 8, wide.data(), 8, settings, 1000.0);
    EXPECT_TRUE(capped.bound);
    EXPECT_EQ(capped.variantPairs, uint64_t{65536} * 65536);
}

TEST(ThermoVariants, WorstHairpinHasTheHighestTm) {
    std::mt19937 rng(9);
    const ThermoSettings settings;
    size_t total = 0;
    for (int k = 0; k < 30; ++k) {
        const int length = 14 + static_cast<int>(rng() % 10);
        std::vector<BaseMask> masks = degenerate(rng, length, 1 + static_cast<int>(rng() % 3));
        // An inverted repeat around a 4-base loop at the start.
        for (int p = 0; p < 4; ++p) {
            const BaseMask m = masks[static_cast<size_t>(p)];
            masks[static_cast<size_t>(11 - p)] = static_cast<BaseMask>(((m & 1) ? 4 : 0) | ((m & 2) ? 8 : 0) | ((m & 4) ? 1 : 0) | ((m & 8) ? 2 : 0));
        }
        const std::vector<std::string> variants = variantsOf(masks);
        total += variants.size();
        const VariantStructure v = worstHairpin(masks.data(), length, settings);
        ASSERT_FALSE(v.bound);
        EXPECT_EQ(v.variantPairs, variants.size());
        bool anyFound = false;
        double highest = -1e9, least = 1e9;
        for (const std::string& x : variants) {
            const Structure s = hairpinStructure(x, settings);
            anyFound = anyFound || s.found;
            least = std::min(least, s.deltaG37);
        }
        for (const std::string& x : variants) {
            const Structure s = hairpinStructure(x, settings);
            if (s.found == anyFound) highest = std::max(highest, s.tm);
        }
        EXPECT_EQ(v.worst.found, anyFound);
        EXPECT_DOUBLE_EQ(v.worst.tm, highest) << k;
        EXPECT_EQ(v.variantA, v.variantB);
        // The mask-level hairpin is at least as stable as every variant's.
        uint8_t sets[64];
        for (int p = 0; p < length; ++p) {
            const BaseMask m = masks[static_cast<size_t>(p)];
            sets[p] = static_cast<uint8_t>(((m & 2) ? 1 : 0) | ((m & 4) ? 2 : 0) | ((m & 1) ? 4 : 0) | ((m & 8) ? 8 : 0));
        }
        EXPECT_LE(thermo::hairpinOnSets(sets, length, settings).deltaG37, least) << k;
    }
    EXPECT_GT(total, 100u);
    const std::vector<BaseMask> wide(7, 15);
    const VariantStructure capped = worstHairpin(wide.data(), 7, settings);
    EXPECT_TRUE(capped.bound);
    EXPECT_EQ(capped.variantPairs, 16384u);
}

}  // namespace
}  // namespace vorne
