#include "oligos/oligo_windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "profile/trim.hpp"

namespace vorne {
namespace {

// flags: one digit per position, empty for none set.
PrimerProfile profileOf(const std::string& letters, const std::string& flags = "") {
    PrimerProfile p;
    p.length = static_cast<int32_t>(letters.size());
    for (int32_t i = 0; i < p.length; ++i) {
        p.residues.push_back(letterToMask(static_cast<uint8_t>(letters[i])));
        p.breaks.push_back(static_cast<uint8_t>(flags.empty() ? 0 : flags[i] - '0'));
    }
    return p;
}

// The store as the search leaves it: best primers and, per sequence, its
// primer (0-based), all still masks.
ProfileStore storeOf(int32_t l_min, int32_t d_max, const std::vector<PrimerProfile>& primers,
                     const std::vector<std::pair<std::string, int32_t>>& sequences = {}) {
    ProfileStore store;
    store.primerLengthParam = l_min;
    store.degeneracyLimitBits = limitBitsForDegeneracy(d_max);
    store.bestProfiles = primers;
    store.bestPrimerCount = static_cast<int32_t>(primers.size());
    for (const auto& [letters, primer] : sequences) {
        store.sequenceProfiles.push_back(profileOf(letters));
        store.bestAssignment.push_back(primer);
    }
    store.sequenceCount = static_cast<int32_t>(sequences.size());
    return store;
}

class OligoWindows : public ::testing::Test {
protected:
    void SetUp() override { initBaseTables(); }
};

struct WindowCase {
    const char* name;
    const char* letters;
    uint64_t degeneracy;
    double gcMin, gcMax;
    std::vector<std::string> variants;  // listed where few
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class OligoWindowContents : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override { initBaseTables(); }
};

// The primer is the window itself.
TEST_P(OligoWindowContents, DegeneracyGcAndTmOverTheVariants) {
    const WindowCase& c = GetParam();
    const std::string letters = c.letters;
    const ProfileStore store = storeOf(static_cast<int32_t>(letters.size()), 256, {profileOf(letters)});

    const std::vector<OligoWindow> rows = findOligoWindows(store, TmConditions{});

    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].oligo, letters);
    EXPECT_EQ(rows[0].degeneracy, c.degeneracy);
    EXPECT_DOUBLE_EQ(rows[0].gcMin, c.gcMin);
    EXPECT_DOUBLE_EQ(rows[0].gcMax, c.gcMax);
    EXPECT_TRUE(rows[0].tmComputed);
    if (c.variants.empty()) return;
    std::vector<double> tms;
    for (const std::string& v : c.variants) tms.push_back(meltingTemperature(v, TmConditions{}));
    double sum = 0.0;
    for (double t : tms) sum += t;
    EXPECT_DOUBLE_EQ(rows[0].tmMin, *std::min_element(tms.begin(), tms.end()));
    EXPECT_DOUBLE_EQ(rows[0].tmMax, *std::max_element(tms.begin(), tms.end()));
    EXPECT_NEAR(rows[0].tmMean, sum / static_cast<double>(tms.size()), 1e-9);
}

const WindowCase windowCases[] = {
    {"SingleVariant", "gcgat", 1, 60.0, 60.0, {"gcgat"}},
    {"StrongCodeStaysGc", "ggsc", 2, 100.0, 100.0, {"ggcc", "gggc"}},
    {"WeakCodeStaysAt", "aatw", 2, 0.0, 0.0, {"aata", "aatt"}},
    {"DegenerateButFixedGc", "asgw", 4, 50.0, 50.0, {"acga", "acgt", "agga", "aggt"}},
    {"ThreeBaseCode", "acgtb", 3, 40.0, 60.0, {"acgtc", "acgtg", "acgtt"}},
    {"EveryTwoBaseMix", "rykm", 16, 0.0, 100.0, {}},
    {"EveryThreeBaseCode", "bdhv", 81, 0.0, 100.0, {}},
    {"AnyBase", "nnnn", 256, 0.0, 100.0, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, OligoWindowContents, ::testing::ValuesIn(windowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Six segments of one window each: a flag at every segment start leaves out
// every window across a segment border, but not the window it starts.
// Order: degeneracy 1 (by start), then degeneracy 2 by Tm range: a <-> t
// keeps the GC content (ccwaag: 4.8 degrees; cwaagg holds the same stacks
// and ends, so exactly the same range) where a <-> g changes it (ggccra:
// 7.8), then degeneracy 4 although its range is the narrowest of all.
TEST_F(OligoWindows, OnlyWindowsWithoutInnerBreakBestFirst) {
    const std::string letters = "ggccra" "ccwaag" "cwaagg" "aaggcc" "wwaggc" "aaggcc";
    const std::string flags = "000000" "100000" "100000" "100000" "100000" "100000";
    const ProfileStore store = storeOf(6, 4, {profileOf(letters, flags)});

    const std::vector<OligoWindow> rows = findOligoWindows(store, TmConditions{});

    std::vector<int32_t> starts;
    for (const OligoWindow& row : rows) starts.push_back(row.start);
    EXPECT_EQ(starts, (std::vector<int32_t>{18, 30, 6, 12, 0, 24}));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2].tmMax - rows[2].tmMin, rows[3].tmMax - rows[3].tmMin);
    EXPECT_LT(rows[5].tmMax - rows[5].tmMin, rows[2].tmMax - rows[2].tmMin);
}

// Random profiles: the positions trimming keeps are exactly those of the
// admissible windows.
TEST_F(OligoWindows, AdmissibleWindowsAreThoseTrimmingKeeps) {
    std::mt19937 random(20240611);
    const std::string alphabet = "aaaacgtrysn";
    const int32_t dMaxima[] = {1, 2, 3, 4, 16};
    for (int round = 0; round < 300; ++round) {
        const int32_t length = std::uniform_int_distribution<int32_t>(1, 30)(random);
        const int32_t L = std::uniform_int_distribution<int32_t>(1, 6)(random);
        const double limit = limitBitsForDegeneracy(dMaxima[random() % 5]);
        std::string letters, flags;
        for (int32_t i = 0; i < length; ++i) {
            letters += alphabet[random() % alphabet.size()];
            flags += (random() % 8 == 0) ? '1' : '0';
        }
        PrimerProfile p = profileOf(letters, flags);

        std::vector<bool> covered(static_cast<size_t>(length), false);
        for (int32_t s = 0; s + L <= length; ++s) {
            if (isAdmissibleWindow(p.residues.data(), p.breaks.data(), s, L, limit)) {
                for (int32_t m = s; m < s + L; ++m) covered[m] = true;
            }
        }
        std::string expected;
        for (int32_t i = 0; i < length; ++i) {
            if (covered[i]) expected += letters[i];
        }

        std::vector<int32_t> breaks(p.breaks.begin(), p.breaks.end());
        trimToPrimerWindows(p.residues.data(), breaks.data(), p.length, L, limit);
        std::string kept;
        for (int32_t i = 0; i < p.length; ++i) kept += static_cast<char>(maskToLetter(p.residues[i]));
        ASSERT_EQ(kept, expected) << letters << " flags " << flags << " L " << L << " limit " << limit;
    }
}

TEST_F(OligoWindows, TmOnlyUpToTheVariantCap) {
    const ProfileStore store = storeOf(7, 16384, {profileOf("annnnnnn")});

    const std::vector<OligoWindow> rows = findOligoWindows(store, TmConditions{});

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].degeneracy, MAX_TM_VARIANTS);
    EXPECT_TRUE(rows[0].tmComputed);
    EXPECT_LT(rows[0].tmMin, rows[0].tmMean);
    EXPECT_LT(rows[0].tmMean, rows[0].tmMax);
    EXPECT_EQ(rows[1].degeneracy, 16384u);
    EXPECT_FALSE(rows[1].tmComputed);
    const std::string text = formatOligoReport(rows);
    EXPECT_NE(text.find("\n1\t1\tannnnnn\t4096\t0.0\t85.7\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\n1\t2\tnnnnnnn\t16384\t0.0\t100.0\tnot computed\t-\t-\t0\t0\n"), std::string::npos) << text;
}

// A window matches where every sequence base set lies inside the window's:
// an n in a sequence matches only an n. Only the primer's own sequences count.
TEST_F(OligoWindows, MatchedAmongAssignedSequences) {
    const ProfileStore store = storeOf(4, 4, {profileOf("acrt"), profileOf("acnt")},
                                       {{"ggacgtgg", 0},  // at offset 2
                                        {"acat", 0},
                                        {"acnt", 0},
                                        {"accc", 0},
                                        {"acg", 0},  // shorter than the window
                                        {"acat", 1},
                                        {"acnt", 1},
                                        {"tacrt", 1},
                                        {"agnt", 1}});

    const std::vector<OligoWindow> rows = findOligoWindows(store, TmConditions{});

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].primer, 0);
    EXPECT_EQ(rows[0].matched, 2);
    EXPECT_EQ(rows[0].assigned, 5);
    EXPECT_EQ(rows[1].primer, 1);
    EXPECT_EQ(rows[1].matched, 3);
    EXPECT_EQ(rows[1].assigned, 4);
}

// Primer 1 holds one sequence, untrimmed, with no admissible window: no rows.
// Tm values from oligotm: ccagtcag and cagtcagg 18.98, cagtcaga 15.53.
TEST_F(OligoWindows, ReportText) {
    const ProfileStore store = storeOf(8, 2, {profileOf("acgnnacgt"), profileOf("ccagtcagr")},
                                       {{"acgnnacgt", 0}, {"ccagtcaga", 1}, {"ttccagtcagg", 1}, {"gccagtcagc", 1}});

    EXPECT_EQ(formatOligoReport(findOligoWindows(store, TmConditions{})),
              "primer\tstart\toligo\tdegeneracy\tgc_min\tgc_max\ttm_min\ttm_mean\ttm_max\tmatched\tassigned\n"
              "2\t1\tccagtcag\t1\t62.5\t62.5\t19.0\t19.0\t19.0\t3\t3\n"
              "2\t2\tcagtcagr\t2\t50.0\t62.5\t15.5\t17.3\t19.0\t2\t3\n");
}

}  // namespace
}  // namespace vorne
