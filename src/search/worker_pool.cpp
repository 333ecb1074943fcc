#include "search/worker_pool.hpp"

#include <chrono>

namespace vorne {

namespace {

// About a millisecond of polling: long enough to bridge the gap between the
// batches of one depth, short enough that an idle pool soon sleeps.
constexpr int SPINS_BEFORE_SLEEP = 20000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerPool::WorkerPool(int32_t threads) {
    for (int32_t t = 1; t < threads; ++t) workers_.emplace_back([this, t] { work(t); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::takeItems(int32_t thread) {
    for (;;) {
        const int32_t item = next_.fetch_add(1, std::memory_order_relaxed);
        if (item >= count_) return;
        try {
            (*task_)(item, thread);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex_);
            if (!failure_) failure_ = std::current_exception();
            next_.store(count_);  // the batch has failed: hand out nothing more
        }
    }
}

void WorkerPool::work(int32_t thread) {
    uint64_t seen = 0;
    for (;;) {
        int spins = 0;
        while (batch_.load(std::memory_order_acquire) == seen && !stopping_.load(std::memory_order_relaxed)) {
            if (++spins < SPINS_BEFORE_SLEEP) {
                pause();
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_.load() || batch_.load() != seen; });
        }
        if (stopping_.load()) return;
        seen = batch_.load(std::memory_order_acquire);
        takeItems(thread);
        busy_.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void WorkerPool::run(int32_t count, const std::function<void(int32_t, int32_t)>& task) {
    if (workers_.empty() || count <= 1) {
        for (int32_t item = 0; item < count; ++item) task(item, 0);
        return;
    }
    task_ = &task;
    count_ = count;
    failure_ = nullptr;
    next_.store(0, std::memory_order_relaxed);
    busy_.store(static_cast<int32_t>(workers_.size()), std::memory_order_relaxed);
    {
        // Under the lock, so that a worker about to sleep sees the new batch.
        std::lock_guard<std::mutex> lock(mutex_);
        batch_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    takeItems(0);
    while (busy_.load(std::memory_order_acquire) != 0) pause();
    task_ = nullptr;
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace vorne
