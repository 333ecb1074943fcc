#include "search/ahead_evaluator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "search/store_from_letters.hpp"

namespace vorne {
namespace {

// Two families of point mutants of 60 letters and unrelated sequences: every
// pair of the set is kept, refused by the filter, or refused after aligning.
std::vector<std::string> mixedSequences() {
    std::mt19937 random(7);
    const char bases[] = "acgt";
    std::vector<std::string> sequences;
    for (int family = 0; family < 2; ++family) {
        std::string root;
        for (int i = 0; i < 60; ++i) root += bases[random() % 4];
        for (int m = 0; m < 4; ++m) {
            std::string copy = root;
            for (int e = 0; e < 2 + 3 * m; ++e) copy[random() % copy.size()] = bases[random() % 4];
            sequences.push_back(copy);
        }
    }
    for (int i = 0; i < 4; ++i) {
        std::string other;
        for (int k = 0; k < 60; ++k) other += bases[random() % 4];
        sequences.push_back(other);
    }
    return sequences;
}

class AheadEvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override { fillStoreFromLetters(store, mixedSequences(), 12, 4); }

    // The job of placing sequence `depth` into sequence `slot` as a primer.
    std::unique_ptr<AheadJob> jobFor(int32_t depth, int32_t slot) const {
        auto job = std::make_unique<AheadJob>();
        job->depth = depth;
        job->slot = slot;
        job->primerId = static_cast<uint64_t>(slot) + 1;
        job->primer = std::make_shared<const PrimerProfile>(store.sequenceProfiles[static_cast<size_t>(slot)]);
        return job;
    }

    // Takes back jobs until `count` have come, or fails after ten seconds.
    std::vector<std::unique_ptr<AheadJob>> takeBack(AheadEvaluator& ahead, size_t count) const {
        std::vector<std::unique_ptr<AheadJob>> done;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (done.size() < count && std::chrono::steady_clock::now() < until) {
            ahead.takeFinished(done);
            std::this_thread::yield();
        }
        EXPECT_EQ(done.size(), count);
        return done;
    }

    // What evaluating the job's pair directly gives.
    void expectDirectVerdict(const AheadJob& job) const {
        PlacementAlignment work;
        MergedProfile merged;
        const PlacementVerdict verdict =
            evaluatePlacement(store.sequenceProfiles[static_cast<size_t>(job.depth)], *job.primer,
                              store.primerLengthParam, store.degeneracyLimitBits, AlignmentEngine::Fast, work, merged);
        EXPECT_EQ(job.verdict, verdict) << job.depth << " into " << job.slot;
        if (verdict != PlacementVerdict::Kept) return;
        PrimerProfile expected;
        expected.assign(merged.residues, merged.breaks, merged.length);
        EXPECT_EQ(job.result.residues, expected.residues) << job.depth << " into " << job.slot;
        EXPECT_EQ(job.result.breaks, expected.breaks) << job.depth << " into " << job.slot;
    }

    ProfileStore store;
};

TEST_F(AheadEvaluatorTest, EveryJobComesBackOnceWithTheVerdictOfEvaluatingItDirectly) {
    const int32_t n = store.sequenceCount;
    for (const int32_t threads : {2, 5}) {
        AheadEvaluator ahead(threads, store, AlignmentEngine::Fast);
        ASSERT_EQ(ahead.threads(), threads);
        std::vector<std::unique_ptr<AheadJob>> jobs;
        for (int32_t depth = 0; depth < n; ++depth)
            for (int32_t slot = 0; slot < n; ++slot)
                if (slot != depth) jobs.push_back(jobFor(depth, slot));
        const size_t count = jobs.size();
        ahead.submit(jobs);
        EXPECT_TRUE(jobs.empty());
        std::vector<std::unique_ptr<AheadJob>> done = takeBack(ahead, count);
        EXPECT_EQ(ahead.jobsInFlight(), 0);
        std::vector<int32_t> seen(static_cast<size_t>(n * n), 0);
        int32_t verdicts[3] = {0, 0, 0};
        for (const std::unique_ptr<AheadJob>& job : done) {
            ++seen[static_cast<size_t>(job->depth * n + job->slot)];
            EXPECT_EQ(job->state.load(), JobState::Done);
            EXPECT_FALSE(job->dropped);
            ++verdicts[static_cast<int>(job->verdict)];
            expectDirectVerdict(*job);
        }
        for (int32_t depth = 0; depth < n; ++depth)
            for (int32_t slot = 0; slot < n; ++slot)
                EXPECT_EQ(seen[static_cast<size_t>(depth * n + slot)], slot == depth ? 0 : 1) << depth << " " << slot;
        // The set gives every kind of verdict.
        EXPECT_GT(verdicts[static_cast<int>(PlacementVerdict::Filtered)], 0);
        EXPECT_GT(verdicts[static_cast<int>(PlacementVerdict::Refused)], 0);
        EXPECT_GT(verdicts[static_cast<int>(PlacementVerdict::Kept)], 0);
    }
}

TEST_F(AheadEvaluatorTest, JobsTheSearchHasPassedOrNoLongerWantsAreDroppedUnevaluated) {
    AheadEvaluator ahead(3, store, AlignmentEngine::Fast);
    ahead.setSearchDepth(5, false);
    for (int32_t slot = 0; slot < store.sequenceCount; ++slot) ahead.setSlotPrimer(slot, slot + 1);
    std::vector<std::unique_ptr<AheadJob>> jobs;
    jobs.push_back(jobFor(2, 0));  // the search's depth is past it
    jobs.push_back(jobFor(6, 1));  // still wanted
    jobs.push_back(jobFor(6, 2));
    jobs.back()->speculative = true;
    jobs.back()->primerId = 99;  // its slot holds another primer now
    jobs.push_back(jobFor(3, 4));
    jobs.back()->above = true;  // a depth above: wanted on the way up
    ahead.submit(jobs);
    for (const std::unique_ptr<AheadJob>& job : takeBack(ahead, 4)) {
        const bool dropped = (job->depth == 2) || (job->depth == 6 && job->slot == 2);
        EXPECT_EQ(job->dropped, dropped) << job->depth << " into " << job->slot;
        if (!dropped) expectDirectVerdict(*job);
    }
    EXPECT_EQ(ahead.jobsInFlight(), 0);  // dropped ones are done too
}

TEST_F(AheadEvaluatorTest, AJobClaimedBeforeAWorkerTakesItComesBackUnevaluated) {
    AheadEvaluator ahead(2, store, AlignmentEngine::Fast);
    // The worker is held in a long item of the caller's, so the jobs wait:
    // item 0 returns only once both have started, so the worker has item 1.
    std::atomic<bool> release{false};
    std::atomic<int32_t> started{0};
    std::thread caller([&] {
        ahead.runItems(2, [&](int32_t item) {
            ++started;
            if (item == 0)
                while (started.load() < 2) std::this_thread::yield();
            if (item == 1)
                while (!release.load()) std::this_thread::yield();
        });
    });
    while (started.load() < 2) std::this_thread::yield();
    std::vector<std::unique_ptr<AheadJob>> jobs;
    jobs.push_back(jobFor(1, 0));
    jobs.push_back(jobFor(1, 2));
    AheadJob* first = jobs[0].get();
    ahead.submit(jobs);
    EXPECT_TRUE(ahead.claim(*first));
    EXPECT_FALSE(ahead.claim(*first));  // once
    // Out until a worker meets the claimed one and hands it back.
    EXPECT_EQ(ahead.jobsInFlight(), 2);
    release.store(true);
    caller.join();
    for (const std::unique_ptr<AheadJob>& job : takeBack(ahead, 2)) {
        if (job.get() == first) {
            EXPECT_EQ(job->state.load(), JobState::Claimed);
        } else {
            EXPECT_EQ(job->state.load(), JobState::Done);
            expectDirectVerdict(*job);
        }
    }
    EXPECT_EQ(ahead.jobsInFlight(), 0);
}

// Far below the search a speculative alignment waits; near, the alignments of
// one depth go one slot after another, and a kept one drops the rest.
TEST_F(AheadEvaluatorTest, SpeculativeAlignmentsWaitUntilTheSearchComesNear) {
    // Sequences 0 .. 3 are one family; the last depth lies far below depth 0.
    std::vector<std::string> sequences = mixedSequences();
    const int32_t far = AheadEvaluator::NEAR_DEPTHS + 4;
    while (static_cast<int32_t>(sequences.size()) < far) sequences.push_back(sequences.back() + "a");
    sequences.push_back(sequences[1]);
    store = ProfileStore();
    fillStoreFromLetters(store, sequences, 12, 4);
    AheadEvaluator ahead(4, store, AlignmentEngine::Fast);
    for (int32_t slot = 0; slot < store.sequenceCount; ++slot) ahead.setSlotPrimer(slot, slot + 1);
    ahead.setSearchDepth(0, false);
    std::vector<std::unique_ptr<AheadJob>> jobs;
    std::vector<const AheadJob*> given;
    for (int32_t slot = 0; slot < 3; ++slot) {
        jobs.push_back(jobFor(far, slot));
        jobs.back()->speculative = true;
        given.push_back(jobs.back().get());
    }
    ahead.submit(jobs);
    // Each passes its filter, then waits parked (the jobs live until taken
    // back, and none is taken back while parked).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto allParked = [&] {
        for (const AheadJob* job : given)
            if (job->state.load() != JobState::Parked) return false;
        return true;
    };
    while (!allParked() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(allParked());
    std::vector<std::unique_ptr<AheadJob>> done;
    ahead.takeFinished(done);
    EXPECT_TRUE(done.empty());
    ahead.setSearchDepth(far - 2, false);
    done = takeBack(ahead, 3);
    for (const std::unique_ptr<AheadJob>& job : done) {
        EXPECT_EQ(job->state.load(), JobState::Done);
        if (job->slot == 0) {
            EXPECT_FALSE(job->dropped);
            EXPECT_EQ(job->verdict, PlacementVerdict::Kept);
        }
        // Parked behind slot 0, which was kept: dropped.
        if (job->slot > 0) {
            EXPECT_TRUE(job->dropped) << job->slot;
        }
    }
}

TEST(AheadEvaluatorItems, EveryItemRunsOnceAndAFailureReachesTheCaller) {
    ProfileStore store;
    fillStoreFromLetters(store, {"acgtacgtacgt"}, 4, 1);
    for (const int32_t threads : {1, 4}) {
        AheadEvaluator ahead(threads, store, AlignmentEngine::Fast);
        std::vector<std::atomic<int32_t>> runs(50);
        ahead.runItems(50, [&](int32_t item) { ++runs[static_cast<size_t>(item)]; });
        for (size_t item = 0; item < runs.size(); ++item) EXPECT_EQ(runs[item].load(), 1) << item;
        EXPECT_THROW(ahead.runItems(8,
                                    [](int32_t item) {
                                        if (item == 5) throw std::runtime_error("item");
                                    }),
                     std::runtime_error);
    }
}

}  // namespace
}  // namespace vorne
