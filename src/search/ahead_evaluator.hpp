// Placements evaluated on threads while the search goes on: the search hands
// over jobs and takes their verdicts as they come, waiting only for a verdict
// it needs, never for a batch as a whole (the jobs range from a filter
// refusal of microseconds to alignments of milliseconds).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "search/placement.hpp"

namespace vorne {

// Who has a job: waiting for a worker, run by one, claimed by the caller
// (who evaluates it itself; the worker that meets it hands it back), parked
// behind another alignment (AheadEvaluator), or done: its fields are final
// and may be read before takeFinished hands it back.
enum class JobState : uint8_t { Waiting, Running, Claimed, Parked, Done };

// One placement evaluated ahead: the sequence of `depth` into a copy of the
// primer that held identity primerId in working slot `slot` when the job was
// made. A copy, because the search goes on changing its primers; an identity
// never names two contents, so the verdict holds for (depth, primerId)
// whenever the search meets that pair.
struct AheadJob {
    int32_t depth = 0;
    int32_t slot = 0;
    uint64_t primerId = 0;
    std::shared_ptr<const PrimerProfile> primer;
    // Made for a row below the search's depth: evaluated only while it may
    // still be met (see AheadEvaluator).
    bool speculative = false;
    // Made for a depth above the search's, for its way back up: wanted
    // until the search has gone above it.
    bool above = false;

    PlacementVerdict verdict = PlacementVerdict::Filtered;
    PrimerProfile result;  // the merged and trimmed primer when kept
    std::exception_ptr failure;
    // Not evaluated: no longer wanted when a worker took it.
    bool dropped = false;
    bool passedFilter = false;  // only the alignment is left to do
    std::atomic<JobState> state{JobState::Waiting};
};

// One caller (the search's thread) hands out jobs and takes them back; the
// workers take the jobs of the search's own depth first, in the order given,
// then those of the depths the search heads for, nearest first: below it
// while it goes down, above it while it climbs back. Each worker has its own
// work area and reads only the job's primer and the store's sequences and
// parameters. The same workers also run
// the items of the caller's own large alignments (runItems), before any job.
//
// A worker drops a job of a depth the search has passed (for a depth above,
// one the search has climbed past), a speculative job whose slot the caller
// has since given another primer, and a speculative job or one for a depth
// above that lies past a slot a job of its depth found kept (the search
// takes the first kept). Dropping only spares work: the search meets a
// dropped pair as one not evaluated. For the same reason a speculative job
// whose filter passes is aligned only once the search is near its depth
// (NEAR_DEPTHS), when the primers before it have mostly stopped changing,
// and below the depth next to the search's, one slot after another: it is
// parked while one of a lower slot of its depth is aligned, and dropped if
// that one is kept (on related data a sequence passes the filter of every
// primer of its family, and all but the first kept would be aligned in
// vain). The alignments of the climb run side by side: the search needs them
// one after another within microseconds.
class AheadEvaluator {
public:
    // Starts threads - 1 workers, or as many as the system lets it start
    // (threads() says how many it has), for the store's sequences, which must
    // not change while the evaluator lives.
    AheadEvaluator(int32_t threads, const ProfileStore& store, AlignmentEngine engine);
    // Drops the jobs not started and waits for the running ones.
    ~AheadEvaluator();
    AheadEvaluator(const AheadEvaluator&) = delete;
    AheadEvaluator& operator=(const AheadEvaluator&) = delete;

    // How far below the search's depth speculative alignments run (on the
    // 2000-sequence family benchmark, 16 beat 2, 4, 8 and no limit).
    static constexpr int32_t NEAR_DEPTHS = 16;

    int32_t threads() const { return static_cast<int32_t>(workers_.size()) + 1; }

    // The jobs handed out and not done yet (waiting, running or parked).
    int64_t jobsInFlight() const { return jobsInFlight_.load(std::memory_order_relaxed); }

    // Adds the jobs to those waiting; `jobs` is left empty. The jobs stay
    // where they are in memory until takeFinished hands them back.
    void submit(std::vector<std::unique_ptr<AheadJob>>& jobs);

    // Claims a job handed out and not yet taken back: true when no worker
    // runs it (the caller evaluates it then, and the job comes back from
    // takeFinished later, claimed), false when one does.
    bool claim(AheadJob& job);

    // The depth the search is at, and whether it climbs: a job of a lower
    // depth that no worker has taken yet is dropped, and the parked
    // alignments of the depths now near go on.
    void setSearchDepth(int32_t depth, bool climbing);
    // The identity of the primer now in a working slot (0 .. sequenceCount).
    void setSlotPrimer(int32_t slot, uint64_t primerId) {
        slotPrimer_[static_cast<size_t>(slot)].store(primerId, std::memory_order_relaxed);
    }
    // Forgets the slots found kept at these depths: their rows are made anew.
    void forgetKept(int32_t firstDepth, int32_t lastDepth);

    // Appends the jobs done (evaluated, dropped or claimed) to `finished`.
    // Takes no lock when none has been done since the last call.
    void takeFinished(std::vector<std::unique_ptr<AheadJob>>& finished);

    // Returns once no worker runs the job (it is done, or parked).
    void awaitJob(const AheadJob& job);

    // Runs body(item) for every item 0 .. count-1 and returns when all are
    // done: the caller runs item 0 and every item no worker has taken by the
    // time it is done; workers take items as they come free of their jobs.
    // The first exception an item throws is thrown again here.
    void runItems(int32_t count, const std::function<void(int32_t item)>& body);

private:
    using JobPointer = std::unique_ptr<AheadJob>;
    // (depth, slot, primerId): the speculative jobs past their filter, by
    // depth and slot.
    using AlignmentKey = std::tuple<int32_t, int32_t, uint64_t>;

    void work(int32_t thread);
    // Runs a job taken from the waiting ones; the lock is held on entry and
    // on return.
    void runJob(JobPointer job, PlacementArea& area, std::unique_lock<std::mutex>& lock);
    // The two steps of a job, each catching what it throws into the job.
    void filter(AheadJob& job, PlacementArea& area) const;
    void align(AheadJob& job, PlacementArea& area) const;
    bool wanted(const AheadJob& job) const;
    // Under the lock: whether a worker has something to take.
    bool workWaiting() const;
    // Under the lock: whether the speculative alignment of (depth, slot),
    // one of aligning_, may run now.
    bool mayAlign(int32_t depth, int32_t slot) const;
    // Under the lock: the alignment of a speculative job has ended (or the
    // job was claimed); the parked ones of its depth that may run now go to
    // the workers, those no longer wanted are dropped.
    void leaveAlignments(const AheadJob& job);
    void releaseParked(int32_t depth);
    void pushWaiting(JobPointer job);
    void finish(JobPointer job);

    const ProfileStore& store_;
    AlignmentEngine engine_;
    std::vector<std::unique_ptr<PlacementArea>> areas_;  // one a worker
    std::vector<std::thread> workers_;
    std::unique_ptr<std::atomic<uint64_t>[]> slotPrimer_;  // per slot
    std::unique_ptr<std::atomic<int32_t>[]> keptSlot_;     // per depth, the lowest slot found kept
    std::atomic<int32_t> searchDepth_{0};
    std::atomic<int64_t> jobsInFlight_{0};

    std::mutex mutex_;
    std::condition_variable wake_;       // workers: work or stop
    std::condition_variable landed_;     // the caller: the job it awaits is no longer run
    std::condition_variable itemsDone_;  // the caller: the last running item ended
    // Everything below is guarded by mutex_; changes_ is also read without
    // it by workers polling before they sleep, anyFinished_ by the caller.
    std::atomic<uint64_t> changes_{0};
    std::atomic<bool> anyFinished_{false};  // finished_ is not empty
    bool stopping_ = false;
    // A waiting job with the keys of its place in a heap, so that the
    // heap's comparisons read no job: the least rank on top, then the
    // earliest given.
    struct Waiting {
        int32_t rank;
        uint64_t order;
        JobPointer job;
    };
    // Heaps of the waiting jobs of the search's own depth (all of rank 0),
    // of the depths below (rank: the depth) and above it (rank: minus the
    // depth).
    std::vector<Waiting> ownDepth_;
    std::vector<Waiting> below_;
    std::vector<Waiting> above_;
    std::atomic<bool> climbing_{false};
    // Under the lock: the heap to take from next, or null.
    std::vector<Waiting>* nextWaiting();
    uint64_t submitted_ = 0;
    std::vector<JobPointer> finished_;
    const AheadJob* awaited_ = nullptr;  // the job the caller waits for
    std::set<AlignmentKey> aligning_;
    std::map<AlignmentKey, JobPointer> parked_;
    const std::function<void(int32_t)>* itemBody_ = nullptr;
    int32_t nextItem_ = 0;
    int32_t itemCount_ = 0;
    int32_t runningItems_ = 0;
    std::exception_ptr itemFailure_;
};

}  // namespace vorne
