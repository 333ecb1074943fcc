// designPrimers: the sequences into a profile store, the depth-first search
// and, when asked, the thorough search, and the best set out as a result.
#include "vorne/design.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "codes/base_codes.hpp"
#include "design/result_store.hpp"
#include "profile/profile_store.hpp"
#include "search/ahead_evaluator.hpp"
#include "search/placement.hpp"
#include "search/primer_search.hpp"
#include "search/thorough_search.hpp"
#include "search/worker_pool.hpp"
#include "util/clock.hpp"

namespace vorne {

namespace {

DesignOutcome outcomeOf(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::Complete:
            return DesignOutcome::Complete;
        case SearchOutcome::TimeBudgetSpent:
            return DesignOutcome::BudgetSpent;
        case SearchOutcome::Interrupted:
            return DesignOutcome::Interrupted;
        case SearchOutcome::OutOfMemory:
            break;
    }
    return DesignOutcome::OutOfMemory;
}

ThoroughReport publicReport(const ThoroughSearchReport& report) {
    ThoroughReport out;
    out.boundComputed = true;
    out.depthFirstPrimerCount = report.depthFirstPrimerCount;
    out.lowerBound = report.lowerBound;
    out.pairwiseBound = report.pairwiseBound;
    out.coverBound = report.coverBound;
    out.provenOptimal = report.provenOptimal;
    out.restarts = report.restarts;
    out.conflictingSequences = report.clique;
    out.improvements = report.improvements;
    return out;
}

void takeBestSet(const ProfileStore& store, DesignResult& result) {
    result.primers.resize(static_cast<size_t>(store.bestPrimerCount));
    for (int32_t k = 0; k < store.bestPrimerCount; ++k) {
        const PrimerProfile& primer = store.bestProfiles[k];
        result.primers[k].masks = primer.residues;
        result.primers[k].breaks = primer.breaks;
    }
    result.assignment.assign(store.bestAssignment.begin(), store.bestAssignment.begin() + store.sequenceCount);
}

DesignResult runDesign(const Sequences& sequences, const DesignParams& params, const StopCondition& stop) {
    DesignResult result;
    result.params = params;
    result.thorough = params.search == SearchMode::Thorough;

    auto store = std::make_unique<ProfileStore>();
    fillStoreFromSequences(sequences, params, *store);
    SearchState state(*store);
    // The search starts its threads when it first hands them work (a run
    // that never does runs as on one thread), and counts only those the
    // system let it start.
    state.threads = params.referenceEngine ? 1 : params.threads;
    state.engine = params.referenceEngine ? AlignmentEngine::Reference : AlignmentEngine::Fast;

    const uint32_t start = tickCount();
    SearchOutcome outcome = searchPrimerSets(state, stop);
    result.threadsStarted = state.threads;
    if (outcome == SearchOutcome::OutOfMemory) {
        result.outcome = DesignOutcome::OutOfMemory;
        return result;
    }
    if (result.thorough) {
        result.thoroughReport.depthFirstPrimerCount = store->bestPrimerCount;
        if (outcome == SearchOutcome::Complete) {
            // The budget covers the whole search, the depth-first part
            // included; the search's workers give way to the restarts'.
            state.ahead.reset();
            const SearchDeadline deadline{stop.stop, start, stop.maxMilliseconds};
            const ThoroughSettings settings{params.seed, params.restarts, state.threads};
            const ThoroughSearchReport report =
                improvePrimerSet(*store, settings, deadline, stop.onProgress, stop.progressIntervalMilliseconds);
            result.thoroughReport = publicReport(report);
            result.threadsStarted = std::min(result.threadsStarted, report.threadsStarted);
            // Spending the budget is how a thorough search ends, not a cut.
            if (report.outcome == SearchOutcome::Interrupted) outcome = SearchOutcome::Interrupted;
        }
    }
    result.elapsedMilliseconds = tickCount() - start;
    result.outcome = outcomeOf(outcome);
    takeBestSet(*store, result);
    return result;
}

}  // namespace

DesignResult designPrimers(const Sequences& sequences, const DesignParams& params, const StopCondition& stop) {
    try {
        return runDesign(sequences, params, stop);
    } catch (const std::bad_alloc&) {
        DesignResult result;
        result.params = params;
        result.outcome = DesignOutcome::OutOfMemory;
        return result;
    }
}

std::string primerLetters(const DesignedPrimer& primer) {
    std::string letters(primer.masks.begin(), primer.masks.end());
    decodeSequence(reinterpret_cast<uint8_t*>(letters.data()), static_cast<int32_t>(letters.size()));
    return letters;
}

std::string primerBreakDigits(const DesignedPrimer& primer) {
    std::string digits(primer.breaks.size(), '0');
    for (size_t i = 0; i < primer.breaks.size(); ++i) digits[i] = static_cast<char>('0' + primer.breaks[i]);
    return digits;
}

}  // namespace vorne
