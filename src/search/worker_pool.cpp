#include "search/worker_pool.hpp"

#include <algorithm>

#include "search/worker_threads.hpp"

namespace vorne {

namespace {

// The claim word: the batch number in bits 32..63, the batch's item count in
// bits 16..31, the next item to hand out in bits 0..15.
constexpr uint64_t FIELD_MASK = 0xffffu;
static_assert(WorkerPool::BATCH_ITEMS == FIELD_MASK, "a batch's count and its next item fit their fields");

inline uint32_t batchOf(uint64_t claim) { return static_cast<uint32_t>(claim >> 32); }
inline int32_t countOf(uint64_t claim) { return static_cast<int32_t>((claim >> 16) & FIELD_MASK); }
inline int32_t itemOf(uint64_t claim) { return static_cast<int32_t>(claim & FIELD_MASK); }

}  // namespace

WorkerPool::WorkerPool(int32_t threads) {
    startWorkers(workers_, threads, [this](int32_t thread) { work(thread); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::takeItems(uint32_t batch, int32_t thread) {
    uint64_t claim = claim_.load(std::memory_order_acquire);
    while (batchOf(claim) == batch && itemOf(claim) < countOf(claim)) {
        if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) continue;
        try {
            (*task_.load(std::memory_order_relaxed))(itemOf(claim), thread);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        completed_.fetch_add(1, std::memory_order_release);
        claim = claim_.load(std::memory_order_acquire);
    }
}

void WorkerPool::work(int32_t thread) {
    uint32_t seen = 0;
    for (;;) {
        // Before its first batch a worker sleeps at once: a run that never
        // hands out work should not pay for workers polling.
        int spins = seen == 0 ? SPINS_BEFORE_SLEEP : 0;
        while (batchOf(claim_.load(std::memory_order_acquire)) == seen && !stopping_.load(std::memory_order_relaxed)) {
            if (++spins < SPINS_BEFORE_SLEEP) {
                // Mostly yielding: with more threads than cores, a spinning
                // worker would take the time of the one that has work.
                if (spins % 64 == 0) std::this_thread::yield();
                else pauseWhilePolling();
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_.load() || batchOf(claim_.load()) != seen; });
        }
        if (stopping_.load()) return;
        seen = batchOf(claim_.load(std::memory_order_acquire));
        takeItems(seen, thread);
    }
}

void WorkerPool::run(int32_t count, const std::function<void(int32_t, int32_t)>& task) {
    if (workers_.empty() || count <= 1) {
        for (int32_t item = 0; item < count; ++item) task(item, 0);
        return;
    }
    if (count <= BATCH_ITEMS) {
        runBatch(count, task);
        return;
    }
    for (int32_t first = 0; first < count;) {
        const int32_t items = std::min(BATCH_ITEMS, count - first);
        const std::function<void(int32_t, int32_t)> shifted = [&task, first](int32_t item, int32_t thread) {
            task(first + item, thread);
        };
        runBatch(items, shifted);
        first += items;
    }
}

void WorkerPool::runBatch(int32_t count, const std::function<void(int32_t, int32_t)>& task) {
    task_.store(&task, std::memory_order_relaxed);
    completed_.store(0, std::memory_order_relaxed);
    failure_ = nullptr;
    ++batch_;
    {
        // Under the lock, so that a worker about to sleep sees the new batch.
        std::lock_guard<std::mutex> lock(mutex_);
        claim_.store(static_cast<uint64_t>(batch_) << 32 | static_cast<uint64_t>(count) << 16,
                     std::memory_order_release);
    }
    wake_.notify_all();
    takeItems(batch_, 0);
    while (completed_.load(std::memory_order_acquire) != count) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace vorne
