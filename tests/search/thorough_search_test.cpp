// The thorough search: its primers are built by the placement rules, it never
// does worse than the depth-first search, it depends on the seed and not on
// the threads, and its lower bound holds on inputs small enough to check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codes/base_codes.hpp"
#include "io/sequence_reader.hpp"
#include "search/conflict_bound.hpp"
#include "search/cover_bound.hpp"
#include "search/primer_search.hpp"
#include "search/shared_placement_cache.hpp"
#include "search/store_from_letters.hpp"
#include "search/thorough_search.hpp"

namespace vorne {
namespace {

class ThoroughSearch : public ::testing::Test {
protected:
};
class ConflictBound : public ThoroughSearch {};

struct ThoroughRun {
    int32_t depthFirstPrimers = 0;
    ThoroughSearchReport report;
    std::vector<std::string> letters;  // the stored result
    std::vector<std::string> flags;
    std::vector<int32_t> assignment;
};

ThoroughRun runThorough(const std::vector<std::string>& sequences, int32_t l_min, int32_t d_max, uint64_t seed,
                int64_t restarts, int32_t threads, size_t cacheBytes = SHARED_PLACEMENT_CACHE_BYTES) {
    auto store = std::make_unique<ProfileStore>();
    fillStoreFromLetters(*store, sequences, l_min, d_max);
    SearchState state(*store);
    EXPECT_EQ(searchPrimerSets(state), SearchOutcome::Complete);
    ThoroughRun run;
    run.depthFirstPrimers = store->bestPrimerCount;
    run.report = improvePrimerSet(*store, ThoroughSettings{seed, restarts, threads, cacheBytes}, SearchDeadline{});
    for (int32_t k = 0; k < store->bestPrimerCount; ++k) {
        run.letters.push_back(profileLetters(store->bestProfiles[k]));
        run.flags.push_back(profileBreakDigits(store->bestProfiles[k]));
    }
    run.assignment = store->bestAssignment;

    // Every primer is what the placement rules build from its sequences in
    // their order of placement, every sequence is in exactly the primer the
    // assignment names, and the bound's sequences pairwise cannot share one.
    const PrimerSet& set = run.report.primers;
    EXPECT_EQ(static_cast<int32_t>(set.size()), store->bestPrimerCount);
    PlacementArea area;
    std::vector<int32_t> seen(sequences.size(), 0);
    for (size_t k = 0; k < set.size(); ++k) {
        const PrimerProfile rebuilt = rebuildPrimer(*store, set[k].members, area);
        EXPECT_EQ(profileLetters(rebuilt), run.letters[k]) << "primer " << k;
        EXPECT_EQ(profileBreakDigits(rebuilt), run.flags[k]) << "primer " << k;
        EXPECT_GT(rebuilt.length, 0);
        for (int32_t s : set[k].members) {
            ++seen[s];
            EXPECT_EQ(run.assignment[s], static_cast<int32_t>(k));
        }
    }
    for (size_t s = 0; s < seen.size(); ++s) EXPECT_EQ(seen[s], 1) << "sequence " << s;
    EXPECT_TRUE(isConflictClique(*store, run.report.clique, area.alignment.input));
    EXPECT_EQ(run.report.pairwiseBound, static_cast<int32_t>(run.report.clique.size()));
    EXPECT_EQ(run.report.lowerBound, std::max(run.report.pairwiseBound, run.report.coverBound));
    EXPECT_LE(run.report.lowerBound, run.report.primerCount);
    EXPECT_EQ(run.report.provenOptimal, run.report.primerCount == run.report.lowerBound);
    EXPECT_LE(run.report.primerCount, run.depthFirstPrimers);
    EXPECT_EQ(run.report.depthFirstPrimerCount, run.depthFirstPrimers);

    // The history: the depth-first set, then ever fewer primers, ending at
    // the result's.
    const std::vector<ThoroughImprovement>& history = run.report.improvements;
    EXPECT_FALSE(history.empty());
    if (history.empty()) return run;
    EXPECT_EQ(history.front().restarts, 0);
    EXPECT_EQ(history.front().primers, run.depthFirstPrimers);
    EXPECT_EQ(history.back().primers, run.report.primerCount);
    for (size_t i = 1; i < history.size(); ++i) {
        EXPECT_LT(history[i].primers, history[i - 1].primers);
        EXPECT_GT(history[i].restarts, history[i - 1].restarts);
        EXPECT_GE(history[i].elapsedMilliseconds, history[i - 1].elapsedMilliseconds);
        EXPECT_LE(history[i].restarts, run.report.restarts);
    }
    return run;
}

// The history's restarts and primer counts, without the times.
std::vector<std::pair<int64_t, int32_t>> historySteps(const ThoroughSearchReport& report) {
    std::vector<std::pair<int64_t, int32_t>> steps;
    for (const ThoroughImprovement& step : report.improvements) steps.emplace_back(step.restarts, step.primers);
    return steps;
}

// Sequences of L = 4, d_max = 1, where two sequences conflict exactly when
// they share no 4-mer. The bound is checked by hand against the conflicts.
struct BoundCase {
    const char* name;
    std::vector<std::string> sequences;
    int32_t lowerBound;
    int32_t primers;  // the optimum, which the thorough search must reach
};

TEST_F(ConflictBound, HandCheckedInputs) {
    const BoundCase cases[] = {
        // Four homopolymer-like sequences with no 4-mer in common: all conflict.
        {"disjoint", {"aaaaaaaa", "cccccccc", "gggggggg", "tttttttt"}, 4, 4},
        // A ring: 1-2 share AAAA, 2-3 GGGG, 3-4 CCCC, 4-1 TTTT; 1-3 and 2-4
        // conflict, two disjoint edges: a clique of 2, two primers.
        {"ring", {"aaaatttt", "aaaagggg", "ccccgggg", "cccctttt"}, 2, 2},
        // All share ACGT: no conflict, one primer.
        {"shared", {"acgtaaaa", "ccacgtcc", "ggggacgt"}, 1, 1},
        // A repeat of one sequence conflicts with nothing it copies.
        {"copies", {"aaaaaaaa", "aaaaaaaa", "cccccccc", "cccccccc"}, 2, 2},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ThoroughRun run = runThorough(c.sequences, 4, 1, 1, 8, 2);
        EXPECT_EQ(run.report.lowerBound, c.lowerBound);
        EXPECT_EQ(run.report.primerCount, c.primers);
        EXPECT_TRUE(run.report.provenOptimal);
    }
}

TEST_F(ConflictBound, CoverBoundSeesWhatNoPairShows) {
    // Each two of the three share a 4-mer (aaaa, cccc, gggg) but no 4-mer is
    // in all three: no pair conflicts, yet one primer cannot hold them all.
    // Weights of 1/2 on each give 3/2, so at least two primers.
    const ThoroughRun run = runThorough({"aaaacccc", "ccccgggg", "ggggaaaa"}, 4, 1, 1, 8, 1);
    EXPECT_EQ(run.report.pairwiseBound, 1);
    EXPECT_EQ(run.report.coverBound, 2);
    // The same with blocks of 40 random letters at l_min 40, where windows
    // are keyed by a hash rather than two bits a base.
    std::mt19937 random(17);
    std::string block[3];
    for (std::string& b : block)
        for (int i = 0; i < 40; ++i) b += "acgt"[random() % 4];
    const ThoroughRun wide =
        runThorough({block[0] + block[1], block[1] + block[2], block[2] + block[0]}, 40, 1, 1, 8, 1);
    EXPECT_EQ(wide.report.coverBound, 2);
    // Above d_max 1 windows are not plain l_min-mers: no cover bound.
    EXPECT_EQ(runThorough({"aaaacccc", "ccccgggg", "ggggaaaa"}, 4, 2, 1, 1, 1).report.coverBound, 0);
}

// On small random inputs the cover bound never exceeds the least cover by
// l_min-mers, found here by trying every choice of holder sets, and the
// sequences without a plain l_min-mer count one each.
TEST_F(ConflictBound, CoverBoundNeverExceedsTheLeastCover) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const int count = 2 + static_cast<int>(random() % 6);
        const int32_t window = 2 + static_cast<int32_t>(random() % 2);
        std::vector<std::string> sequences;
        for (int s = 0; s < count; ++s) {
            std::string text;
            const int length = window + static_cast<int>(random() % 6);
            // Mostly a and c, so that windows are shared; now and then an n.
            for (int i = 0; i < length; ++i) text += random() % 12 == 0 ? 'n' : "aacg"[random() % 4];
            sequences.push_back(text);
        }
        // Holder sets of every plain window, as bit masks.
        std::map<std::string, uint32_t> holders;
        uint32_t held = 0;
        for (int s = 0; s < count; ++s)
            for (size_t p = 0; p + window <= sequences[s].size(); ++p) {
                const std::string word = sequences[s].substr(p, static_cast<size_t>(window));
                if (word.find('n') != std::string::npos) continue;
                holders[word] |= 1u << s;
                held |= 1u << s;
            }
        std::vector<uint32_t> sets;
        for (const auto& entry : holders) sets.push_back(entry.second);
        int least = 1000;
        for (uint32_t choice = 0; choice < (1u << sets.size()) && sets.size() <= 16; ++choice) {
            uint32_t covered = 0;
            for (size_t k = 0; k < sets.size(); ++k)
                if ((choice >> k) & 1u) covered |= sets[k];
            if (covered == held) least = std::min(least, __builtin_popcount(choice));
        }
        if (sets.size() > 16) continue;
        least += count - __builtin_popcount(held);
        auto store = std::make_unique<ProfileStore>();
        fillStoreFromLetters(*store, sequences, window, 1);
        const int32_t bound = windowCoverBound(*store, SearchDeadline{});
        EXPECT_GE(bound, 1);
        EXPECT_LE(bound, least);
    }
}

TEST_F(ConflictBound, PairTestIsSymmetricAndSeesOnlyDiagonalRuns) {
    auto store = std::make_unique<ProfileStore>();
    // 1 and 2 share the 4-mer ACGT; 1 and 3 share only AC and GT, apart.
    fillStoreFromLetters(*store, {"ttacgttt", "acgtcccc", "acttttgt"}, 4, 1);
    auto input = std::make_unique<AlignmentInput>();
    const auto may = [&](int a, int b) {
        return sequencesMayShare(store->sequenceProfiles[a], store->sequenceProfiles[b], 4, 0.0, *input);
    };
    EXPECT_TRUE(may(0, 1));
    EXPECT_TRUE(may(1, 0));
    EXPECT_FALSE(may(0, 2));
    EXPECT_FALSE(may(2, 0));
    // With d_max 2 one two-base position is allowed: GTTT against TTTT.
    EXPECT_TRUE(sequencesMayShare(store->sequenceProfiles[0], store->sequenceProfiles[2], 4, 1.0, *input));
}

// 48 sequences of 50 random letters, each holding two of eight motifs of 10:
// at l_min 10, d_max 1 a primer is a motif its sequences share, so the least
// primer set is a small cover of the sequences by motifs, which placing them
// in file order misses.
std::vector<std::string> motifPairs() {
    std::mt19937 random(11);
    const auto letters = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "acgt"[random() % 4];
        return text;
    };
    std::vector<std::string> motifs;
    for (int m = 0; m < 8; ++m) motifs.push_back(letters(10));
    std::vector<std::string> sequences;
    for (int s = 0; s < 48; ++s) {
        const uint32_t a = random() % 8;
        const uint32_t b = (a + 1 + random() % 7) % 8;
        std::string sequence = letters(50);
        sequence.replace(random() % 15, 10, motifs[a]);
        sequence.replace(25 + random() % 15, 10, motifs[b]);
        sequences.push_back(sequence);
    }
    return sequences;
}

// A thorough search of some sequences at one pair, for a number of restarts.
struct ThoroughCase {
    const char* name;
    std::vector<std::string> sequences;
    int32_t l_min;
    int32_t d_max;
    int64_t restarts;
    bool looksUp = false;  // placements large enough to go through the shared cache
};

// The thorough search finds fewer primers than the depth-first search, and
// its result does not depend on the threads.
TEST_F(ThoroughSearch, FewerPrimersIndependentOfThreads) {
    const ThoroughCase cases[] = {
        // Restart 33 starts from the best set of the first batch.
        {"motif pairs", motifPairs(), 10, 1, 34},
        {"rnpB", lettersOfFile(VORNE_TEST_DATA "/sets/rnpb_rnasep_rna_bacteria_340.fa"), 20, 256, 2},
    };
    for (const ThoroughCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ThoroughRun one = runThorough(c.sequences, c.l_min, c.d_max, 7, c.restarts, 1);
        const ThoroughRun three = runThorough(c.sequences, c.l_min, c.d_max, 7, c.restarts, 3);
        EXPECT_LT(one.report.primerCount, one.depthFirstPrimers);
        EXPECT_EQ(one.letters, three.letters);
        EXPECT_EQ(one.flags, three.flags);
        EXPECT_EQ(one.assignment, three.assignment);
        EXPECT_EQ(historySteps(one.report), historySteps(three.report));
        EXPECT_GT(one.report.improvements.size(), 1u);
        EXPECT_EQ(one.report.restarts, c.restarts);
        EXPECT_EQ(one.report.outcome, SearchOutcome::Complete);
    }
}

// Families of copies of random ancestors with a few letters changed: a
// primer takes one family, and sequences of two families conflict.
std::vector<std::string> families(int32_t count, int32_t length, int32_t familyCount, int32_t changed) {
    std::mt19937 random(5);
    std::vector<std::string> ancestors(static_cast<size_t>(familyCount));
    for (std::string& a : ancestors)
        for (int32_t i = 0; i < length; ++i) a += "acgt"[random() % 4];
    std::vector<std::string> sequences;
    for (int32_t n = 0; n < count; ++n) {
        std::string s = ancestors[random() % ancestors.size()];
        for (int32_t k = 0; k < changed; ++k) {
            char& letter = s[random() % s.size()];
            const char was = letter;
            while (letter == was) letter = "acgt"[random() % 4];
        }
        sequences.push_back(s);
    }
    return sequences;
}

std::vector<std::string> firstOf(std::vector<std::string> sequences, size_t count) {
    sequences.resize(std::min(count, sequences.size()));
    return sequences;
}

// What the shared cache and the pair conflicts spare is work, never a
// decision: with no cache, with one so small that its shards keep dropping
// what they hold, and with the default one, on one thread or several, the
// result, its history and the restarts are the same. More restarts than a
// batch, so that later batches' restarts run while earlier ones are judged.
TEST_F(ThoroughSearch, CacheAndThreadsChangeNothing) {
    const ThoroughCase cases[] = {
        // Short sequences: only what is known of pairs spares work.
        {"motif pairs", motifPairs(), 10, 1, 100, false},
        {"families", families(40, 240, 5, 12), 20, 16, 40, true},
        {"rnpB, first 60", firstOf(lettersOfFile(VORNE_TEST_DATA "/sets/rnpb_rnasep_rna_bacteria_340.fa"), 60), 20,
         256, 34, true},
    };
    const struct {
        size_t cacheBytes;
        int32_t threads;
    } settings[] = {{0, 1}, {size_t{64} << 10, 3}, {SHARED_PLACEMENT_CACHE_BYTES, 1}, {SHARED_PLACEMENT_CACHE_BYTES, 8}};
    for (const ThoroughCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ThoroughRun plain = runThorough(c.sequences, c.l_min, c.d_max, 3, c.restarts, 1, 0);
        EXPECT_EQ(plain.report.restarts, c.restarts);
        for (const auto& setting : settings) {
            SCOPED_TRACE(testing::Message() << setting.cacheBytes << " bytes, " << setting.threads << " threads");
            const ThoroughRun run =
                runThorough(c.sequences, c.l_min, c.d_max, 3, c.restarts, setting.threads, setting.cacheBytes);
            EXPECT_EQ(run.letters, plain.letters);
            EXPECT_EQ(run.flags, plain.flags);
            EXPECT_EQ(run.assignment, plain.assignment);
            EXPECT_EQ(historySteps(run.report), historySteps(plain.report));
            EXPECT_EQ(run.report.restarts, plain.report.restarts);
            if (setting.cacheBytes > 0 && c.looksUp) {
                EXPECT_GT(run.report.placementHits, 0);
            }
            EXPECT_LE(run.report.cachePeakBytes, setting.cacheBytes);
        }
    }
}

// A placement the cache gives back, or one it refuses because the pair
// conflicts, is exactly what evaluating it gives: the same primer or none.
TEST_F(ThoroughSearch, CachedPlacementsAreWhatEvaluationGives) {
    const std::vector<std::string> sequences = families(12, 240, 3, 12);
    auto store = std::make_unique<ProfileStore>();
    fillStoreFromLetters(*store, sequences, 20, 16);
    SharedPlacementCache cache(store->sequenceProfiles, store->sequenceCount, SHARED_PLACEMENT_CACHE_BYTES);
    PlacementArea area;
    int32_t kept = 0;
    int32_t refused = 0;
    // Every sequence into primers of two sequences (or one, where the second
    // was refused), twice over with the cache (the second time from it) and
    // once without.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t a = 0; a < store->sequenceCount; ++a) {
            for (int32_t b = 0; b + 1 < store->sequenceCount; ++b) {
                PrimerGroup plain = openGroup(*store, b);
                PrimerGroup cached = openGroup(*store, b);
                const bool second = placeIntoGroup(*store, b + 1, plain, area);
                EXPECT_EQ(placeIntoGroup(*store, b + 1, cached, area, &cache), second);
                const bool plainKept = placeIntoGroup(*store, a, plain, area);
                const bool cachedKept = placeIntoGroup(*store, a, cached, area, &cache);
                ASSERT_EQ(cachedKept, plainKept) << a << " into " << b << "," << b + 1;
                EXPECT_EQ(profileLetters(cached.primer), profileLetters(plain.primer));
                EXPECT_EQ(profileBreakDigits(cached.primer), profileBreakDigits(plain.primer));
                EXPECT_EQ(cached.primer.score, plain.primer.score);
                (plainKept ? kept : refused) += 1;
            }
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(cache.counts().hits, 0);
}

TEST_F(ThoroughSearch, NothingToImproveKeepsTheDepthFirstResult) {
    // Every sequence conflicts with every other: the depth-first result is
    // proven optimal at once and stays as it was, sequences whole.
    const std::vector<std::string> sequences = {"aaaaaaaaaa", "cccccccccc", "gggggggggg"};
    const ThoroughRun run = runThorough(sequences, 5, 1, 3, 100, 2);
    EXPECT_EQ(run.letters, sequences);
    EXPECT_EQ(run.report.restarts, 0);
    EXPECT_TRUE(run.report.provenOptimal);
    EXPECT_EQ(run.report.outcome, SearchOutcome::Complete);
}

TEST_F(ThoroughSearch, DeadlineStopsWithAValidSet) {
    const std::vector<std::string> sequences =
        lettersOfFile(std::string(VORNE_TEST_DATA "/sets/") + "rnpb_rnasep_rna_bacteria_340.fa");
    auto store = std::make_unique<ProfileStore>();
    fillStoreFromLetters(*store, sequences, 20, 4);
    SearchState state(*store);
    ASSERT_EQ(searchPrimerSets(state), SearchOutcome::Complete);
    const int32_t depthFirst = store->bestPrimerCount;
    std::atomic<bool> stop{true};
    const ThoroughSearchReport report =
        improvePrimerSet(*store, ThoroughSettings{1, 0, 2}, SearchDeadline{&stop, 0, 0});
    EXPECT_EQ(report.outcome, SearchOutcome::Interrupted);
    EXPECT_EQ(report.restarts, 0);
    EXPECT_EQ(store->bestPrimerCount, depthFirst);
}

TEST_F(ThoroughSearch, DissolvingMovesTheSequencesOfASmallPrimer) {
    // Two primers where the second one's sequence also fits the first: taking
    // the small one apart leaves one primer holding both, rebuilt in order.
    auto store = std::make_unique<ProfileStore>();
    fillStoreFromLetters(*store, {"acgtacgtaa", "acgtacgtcc"}, 8, 1);
    PlacementArea area;
    PrimerSet set = {openGroup(*store, 0), openGroup(*store, 1)};
    ASSERT_TRUE(dissolveSmallGroups(*store, set, area, SearchDeadline{}));
    ASSERT_EQ(set.size(), 1u);
    // Of two primers of one sequence each, the first is taken apart first.
    EXPECT_EQ(set[0].members, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(profileLetters(set[0].primer), profileLetters(rebuildPrimer(*store, {1, 0}, area)));
}

}  // namespace
}  // namespace vorne
