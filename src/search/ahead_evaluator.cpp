#include "search/ahead_evaluator.hpp"

#include <algorithm>
#include <limits>

#include "search/worker_threads.hpp"

namespace vorne {

namespace {

// The heap's order: the job to start next compares greatest.
template <typename Waiting>
bool startsLater(const Waiting& a, const Waiting& b) {
    return a.rank != b.rank ? a.rank > b.rank : a.order > b.order;
}

// Whether the job's alignment waits its turn among its depth's (AheadEvaluator).
bool chained(const AheadJob& job) { return job.speculative; }

// The lowest key of a depth's alignments.
std::tuple<int32_t, int32_t, uint64_t> firstOf(int32_t depth) {
    return {depth, std::numeric_limits<int32_t>::min(), 0};
}

}  // namespace

AheadEvaluator::AheadEvaluator(int32_t threads, const ProfileStore& store, AlignmentEngine engine)
    : store_(store), engine_(engine) {
    const size_t entries = static_cast<size_t>(store.sequenceCount) + 1;
    slotPrimer_ = std::make_unique<std::atomic<uint64_t>[]>(entries);
    keptSlot_ = std::make_unique<std::atomic<int32_t>[]>(entries);
    for (size_t i = 0; i < entries; ++i) {
        slotPrimer_[i].store(0, std::memory_order_relaxed);
        keptSlot_[i].store(std::numeric_limits<int32_t>::max(), std::memory_order_relaxed);
    }
    for (int32_t t = 1; t < threads; ++t) areas_.push_back(std::make_unique<PlacementArea>());
    startWorkers(workers_, threads, [this](int32_t thread) { work(thread); });
}

AheadEvaluator::~AheadEvaluator() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changes_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

bool AheadEvaluator::workWaiting() const {
    return (itemBody_ != nullptr && nextItem_ < itemCount_) || !ownDepth_.empty() || !below_.empty() ||
           !above_.empty();
}

void AheadEvaluator::forgetKept(int32_t firstDepth, int32_t lastDepth) {
    for (int32_t d = firstDepth; d <= lastDepth; ++d)
        keptSlot_[static_cast<size_t>(d)].store(std::numeric_limits<int32_t>::max(), std::memory_order_relaxed);
}

bool AheadEvaluator::wanted(const AheadJob& job) const {
    const int32_t search = searchDepth_.load(std::memory_order_relaxed);
    const bool beforeKept = job.slot <= keptSlot_[static_cast<size_t>(job.depth)].load(std::memory_order_relaxed);
    if (job.above) return job.depth <= search && beforeKept;
    if (job.depth < search) return false;
    if (!job.speculative) return true;
    return slotPrimer_[static_cast<size_t>(job.slot)].load(std::memory_order_relaxed) == job.primerId && beforeKept;
}

void AheadEvaluator::filter(AheadJob& job, PlacementArea& area) const {
    try {
        job.passedFilter = placementPassesFilter(store_.sequenceProfiles[static_cast<size_t>(job.depth)], *job.primer,
                                                 store_.primerLengthParam, store_.degeneracyLimitBits, engine_,
                                                 area.alignment.input);
        if (!job.passedFilter) job.verdict = PlacementVerdict::Filtered;
    } catch (...) {
        job.failure = std::current_exception();
    }
}

void AheadEvaluator::align(AheadJob& job, PlacementArea& area) const {
    try {
        job.verdict = alignPlacement(store_.sequenceProfiles[static_cast<size_t>(job.depth)], *job.primer,
                                     store_.primerLengthParam, store_.degeneracyLimitBits, engine_, area.alignment,
                                     area.merged);
        if (job.verdict == PlacementVerdict::Kept) {
            job.result.assign(area.merged.residues, area.merged.breaks, area.merged.length);
            std::atomic<int32_t>& kept = keptSlot_[static_cast<size_t>(job.depth)];
            int32_t seen = kept.load(std::memory_order_relaxed);
            while (job.slot < seen && !kept.compare_exchange_weak(seen, job.slot, std::memory_order_relaxed)) {
            }
        }
    } catch (...) {
        job.failure = std::current_exception();
    }
}

bool AheadEvaluator::mayAlign(int32_t depth, int32_t slot) const {
    const int32_t near = searchDepth_.load(std::memory_order_relaxed);
    if (depth > near + NEAR_DEPTHS) return false;
    if (depth <= near + 1) return true;
    return std::get<1>(*aligning_.lower_bound(firstOf(depth))) >= slot;
}

void AheadEvaluator::pushWaiting(JobPointer job) {
    const uint64_t order = submitted_++;
    std::vector<Waiting>& heap = job->above ? above_ : job->speculative ? below_ : ownDepth_;
    const int32_t rank = job->above ? -job->depth : job->speculative ? job->depth : 0;
    heap.push_back({rank, order, std::move(job)});
    std::push_heap(heap.begin(), heap.end(), startsLater<Waiting>);
    changes_.fetch_add(1, std::memory_order_release);
}

void AheadEvaluator::finish(JobPointer job) {
    jobsInFlight_.fetch_sub(1, std::memory_order_relaxed);
    if (job->state.load(std::memory_order_relaxed) != JobState::Claimed)
        job->state.store(JobState::Done, std::memory_order_release);
    if (job.get() == awaited_) landed_.notify_one();
    finished_.push_back(std::move(job));
    anyFinished_.store(true, std::memory_order_release);
}

void AheadEvaluator::leaveAlignments(const AheadJob& left) {
    aligning_.erase({left.depth, left.slot, left.primerId});
    releaseParked(left.depth);
}

void AheadEvaluator::releaseParked(int32_t depth) {
    for (auto next = parked_.lower_bound(firstOf(depth)); next != parked_.end() && std::get<0>(next->first) == depth;) {
        JobPointer& job = next->second;
        if (wanted(*job)) {
            if (!mayAlign(job->depth, job->slot)) return;
            // Left in aligning_ while it runs.
            job->state.store(JobState::Waiting, std::memory_order_relaxed);
            pushWaiting(std::move(job));
            wake_.notify_one();
        } else {
            aligning_.erase(next->first);
            job->dropped = true;
            finish(std::move(job));
        }
        next = parked_.erase(next);
    }
}

std::vector<AheadEvaluator::Waiting>* AheadEvaluator::nextWaiting() {
    if (!ownDepth_.empty()) return &ownDepth_;
    std::vector<Waiting>* first = climbing_.load(std::memory_order_relaxed) ? &above_ : &below_;
    std::vector<Waiting>* second = first == &above_ ? &below_ : &above_;
    if (!first->empty()) return first;
    return second->empty() ? nullptr : second;
}

void AheadEvaluator::setSearchDepth(int32_t depth, bool climbing) {
    climbing_.store(climbing, std::memory_order_relaxed);
    if (searchDepth_.load(std::memory_order_relaxed) == depth) return;
    std::lock_guard<std::mutex> lock(mutex_);
    searchDepth_.store(depth, std::memory_order_relaxed);
    // Parked jobs the search has passed are dropped; those now near go on.
    for (auto next = parked_.begin(); next != parked_.end() && std::get<0>(next->first) < depth;) {
        const int32_t parkedDepth = std::get<0>(next->first);
        releaseParked(parkedDepth);
        next = parked_.lower_bound(firstOf(parkedDepth + 1));
    }
    for (int32_t d = depth; d <= depth + NEAR_DEPTHS; ++d) releaseParked(d);
}

void AheadEvaluator::runJob(JobPointer job, PlacementArea& area, std::unique_lock<std::mutex>& lock) {
    // Past its filter: parked before, in aligning_ already.
    const bool released = job->passedFilter;
    JobState expected = JobState::Waiting;
    if (!job->state.compare_exchange_strong(expected, JobState::Running, std::memory_order_acq_rel)) {
        // Claimed by the caller.
        if (chained(*job) && released) leaveAlignments(*job);
        finish(std::move(job));
        return;
    }
    lock.unlock();
    bool aligning = false;
    if (!wanted(*job)) {
        job->dropped = true;
    } else if (!released) {
        filter(*job, area);
        aligning = job->passedFilter;
    } else {
        aligning = true;
    }
    if (aligning && chained(*job)) {
        lock.lock();
        const AlignmentKey at{job->depth, job->slot, job->primerId};
        aligning_.insert(at);
        if (!mayAlign(job->depth, job->slot)) {
            job->state.store(JobState::Parked, std::memory_order_relaxed);
            if (job.get() == awaited_) landed_.notify_one();
            parked_.emplace(at, std::move(job));
            return;
        }
        lock.unlock();
    }
    if (aligning) align(*job, area);
    lock.lock();
    if (chained(*job) && (aligning || released)) leaveAlignments(*job);
    finish(std::move(job));
}

void AheadEvaluator::work(int32_t thread) {
    PlacementArea& area = *areas_[static_cast<size_t>(thread - 1)];
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_) return;
        // The caller's own alignment first: it holds up the search.
        if (itemBody_ != nullptr && nextItem_ < itemCount_) {
            const int32_t item = nextItem_++;
            ++runningItems_;
            const std::function<void(int32_t)>& body = *itemBody_;
            lock.unlock();
            std::exception_ptr failure;
            try {
                body(item);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !itemFailure_) itemFailure_ = failure;
            if (--runningItems_ == 0) itemsDone_.notify_one();
            continue;
        }
        if (std::vector<Waiting>* heap = nextWaiting()) {
            std::pop_heap(heap->begin(), heap->end(), startsLater<Waiting>);
            JobPointer job = std::move(heap->back().job);
            heap->pop_back();
            runJob(std::move(job), area, lock);
            continue;
        }
        // Nothing to do: poll a while without the lock, then sleep.
        const uint64_t seen = changes_.load(std::memory_order_acquire);
        lock.unlock();
        for (int spins = 1; spins < SPINS_BEFORE_SLEEP && changes_.load(std::memory_order_acquire) == seen; ++spins) {
            // Mostly yielding: with more threads than cores, a polling worker
            // would take the time of one that has work.
            if (spins % 64 == 0) std::this_thread::yield();
            else pauseWhilePolling();
        }
        lock.lock();
        wake_.wait(lock, [&] { return stopping_ || workWaiting(); });
    }
}

void AheadEvaluator::submit(std::vector<JobPointer>& jobs) {
    if (jobs.empty()) return;
    jobsInFlight_.fetch_add(static_cast<int64_t>(jobs.size()), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (JobPointer& job : jobs) pushWaiting(std::move(job));
    }
    jobs.clear();
    wake_.notify_all();
}

bool AheadEvaluator::claim(AheadJob& job) {
    JobState expected = JobState::Waiting;
    if (job.state.compare_exchange_strong(expected, JobState::Claimed, std::memory_order_acq_rel)) return true;
    if (expected != JobState::Parked) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Under the lock a parked job stays parked, or it was let go meanwhile.
    expected = JobState::Parked;
    if (!job.state.compare_exchange_strong(expected, JobState::Claimed, std::memory_order_acq_rel)) {
        expected = JobState::Waiting;
        return job.state.compare_exchange_strong(expected, JobState::Claimed, std::memory_order_acq_rel);
    }
    const auto at = parked_.find({job.depth, job.slot, job.primerId});
    JobPointer taken = std::move(at->second);
    parked_.erase(at);
    leaveAlignments(*taken);
    finish(std::move(taken));
    return true;
}

void AheadEvaluator::takeFinished(std::vector<JobPointer>& finished) {
    if (!anyFinished_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished.empty()) {
        finished.swap(finished_);
    } else {
        for (JobPointer& job : finished_) finished.push_back(std::move(job));
        finished_.clear();
    }
    anyFinished_.store(false, std::memory_order_relaxed);
}

void AheadEvaluator::awaitJob(const AheadJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A job leaves Running only under the lock, so the wake cannot be missed.
    awaited_ = &job;
    landed_.wait(lock, [&] { return job.state.load(std::memory_order_relaxed) != JobState::Running; });
    awaited_ = nullptr;
}

void AheadEvaluator::runItems(int32_t count, const std::function<void(int32_t)>& body) {
    if (count <= 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        itemBody_ = &body;
        nextItem_ = 1;
        itemCount_ = count;
        itemFailure_ = nullptr;
        changes_.fetch_add(1, std::memory_order_release);
    }
    if (count > 1) wake_.notify_all();
    std::exception_ptr failure;
    for (int32_t item = 0; item < count;) {
        try {
            body(item);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        item = nextItem_ < itemCount_ ? nextItem_++ : count;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    itemsDone_.wait(lock, [&] { return runningItems_ == 0; });
    itemBody_ = nullptr;
    itemCount_ = 0;
    if (!failure) failure = itemFailure_;
    itemFailure_ = nullptr;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vorne
