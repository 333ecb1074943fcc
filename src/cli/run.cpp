#include "cli/run.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <new>

#include "codes/base_codes.hpp"
#include "cli/command_line.hpp"
#include "cli/messages.hpp"
#include "cli/platform.hpp"
#include "cli/progress.hpp"
#include "util/clock.hpp"
#include "io/details_writer.hpp"
#include "io/output_file.hpp"
#include "oligos/oligo_windows.hpp"
#include "io/report_writer.hpp"
#include "io/sequence_reader.hpp"
#include "profile/profile_store.hpp"
#include "search/primer_search.hpp"
#include "search/thorough_search.hpp"
#include "search/worker_pool.hpp"

namespace vorne {

namespace {

// "1 primer for 1 sequence", "9 primers for 340 sequences".
std::string primersForSequences(int32_t primers, int32_t sequences) {
    return std::to_string(primers) + (primers == 1 ? " primer for " : " primers for ") + std::to_string(sequences) +
           (sequences == 1 ? " sequence" : " sequences");
}

int exitStatusAfterSignal(int signalNumber) { return EXIT_SIGNAL_BASE + signalNumber; }

std::string cutShortText(SearchOutcome outcome, int signalNumber, const RunOptions& options,
                         const ProfileStore& store) {
    std::string text;
    if (outcome == SearchOutcome::TimeBudgetSpent) {
        char buffer[TEXT_BUFFER_SIZE];
        std::snprintf(buffer, sizeof buffer, MSG_TIME_BUDGET_SPENT, options.maxTimeText.c_str());
        text = buffer;
    } else {
        text = signalNumber == SIGTERM ? MSG_TERMINATED : signalNumber == SIGHUP ? MSG_HUNG_UP : MSG_INTERRUPTED;
    }
    return text + "(" + primersForSequences(store.bestPrimerCount, store.sequenceCount) + ")";
}

// A thorough search that never got past its depth-first part still reports,
// with what is known: the depth-first set, no bound, no restarts.
ThoroughReport depthFirstOnlyReport(const ProfileStore& store) {
    ThoroughReport report;
    report.specifiedPrimerCount = store.bestPrimerCount;
    report.primerCount = store.bestPrimerCount;
    return report;
}

std::string thoroughSummary(const ThoroughReport& report, bool boundComputed, const RunOptions& options,
                            int32_t sequenceCount, uint32_t elapsedMilliseconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", elapsedMilliseconds / 1000.0);
    const std::string bound = boundComputed ? std::to_string(report.lowerBound) : TEXT_BOUND_NOT_COMPUTED;
    char buffer[TEXT_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, MSG_THOROUGH_SUMMARY,
                  primersForSequences(report.primerCount, sequenceCount).c_str(), report.specifiedPrimerCount,
                  bound.c_str(), report.provenOptimal ? TEXT_PROVEN_OPTIMAL : TEXT_NOT_PROVEN_OPTIMAL,
                  std::to_string(report.restarts).c_str(), std::to_string(options.seed).c_str(), seconds);
    return buffer;
}

DetailsNotes thoroughNotes(const ThoroughReport& report, bool boundComputed, const RunOptions& options) {
    std::string clique;
    for (int32_t s : report.clique) {
        if (!clique.empty()) clique += ',';
        clique += std::to_string(s + 1);
    }
    auto bound = [boundComputed](int32_t value) { return boundComputed ? std::to_string(value) : std::string("-"); };
    return {{"search", "thorough"},
            {"primers", std::to_string(report.primerCount)},
            {"depth_first_primers", std::to_string(report.specifiedPrimerCount)},
            {"lower_bound", bound(report.lowerBound)},
            {"pairwise_bound", bound(report.pairwiseBound)},
            {"cover_bound", bound(report.coverBound)},
            {"proven_optimal", report.provenOptimal ? "yes" : "no"},
            {"pairwise_conflicting_sequences", clique},
            {"restarts", std::to_string(report.restarts)},
            {"seed", std::to_string(options.seed)}};
}

struct RunFile {
    const char* name;  // "output file", ...
    std::string path;
    const char* notOpenedText;  // nullptr for the input
    const char* notWrittenText;
};

std::vector<RunFile> runFiles(const CommandLine& fields, const RunOptions& options) {
    std::vector<RunFile> files{{NAME_INPUT_FILE, fields.input_file, nullptr, nullptr},
                               {NAME_OUTPUT_FILE, fields.output_file, MSG_OUTPUT_NOT_OPENED, MSG_OUTPUT_NOT_WRITTEN}};
    if (!options.detailsFile.empty())
        files.push_back({NAME_DETAILS_FILE, options.detailsFile, MSG_DETAILS_NOT_OPENED, MSG_DETAILS_NOT_WRITTEN});
    if (!options.oligosFile.empty())
        files.push_back({NAME_OLIGOS_FILE, options.oligosFile, MSG_OLIGOS_NOT_OPENED, MSG_OLIGOS_NOT_WRITTEN});
    return files;
}

// An output that names the input or another output would destroy it: the
// message for the first such pair, or an empty text.
std::string sharedFileMessage(const std::vector<RunFile>& files) {
    for (size_t b = 1; b < files.size(); ++b) {
        for (size_t a = 0; a < b; ++a) {
            if (!sameRegularFile(files[a].path, files[b].path)) continue;
            char buffer[3 * TEXT_BUFFER_SIZE];
            std::snprintf(buffer, sizeof buffer, MSG_SAME_FILE, files[b].name, files[a].name, files[b].path.c_str());
            std::string text = buffer;
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            return text;
        }
    }
    return {};
}

bool inputLooksReadable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

void showOutputFailure(const RunFile& file, OutputResult result) {
    showMessage(TITLE_INPUT_FORMAT, result == OutputResult::NotOpened ? file.notOpenedText : file.notWrittenText);
}

// The report's letters from the primers' masks, which stay masks for the
// oligos that may follow.
std::vector<PrimerProfile> decodedPrimers(const ProfileStore& store) {
    std::vector<PrimerProfile> primers(store.bestProfiles.begin(), store.bestProfiles.begin() + store.bestPrimerCount);
    for (PrimerProfile& primer : primers) decodeSequence(primer.residues.data(), primer.length);
    return primers;
}

enum class OligosOutcome { Written, Skipped, Failed };

// The oligos file, streamed to its temporary and renamed over the target
// only when it is whole; a stop request leaves the old file as it was.
OligosOutcome writeOligosFile(const ProfileStore& store, const RunOptions& options, const RunFile& file,
                              WorkerPool& pool, const std::atomic<bool>& skip) {
    PendingOutput output;
    const OutputResult opened = beginOutput(file.path, output);
    if (opened != OutputResult::Written) {
        showOutputFailure(file, opened);
        return OligosOutcome::Failed;
    }
    OligoTableSettings settings;
    settings.conditions = TmConditions{options.monovalentMilliMolar, options.divalentMilliMolar,
                                       options.dntpMilliMolar, options.oligoNanoMolar};
    settings.windowsPerPrimer = options.oligosPerPrimer;
    settings.pool = &pool;
    settings.stop = &skip;
    OligoTableOutcome table = OligoTableOutcome::Written;
    try {
        table = writeOligoTable(store, settings, [&output](std::string_view text) {
            appendOutput(output, text);
            return !output.failed;
        });
    } catch (const std::bad_alloc&) {
        discardOutput(output);
        showMessage(TITLE_MEMORY, MSG_OLIGOS_MEMORY);
        return OligosOutcome::Failed;
    }
    if (table == OligoTableOutcome::Stopped) {
        discardOutput(output);
        return OligosOutcome::Skipped;
    }
    OutputResult written = table == OligoTableOutcome::Written ? finishOutput(output) : OutputResult::NotWritten;
    if (written == OutputResult::Written) written = commitOutput(output);
    discardOutput(output);
    if (written != OutputResult::Written) {
        showOutputFailure(file, written);
        return OligosOutcome::Failed;
    }
    return OligosOutcome::Written;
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

    // Every path is checked before the input is read, so that a long search
    // never ends in an output that cannot be written.
    const std::vector<RunFile> files = runFiles(fields, options);
    const std::string shared = sharedFileMessage(files);
    if (!shared.empty()) {
        showMessage(TITLE_COMMAND_LINE, shared);
        return EXIT_USAGE_FAILURE;
    }
    // An input that cannot be opened keeps its own message first; the reader
    // shows it. Only looked at here: a FIFO must not be opened twice.
    const bool outputsChecked = inputLooksReadable(fields.input_file);
    for (size_t f = 1; outputsChecked && f < files.size(); ++f) {
        if (checkOutputPath(files[f].path) != OutputResult::Written) {
            showOutputFailure(files[f], OutputResult::NotOpened);
            return EXIT_RUN_FAILURE;
        }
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

    // The first stop signal stops the search; what it found is still written.
    static StopSignals signals;
    signals.stop.store(false);
    signals.firstSignal.store(0);
    signals.outputs.store(false);
    signals.skipRest.store(false);
    catchStopSignals(signals);
    struct ReleaseSignals {
        ~ReleaseSignals() { releaseStopSignals(); }
    } releaseSignals;

    SearchControl control;
    control.stopRequested = &signals.stop;
    control.maxMilliseconds = options.maxMilliseconds;
    const bool terminal = standardErrorIsTerminal();
    ProgressLine progressLine(terminal);
    if (terminal || options.progress) {
        control.onProgress = [&progressLine](const SearchProgress& progress) { progressLine.show(progress); };
        control.progressIntervalMilliseconds = terminal ? 200 : 1000;
    }

    SearchState state(*store, *workArea);
    const int32_t threadsAsked = options.referenceEngine ? 1 : options.threads;
    state.pool = std::make_unique<WorkerPool>(threadsAsked);
    state.threads = state.pool->threads();
    if (state.threads < threadsAsked) {
        char buffer[TEXT_BUFFER_SIZE];
        std::snprintf(buffer, sizeof buffer, MSG_FEWER_THREADS, state.threads, threadsAsked, state.threads);
        showMessage(TITLE_THREADS, buffer);
    }
    state.engine = options.referenceEngine ? AlignmentEngine::Reference : AlignmentEngine::Fast;
    const uint32_t t0 = tickCount();
    SearchOutcome outcome = searchPrimerSets(state, control);
    ThoroughReport thorough;
    const bool thoroughRan = options.thorough && outcome == SearchOutcome::Complete;
    if (thoroughRan) {
        // The budget covers the whole search, the depth-first part included.
        const SearchDeadline deadline{&signals.stop, t0, options.maxMilliseconds};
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
    } else if (options.thorough) {
        thorough = depthFirstOnlyReport(*store);
    }
    const uint32_t elapsedMilliseconds = tickCount() - t0;
    progressLine.finish();
    if (outcome == SearchOutcome::OutOfMemory) {
        showMessage(TITLE_MEMORY, MSG_SEARCH_MEMORY);
        return EXIT_RUN_FAILURE;
    }

    // From here a signal no longer ends the process: it skips what has not
    // begun, and what the search found is written first.
    signals.outputs.store(true);
    std::vector<OutputText> searchOutputs;
    try {
        searchOutputs.push_back({fields.output_file, formatPrimerReport(decodedPrimers(*store), store->bestPrimerCount,
                                                                        elapsedMilliseconds)});
        if (!options.detailsFile.empty())
            searchOutputs.push_back(
                {options.detailsFile,
                 formatDetails(sequences.sequenceNames, sequences.sequenceLengths, store->bestAssignment,
                               store->sequenceCount,
                               options.thorough ? thoroughNotes(thorough, thoroughRan, options) : DetailsNotes{})});
    } catch (const std::bad_alloc&) {
        showMessage(TITLE_MEMORY, MSG_OUTPUT_MEMORY);
        return EXIT_RUN_FAILURE;
    }
    const OutputsResult written = writeOutputsTogether(searchOutputs);
    if (written.failed >= 0) {
        showOutputFailure(files[static_cast<size_t>(written.failed) + 1], written.result);
        return EXIT_RUN_FAILURE;
    }
    std::vector<OutputText>().swap(searchOutputs);

    bool oligosSkipped = false;
    if (!options.oligosFile.empty()) {
        state.pool.reset();  // the search's workers give way to the table's
        WorkerPool pool(state.threads);
        switch (writeOligosFile(*store, options, files.back(), pool, signals.skipRest)) {
            case OligosOutcome::Written:
                break;
            case OligosOutcome::Skipped:
                oligosSkipped = true;
                break;
            case OligosOutcome::Failed:
                return EXIT_RUN_FAILURE;
        }
    }
    if (options.thorough)
        showMessage(TITLE_THOROUGH,
                    thoroughSummary(thorough, thoroughRan, options, store->sequenceCount, elapsedMilliseconds));
    const int signalNumber = signals.firstSignal.load();
    if (outcome != SearchOutcome::Complete)
        showMessage(TITLE_CUT_SHORT, cutShortText(outcome, signalNumber, options, *store));
    if (oligosSkipped) showMessage(TITLE_OLIGOS_SKIPPED, MSG_OLIGOS_SKIPPED);

    releaseProfileStore(*store);
    beep();
    if (signalNumber != 0 && (outcome == SearchOutcome::Interrupted || oligosSkipped))
        return exitStatusAfterSignal(signalNumber);
    return EXIT_SUCCESS_STATUS;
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
    // Whatever escapes the run still ends in one message and its status.
    try {
        return runVorne(text, options);
    } catch (const std::bad_alloc&) {
        showMessage(TITLE_MEMORY, MSG_MEMORY);
    } catch (const std::exception& error) {
        showMessage(TITLE_INTERNAL, error.what());
    }
    return EXIT_RUN_FAILURE;
}

}  // namespace vorne
