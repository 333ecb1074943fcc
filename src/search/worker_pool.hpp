// A fixed set of threads that share out the items of one batch at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorne {

// The calling thread takes items too, so a pool of N threads starts N - 1.
// Items are handed out in order from a shared counter; which thread runs an
// item never matters to its result. Batches may be a fraction of a
// millisecond apart, less than a sleeping thread takes to wake, so idle
// workers spin for a while before they sleep.
class WorkerPool {
public:
    explicit WorkerPool(int32_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int32_t threads() const { return static_cast<int32_t>(workers_.size()) + 1; }

    // Runs task(item, thread) for every item 0 .. count-1 (thread 0 is the
    // caller, 1 .. threads()-1 the workers) and returns when all are done.
    // The first exception an item throws is thrown again here.
    void run(int32_t count, const std::function<void(int32_t item, int32_t thread)>& task);

private:
    void work(int32_t thread);
    void takeItems(int32_t thread);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<uint64_t> batch_{0};   // counts batches, so a worker joins each one once
    std::atomic<bool> stopping_{false};
    std::atomic<int32_t> busy_{0};     // workers not yet done with the current batch
    std::atomic<int32_t> next_{0};     // the next item to hand out
    int32_t count_ = 0;
    const std::function<void(int32_t, int32_t)>* task_ = nullptr;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace vorne
