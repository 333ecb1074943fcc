#include "driver/run.hpp"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <new>

#include "codes/base_codes.hpp"
#include "driver/command_line.hpp"
#include "driver/messages.hpp"
#include "driver/platform.hpp"
#include "driver/progress.hpp"
#include "io/details_writer.hpp"
#include "io/output_file.hpp"
#include "oligos/oligo_windows.hpp"
#include "io/report_writer.hpp"
#include "io/sequence_reader.hpp"
#include "profile/profile_store.hpp"
#include "search/primer_search.hpp"
#include "search/thorough_search.hpp"

namespace vorne {

namespace {

std::string cutShortText(SearchOutcome outcome, const RunOptions& options, const ProfileStore& store) {
    std::string text;
    if (outcome == SearchOutcome::TimeBudgetSpent) {
        char buffer[TEXT_BUFFER_SIZE];
        std::snprintf(buffer, sizeof buffer, MSG_TIME_BUDGET_SPENT, options.maxTimeText.c_str());
        text = buffer;
    } else {
        text = MSG_INTERRUPTED;
    }
    return text + "(" + std::to_string(store.bestPrimerCount) + " primers for " +
           std::to_string(store.sequenceCount) + " sequences)";
}

std::string thoroughSummary(const ThoroughReport& report, const RunOptions& options, int32_t sequenceCount,
                            uint32_t elapsedMilliseconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", elapsedMilliseconds / 1000.0);
    char buffer[TEXT_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, MSG_THOROUGH_SUMMARY, report.primerCount, sequenceCount,
                  report.specifiedPrimerCount, report.lowerBound,
                  report.provenOptimal ? TEXT_PROVEN_OPTIMAL : TEXT_NOT_PROVEN_OPTIMAL,
                  std::to_string(report.restarts).c_str(), std::to_string(options.seed).c_str(), seconds);
    return buffer;
}

DetailsNotes thoroughNotes(const ThoroughReport& report, const RunOptions& options) {
    std::string clique;
    for (int32_t s : report.clique) {
        if (!clique.empty()) clique += ',';
        clique += std::to_string(s + 1);
    }
    return {{"search", "thorough"},
            {"primers", std::to_string(report.primerCount)},
            {"depth_first_primers", std::to_string(report.specifiedPrimerCount)},
            {"lower_bound", std::to_string(report.lowerBound)},
            {"pairwise_bound", std::to_string(report.pairwiseBound)},
            {"cover_bound", std::to_string(report.coverBound)},
            {"proven_optimal", report.provenOptimal ? "yes" : "no"},
            {"pairwise_conflicting_sequences", clique},
            {"restarts", std::to_string(report.restarts)},
            {"seed", std::to_string(options.seed)}};
}

}  // namespace

int runVorne(std::string_view afterProgramName, const RunOptions& options) {
    CommandLine fields;
    if (!parseCommandLine(commandLineText(afterProgramName), fields)) {
        showMessage(TITLE_COMMAND_LINE, MSG_USAGE);
        return EXIT_USAGE_FAILURE;
    }
    // The primer length is tested first: with both at 0 only its message shows.
    if (fields.l_min < 1) {
        showMessage(TITLE_PARAMETER, MSG_PRIMER_LENGTH);
        return EXIT_USAGE_FAILURE;
    }
    if (fields.d_max < 1) {
        showMessage(TITLE_PARAMETER, MSG_DEGENERACY);
        return EXIT_USAGE_FAILURE;
    }

    initBaseTables();

    // The work area holds fixed rows of the largest length allowed: heap, not
    // stack.
    auto store = std::make_unique<ProfileStore>();
    auto workArea = std::make_unique<AlignmentWorkArea>();
    SequenceData sequences;
    try {
        if (!readSequenceFile(fields.input_file.c_str(), fields.l_min, sequences)) return EXIT_RUN_FAILURE;
        // The first letter without a code, in file order, ends the run before
        // the report file is touched.
        std::string letterMessage;
        if (!encodeSequences(sequences, letterMessage)) {
            showMessage(TITLE_INPUT_FORMAT, letterMessage);
            return EXIT_RUN_FAILURE;
        }
        const double degeneracyLimitBits = limitBitsForDegeneracy(fields.d_max);
        setupProfileStore(*store, sequences.sequenceBuffers, sequences.sequenceLengths, sequences.sequenceCount,
                          fields.l_min, degeneracyLimitBits);
        // The store holds its own copies from here on.
        std::vector<std::vector<uint8_t>>().swap(sequences.sequenceBuffers);
    } catch (const std::bad_alloc&) {
        showMessage(TITLE_MEMORY, MSG_SEQUENCE_MEMORY);
        return EXIT_RUN_FAILURE;
    }

    // The first Ctrl-C stops the search; what it found is still written.
    static std::atomic<bool> interrupted{false};
    interrupted.store(false);
    catchFirstInterrupt(interrupted);
    SearchControl control;
    control.stopRequested = &interrupted;
    control.maxMilliseconds = options.maxMilliseconds;
    const bool terminal = standardErrorIsTerminal();
    ProgressLine progressLine(terminal);
    if (terminal || options.progress) {
        control.onProgress = [&progressLine](const SearchProgress& progress) { progressLine.show(progress); };
        control.progressIntervalMilliseconds = terminal ? 200 : 1000;
    }

    SearchState state(*store, *workArea);
    state.threads = options.referenceEngine ? 1 : options.threads;
    state.engine = options.referenceEngine ? AlignmentEngine::Reference : AlignmentEngine::Fast;
    const uint32_t t0 = tickCount();
    SearchOutcome outcome = searchPrimerSets(state, control);
    ThoroughReport thorough;
    const bool thoroughRan = options.thorough && outcome == SearchOutcome::Complete;
    if (thoroughRan) {
        // The budget covers the whole search, the depth-first part included.
        const SearchDeadline deadline{&interrupted, t0, options.maxMilliseconds};
        const ThoroughSettings settings{options.seed, options.restarts, state.threads};
        std::function<void(const ThoroughProgress&)> onProgress;
        if (control.onProgress)
            onProgress = [&progressLine](const ThoroughProgress& p) { progressLine.showText(formatThoroughProgress(p)); };
        try {
            thorough = improvePrimerSet(*store, settings, deadline, onProgress, control.progressIntervalMilliseconds);
        } catch (const std::bad_alloc&) {
            progressLine.finish();
            showMessage(TITLE_MEMORY, MSG_SEARCH_MEMORY);
            return EXIT_RUN_FAILURE;
        }
        // Spending the budget is how a thorough search ends, not a cut.
        if (thorough.outcome == SearchOutcome::Interrupted) outcome = SearchOutcome::Interrupted;
    }
    const uint32_t elapsedMilliseconds = tickCount() - t0;
    progressLine.finish();
    if (outcome == SearchOutcome::OutOfMemory) return EXIT_RUN_FAILURE;

    // The oligo windows are read off the primers while they still hold masks.
    std::string oligos;
    if (!options.oligosFile.empty()) {
        const TmConditions conditions{options.monovalentMilliMolar, options.divalentMilliMolar, options.dntpMilliMolar,
                                      options.oligoNanoMolar};
        oligos = formatOligoReport(findOligoWindows(*store, conditions));
    }

    for (int32_t k = 0; k < store->bestPrimerCount; ++k) {
        PrimerProfile& primer = store->bestProfiles[k];
        decodeSequence(primer.residues.data(), primer.length);
    }
    if (!writePrimerReport(fields.output_file.c_str(), store->bestProfiles, store->bestPrimerCount,
                           elapsedMilliseconds))
        return EXIT_RUN_FAILURE;
    if (!options.detailsFile.empty() &&
        !writeOutputFileOrTell(options.detailsFile.c_str(),
                               formatDetails(sequences.sequenceNames, sequences.sequenceLengths,
                                             store->bestAssignment, store->sequenceCount,
                                             thoroughRan ? thoroughNotes(thorough, options) : DetailsNotes{}),
                               MSG_DETAILS_NOT_OPENED, MSG_DETAILS_NOT_WRITTEN))
        return EXIT_RUN_FAILURE;
    if (!options.oligosFile.empty() &&
        !writeOutputFileOrTell(options.oligosFile.c_str(), oligos, MSG_OLIGOS_NOT_OPENED, MSG_OLIGOS_NOT_WRITTEN))
        return EXIT_RUN_FAILURE;
    if (thoroughRan)
        showMessage(TITLE_THOROUGH, thoroughSummary(thorough, options, store->sequenceCount, elapsedMilliseconds));
    if (outcome != SearchOutcome::Complete) showMessage(TITLE_CUT_SHORT, cutShortText(outcome, options, *store));

    releaseProfileStore(*store);
    beep();
    return outcome == SearchOutcome::Interrupted ? EXIT_INTERRUPTED : EXIT_SUCCESS_STATUS;
}

int runProgram(int argc, const char* const* argv, RunOptions options) {
    std::vector<std::string> fields;
    switch (parseOptions(argc, argv, options, fields)) {
        case OptionsOutcome::ExitSuccess:
            return EXIT_SUCCESS_STATUS;
        case OptionsOutcome::ExitUsage:
            return EXIT_USAGE_FAILURE;
        case OptionsOutcome::Run:
            break;
    }
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += ' ';
        text += fields[i];
    }
    return runVorne(text, options);
}

}  // namespace vorne
