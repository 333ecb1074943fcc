#include "search/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace vorne {
namespace {

// How often each item ran, and whether any call broke the contract: an item
// or thread number out of range, or an item that started before every item
// of the batches before its own was done.
struct Tally {
    explicit Tally(int32_t count) : runs(static_cast<size_t>(count > 0 ? count : 0)) {}

    std::vector<std::atomic<int32_t>> runs;
    std::atomic<int32_t> finished{0};
    std::atomic<int32_t> outOfRange{0};
    std::atomic<int32_t> early{0};

    void record(int32_t item, int32_t thread, int32_t threads) {
        if (item < 0 || static_cast<size_t>(item) >= runs.size() || thread < 0 || thread >= threads) {
            outOfRange.fetch_add(1);
            return;
        }
        const int32_t batchStart = item / WorkerPool::BATCH_ITEMS * WorkerPool::BATCH_ITEMS;
        if (finished.load() < batchStart) early.fetch_add(1);
        runs[static_cast<size_t>(item)].fetch_add(1);
        finished.fetch_add(1);
    }

    // The first item that did not run exactly once, or -1.
    int32_t firstWrong() const {
        for (size_t item = 0; item < runs.size(); ++item)
            if (runs[item].load() != 1) return static_cast<int32_t>(item);
        return -1;
    }
};

void expectEveryItemOnce(const Tally& tally) {
    EXPECT_EQ(tally.outOfRange.load(), 0);
    EXPECT_EQ(tally.early.load(), 0);
    const int32_t wrong = tally.firstWrong();
    const int32_t runs = wrong >= 0 ? tally.runs[static_cast<size_t>(wrong)].load() : 0;
    EXPECT_EQ(wrong, -1) << "item " << wrong << " ran " << runs << " times";
}

// Thread count, item count. The counts straddle the largest batch the claim
// word holds (65535 items) and need several batches beyond it.
class WorkerPoolRun : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {};

TEST_P(WorkerPoolRun, RunsEveryItemExactlyOnce) {
    const auto [threads, count] = GetParam();
    WorkerPool pool(threads);
    auto tally = std::make_unique<Tally>(count);
    pool.run(count, [&](int32_t item, int32_t thread) { tally->record(item, thread, pool.threads()); });
    expectEveryItemOnce(*tally);

    // The pool takes a small batch after a large one.
    auto after = std::make_unique<Tally>(3);
    pool.run(3, [&](int32_t item, int32_t thread) { after->record(item, thread, pool.threads()); });
    expectEveryItemOnce(*after);
}

INSTANTIATE_TEST_SUITE_P(Counts, WorkerPoolRun,
                         ::testing::Combine(::testing::Values(1, 4), ::testing::Values(0, 1, 65535, 65536, 200000)),
                         [](const ::testing::TestParamInfo<std::tuple<int32_t, int32_t>>& info) {
                             return std::to_string(std::get<0>(info.param)) + "Threads" +
                                    std::to_string(std::get<1>(info.param)) + "Items";
                         });

// An item that throws in a later batch: the exception reaches the caller,
// no item runs twice, and the pool runs the next call whole.
TEST(WorkerPoolFailure, ExceptionOfALaterBatchReachesTheCaller) {
    for (int32_t threads : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        WorkerPool pool(threads);
        constexpr int32_t count = 200000;
        constexpr int32_t failing = 150000;
        auto tally = std::make_unique<Tally>(count);
        EXPECT_THROW(pool.run(count,
                              [&](int32_t item, int32_t thread) {
                                  tally->record(item, thread, pool.threads());
                                  if (item == failing) throw std::runtime_error("item failed");
                              }),
                     std::runtime_error);
        EXPECT_EQ(tally->outOfRange.load(), 0);
        for (int32_t item = 0; item <= failing; ++item)
            ASSERT_EQ(tally->runs[static_cast<size_t>(item)].load(), 1) << "item " << item;
        for (int32_t item = failing + 1; item < count; ++item)
            ASSERT_LE(tally->runs[static_cast<size_t>(item)].load(), 1) << "item " << item;

        auto next = std::make_unique<Tally>(70000);
        pool.run(70000, [&](int32_t item, int32_t thread) { next->record(item, thread, pool.threads()); });
        expectEveryItemOnce(*next);
    }
}

}  // namespace
}  // namespace vorne
