#include "search/placement.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>

#include "profile/merge.hpp"
#include "profile/trim.hpp"
#include "profile/window_filter.hpp"
#include "search/ahead_evaluator.hpp"

namespace vorne {

namespace {

void loadSide(const PrimerProfile& profile, AlignmentSide& side) {
    side.length = profile.length;
    std::copy(profile.residues.begin(), profile.residues.end(), side.residues);
    std::copy(profile.breaks.begin(), profile.breaks.end(), side.breaks);
}

// Placements between two takings back of the jobs done.
constexpr int32_t COLLECT_EVERY = 32;

// No rows ahead are made while this many jobs are out. A run keeps a few
// thousand out at most (about 500 waiting on average on the 10000 x 1500
// family set); where rows pile up jobs faster than the workers run them,
// their marks fill the memo's map until it is dropped and the jobs are made
// again. The one such pile seen (millions of jobs, 48 s instead of 12) came
// from following changed primers into rows far below a climbing search,
// mended in followChangedPrimer; this bounds any other.
constexpr int64_t MAX_JOBS_IN_FLIGHT = 16384;

bool tooManyJobsOut(const SearchState& state) {
    return state.ahead && state.ahead->jobsInFlight() >= MAX_JOBS_IN_FLIGHT;
}

// A node of the memo's map holds its key, the entry and about two pointers.
constexpr size_t MEMO_NODE_BYTES = sizeof(PlacementMemo::Entry) + 32;

int64_t cellsOf(const SearchState& state, int32_t depth, int32_t slot) {
    return int64_t{state.store.sequenceProfiles[depth].length} * state.store.workingProfiles[slot].length;
}

// The verdict of placing this depth's sequence into `primer`, whose
// identity is primerId.
void remember(SearchState& state, int32_t depth, const PrimerProfile& primer, uint64_t primerId,
              PlacementVerdict verdict, PrimerProfile&& result) {
    const bool kept = verdict == PlacementVerdict::Kept;
    // What the filter refuses is cheaper to refuse again than to keep by its
    // contents; the memo keeps it by identity, at a few bytes.
    if (verdict != PlacementVerdict::Filtered) state.cache.insert(state.sequenceClass[depth], primer, result, kept);
    state.memo.insert(depth, primerId, kept, std::move(result));
}

// The threads are started when the search first hands them work;
// state.threads then counts the threads the system let it start.
bool startJobs(SearchState& state) {
    if (!state.ahead) {
        state.ahead = std::make_unique<AheadEvaluator>(state.threads, state.store, state.engine);
        state.threads = state.ahead->threads();
        for (int32_t slot = 0; slot <= state.store.sequenceCount; ++slot)
            state.ahead->setSlotPrimer(slot, state.primerId[slot]);
    }
    return state.threads > 1;
}

// Hands state.jobs to the other threads, started with the first job (a run
// that makes none starts none); where the system refuses them, the jobs'
// marks are cleared and the search evaluates alone.
void submitJobs(SearchState& state) {
    if (state.jobs.empty()) return;
    if (!startJobs(state)) {
        for (const std::unique_ptr<AheadJob>& job : state.jobs) state.memo.forget(job->depth, job->primerId);
        state.jobs.clear();
        return;
    }
    state.ahead->submit(state.jobs);
}

// The other threads run the bands of the large alignments the caller's
// thread does itself, before any job evaluated ahead.
void lendThreadsToAlignment(SearchState& state) {
    ItemRunner& runner = state.alignment->fast.runner;
    if (runner.threads > 1 || !startJobs(state)) return;
    AheadEvaluator* ahead = state.ahead.get();
    runner.run = [ahead](int32_t count, const std::function<void(int32_t)>& body) { ahead->runItems(count, body); };
    runner.threads = ahead->threads();
}

// The verdicts of the jobs done since the last call go into the memo.
void collectFinished(SearchState& state) {
    std::vector<std::unique_ptr<AheadJob>>& finished = state.finishedJobs;
    finished.clear();
    state.ahead->takeFinished(finished);
    for (std::unique_ptr<AheadJob>& job : finished) {
        if (job->failure) std::rethrow_exception(job->failure);
        // A claimed job's pair was evaluated by the search itself.
        if (job->state.load(std::memory_order_relaxed) == JobState::Claimed) continue;
        if (job->dropped) state.memo.forget(job->depth, job->primerId);
        else remember(state, job->depth, *job->primer, job->primerId, job->verdict, std::move(job->result));
    }
    finished.clear();
}

// The positions hash of the primer in `slot`, computed once an identity.
uint64_t hashOfSlot(SearchState& state, int32_t slot) {
    const size_t at = static_cast<size_t>(slot);
    if (state.hashId[at] != state.primerId[at]) {
        state.primerHash[at] = positionsHash(state.store.workingProfiles[at]);
        state.hashId[at] = state.primerId[at];
    }
    return state.primerHash[at];
}

// A pair the memo lacks is looked up by contents (`primer`, of identity
// primerId and positions hash primerHash); a hit goes into the memo. False
// when the pair has to be evaluated.
bool takenFromCache(SearchState& state, int32_t depth, const PrimerProfile& primer, uint64_t primerId,
                    uint64_t primerHash) {
    const PlacementCache::Entry* seen = state.cache.find(state.sequenceClass[depth], primer, primerHash);
    if (seen == nullptr) return false;
    PrimerProfile result;
    if (seen->kept) result = seen->result;
    state.memo.insert(depth, primerId, seen->kept, std::move(result));
    return true;
}

// The same for the primer now in `slot`.
bool knownByContents(SearchState& state, int32_t depth, int32_t slot) {
    return takenFromCache(state, depth, state.store.workingProfiles[slot], state.primerId[slot],
                          hashOfSlot(state, slot));
}

// What a job is for: the search's own depth (neither flag), a row below it
// (speculative), or a depth above it.
struct JobKind {
    bool speculative = false;
    bool above = false;
};

// Adds to state.jobs the placement of this depth's sequence into `primer`,
// of identity primerId and in `slot`, unless it is cheap, or its verdict is
// known or on its way. hashOf() gives positionsHash(primer), asked only when
// needed; `copy` holds the primer's copy for its jobs, made on first use.
template <typename HashOf>
void addJobFor(SearchState& state, int32_t depth, int32_t slot, const PrimerProfile& primer, uint64_t primerId,
               HashOf hashOf, std::shared_ptr<const PrimerProfile>& copy, JobKind kind) {
    if (int64_t{state.store.sequenceProfiles[depth].length} * primer.length < state.aheadMinimumCells) return;
    if (state.memo.contains(depth, primerId) || takenFromCache(state, depth, primer, primerId, hashOf())) return;
    if (!copy) copy = std::make_shared<const PrimerProfile>(primer);
    auto job = std::make_unique<AheadJob>();
    job->depth = depth;
    job->slot = slot;
    job->primerId = primerId;
    job->primer = copy;
    job->speculative = kind.speculative;
    job->above = kind.above;
    state.memo.markInFlight(depth, primerId, job.get());
    state.jobs.push_back(std::move(job));
}

// The same for the primer now in `slot`; speculative for a row ahead.
void addJob(SearchState& state, int32_t depth, int32_t slot, bool speculative) {
    const size_t at = static_cast<size_t>(slot);
    const uint64_t id = state.primerId[at];
    if (state.copyId[at] != id) {
        state.primerCopy[at].reset();
        state.copyId[at] = id;
    }
    const JobKind kind{speculative, false};
    addJobFor(
        state, depth, slot, state.store.workingProfiles[at], id, [&] { return hashOfSlot(state, slot); },
        state.primerCopy[at], kind);
}

bool knownKept(SearchState& state, int32_t depth, int32_t slot) {
    return state.memo.knownKept(depth, state.primerId[slot]);
}

// Hands to the other threads the placements of this depth's sequence into
// candidates first+1 .. primerCount-1 up to one the memo knows it keeps (the
// search takes the first kept; the caller evaluates `first` itself).
void handOutCandidates(SearchState& state, int32_t depth, int32_t first) {
    for (int32_t c = first + 1; c < state.primerCount[depth] && !knownKept(state, depth, c); ++c)
        addJob(state, depth, c, false);
    submitJobs(state);
}

// Pairs too small for jobs whose filter the threads run side by side: up
// to FILTER_BATCH candidates at a time, FILTER_GROUP to a thread's item (a
// filter refusal of such a pair takes a few microseconds, about what handing
// out a job costs), and only at depths of FILTER_BATCH primers or more
// (with fewer, waking the threads for a handful of filters made rnpB, 9-12
// primers, half again as slow on 15 threads as on one).
constexpr int32_t FILTER_BATCH = 32;
constexpr int32_t FILTER_GROUP = 4;

// Runs the filter of this depth's sequence into candidate c and the next
// ones the memo knows nothing of, up to one it knows it keeps or the first
// that passes, skipping the pairs large enough for jobs; the refusals go
// into the memo. The primers stay as they are while the threads read them:
// the caller waits.
void filterCandidatesSideBySide(SearchState& state, int32_t depth, int32_t c) {
    if (!startJobs(state)) return;
    std::vector<int32_t>& candidates = state.filterCandidates;
    candidates.clear();
    for (int32_t j = c; j < state.primerCount[depth] && static_cast<int32_t>(candidates.size()) < FILTER_BATCH; ++j) {
        if (cellsOf(state, depth, j) >= state.aheadMinimumCells) continue;
        if (state.memo.contains(depth, state.primerId[j])) {
            if (knownKept(state, depth, j)) break;
            continue;
        }
        candidates.push_back(j);
    }
    const auto count = static_cast<int32_t>(candidates.size());
    if (count < 2) return;
    const int32_t groups = (count + FILTER_GROUP - 1) / FILTER_GROUP;
    while (static_cast<int32_t>(state.filterInputs.size()) < groups)
        state.filterInputs.push_back(std::make_unique<AlignmentInput>());
    state.filterRefused.assign(static_cast<size_t>(count), 0);
    // The search goes no further than a candidate that passes (it aligns
    // that one next), so no filter past the first passed one is started.
    std::atomic<int32_t> firstPassed{count};
    const ProfileStore& store = state.store;
    const auto body = [&](int32_t group) {
        AlignmentInput& input = *state.filterInputs[static_cast<size_t>(group)];
        for (int32_t k = group * FILTER_GROUP; k < std::min(count, (group + 1) * FILTER_GROUP); ++k) {
            if (k > firstPassed.load(std::memory_order_relaxed)) return;
            if (!placementPassesFilter(store.sequenceProfiles[depth],
                                       store.workingProfiles[candidates[static_cast<size_t>(k)]],
                                       store.primerLengthParam, store.degeneracyLimitBits, state.engine, input)) {
                state.filterRefused[static_cast<size_t>(k)] = 1;
                continue;
            }
            int32_t seen = firstPassed.load(std::memory_order_relaxed);
            while (k < seen && !firstPassed.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
            }
            return;
        }
    };
    state.ahead->runItems(groups, body);
    for (int32_t k = 0; k < count; ++k) {
        if (state.filterRefused[static_cast<size_t>(k)] == 0) continue;
        const int32_t j = candidates[static_cast<size_t>(k)];
        remember(state, depth, store.workingProfiles[j], state.primerId[j], PlacementVerdict::Filtered,
                 PrimerProfile{});
    }
}

// Hands to the other threads, row by row, the placements of the next
// depths' sequences into the primers that no row before is known to keep:
// a primer that the depths in between leave alone reaches the deeper one
// unchanged, under the same identity, so its verdict is the one the search
// will meet there (where a depth in between takes the primer after all,
// the work was in vain, and the primer's new identity is met as a miss).
// The rows reach depthsAhead below this depth, made a quarter of that at a
// time as the search goes down, anew where it has stepped back above them.
// Nothing is decided here; the memo only spares work.
void extendRowsAhead(SearchState& state, int32_t depth, int32_t depthsAhead) {
    const int32_t n = state.primerCount[depth];
    if (depth < state.aheadFrom || depth > state.aheadHorizon) {
        state.aheadFrom = depth;
        state.aheadHorizon = depth;
        state.aheadOpen.assign(static_cast<size_t>(n), 1);
        state.aheadOpenId.assign(state.primerId.begin(), state.primerId.begin() + n);
    }
    const int32_t last = std::min(depth + depthsAhead, state.store.sequenceCount - 1);
    if (last - state.aheadHorizon < std::max(depthsAhead / 4, 1) || tooManyJobsOut(state)) return;
    // A primer whose identity changed since the rows began is open again.
    state.aheadOpen.resize(static_cast<size_t>(n), 1);
    state.aheadOpenId.resize(static_cast<size_t>(n), 0);
    for (int32_t j = 0; j < n; ++j) {
        if (state.aheadOpenId[j] == state.primerId[j]) continue;
        state.aheadOpenId[j] = state.primerId[j];
        state.aheadOpen[j] = 1;
    }
    for (int32_t j = 0; j < n; ++j)
        if (knownKept(state, depth, j)) state.aheadOpen[j] = 0;
    if (state.ahead) state.ahead->forgetKept(state.aheadHorizon + 1, last);
    for (int32_t r = state.aheadHorizon + 1; r <= last; ++r) {
        // The search takes the first primer of the row it keeps.
        for (int32_t j = 0; j < n; ++j) {
            if (state.aheadOpen[j] == 0) continue;
            addJob(state, r, j, true);
            if (!knownKept(state, r, j)) continue;
            state.aheadOpen[j] = 0;
            break;
        }
    }
    state.aheadHorizon = last;
    submitJobs(state);
}

// While the search climbs back up, the depths above it will each try the
// candidates after the one they took, with the primers as they were at that
// depth: hands out those placements, row by row up to depthsAhead above,
// each row up to a candidate the memo knows it keeps. A slot's primer at
// depth e is the one saved by the first depth from e on that changed it, or
// the slot's present one where none did; restoring gives each its identity
// back, so the verdicts are the ones the search will meet.
void extendRowsAbove(SearchState& state, int32_t depth, int32_t depthsAhead) {
    const int32_t top = state.aboveLowest == -1 ? depth - 1 : state.aboveLowest - 1;
    const int32_t lowest = std::max(depth - depthsAhead, 0);
    if (top < lowest || top - depth + depthsAhead < std::max(depthsAhead / 4, 1) || tooManyJobsOut(state)) return;
    ProfileStore& store = state.store;
    if (state.ahead) state.ahead->forgetKept(lowest, top);
    std::vector<int32_t> changedAt(static_cast<size_t>(state.primerCount[depth]), -1);
    std::vector<std::shared_ptr<const PrimerProfile>> copies(changedAt.size());
    for (int32_t e = depth - 1; e >= lowest; --e) {
        if (state.primerChanged[e] != 0) {
            changedAt[static_cast<size_t>(state.candidate[e])] = e;
            copies[static_cast<size_t>(state.candidate[e])].reset();
        }
        if (e > top) continue;
        for (int32_t c = state.candidate[e] + 1; c < state.primerCount[e]; ++c) {
            const int32_t at = changedAt[static_cast<size_t>(c)];
            const PrimerProfile& primer = at >= 0 ? store.savedProfiles[at] : store.workingProfiles[c];
            const uint64_t id = at >= 0 ? state.savedId[at] : state.primerId[c];
            const auto hash = [&] { return at >= 0 ? positionsHash(primer) : hashOfSlot(state, c); };
            addJobFor(state, e, c, primer, id, hash, copies[static_cast<size_t>(c)], JobKind{false, true});
            if (state.memo.knownKept(e, id)) break;
        }
    }
    state.aboveLowest = lowest;
    submitJobs(state);
}

// The search goes down to this depth with the primer of the depth above
// changed (or new): the rows ahead made before hold that primer's old
// identity, in vain, so its new one goes out into every row made, the next
// depth's first, as soon as the search takes it.
void followChangedPrimer(SearchState& state, int32_t depth) {
    if (!state.ahead || state.threads < 2 || depth <= state.aheadFrom || depth > state.aheadHorizon ||
        tooManyJobsOut(state))
        return;
    const int32_t slot = state.candidate[depth - 1];
    // While the search climbs, the rows made on its way down may reach far
    // below it; only those within its look-ahead are followed.
    const int32_t last = std::min(state.aheadHorizon, depth + state.aheadDepths);
    for (int32_t r = depth; r <= last; ++r) {
        addJob(state, r, slot, true);
        if (knownKept(state, r, slot)) break;
    }
    submitJobs(state);
}

// Waits for the verdict of a job handed out, unless it has not started:
// then it is taken back and left to the caller. Either way it is no longer
// in flight when this returns.
void awaitJob(SearchState& state, int32_t depth, uint64_t primerId) {
    for (;;) {
        AheadJob* job = state.memo.jobInFlight(depth, primerId);
        if (job == nullptr || state.memo.find(depth, primerId) != nullptr) return;
        if (state.ahead->claim(*job)) {
            state.memo.forget(depth, primerId);
            return;
        }
        if (job->state.load(std::memory_order_acquire) == JobState::Done) {
            // Dropped or failed: taking it back clears its mark (or throws).
            collectFinished(state);
            continue;
        }
        state.ahead->awaitJob(*job);
    }
}

// The merged and trimmed primer of placing this depth's sequence into
// existing primer c, or null when trimming keeps nothing.
const PrimerProfile* placementInto(SearchState& state, int32_t depth, int32_t c) {
    ProfileStore& store = state.store;
    const bool memo = !state.sequenceClass.empty();
    if (memo) {
        // The verdicts of jobs done are read from the jobs (find); they are
        // taken back now and then, to go into the placement cache and free.
        const bool climbing = depth < state.placingDepth || (depth == state.placingDepth && state.aboveLowest != -1);
        if (!climbing) state.aboveLowest = -1;
        state.placingDepth = depth;
        if (state.ahead) {
            state.ahead->setSearchDepth(depth, climbing);
            if (++state.placementsSinceCollect >= COLLECT_EVERY) {
                state.placementsSinceCollect = 0;
                collectFinished(state);
            }
        }
        // A primer outlives about as many depths as there are primers (each
        // depth changes one), so fewer primers, fewer depths ahead. Where the
        // pair at hand is too small for a job, no row is made at all.
        const bool ahead = state.threads > 1 && state.primerCount[depth] >= state.aheadMinimumPrimers &&
                           cellsOf(state, depth, c) >= state.aheadMinimumCells;
        if (ahead && climbing) extendRowsAbove(state, depth, state.aheadDepths);
        else if (ahead) extendRowsAhead(state, depth, std::min(state.aheadDepths, state.primerCount[depth] / 4));
        const PlacementMemo::Entry* seen = state.memo.find(depth, state.primerId[c]);
        if (seen == nullptr && state.memo.jobInFlight(depth, state.primerId[c]) != nullptr) {
            awaitJob(state, depth, state.primerId[c]);
            seen = state.memo.find(depth, state.primerId[c]);
        }
        // The other candidates of this depth go out once this visit of the
        // depth has seen a few refusals: on related data an early candidate
        // is mostly kept, and evaluating past it would be work in vain.
        if (seen == nullptr && ahead && state.refusals[depth] >= state.aheadAfterRefusals)
            handOutCandidates(state, depth, c);
        if (seen == nullptr && knownByContents(state, depth, c)) seen = state.memo.find(depth, state.primerId[c]);
        // Pairs too small for jobs: where this visit has seen a few
        // refusals, the filter of the next candidates runs side by side.
        if (seen == nullptr && state.threads > 1 && state.primerCount[depth] >= FILTER_BATCH &&
            state.refusals[depth] >= state.aheadAfterRefusals && cellsOf(state, depth, c) < state.aheadMinimumCells) {
            filterCandidatesSideBySide(state, depth, c);
            seen = state.memo.find(depth, state.primerId[c]);
        }
        if (seen != nullptr) {
            if (seen->kept) return &seen->result;
            ++state.refusals[depth];
            return nullptr;
        }
    }
    if (state.threads > 1 && cellsOf(state, depth, c) >= WAVEFRONT_MINIMUM_CELLS) lendThreadsToAlignment(state);
    MergedProfile& merged = *state.merged;
    const PlacementVerdict verdict =
        evaluatePlacement(store.sequenceProfiles[depth], store.workingProfiles[c], store.primerLengthParam,
                          store.degeneracyLimitBits, state.engine, *state.alignment, merged);
    const bool kept = verdict == PlacementVerdict::Kept;
    if (kept) state.placed.assign(merged.residues, merged.breaks, merged.length);
    if (memo)
        remember(state, depth, store.workingProfiles[c], state.primerId[c], verdict,
                 kept ? PrimerProfile(state.placed) : PrimerProfile{});
    if (!kept) {
        ++state.refusals[depth];
        return nullptr;
    }
    return &state.placed;
}

// What find() answers for a refusal: the memo keeps only its key.
const PlacementMemo::Entry REFUSED_ENTRY{};

}  // namespace

PlacementMemo::PlacementMemo(size_t byteBudget, size_t refusalSlots)
    : byteBudget_(byteBudget), refusals_{KeySet(refusalSlots), KeySet(refusalSlots)} {}

void PlacementMemo::reserve(size_t size) {
    if (bytes_ + size <= byteBudget_) return;
    entries_.clear();
    bytes_ = 0;
}

void PlacementMemo::erase(Entries::iterator at) {
    entries_.erase(at);
    bytes_ -= MEMO_NODE_BYTES;
}

void PlacementMemo::addRefusal(uint64_t key) {
    if (refusals_[newerRefusals_].insert(key)) return;
    newerRefusals_ = 1 - newerRefusals_;
    refusals_[newerRefusals_].clear();
    refusals_[newerRefusals_].insert(key);
}

bool PlacementMemo::contains(int32_t depth, uint64_t primerId) const {
    const uint64_t key = placementKey(depth, primerId);
    return entries_.count(key) != 0 || refused(key);
}

const PlacementMemo::Entry* PlacementMemo::find(int32_t depth, uint64_t primerId) {
    const uint64_t key = placementKey(depth, primerId);
    const auto at = entries_.find(key);
    if (at == entries_.end()) return refused(key) ? &REFUSED_ENTRY : nullptr;
    return settled(at);
}

bool PlacementMemo::knownKept(int32_t depth, uint64_t primerId) {
    const auto at = entries_.find(placementKey(depth, primerId));
    if (at == entries_.end()) return false;
    const Entry* entry = settled(at);
    return entry != nullptr && entry->kept;
}

const PlacementMemo::Entry* PlacementMemo::settled(Entries::iterator at) {
    const uint64_t key = at->first;
    Entry& entry = at->second;
    if (!entry.inFlight) return &entry;
    const AheadJob* job = entry.job;
    if (job == nullptr || job->state.load(std::memory_order_acquire) != JobState::Done || job->dropped || job->failure)
        return nullptr;
    if (job->verdict != PlacementVerdict::Kept) {
        erase(at);
        addRefusal(key);
        return &REFUSED_ENTRY;
    }
    entry.inFlight = false;
    entry.job = nullptr;
    entry.kept = true;
    entry.result = job->result;
    bytes_ += 2 * static_cast<size_t>(job->result.length);
    return &entry;
}

void PlacementMemo::markInFlight(int32_t depth, uint64_t primerId, AheadJob* job) {
    const uint64_t key = placementKey(depth, primerId);
    if (refused(key)) return;
    reserve(MEMO_NODE_BYTES);
    const auto [at, added] = entries_.try_emplace(key);
    if (!added) return;
    at->second.inFlight = true;
    at->second.job = job;
    bytes_ += MEMO_NODE_BYTES;
}

void PlacementMemo::forget(int32_t depth, uint64_t primerId) {
    const auto at = entries_.find(placementKey(depth, primerId));
    if (at != entries_.end() && at->second.inFlight) erase(at);
}

void PlacementMemo::insert(int32_t depth, uint64_t primerId, bool kept, PrimerProfile&& result) {
    const uint64_t key = placementKey(depth, primerId);
    if (refused(key)) return;
    const auto known = entries_.find(key);
    if (known != entries_.end() && !known->second.inFlight) return;
    if (!kept) {
        if (known != entries_.end()) erase(known);
        addRefusal(key);
        return;
    }
    const size_t positions = 2 * static_cast<size_t>(result.length);
    reserve(MEMO_NODE_BYTES + positions);
    const auto [at, added] = entries_.try_emplace(key);
    if (added) bytes_ += MEMO_NODE_BYTES;
    at->second.inFlight = false;
    at->second.job = nullptr;
    at->second.kept = true;
    at->second.result = std::move(result);
    bytes_ += positions;
}

SearchState::SearchState(ProfileStore& profileStore)
    : store(profileStore),
      candidate(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      primerCount(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      primerChanged(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      primerId(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      savedId(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      refusals(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      primerCopy(static_cast<size_t>(profileStore.sequenceCount) + 1),
      copyId(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      primerHash(static_cast<size_t>(profileStore.sequenceCount) + 1, 0),
      hashId(static_cast<size_t>(profileStore.sequenceCount) + 1, 0) {}

SearchState::~SearchState() = default;

void loadAlignmentInputs(const PrimerProfile& sequence, const PrimerProfile& primer, AlignmentInput& input) {
    loadSide(sequence, input.sequence);
    loadSide(primer, input.primer);
}

namespace {

PlacementVerdict alignLoaded(int32_t primerLengthParam, double limitBits, AlignmentEngine engine,
                             PlacementAlignment& work, MergedProfile& merged) {
    const AlignmentInput& input = work.input;
    AlignedPair& pair = work.pair;
    if (engine == AlignmentEngine::Fast) alignToProfileFast(input, work.fast, pair);
    else alignToProfile(input, work.reference, pair);
    merged.length = mergeAlignedPair(pair.sequenceRow, input.sequence.breaks, pair.primerRow, input.primer.breaks,
                                     merged.residues, merged.breaks, pair.columns);
    trimToPrimerWindows(merged.residues, merged.breaks, merged.length, primerLengthParam, limitBits);
    return merged.length != 0 ? PlacementVerdict::Kept : PlacementVerdict::Refused;
}

}  // namespace

bool placementPassesFilter(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t primerLengthParam,
                           double limitBits, AlignmentEngine engine, AlignmentInput& input) {
    // The straightforward engine aligns every placement.
    if (engine != AlignmentEngine::Fast) return true;
    loadAlignmentInputs(sequence, primer, input);
    return placementMayKeepWindow(input, primerLengthParam, limitBits);
}

PlacementVerdict alignPlacement(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t primerLengthParam,
                                double limitBits, AlignmentEngine engine, PlacementAlignment& work,
                                MergedProfile& merged) {
    loadAlignmentInputs(sequence, primer, work.input);
    return alignLoaded(primerLengthParam, limitBits, engine, work, merged);
}

PlacementVerdict evaluatePlacement(const PrimerProfile& sequence, const PrimerProfile& primer, int32_t primerLengthParam,
                                   double limitBits, AlignmentEngine engine, PlacementAlignment& work,
                                   MergedProfile& merged) {
    loadAlignmentInputs(sequence, primer, work.input);
    if (engine == AlignmentEngine::Fast && !placementMayKeepWindow(work.input, primerLengthParam, limitBits))
        return PlacementVerdict::Filtered;
    return alignLoaded(primerLengthParam, limitBits, engine, work, merged);
}

void prepareSearch(SearchState& state) {
    // The straightforward engine aligns every placement, as it is there to
    // be measured against.
    if (state.engine == AlignmentEngine::Fast)
        state.sequenceClass = sequenceClasses(state.store.sequenceProfiles, state.store.sequenceCount);
}

void enterDepth(SearchState& state, int32_t depth) {
    state.refusals[depth] = 0;
    if (depth > 0 && !state.sequenceClass.empty()) followChangedPrimer(state, depth);
}

int placeSequence(SearchState& state, int32_t depth) {
    ProfileStore& store = state.store;
    const int32_t c = state.candidate[depth];
    const int32_t n = state.primerCount[depth];

    if (c == n) {
        // A new primer is the sequence itself, whole and untrimmed. The slot
        // lies beyond the primers in use, so nothing needs saving.
        state.primerCount[depth + 1] = n + 1;
        PrimerProfile& primer = store.workingProfiles[n];
        primer = store.sequenceProfiles[depth];
        primer.score = profileScore(primer);
        store.pathScore[depth + 1] = store.pathScore[depth] + primer.score;
        // The identities 1 .. sequenceCount name the sequences as primers.
        state.primerId[n] = static_cast<uint64_t>(depth) + 1;
        if (state.ahead) state.ahead->setSlotPrimer(n, state.primerId[n]);
        return 1;
    }

    const PrimerProfile* merged = placementInto(state, depth, c);
    if (merged == nullptr) return 0;  // the primer was not touched
    PrimerProfile& primer = store.workingProfiles[c];
    store.savedProfiles[depth] = primer;
    state.primerChanged[depth] = 1;
    state.savedId[depth] = state.primerId[c];
    state.primerId[c] = static_cast<uint64_t>(store.sequenceCount) + 1 + state.nextPrimerId++;
    if (state.ahead) state.ahead->setSlotPrimer(c, state.primerId[c]);
    primer.length = merged->length;
    primer.residues = merged->residues;
    primer.breaks = merged->breaks;
    primer.score = profileScore(primer);
    store.pathScore[depth + 1] = (store.pathScore[depth] - store.savedProfiles[depth].score) + primer.score;
    state.primerCount[depth + 1] = n;
    return 1;
}

void restorePrimer(SearchState& state, int32_t depth) {
    if (state.primerChanged[depth] == 0) return;
    state.primerChanged[depth] = 0;
    // Swapping gives the saved record back without copying its positions.
    std::swap(state.store.workingProfiles[state.candidate[depth]], state.store.savedProfiles[depth]);
    state.primerId[state.candidate[depth]] = state.savedId[depth];
    if (state.ahead) state.ahead->setSlotPrimer(state.candidate[depth], state.savedId[depth]);
}

void recordBestSolution(SearchState& state) {
    ProfileStore& store = state.store;
    store.bestPrimerCount = state.primerCount[store.sequenceCount];
    for (int32_t i = 0; i < store.bestPrimerCount; ++i) store.bestProfiles[i] = store.workingProfiles[i];
    // Along the complete path, the sequence of each depth went into its candidate.
    for (int32_t d = 0; d < store.sequenceCount; ++d) store.bestAssignment[d] = state.candidate[d];
}

}  // namespace vorne
