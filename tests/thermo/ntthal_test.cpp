// The thermodynamic alignment against ntthal (Debian's primer3), black box:
// a pinned table of ntthal's figures, and ntthal run live on random oligos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "thermo/ntthal.hpp"
#include "vorne/thermo.hpp"
#include "thermo/plain_oligos.hpp"

namespace vorne {
namespace {

using testing_oligos::randomOligo;
using testing_oligos::reverseComplement;

using testing_ntthal::findNtthal;
using testing_ntthal::runNtthal;

// ntthal -a MODE -mv 50 -dv 1.5 -n 0.6 -d 250 -t 37 (the default settings),
// its dG (kcal/mol) and t as printed. Full duplexes, dangling ends on either
// strand, single mismatches, 1- and 2-base bulges, self-dimers, 3' dimers
// and hairpins of 3 to 6 pairs.
struct PinnedCase {
    const char* mode;
    const char* s1;
    const char* s2;
    double deltaG;
    double tm;
};

const PinnedCase PINNED[] = {
    {"ANY", "acgtacgtggattacgat", "atcgtaatccacgtacgt", -18.0226, 55.464},
    {"ANY", "acgtacgtggattacga", "atcgtaatccacgtacgt", -17.8989, 55.7697},
    {"ANY", "cgtacgtggattacgat", "atcgtaatccacgtacgt", -17.1734, 53.5738},
    {"ANY", "acgtacgtggtttacgat", "atcgtaatccacgtacgt", -14.9865, 48.9574},
    {"ANY", "acgtacgtggatacgat", "atcgtaatccacgtacgt", -13.2165, 44.2569},
    {"ANY", "acgtacgtggaaattacgat", "atcgtaatccacgtacgt", -14.1298, 46.8258},
    {"ANY", "caggctgaaaattcctactt", "caggctgaaaattcctactt", -6.47286, 14.7781},
    {"ANY", "gcgacgtcgg", "gcgacgtcgg", -10.9818, 39.8657},
    {"END1", "atgccctagcttccggatg", "aagtcctacatttagcctagt", -1.44877, -48.1152},
    {"END1", "aggctatgggcctcgcga", "agcgctccgggtatcgga", -2.76494, -27.6931},
    {"END1", "tggtgcgcatcgatcgatgcgc", "agtcggcgcatcgatcgacc", -16.0561, 54.299},
    {"END1", "cagtcgatcgatgcaagctt", "ttttaagcttgcatcgat", -15.0551, 50.8786},
    {"HAIRPIN", "ccgcagtaagctgcgg", "", -5.553, 75.2326},
    {"HAIRPIN", "acgctgtgctgcga", "", -1.7344, 57.0228},
    {"HAIRPIN", "ggatccgaaaaacggatcc", "", -6.01159, 72.7262},
    {"HAIRPIN", "gcgcatcgttttcgatgcgcta", "", -8.82088, 79.8948},
    {"HAIRPIN", "ttgcaggctgaattcagcctgcaa", "", -9.20051, 81.7267},
};

Structure ours(const std::string& mode, const std::string& s1, const std::string& s2, const ThermoSettings& settings) {
    if (mode == "HAIRPIN") return hairpinStructure(s1, settings);
    return duplexStructure(s1, s2, mode == "ANY" ? DuplexMode::Any : DuplexMode::ThreePrimeA, settings);
}

// Within 0.5 kcal/mol: the terminal mismatch parameters of the two differ by
// up to about that much per helix end. Tm within 3 C where ntthal's is above
// 20 C; below, a structure of a few kcal/mol has a Tm that a tenth of a
// kcal/mol moves by degrees.
constexpr double DG_TOLERANCE = 0.5;
constexpr double TM_TOLERANCE = 3.0;

TEST(ThermoNtthal, PinnedCasesAgree) {
    const ThermoSettings settings;
    const std::string ntthal = findNtthal();
    for (const PinnedCase& c : PINNED) {
        const Structure s = ours(c.mode, c.s1, c.s2, settings);
        ASSERT_TRUE(s.found) << c.mode << " " << c.s1 << " " << c.s2;
        EXPECT_NEAR(s.deltaG37, c.deltaG, DG_TOLERANCE) << c.mode << " " << c.s1 << " " << c.s2;
        if (c.tm > 20.0) {
            EXPECT_NEAR(s.tm, c.tm, TM_TOLERANCE) << c.mode << " " << c.s1 << " " << c.s2;
        }
        if (!ntthal.empty()) {
            // The pinned figures are still ntthal's.
            const auto r = runNtthal(ntthal, c.mode, c.s1, c.s2, settings.conditions);
            ASSERT_TRUE(r.ran && r.found) << r.output;
            EXPECT_NEAR(r.deltaG, c.deltaG, 0.01) << c.s1;
            EXPECT_NEAR(r.tm, c.tm, 0.01) << c.s1;
        }
    }
}

// ntthal live on 50 random oligos: 3' dimers with part of the first oligo's
// 3' end complemented in the second, and hairpin candidates with an
// inverted repeat, so that both sides of each threshold turn up. On a few
// thousand such cases (bench/thermo_vs_ntthal.cpp) the two agree on the side
// of the threshold in over 99% of dimers and about 94% of hairpins, the
// median |deltaG37| difference near 0.2 kcal/mol.
TEST(ThermoNtthal, LiveRandomOligosAgree) {
    const std::string ntthal = findNtthal();
    if (ntthal.empty()) GTEST_SKIP() << "ntthal is not installed (Debian package primer3): comparison skipped";
    std::mt19937 rng(2024);
    const ThermoSettings settings;
    std::vector<double> dimerGaps, hairpinGaps;
    int dimers = 0, dimersAgree = 0, dimersBelow = 0, hairpins = 0, hairpinsAgree = 0, hairpinsAbove = 0;
    for (int k = 0; k < 50; ++k) {
        const bool hairpin = k % 2 == 1;
        std::string s1 = randomOligo(rng, 18 + static_cast<int>(rng() % 8)), s2;
        if (hairpin) {
            const int stem = 4 + static_cast<int>(rng() % 3), loop = 3 + static_cast<int>(rng() % 3);  // 17 bases at most
            const size_t p = rng() % (s1.size() - static_cast<size_t>(2 * stem + loop) + 1);
            s1.replace(p + static_cast<size_t>(stem + loop), static_cast<size_t>(stem), reverseComplement(s1.substr(p, static_cast<size_t>(stem))));
        } else {
            s2 = randomOligo(rng, 18 + static_cast<int>(rng() % 8));
            const int planted = 4 + static_cast<int>(rng() % 10);
            s2.replace(rng() % (s2.size() - static_cast<size_t>(planted) + 1), static_cast<size_t>(planted),
                       reverseComplement(s1.substr(s1.size() - static_cast<size_t>(planted))));
        }
        const std::string mode = hairpin ? "HAIRPIN" : "END1";
        const auto theirs = runNtthal(ntthal, mode, s1, s2, settings.conditions);
        ASSERT_TRUE(theirs.ran) << theirs.output;
        const Structure s = ours(mode, s1, s2, settings);
        if (theirs.found && !s.lineA.empty()) {
            (hairpin ? hairpinGaps : dimerGaps).push_back(std::fabs(s.deltaG37 - theirs.deltaG));
        }
        if (hairpin) {
            const bool theirsAbove = theirs.found && theirs.tm > 45.0, oursAbove = s.found && s.tm > 45.0;
            ++hairpins;
            hairpinsAgree += theirsAbove == oursAbove;
            hairpinsAbove += theirsAbove;
        } else {
            const bool theirsBelow = theirs.found && theirs.deltaG < -9.0, oursBelow = s.found && s.deltaG37 < -9.0;
            ++dimers;
            dimersAgree += theirsBelow == oursBelow;
            dimersBelow += theirsBelow;
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 1e9 : v[v.size() / 2];
    };
    // Both sides of the thresholds are there.
    EXPECT_GT(dimersBelow, 3);
    EXPECT_LT(dimersBelow, dimers - 3);
    EXPECT_GT(hairpinsAbove, 3);
    EXPECT_LT(hairpinsAbove, hairpins - 3);
    EXPECT_GE(dimersAgree, dimers * 92 / 100) << dimersAgree << " of " << dimers;
    EXPECT_GE(hairpinsAgree, hairpins * 84 / 100) << hairpinsAgree << " of " << hairpins;
    EXPECT_LE(median(dimerGaps), 0.4);
    EXPECT_LE(median(hairpinGaps), 0.4);
    EXPECT_GE(dimerGaps.size(), 20u);
    EXPECT_GE(hairpinGaps.size(), 15u);
}

}  // namespace
}  // namespace vorne
