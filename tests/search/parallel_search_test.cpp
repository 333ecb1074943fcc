// The fast engine and evaluation ahead on threads must make exactly the
// decisions of the straightforward engine on one thread.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codes/base_codes.hpp"
#include "io/sequence_reader.hpp"
#include "search/primer_search.hpp"
#include "search/store_from_letters.hpp"

namespace vorne {
namespace {

struct Outcome {
    int32_t primerCount = 0;
    std::vector<std::string> letters;
    std::vector<std::string> flags;
    std::vector<int32_t> assignment;
    bool operator==(const Outcome&) const = default;
};

// How the threads get their work: every pair as a job wherever that is
// allowed, however small; or no pair as a job (each counts as too small),
// so that the filters of a depth's next candidates run side by side.
enum class Handout { Jobs, FiltersSideBySide };

Outcome searchWith(const std::vector<std::string>& sequences, int32_t l_min, int32_t d_max, AlignmentEngine engine,
                   int32_t threads, Handout handout = Handout::Jobs) {
    auto store = std::make_unique<ProfileStore>();
    fillStoreFromLetters(*store, sequences, l_min, d_max);
    SearchState state(*store);
    state.engine = engine;
    state.threads = threads;
    state.aheadAfterRefusals = 1;
    state.aheadMinimumCells = handout == Handout::Jobs ? 0 : std::numeric_limits<int64_t>::max();
    state.aheadMinimumPrimers = 0;
    EXPECT_EQ(searchPrimerSets(state), SearchOutcome::Complete);
    Outcome outcome;
    outcome.primerCount = store->bestPrimerCount;
    for (int32_t k = 0; k < store->bestPrimerCount; ++k) {
        outcome.letters.push_back(profileLetters(store->bestProfiles[k]));
        outcome.flags.push_back(profileBreakDigits(store->bestProfiles[k]));
    }
    outcome.assignment = store->bestAssignment;
    return outcome;
}

// Families of point mutants among unrelated sequences, with exact copies,
// shuffled: most placements are refused, some kept ones sit behind refused
// candidates, the batches of evaluation ahead end at every kind of place,
// and copies meet primers that their twins met before.
std::vector<std::string> mixedFamilies(uint32_t seed, int families) {
    std::mt19937 random(seed);
    const char bases[] = "acgt";
    std::vector<std::string> sequences;
    for (int family = 0; family < families; ++family) {
        std::string root;
        const int length = 40 + static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i) root += bases[random() % 4];
        const int members = 1 + static_cast<int>(random() % 4);
        for (int m = 0; m < members; ++m) {
            std::string copy = root;
            for (int e = 0; e < 3; ++e) copy[random() % copy.size()] = "acgtrykmn"[random() % 9];
            sequences.push_back(copy);
            if (random() % 3 == 0) sequences.push_back(copy);
        }
    }
    std::shuffle(sequences.begin(), sequences.end(), random);
    return sequences;
}

class ParallelSearch : public ::testing::TestWithParam<std::tuple<const char*, int32_t, int32_t>> {
protected:
};

TEST_P(ParallelSearch, EveryEngineAndThreadCountGivesTheSameSolution) {
    const auto& [source, l_min, d_max] = GetParam();
    const std::string name = source;
    // "many-families": enough primers for the filters side by side.
    const bool many = name.rfind("many-families", 0) == 0;
    const bool generated = many || name.rfind("families", 0) == 0;
    const std::vector<std::string> sequences =
        generated ? mixedFamilies(static_cast<uint32_t>(name.size()) * 7919u, many ? 48 : 12)
                  : lettersOfFile(std::string(VORNE_TEST_DATA) + "/sets/" + name);
    const Outcome reference = searchWith(sequences, l_min, d_max, AlignmentEngine::Reference, 1);
    for (const int32_t threads : {1, 3, 8}) {
        EXPECT_EQ(searchWith(sequences, l_min, d_max, AlignmentEngine::Fast, threads), reference)
            << "fast engine, " << threads << " threads";
    }
    for (const int32_t threads : {3, 8}) {
        EXPECT_EQ(searchWith(sequences, l_min, d_max, AlignmentEngine::Fast, threads, Handout::FiltersSideBySide),
                  reference)
            << "fast engine, filters side by side, " << threads << " threads";
    }
    EXPECT_EQ(searchWith(sequences, l_min, d_max, AlignmentEngine::Reference, 4), reference)
        << "reference engine, 4 threads";
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ParallelSearch,
    ::testing::Values(std::make_tuple("families-a", 12, 1), std::make_tuple("families-bb", 10, 16),
                      std::make_tuple("families-ccc", 20, 256), std::make_tuple("many-families", 12, 1),
                      std::make_tuple("many-families-dd", 10, 16),
                      std::make_tuple("its_cypripedioideae_orchids_94.fa", 15, 1),
                      std::make_tuple("its_cypripedioideae_orchids_94.fa", 20, 256)));

}  // namespace
}  // namespace vorne
