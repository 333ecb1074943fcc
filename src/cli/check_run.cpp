#include "cli/check_run.hpp"

#include <signal.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/check_messages.hpp"
#include "cli/messages.hpp"
#include "cli/platform.hpp"
#include "cli/progress.hpp"
#include "limits.hpp"
#include "util/clock.hpp"
#include "vorne/dimers.hpp"
#include "vorne/outputs.hpp"
#include "vorne/report.hpp"

namespace vorne {

namespace {

std::string formatted(const char* format, const std::string& a, const std::string& b = {},
                      const std::string& c = {}) {
    std::vector<char> buffer(format ? 64 + std::string(format).size() + a.size() + b.size() + c.size() : 1);
    std::snprintf(buffer.data(), buffer.size(), format, a.c_str(), b.c_str(), c.c_str());
    return buffer.data();
}

// A byte as a message shows it: itself when printable, else \xHH.
std::string shownByte(uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    return escaped;
}

std::string primerSetText(const PrimerSetRead& read, const std::string& path) {
    const std::string& detail = read.detail;
    std::string problem;
    switch (read.status) {
        case PrimerSetStatus::Read:
        case PrimerSetStatus::OutOfMemory:
            return {};
        case PrimerSetStatus::NotFound: return formatted(MSG_PRIMERS_NOT_READ, path);
        case PrimerSetStatus::NoPrimers: return formatted(MSG_PRIMERS_NONE, path);
        case PrimerSetStatus::UnknownFormat: problem = MSG_PRIMERS_UNKNOWN; break;
        case PrimerSetStatus::MissingColumns:
            problem = formatted(read.set.format == PrimerSetFormat::Bed ? MSG_PRIMERS_BED_COLUMNS
                                                                        : MSG_PRIMERS_TABLE_COLUMNS,
                                detail);
            break;
        case PrimerSetStatus::BadCoordinate: problem = MSG_PRIMERS_COORDINATE; break;
        case PrimerSetStatus::BadName:
            problem = read.set.format == PrimerSetFormat::Bed ? formatted(MSG_PRIMERS_BED_NAME, detail)
                                                              : std::string(MSG_PRIMERS_NO_NAME);
            break;
        case PrimerSetStatus::BadStrand: problem = formatted(MSG_PRIMERS_STRAND, detail); break;
        case PrimerSetStatus::BadLetter: problem = formatted(MSG_PRIMERS_LETTER, shownByte(static_cast<uint8_t>(detail[0]))); break;
        case PrimerSetStatus::NoLetters: problem = formatted(MSG_PRIMERS_EMPTY, detail); break;
        case PrimerSetStatus::TooLong: {
            char buffer[TEXT_BUFFER_SIZE];
            std::snprintf(buffer, sizeof buffer, MSG_PRIMERS_TOO_LONG, detail.c_str(), MAX_MATCH_PRIMER_LENGTH);
            problem = buffer;
            break;
        }
        case PrimerSetStatus::DuplicateName:
            problem = formatted(MSG_PRIMERS_DUPLICATE, detail, std::to_string(read.otherLine));
            break;
        case PrimerSetStatus::Unpaired: problem = formatted(MSG_PRIMERS_UNPAIRED, detail); break;
    }
    return "Line " + std::to_string(read.line) + " of " + path + ": " + problem;
}

const char* strandText(const PrimerSite& site) { return site.reverseStrand ? "-" : "+"; }

// name, start (from 1), strand, mismatches, 3' mismatches; "-" for no site.
void appendSite(std::string& row, const OligoSite& site, const std::vector<PrimerOligo>& oligos, bool withName) {
    if (!site.found) {
        row += withName ? "\t-\t-\t-\t-\t-" : "\t-\t-\t-\t-";
        return;
    }
    if (withName) {
        row += '\t';
        row += oligos[static_cast<size_t>(site.oligo)].name;
    }
    row += '\t';
    row += std::to_string(site.site.position + 1);
    row += '\t';
    row += strandText(site.site);
    row += '\t';
    row += std::to_string(site.site.mismatches);
    row += '\t';
    row += std::to_string(site.site.threePrimeMismatches);
}

constexpr const char* PAIR_HEADER =
    "sequence\tpair\tproduct_length\tforward_oligo\tforward_start\tforward_strand\tforward_mismatches\t"
    "forward_3prime_mismatches\treverse_oligo\treverse_start\treverse_strand\treverse_mismatches\t"
    "reverse_3prime_mismatches\tother_products\n";
constexpr const char* OLIGO_HEADER = "sequence\toligo\tstart\tstrand\tmismatches\t3prime_mismatches\tother_sites\n";

void appendRows(std::string& text, const PrimerSet& set, const SequenceCheck& check) {
    for (size_t p = 0; p < set.pairs.size(); ++p) {
        const PrimerPair& pair = set.pairs[p];
        const PairCheck& result = check.pairs[p];
        text += check.id;
        text += '\t';
        text += pair.name;
        if (pair.reverse.empty()) {
            appendSite(text, result.forward, pair.forward, false);
            text += '\t';
            text += result.forward.found ? std::to_string(result.otherSites) : "-";
            text += '\n';
            continue;
        }
        text += '\t';
        text += result.product ? std::to_string(result.productLength) : "-";
        appendSite(text, result.forward, pair.forward, true);
        appendSite(text, result.reverse, pair.reverse, true);
        text += '\t';
        text += std::to_string(result.otherProducts);
        text += '\n';
    }
}

std::string percentText(int64_t part, int64_t whole) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", whole > 0 ? 100.0 * static_cast<double>(part) / whole : 0.0);
    return buffer;
}

std::string summaryText(const PrimerSet& set, const CheckSummary& summary) {
    const bool oligos = set.format == PrimerSetFormat::Oligos;
    std::string text = oligos ? "oligo\tbound\tsequences\tpercent\n" : "pair\tamplified\tsequences\tpercent\n";
    const auto line = [&](const std::string& name, int64_t count) {
        text += name + '\t' + std::to_string(count) + '\t' + std::to_string(summary.sequences) + '\t' +
                percentText(count, summary.sequences) + '\n';
    };
    for (size_t p = 0; p < set.pairs.size(); ++p) line(set.pairs[p].name, summary.amplified[p]);
    line(oligos ? "any oligo" : "any pair", summary.amplifiedByAny);
    return text;
}

std::string sequenceFailureText(const CheckSummary& summary, const std::string& path) {
    switch (summary.outcome) {
        case CheckOutcome::NotFound: return formatted(MSG_SEQUENCES_NOT_READ, path);
        case CheckOutcome::ReadFailed: return formatted(MSG_SEQUENCES_DAMAGED, path);
        case CheckOutcome::NotFasta:
            return formatted(MSG_SEQUENCES_NOT_FASTA, path, shownByte(summary.character), std::to_string(summary.line));
        case CheckOutcome::BadCharacter:
            return formatted(MSG_SEQUENCES_CHARACTER, shownByte(summary.character), std::to_string(summary.line), path);
        case CheckOutcome::NoSequences: return formatted(MSG_SEQUENCES_NONE, path);
        default: return {};
    }
}

std::string progressText(int64_t sequences, int64_t letters, uint32_t milliseconds) {
    char line[160];
    std::snprintf(line, sizeof line, "VORNE-CHECK: %lld sequences, %.1f Mb, %.1f s", static_cast<long long>(sequences),
                  static_cast<double>(letters) / 1e6, milliseconds / 1000.0);
    return line;
}

const char* signalText(int number) {
    return number == SIGTERM ? "Terminated" : number == SIGHUP ? "Hung up" : "Interrupted";
}

// The outputs of one check, opened before it starts and committed together
// only after it is complete: the rows first, then the summary, the page and
// the dimers.
enum class CheckFile { Rows, Summary, Page, Dimers };
struct CheckOutput {
    CheckFile kind;
    const char* name;
    std::string path;
    PendingOutput pending;
};
struct CheckOutputs {
    std::vector<CheckOutput> files;
    ~CheckOutputs() {
        for (CheckOutput& file : files) discardOutput(file.pending);
    }
};

// Every oligo of the set by its name, once.
std::vector<NamedOligo> setOligos(const PrimerSet& set) {
    std::vector<NamedOligo> oligos;
    for (const PrimerPair& pair : set.pairs) {
        for (const std::vector<PrimerOligo>* side : {&pair.forward, &pair.reverse}) {
            for (const PrimerOligo& oligo : *side) oligos.push_back({oligo.name, oligo.masks});
        }
    }
    return oligos;
}

std::string dimersText(const PrimerSet& set, const CheckOptions& options) {
    InteractionRules rules;
    rules.maxDimerDeltaG = options.maxDimerDeltaG;
    rules.maxHairpinTm = options.maxHairpinTm;
    const std::vector<NamedOligo> oligos = setOligos(set);
    return formatInteractions(oligos, findInteractions(oligos, rules, options.threads));
}

void showOutputFailure(const char* name, const std::string& path, OutputResult result) {
    showMessage(TITLE_CHECK_OUTPUT,
                formatted(result == OutputResult::NotOpened ? MSG_CHECK_NOT_OPENED : MSG_CHECK_NOT_WRITTEN, name, path));
}

int runCheckFiles(const CheckOptions& options) {
    std::vector<NamedPath> files{{NAME_CHECK_PRIMERS, options.primersFile},
                                 {NAME_CHECK_SEQUENCES, options.sequencesFile},
                                 {NAME_CHECK_OUTPUT, options.outputFile}};
    if (!options.summaryFile.empty()) files.push_back({NAME_CHECK_SUMMARY, options.summaryFile});
    if (!options.htmlFile.empty()) files.push_back({NAME_CHECK_HTML, options.htmlFile});
    if (!options.dimersFile.empty()) files.push_back({NAME_CHECK_DIMERS, options.dimersFile});
    if (const std::string shared = sameFileText(files); !shared.empty()) {
        showMessage(TITLE_CHECK_COMMAND_LINE, shared);
        return EXIT_USAGE_FAILURE;
    }

    const PrimerSetRead read = readPrimerSet(options.primersFile);
    if (read.status == PrimerSetStatus::OutOfMemory) {
        showMessage(TITLE_CHECK_MEMORY, MSG_CHECK_MEMORY);
        return EXIT_RUN_FAILURE;
    }
    if (read.status != PrimerSetStatus::Read) {
        showMessage(TITLE_CHECK_PRIMERS, primerSetText(read, options.primersFile));
        return EXIT_RUN_FAILURE;
    }
    const PrimerSet& set = read.set;

    // Every output is opened before the check starts, so that a long check
    // never ends in a file that cannot be written.
    CheckOutputs outputs;
    outputs.files.reserve(4);
    outputs.files.push_back({CheckFile::Rows, NAME_CHECK_OUTPUT, options.outputFile, {}});
    if (!options.summaryFile.empty())
        outputs.files.push_back({CheckFile::Summary, NAME_CHECK_SUMMARY, options.summaryFile, {}});
    if (!options.htmlFile.empty()) outputs.files.push_back({CheckFile::Page, NAME_CHECK_HTML, options.htmlFile, {}});
    if (!options.dimersFile.empty())
        outputs.files.push_back({CheckFile::Dimers, NAME_CHECK_DIMERS, options.dimersFile, {}});
    for (CheckOutput& file : outputs.files) {
        if (const OutputResult opened = beginOutput(file.path, file.pending); opened != OutputResult::Written) {
            showOutputFailure(file.name, file.path, opened);
            return EXIT_RUN_FAILURE;
        }
    }
    PendingOutput& rowsOutput = outputs.files.front().pending;

    static StopSignals signals;
    signals.stop.store(false);
    signals.firstSignal.store(0);
    signals.skipRest.store(false);
    // Every signal only asks the check to stop: there is nothing to keep.
    signals.outputs.store(true);
    catchStopSignals(signals);
    struct ReleaseSignals {
        ~ReleaseSignals() { releaseStopSignals(); }
    } releaseSignals;

    const bool terminal = standardErrorIsTerminal();
    ProgressLine progressLine(terminal);
    const uint32_t started = tickCount();
    uint32_t lastShown = started;
    CheckSettings settings;
    settings.rules = options.rules;
    settings.threads = options.threads;
    settings.stop = &signals.stop;
    if (terminal || options.progress) {
        const uint32_t interval = terminal ? 200 : 1000;
        settings.onProgress = [&, interval](int64_t sequences, int64_t letters) {
            const uint32_t now = tickCount();
            if (now - lastShown < interval) return;
            lastShown = now;
            progressLine.showText(progressText(sequences, letters, now - started));
        };
    }

    appendOutput(rowsOutput, set.format == PrimerSetFormat::Oligos ? OLIGO_HEADER : PAIR_HEADER);
    std::string rows;
    UnamplifiedSequences unamplified;
    const bool withHtml = !options.htmlFile.empty();
    const CheckSummary summary = checkSequenceFile(set, options.sequencesFile, settings, [&](const SequenceCheck& check) {
        rows.clear();
        appendRows(rows, set, check);
        appendOutput(rowsOutput, rows);
        if (withHtml) noteUnamplified(unamplified, set, check);
        return !rowsOutput.failed;
    });
    const uint32_t checkMilliseconds = tickCount() - started;
    // A log gets the final figures too, however short the check was.
    if (options.progress && !terminal && summary.outcome == CheckOutcome::Done)
        progressLine.showText(progressText(summary.sequences, summary.letters, tickCount() - started));
    progressLine.finish();
    if (summary.threadsStarted > 0 && summary.threadsStarted < options.threads) {
        char buffer[TEXT_BUFFER_SIZE];
        std::snprintf(buffer, sizeof buffer, MSG_FEWER_THREADS, summary.threadsStarted, options.threads,
                      summary.threadsStarted);
        showMessage(TITLE_CHECK_THREADS, buffer);
    }
    switch (summary.outcome) {
        case CheckOutcome::Done:
            break;
        case CheckOutcome::Stopped: {
            const int number = signals.firstSignal.load();
            showMessage(TITLE_CHECK_STOPPED, formatted(MSG_CHECK_STOPPED, signalText(number)));
            return EXIT_SIGNAL_BASE + (number != 0 ? number : SIGINT);
        }
        case CheckOutcome::EmitFailed:
            showOutputFailure(NAME_CHECK_OUTPUT, options.outputFile, OutputResult::NotWritten);
            return EXIT_RUN_FAILURE;
        case CheckOutcome::OutOfMemory:
            showMessage(TITLE_CHECK_MEMORY, MSG_CHECK_MEMORY);
            return EXIT_RUN_FAILURE;
        case CheckOutcome::BadRules:
            showMessage(TITLE_CHECK_COMMAND_LINE, MSG_CHECK_USAGE);
            return EXIT_USAGE_FAILURE;
        default:
            showMessage(TITLE_CHECK_SEQUENCES, sequenceFailureText(summary, options.sequencesFile));
            return EXIT_RUN_FAILURE;
    }

    const std::string summaryTable = summaryText(set, summary);
    for (CheckOutput& file : outputs.files) {
        if (file.kind == CheckFile::Summary) {
            appendOutput(file.pending, summaryTable);
        } else if (file.kind == CheckFile::Page) {
            CheckPageRun page;
            page.primersFile = options.primersFile;
            page.sequencesFile = options.sequencesFile;
            page.programVersion = CHECK_VERSION_TEXT;
            page.rules = options.rules;
            page.elapsedMilliseconds = checkMilliseconds;
            appendOutput(file.pending, formatCheckPage(set, summary, unamplified, page));
        } else if (file.kind == CheckFile::Dimers) {
            appendOutput(file.pending, dimersText(set, options));
        }
    }
    // All are finished before any replaces its file.
    for (CheckOutput& file : outputs.files) {
        if (const OutputResult done = finishOutput(file.pending); done != OutputResult::Written) {
            showOutputFailure(file.name, file.path, done);
            return EXIT_RUN_FAILURE;
        }
    }
    for (CheckOutput& file : outputs.files) {
        if (const OutputResult done = commitOutput(file.pending); done != OutputResult::Written) {
            showOutputFailure(file.name, file.path, done);
            return EXIT_RUN_FAILURE;
        }
    }
    writeStatus(summaryTable);
    return EXIT_SUCCESS_STATUS;
}

}  // namespace

int runCheckProgram(int argc, const char* const* argv) {
    CheckOptions options;
    switch (parseCheckOptions(argc, argv, options)) {
        case CheckOptionsOutcome::ExitSuccess:
            return EXIT_SUCCESS_STATUS;
        case CheckOptionsOutcome::ExitUsage:
            return EXIT_USAGE_FAILURE;
        case CheckOptionsOutcome::Run:
            break;
    }
    try {
        return runCheckFiles(options);
    } catch (const std::bad_alloc&) {
        showMessage(TITLE_CHECK_MEMORY, MSG_CHECK_MEMORY);
    } catch (const std::exception& error) {
        showMessage(TITLE_CHECK_INTERNAL, error.what());
    }
    return EXIT_RUN_FAILURE;
}

}  // namespace vorne
