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
// workers spin for a while before they sleep. A batch waits only for the
// items handed out, never for a worker that has not woken yet: with more
// threads than cores that could take a whole time slice.
class WorkerPool {
public:
    // Starts threads - 1 workers, or as many as the system lets it start
    // (threads() says how many it has); never throws for a thread that could
    // not be created.
    explicit WorkerPool(int32_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int32_t threads() const { return static_cast<int32_t>(workers_.size()) + 1; }

    // The most items handed out as one batch: a batch's count and next item
    // each have 16 bits of the claim word.
    static constexpr int32_t BATCH_ITEMS = 0xffff;

    // Runs task(item, thread) for every item 0 .. count-1 (none where count
    // <= 0; thread 0 is the caller, 1 .. threads()-1 the workers) and
    // returns when all are done. More than BATCH_ITEMS items go in
    // consecutive batches, each done before the next starts.
    // The first exception an item throws is thrown again here once its batch
    // is done; the batches after it are not started.
    void run(int32_t count, const std::function<void(int32_t item, int32_t thread)>& task);

private:
    // One batch on the threads: 1 <= count <= BATCH_ITEMS.
    void runBatch(int32_t count, const std::function<void(int32_t, int32_t)>& task);
    void work(int32_t thread);
    // Takes and runs items of batch `batch` until none is left.
    void takeItems(uint32_t batch, int32_t thread);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // The batch number in the high half, the batch's item count and the
    // next item to hand out in the low half, in one word: an item is claimed
    // only together with its batch and count, so a worker that wakes late
    // cannot take an item of one batch for another's.
    std::atomic<uint64_t> claim_{0};
    std::atomic<const std::function<void(int32_t, int32_t)>*> task_{nullptr};
    std::atomic<int32_t> completed_{0};  // items of the current batch done
    std::atomic<bool> stopping_{false};
    uint32_t batch_ = 0;  // the caller's count of batches
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace vorne
