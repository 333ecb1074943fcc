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

#include "cli/command_line.hpp"
#include "cli/messages.hpp"
#include "cli/platform.hpp"
#include "cli/progress.hpp"
#include "limits.hpp"
#include "vorne/design.hpp"
#include "vorne/oligos.hpp"
#include "vorne/outputs.hpp"
#include "vorne/dimers.hpp"
#include "vorne/pairs.hpp"
#include "vorne/report.hpp"
#include "vorne/sequences.hpp"

namespace vorne {

namespace {

// "1 primer for 1 sequence", "9 primers for 340 sequences" of a result.
std::string primersForSequences(const DesignResult& result) {
    const size_t primers = result.primers.size();
    const size_t sequences = result.assignment.size();
    return std::to_string(primers) + (primers == 1 ? " primer for " : " primers for ") + std::to_string(sequences) +
           (sequences == 1 ? " sequence" : " sequences");
}

int exitStatusAfterSignal(int signalNumber) { return EXIT_SIGNAL_BASE + signalNumber; }

std::string cutShortText(int signalNumber, const RunOptions& options, const DesignResult& result) {
    std::string text;
    if (result.outcome == DesignOutcome::BudgetSpent) {
        char buffer[TEXT_BUFFER_SIZE];
        std::snprintf(buffer, sizeof buffer, MSG_TIME_BUDGET_SPENT, options.maxTimeText.c_str());
        text = buffer;
    } else {
        text = signalNumber == SIGTERM ? MSG_TERMINATED : signalNumber == SIGHUP ? MSG_HUNG_UP : MSG_INTERRUPTED;
    }
    return text + "(" + primersForSequences(result) + ")";
}

std::string thoroughSummary(const DesignResult& result) {
    const ThoroughReport& report = result.thoroughReport;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", result.elapsedMilliseconds / 1000.0);
    const std::string bound = report.boundComputed ? std::to_string(report.lowerBound) : TEXT_BOUND_NOT_COMPUTED;
    char buffer[TEXT_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, MSG_THOROUGH_SUMMARY,
                  primersForSequences(result).c_str(),
                  report.depthFirstPrimerCount, bound.c_str(),
                  report.provenOptimal ? TEXT_PROVEN_OPTIMAL : TEXT_NOT_PROVEN_OPTIMAL,
                  std::to_string(report.restarts).c_str(), std::to_string(result.params.seed).c_str(), seconds);
    return buffer;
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
    // Written together with the report, in this order; the oligos file last.
    if (!options.pairsFile.empty())
        files.push_back({NAME_PAIRS_FILE, options.pairsFile, MSG_PAIRS_NOT_OPENED, MSG_PAIRS_NOT_WRITTEN});
    if (!options.bedFile.empty())
        files.push_back({NAME_BED_FILE, options.bedFile, MSG_BED_NOT_OPENED, MSG_BED_NOT_WRITTEN});
    if (!options.referenceFile.empty())
        files.push_back({NAME_REFERENCE_FILE, options.referenceFile, MSG_REFERENCE_NOT_OPENED,
                         MSG_REFERENCE_NOT_WRITTEN});
    if (!options.dimersFile.empty())
        files.push_back({NAME_DIMERS_FILE, options.dimersFile, MSG_DIMERS_NOT_OPENED, MSG_DIMERS_NOT_WRITTEN});
    if (!options.htmlFile.empty())
        files.push_back({NAME_HTML_FILE, options.htmlFile, MSG_HTML_NOT_OPENED, MSG_HTML_NOT_WRITTEN});
    if (!options.oligosFile.empty())
        files.push_back({NAME_OLIGOS_FILE, options.oligosFile, MSG_OLIGOS_NOT_OPENED, MSG_OLIGOS_NOT_WRITTEN});
    return files;
}

std::string sharedFileMessage(const std::vector<RunFile>& files) {
    std::vector<NamedPath> paths;
    for (const RunFile& file : files) paths.push_back({file.name, file.path});
    return sameFileText(paths);
}

bool inputLooksReadable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

void showOutputFailure(const RunFile& file, OutputResult result) {
    showMessage(TITLE_INPUT_FORMAT, result == OutputResult::NotOpened ? file.notOpenedText : file.notWrittenText);
}

// The oligos file ranks windows at these, and the details file with it.
TmConditions tmConditions(const RunOptions& options) {
    return TmConditions{options.monovalentMilliMolar, options.divalentMilliMolar, options.dntpMilliMolar,
                        options.oligoNanoMolar};
}

std::string numberText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The primer BED file's comment: what made it and with which rules.
std::string bedComment(const CommandLine& fields, const RunOptions& options) {
    const PairRules& r = options.pairRules;
    return std::string(VORNE_VERSION_TEXT) + " input " + fields.input_file + " l_min " + std::to_string(fields.l_min) +
           " d_max " + std::to_string(fields.d_max) + " amplicon " + std::to_string(r.ampliconMin) + ":" +
           std::to_string(r.ampliconMax) + " tm " + numberText(r.tmMin) + ":" + numberText(r.tmMax) +
           " tm-difference " + numberText(r.tmDifference) + " three-prime-plain " + std::to_string(r.threePrimePlain) +
           " gc " + numberText(r.gcMin) + ":" + numberText(r.gcMax) + (r.gcClamp ? " gc-clamp" : " no-gc-clamp") +
 " max-run " + std::to_string(r.maxRun) + " max-dimer-dg " + numberText(r.maxDimerDeltaG) +
           " max-hairpin-tm " + numberText(r.maxHairpinTm) + " pools " + std::to_string(options.pools) + " monovalent " + numberText(options.monovalentMilliMolar) +
           " divalent " + numberText(options.divalentMilliMolar) + " dntp " + numberText(options.dntpMilliMolar) +
           " oligo-concentration " + numberText(options.oligoNanoMolar);
}

// Which pairs share a pool though a 3' dimer joins them.
std::string poolClashText(const std::vector<PrimerPairDesign>& pairs, const PoolAssignment& pools, int32_t maxPools) {
    std::vector<int32_t> primerOf;
    for (const PrimerPairDesign& pair : pairs)
        if (pair.found) primerOf.push_back(pair.primer + 1);
    std::string text = std::to_string(maxPools) + " pools cannot keep every 3' dimer apart; sharing a pool:";
    for (size_t i = 0; i < pools.clashesLeft.size(); ++i) {
        const auto& [a, b] = pools.clashesLeft[i];
        text += i == 0 ? " " : ", ";
        text += "vorne_" + std::to_string(primerOf[static_cast<size_t>(a)]) + " and vorne_" +
                std::to_string(primerOf[static_cast<size_t>(b)]);
    }
    return text;
}

enum class OligosOutcome { Written, Skipped, Failed };

// The oligos file, streamed to its temporary and renamed over the target
// only when it is whole; a stop request leaves the old file as it was.
OligosOutcome writeOligosFile(const Sequences& sequences, const DesignResult& result, const RunOptions& options,
                              const RunFile& file, const std::atomic<bool>& skip) {
    PendingOutput output;
    const OutputResult opened = beginOutput(file.path, output);
    if (opened != OutputResult::Written) {
        showOutputFailure(file, opened);
        return OligosOutcome::Failed;
    }
    OligoTableSettings settings;
    settings.conditions = tmConditions(options);
    settings.windowsPerPrimer = options.oligosPerPrimer;
    settings.threads = result.threadsStarted;
    settings.stop = &skip;
    OligoTableOutcome table = OligoTableOutcome::Written;
    try {
        table = writeOligoTable(sequences, result, settings, [&output](std::string_view text) {
            appendOutput(output, text);
            return !output.failed;
        });
    } catch (const std::bad_alloc&) {
        discardOutput(output);
        showMessage(TITLE_MEMORY, MSG_OLIGOS_MEMORY);
        return OligosOutcome::Failed;
    }
    if (table != OligoTableOutcome::Written) {
        discardOutput(output);
        if (table == OligoTableOutcome::Stopped) return OligosOutcome::Skipped;
        showOutputFailure(file, OutputResult::NotWritten);
        return OligosOutcome::Failed;
    }
    const OutputResult written = finishAndCommitOutput(output);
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

    Sequences sequences;
    const ReadOutcome read = readSequences(fields.input_file, fields.l_min, sequences);
    if (read.status != ReadStatus::Read) {
        const Message message = readFailureMessage(read);
        showMessage(message.title, message.text);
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

    StopCondition stop;
    stop.stop = &signals.stop;
    stop.maxMilliseconds = options.maxMilliseconds;
    const bool terminal = standardErrorIsTerminal();
    ProgressLine progressLine(terminal);
    if (terminal || options.progress) {
        stop.onProgress = [&progressLine](const DesignProgress& progress) { progressLine.show(progress); };
        stop.progressIntervalMilliseconds = terminal ? 200 : 1000;
    }

    DesignParams params;
    params.primerLengthParam = fields.l_min;
    params.maxDegeneracy = fields.d_max;
    params.threads = options.threads;
    params.search = options.thorough ? SearchMode::Thorough : SearchMode::DepthFirst;
    params.seed = options.seed;
    params.restarts = options.restarts;
    params.referenceEngine = options.referenceEngine;
    const DesignResult result = designPrimers(sequences, params, stop);
    progressLine.finish();
    const int32_t threadsAsked = options.referenceEngine ? 1 : options.threads;
    if (result.threadsStarted < threadsAsked) {
        char buffer[TEXT_BUFFER_SIZE];
        std::snprintf(buffer, sizeof buffer, MSG_FEWER_THREADS, result.threadsStarted, threadsAsked,
                      result.threadsStarted);
        showMessage(TITLE_THREADS, buffer);
    }
    if (result.outcome == DesignOutcome::OutOfMemory) {
        showMessage(TITLE_MEMORY, MSG_SEARCH_MEMORY);
        return EXIT_RUN_FAILURE;
    }

    // From here a signal no longer ends the process: it skips what has not
    // begun, and what the search found is written first.
    signals.outputs.store(true);
    std::vector<OutputText> searchOutputs;
    std::string poolsMessage;
    try {
        searchOutputs.push_back({fields.output_file, formatPrimerReport(result)});
        if (!options.detailsFile.empty()) {
            DetailsSettings details;
            details.conditions = tmConditions(options);
            details.threads = result.threadsStarted;
            searchOutputs.push_back({options.detailsFile, formatDetails(sequences, result, details)});
        }
        if (!options.pairsFile.empty() || !options.bedFile.empty() || !options.referenceFile.empty() ||
            !options.dimersFile.empty() || !options.htmlFile.empty()) {
            std::vector<PrimerPairDesign> pairs =
                designPairs(sequences, result, options.pairRules, tmConditions(options), result.threadsStarted);
            // Interactions only where pools, the dimers file or the page need them.
            std::string dimersText;
            DesignPageDimers pageDimers;
            if (options.pools > 1 || !options.dimersFile.empty() || !options.htmlFile.empty()) {
                InteractionRules rules;
                rules.settings.conditions = tmConditions(options);
                rules.settings.annealingCelsius = options.pairRules.tmMin;
                rules.maxDimerDeltaG = options.pairRules.maxDimerDeltaG;
                rules.maxHairpinTm = options.pairRules.maxHairpinTm;
                std::vector<int32_t> pairOf;
                const std::vector<NamedOligo> oligos = pairOligos(pairs, "vorne", pairOf);
                const std::vector<Interaction> interactions = findInteractions(oligos, rules, result.threadsStarted);
                const PoolAssignment pools = poolPairs(pairs, pairOf, interactions, options.pools);
                if (options.pools > 1 && !pools.clashesLeft.empty())
                    poolsMessage = poolClashText(pairs, pools, options.pools);
                if (!options.dimersFile.empty()) dimersText = formatInteractions(oligos, interactions);
                pageDimers.computed = true;
                pageDimers.pairOf = pairOf;
                pageDimers.interactions = interactions;
                pageDimers.maxDimerDeltaG = rules.maxDimerDeltaG;
                pageDimers.pooled = options.pools > 1;
            }
            // In the order of runFiles.
            if (!options.pairsFile.empty()) searchOutputs.push_back({options.pairsFile, formatPairs(pairs)});
            if (!options.bedFile.empty())
                searchOutputs.push_back(
                    {options.bedFile, formatPrimerBed(pairs, sequences, "vorne", bedComment(fields, options))});
            if (!options.referenceFile.empty())
                searchOutputs.push_back({options.referenceFile, formatPairReference(pairs, sequences)});
            if (!options.dimersFile.empty()) searchOutputs.push_back({options.dimersFile, std::move(dimersText)});
            if (!options.htmlFile.empty()) {
                DesignPageRun page;
                page.inputFile = fields.input_file;
                page.programVersion = VORNE_VERSION_TEXT;
                page.maxMilliseconds = options.maxMilliseconds;
                page.conditions = tmConditions(options);
                page.pairRules = options.pairRules;
                page.dimers = std::move(pageDimers);
                searchOutputs.push_back({options.htmlFile, formatDesignPage(sequences, result, pairs, page)});
            }
        }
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
        switch (writeOligosFile(sequences, result, options, files.back(), signals.skipRest)) {
            case OligosOutcome::Written:
                break;
            case OligosOutcome::Skipped:
                oligosSkipped = true;
                break;
            case OligosOutcome::Failed:
                return EXIT_RUN_FAILURE;
        }
    }
    if (result.thorough) showMessage(TITLE_THOROUGH, thoroughSummary(result));
    const int signalNumber = signals.firstSignal.load();
    if (result.outcome != DesignOutcome::Complete)
        showMessage(TITLE_CUT_SHORT, cutShortText(signalNumber, options, result));
    if (oligosSkipped) showMessage(TITLE_OLIGOS_SKIPPED, MSG_OLIGOS_SKIPPED);
    if (!poolsMessage.empty()) showMessage(TITLE_POOLS, poolsMessage);

    beep();
    if (signalNumber != 0 && (result.outcome == DesignOutcome::Interrupted || oligosSkipped))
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
