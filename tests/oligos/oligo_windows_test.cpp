#include "oligos/oligo_windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "profile/trim.hpp"
#include "search/primer_search.hpp"
#include "search/store_from_letters.hpp"
#include "search/worker_pool.hpp"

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

// ---------------------------------------------------------------------------
// writeOligoTable against findOligoWindows and formatOligoReport

// Primers of random letters, a few degenerate, some with break flags, one
// long; each member is one variant of its primer inside random flanks, some
// with a letter left out or put in (windows across it miss the member, the
// windows after it find it shifted) or an n (an n matches only an n). Some
// windows exceed the Tm cap; one primer is shorter than the window.
// The long form: windows of more than the matching engine's 64 positions,
// more degenerate ones.
ProfileStore syntheticStore(int32_t l_min = 10, int32_t d_max = 8192,
                            const std::vector<int32_t>& lengths = {300, 9, 1500, 60, 120, 45, 700}) {
    std::mt19937 random(7031);
    const auto letter = [&](const std::string& alphabet) { return alphabet[random() % alphabet.size()]; };
    std::vector<PrimerProfile> primers;
    std::vector<std::pair<std::string, int32_t>> sequences;
    for (int32_t k = 0; k < static_cast<int32_t>(lengths.size()); ++k) {
        std::string letters, flags;
        for (int32_t i = 0; i < lengths[k]; ++i) {
            letters += letter(k == 5 ? "acnnr" : "acgtacgtacgtacgtrysn");
            flags += (i > 0 && random() % 90 == 0) ? '1' : '0';
        }
        primers.push_back(profileOf(letters, flags));
        const int32_t members = k == 2 ? 12 : static_cast<int32_t>(random() % 5);
        for (int32_t m = 0; m < members; ++m) {
            std::string variant;
            for (char c : letters) {
                std::string bases;
                for (char b : std::string("acgt"))
                    if ((letterToMask(static_cast<uint8_t>(b)) & ~letterToMask(static_cast<uint8_t>(c))) == 0) bases += b;
                variant += letter(bases);
            }
            const size_t at = random() % variant.size();
            switch (m % 4) {
                case 1: variant.erase(at, 1); break;
                case 2: variant.insert(at, 1, letter("acgt")); break;
                case 3: variant[at] = 'n'; break;
                default: break;
            }
            std::string flank;
            for (uint32_t i = random() % 30; i > 0; --i) flank += letter("acgt");
            sequences.push_back({flank + variant + flank.substr(0, flank.size() / 2), k});
        }
    }
    std::shuffle(sequences.begin(), sequences.end(), random);
    return storeOf(l_min, d_max, primers, sequences);
}

// One primer whose windows all have the same degeneracy (every second
// position a two-base code), its sequences each one variant of a stretch of
// it, so each holds only a few windows and the Tm ranges of those decide.
ProfileStore degenerateStretchesStore() {
    std::mt19937 random(4242);
    std::string letters;
    for (int32_t i = 0; i < 240; ++i) letters += i % 2 == 0 ? "rykmsw"[random() % 6] : "acgt"[random() % 4];
    std::vector<std::pair<std::string, int32_t>> sequences;
    for (int32_t m = 0; m < 150; ++m) {
        const size_t length = 12 + random() % 20;
        const size_t from = random() % (letters.size() - length + 1);
        std::string variant;
        for (const char c : letters.substr(from, length)) {
            std::string bases;
            for (char b : std::string("acgt"))
                if ((letterToMask(static_cast<uint8_t>(b)) & ~letterToMask(static_cast<uint8_t>(c))) == 0) bases += b;
            variant += bases[random() % bases.size()];
        }
        sequences.push_back({"acgt" + variant + "tgca", 0});
    }
    return storeOf(12, 64, {profileOf(letters)}, sequences);
}

// A real set after the search: primers of many sequences.
ProfileStore searchedStore(const std::string& file, int32_t l_min, int32_t d_max) {
    ProfileStore store;
    fillStoreFromLetters(store, lettersOfFile(std::string(VORNE_TEST_DATA) + "/sets/" + file), l_min, d_max);
    SearchState state(store);
    EXPECT_EQ(searchPrimerSets(state), SearchOutcome::Complete);
    return store;
}

// Every sequence its own primer: many primers in several blocks.
ProfileStore unrelatedStore(int32_t count, int32_t length) {
    std::mt19937 random(99);
    std::vector<std::string> sequences(static_cast<size_t>(count));
    for (std::string& s : sequences)
        for (int32_t i = 0; i < length; ++i) s += "acgt"[random() % 4];
    ProfileStore store;
    fillStoreFromLetters(store, sequences, 20, 1);
    return store;
}

struct PreparedStore {
    ProfileStore store;
    std::vector<OligoWindow> reference;
};

// Built once for all the cases that use it.
const PreparedStore& preparedStore(const std::string& name) {
    static std::map<std::string, PreparedStore> stores;
    auto found = stores.find(name);
    if (found != stores.end()) return found->second;
    PreparedStore prepared;
    if (name == "Synthetic") prepared.store = syntheticStore();
    if (name == "DegenerateStretches") prepared.store = degenerateStretchesStore();
    if (name == "LongWindows") prepared.store = syntheticStore(70, 1 << 30, {300, 69, 500, 150, 71});
    if (name == "RnasePRna") prepared.store = searchedStore("rnpb_rnasep_rna_bacteria_340.fa", 20, 256);
    if (name == "RnasePRnaShuffled") {
        // The real primers, each given sequences of the others too: most
        // windows then match some of their sequences and not the rest.
        prepared.store = searchedStore("rnpb_rnasep_rna_bacteria_340.fa", 20, 256);
        for (int32_t i = 0; i < prepared.store.sequenceCount; ++i)
            prepared.store.bestAssignment[i] = (i * 7 + i / 5) % prepared.store.bestPrimerCount;
    }
    if (name == "Influenza") prepared.store = searchedStore("influenza_a_h1n1_ha_first40.fa", 20, 256);
    if (name == "Unrelated") prepared.store = unrelatedStore(60, 1200);
    prepared.reference = findOligoWindows(prepared.store, TmConditions{});
    return stores.emplace(name, std::move(prepared)).first->second;
}

// The first n rows of every primer, in the order given.
std::vector<OligoWindow> firstRowsOfEachPrimer(const std::vector<OligoWindow>& rows, int32_t n) {
    std::vector<OligoWindow> kept;
    int32_t primer = -1;
    int32_t taken = 0;
    for (const OligoWindow& row : rows) {
        if (row.primer != primer) {
            primer = row.primer;
            taken = 0;
        }
        if (taken++ < n) kept.push_back(row);
    }
    return kept;
}

// The leftmost offset where every mask of the sequence lies within the
// window's, compared one by one; -1 for none.
int32_t matchByHand(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t start, int32_t L) {
    for (int32_t offset = 0; offset + L <= sequence.length; ++offset) {
        int32_t j = 0;
        while (j < L && (sequence.residues[offset + j] & ~primer.residues[start + j] & 15) == 0) ++j;
        if (j == L) return offset;
    }
    return -1;
}

// Per sequence, the first row of its primer (in the rows' order) whose
// window it contains, by hand.
std::vector<SequenceWindow> windowsByHand(const ProfileStore& store, const std::vector<OligoWindow>& rows) {
    std::vector<SequenceWindow> windows(static_cast<size_t>(store.sequenceCount));
    for (int32_t i = 0; i < store.sequenceCount; ++i) {
        for (const OligoWindow& row : rows) {
            if (row.primer != store.bestAssignment[i]) continue;
            const int32_t offset = matchByHand(store.sequenceProfiles[i], store.bestProfiles[row.primer], row.start,
                                               store.primerLengthParam);
            if (offset < 0) continue;
            windows[i] = {row.start, offset};
            break;
        }
    }
    return windows;
}

std::string windowText(const SequenceWindow& w) {
    std::string text = "{";
    text += std::to_string(w.start);
    text += ", ";
    text += std::to_string(w.position);
    text += '}';
    return text;
}

// The first line where the texts part, to show instead of megabytes of both.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    const size_t at = static_cast<size_t>(
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first - expected.begin());
    const size_t lineStart = at == 0 ? std::string::npos : expected.rfind('\n', at - 1);
    const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    const auto lineAt = [from](const std::string& text) {
        return from < text.size() ? text.substr(from, text.find('\n', from) - from) : std::string();
    };
    return "line " + std::to_string(std::count(expected.begin(), expected.begin() + from, '\n') + 1) +
           ": expected \"" + lineAt(expected) + "\", got \"" + lineAt(actual) + "\"";
}

struct EmittedTable {
    OligoTableOutcome outcome;
    std::string text;
    int32_t pieces = 0;
};

// failAt: the emit call (from 1) that fails, 0 for none.
EmittedTable emittedTable(const ProfileStore& store, const OligoTableJob& settings, int32_t failAt = 0) {
    EmittedTable table;
    table.outcome = writeOligoTable(store, settings, [&](std::string_view piece) {
        if (++table.pieces == failAt) return false;
        table.text += piece;
        return true;
    });
    return table;
}

class OligoTable : public ::testing::TestWithParam<std::tuple<const char*, int32_t, int32_t>> {
protected:
};

// Threads 0: no pool.
TEST_P(OligoTable, SameRowsAsTheReference) {
    const auto& [name, perPrimer, threads] = GetParam();
    const PreparedStore& prepared = preparedStore(name);
    std::unique_ptr<WorkerPool> pool = threads > 0 ? std::make_unique<WorkerPool>(threads) : nullptr;
    OligoTableJob settings;
    settings.windowsPerPrimer = perPrimer;
    settings.pool = pool.get();

    const EmittedTable table = emittedTable(prepared.store, settings);

    EXPECT_EQ(table.outcome, OligoTableOutcome::Written);
    const std::string expected = formatOligoReport(
        perPrimer == 0 ? prepared.reference : firstRowsOfEachPrimer(prepared.reference, perPrimer));
    EXPECT_TRUE(table.text == expected) << firstDifference(expected, table.text);
}

INSTANTIATE_TEST_SUITE_P(Stores, OligoTable,
                         ::testing::Combine(::testing::Values("Synthetic", "LongWindows", "RnasePRna",
                                                              "RnasePRnaShuffled", "Influenza", "Unrelated"),
                                            ::testing::Values(0, 1, 3), ::testing::Values(0, 1, 3, 8)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "PerPrimer_" +
                                    std::to_string(std::get<2>(info.param)) + "Threads";
                         });

// The stores hold what the cases are meant to cover.
TEST_F(OligoWindows, TableStoresCoverMismatchesAndTheTmCap) {
    const std::vector<OligoWindow>& synthetic = preparedStore("Synthetic").reference;
    EXPECT_TRUE(std::any_of(synthetic.begin(), synthetic.end(), [](const auto& r) { return !r.tmComputed; }));
    EXPECT_TRUE(std::any_of(synthetic.begin(), synthetic.end(),
                            [](const auto& r) { return r.matched > 0 && r.matched < r.assigned; }));
    const PreparedStore& influenza = preparedStore("Influenza");
    EXPECT_EQ(influenza.store.bestPrimerCount, 1);
    EXPECT_GT(influenza.reference.size(), 1500u);
    // More than one block of windows, and more than one emitted piece.
    EXPECT_GT(preparedStore("Unrelated").reference.size(), 65536u);
}

// The header, two pieces of rows and the rest: a failure at any of them ends
// the table there.
TEST_F(OligoWindows, FailedEmitEndsTheTable) {
    const PreparedStore& prepared = preparedStore("Unrelated");
    WorkerPool pool(3);
    OligoTableJob settings;
    settings.windowsPerPrimer = 0;
    settings.pool = &pool;
    ASSERT_GT(emittedTable(prepared.store, settings).pieces, 3);
    for (int32_t failAt : {1, 2, 3}) {
        const EmittedTable table = emittedTable(prepared.store, settings, failAt);
        EXPECT_EQ(table.outcome, OligoTableOutcome::EmitFailed) << failAt;
        EXPECT_EQ(table.pieces, failAt);
    }
}

TEST_F(OligoWindows, StopRequestEndsTheTable) {
    const PreparedStore& prepared = preparedStore("Unrelated");
    WorkerPool pool(3);
    std::atomic<bool> stop{true};
    OligoTableJob settings;
    settings.pool = &pool;
    settings.stop = &stop;
    EXPECT_EQ(emittedTable(prepared.store, settings).outcome, OligoTableOutcome::Stopped);
    EXPECT_EQ(emittedTable(prepared.store, settings).pieces, 0);

    // Asked while the header is written: no row follows.
    stop = false;
    int32_t pieces = 0;
    const OligoTableOutcome outcome = writeOligoTable(prepared.store, settings, [&](std::string_view) {
        ++pieces;
        stop = true;
        return true;
    });
    EXPECT_EQ(outcome, OligoTableOutcome::Stopped);
    EXPECT_EQ(pieces, 1);
}

// The engine's `matched`, in the table and in its simple form, against a
// count made letter by letter on the primer's sequences.
class MatchedCounts : public ::testing::TestWithParam<const char*> {
protected:
};

TEST_P(MatchedCounts, AsComparedLetterByLetter) {
    const PreparedStore& prepared = preparedStore(GetParam());
    const ProfileStore& store = prepared.store;
    int32_t partial = 0;
    for (const OligoWindow& row : prepared.reference) {
        int32_t matched = 0;
        for (int32_t i = 0; i < store.sequenceCount; ++i) {
            if (store.bestAssignment[i] == row.primer &&
                matchByHand(store.sequenceProfiles[i], store.bestProfiles[row.primer], row.start,
                            store.primerLengthParam) >= 0)
                ++matched;
        }
        ASSERT_EQ(row.matched, matched) << "primer " << row.primer + 1 << " start " << row.start + 1;
        if (matched > 0 && matched < row.assigned) ++partial;
    }
    // Where the primers are not the sequences' own, the counts are not all
    // or nothing.
    const std::string name = GetParam();
    if (name != "RnasePRna" && name != "Influenza") {
        EXPECT_GT(partial, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, MatchedCounts,
                         ::testing::Values("Synthetic", "DegenerateStretches", "LongWindows", "RnasePRna",
                                           "RnasePRnaShuffled", "Influenza"),
                         [](const auto& info) { return std::string(info.param); });

// Each sequence's best matching window against the table's order and a
// comparison letter by letter, alone and on threads (0: no pool).
class SequenceWindows : public ::testing::TestWithParam<std::tuple<const char*, int32_t>> {
protected:
};

TEST_P(SequenceWindows, FirstMatchingRowOfTheTable) {
    const auto& [name, threads] = GetParam();
    const PreparedStore& prepared = preparedStore(name);
    std::unique_ptr<WorkerPool> pool = threads > 0 ? std::make_unique<WorkerPool>(threads) : nullptr;

    const std::vector<SequenceWindow> windows = bestMatchingWindows(prepared.store, TmConditions{}, pool.get());

    const std::vector<SequenceWindow> expected = windowsByHand(prepared.store, prepared.reference);
    ASSERT_EQ(windows.size(), expected.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        ASSERT_EQ(windowText(windows[i]), windowText(expected[i])) << "sequence " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, SequenceWindows,
                         ::testing::Combine(::testing::Values("Synthetic", "DegenerateStretches", "LongWindows",
                                                              "RnasePRna", "RnasePRnaShuffled", "Influenza",
                                                              "Unrelated"),
                                            ::testing::Values(0, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// Other conditions change the Tm ranges and with them the order; without
// any cations every Tm is the same and the start alone decides.
TEST_F(OligoWindows, SequenceWindowsRankAtTheConditionsGiven) {
    const TmConditions conditions[] = {{200.0, 3.0, 0.2, 1000.0}, {0.0, 0.0, 0.0, 250.0}, {10.0, 0.0, 0.0, 50.0}};
    for (const char* name : {"Synthetic", "DegenerateStretches", "RnasePRnaShuffled"}) {
        const ProfileStore& store = preparedStore(name).store;
        for (const TmConditions& c : conditions) {
            const std::vector<SequenceWindow> windows = bestMatchingWindows(store, c);
            const std::vector<SequenceWindow> expected = windowsByHand(store, findOligoWindows(store, c));
            for (size_t i = 0; i < windows.size(); ++i) {
                ASSERT_EQ(windowText(windows[i]), windowText(expected[i]))
                    << name << " sequence " << i + 1 << " monovalent " << c.monovalentMilliMolar;
            }
        }
    }
}

// The stores reach every way a window is chosen: the best row failing a
// sequence, a degenerate window chosen, no window at all, a window found
// away from its place in the primer.
TEST_F(OligoWindows, SequenceWindowStoresCoverTheChoices) {
    int32_t notFirst = 0, degenerate = 0, none = 0, moved = 0;
    for (const char* name : {"Synthetic", "DegenerateStretches", "LongWindows", "RnasePRnaShuffled"}) {
        const PreparedStore& prepared = preparedStore(name);
        const std::vector<SequenceWindow> windows = windowsByHand(prepared.store, prepared.reference);
        for (int32_t i = 0; i < prepared.store.sequenceCount; ++i) {
            const SequenceWindow& w = windows[i];
            if (w.start < 0) {
                ++none;
                continue;
            }
            const auto first = std::find_if(prepared.reference.begin(), prepared.reference.end(), [&](const auto& r) {
                return r.primer == prepared.store.bestAssignment[i];
            });
            const auto chosen = std::find_if(first, prepared.reference.end(), [&](const auto& r) {
                return r.primer == first->primer && r.start == w.start;
            });
            if (chosen != first) ++notFirst;
            if (chosen->degeneracy > 1) ++degenerate;
            if (w.position != w.start) ++moved;
        }
    }
    EXPECT_GT(notFirst, 5);
    EXPECT_GT(degenerate, 5);
    EXPECT_GT(none, 5);
    EXPECT_GT(moved, 5);
}

// The six one-window segments of OnlyWindowsWithoutInnerBreakBestFirst, in
// the order 18, 30 (one variant), 6, 12 (a range of 4.8 degrees), 0 (7.8),
// 24 (four variants); starts and positions from 0.
TEST_F(OligoWindows, SequenceWindowByRankThenLeftmost) {
    const std::string letters = "ggccra" "ccwaag" "cwaagg" "aaggcc" "wwaggc" "aaggcc";
    const std::string flags = "000000" "100000" "100000" "100000" "100000" "100000";
    const std::vector<std::pair<std::string, int32_t>> sequences = {
        {"aaggcc", 0},        // the best window
        {"gaaggccaaggcc", 0}, // the best window twice: the leftmost place
        {"ccaaag", 0},        // only the third
        {"ggccgacctaag", 0},  // the fifth at 0 and the third at 6: the narrower range wins
        {"ccaaagg", 0},       // the third and the fourth, equal ranges: the lower start
        {"ttaggc", 0},        // only the last
        {"tttttt", 0},        // none
        {"aagg", 0},          // shorter than a window
        {"aaggcc", 1},        // the primer too short for any window
    };
    const ProfileStore store = storeOf(6, 4, {profileOf(letters, flags), profileOf("aaggc")}, sequences);

    const std::vector<SequenceWindow> windows = bestMatchingWindows(store, TmConditions{});

    const std::vector<std::string> expected = {"{18, 0}", "{18, 1}", "{6, 0}", "{6, 6}", "{6, 0}",
                                               "{24, 0}", "{-1, -1}", "{-1, -1}", "{-1, -1}"};
    ASSERT_EQ(windows.size(), expected.size());
    for (size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(windowText(windows[i]), expected[i]) << sequences[i].first;
}

}  // namespace
}  // namespace vorne
