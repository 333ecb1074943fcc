// The Python module `vorne`: reading sequences, designing a primer set and
// the texts of its report, details and oligos files, on the library's API.
//
// Failures become Python exceptions carrying the program's message texts.
// The GIL is released while a design or an oligos table is computed; the
// work then runs on a thread of its own while the calling thread looks for
// signals, so that Ctrl-C stops it and raises KeyboardInterrupt.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/messages.hpp"
#include "vorne/design.hpp"
#include "vorne/dimers.hpp"
#include "vorne/oligos.hpp"
#include "vorne/outputs.hpp"
#include "vorne/pairs.hpp"
#include "vorne/sequences.hpp"

namespace py = pybind11;

namespace {

using SequencesHandle = std::shared_ptr<const vorne::Sequences>;

// Texts may hold header bytes that are no UTF-8; they come through as lone
// surrogates, and .encode("utf-8", "surrogateescape") gives the bytes back.
py::str textToPython(std::string_view text) {
    PyObject* object = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (object == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(object);
}

[[noreturn]] void raiseValueError(const std::string& text) { throw py::value_error(text); }

// Whole numbers are saturated to the 32-bit range, as the command line reads them.
int32_t saturated(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void checkPrimerLength(int64_t lMin) {
    if (lMin < 1) raiseValueError(vorne::MSG_PRIMER_LENGTH);
}

// Runs `work` with the GIL released, on a thread of its own, while this
// thread runs Python's signal handlers every 20 ms. A handler that raises
// (Ctrl-C's KeyboardInterrupt) sets `stop`; once the work has ended, that
// exception is raised. Where no thread can be started the work runs here,
// and a signal waits for its end.
void runInterruptibly(std::atomic<bool>& stop, const std::function<void()>& work) {
    bool interrupted = false;
    std::future<void> done;
    {
        py::gil_scoped_release release;
        std::packaged_task<void()> task(work);
        done = task.get_future();
        std::thread worker;
        try {
            worker = std::thread(std::move(task));
        } catch (const std::system_error&) {
            std::packaged_task<void()> here(work);
            done = here.get_future();
            here();
        }
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            py::gil_scoped_acquire acquire;
            if (PyErr_CheckSignals() != 0) {
                stop.store(true);
                interrupted = true;
                break;
            }
        }
        if (worker.joinable()) worker.join();
    }
    if (interrupted) throw py::error_already_set();  // the handler's exception, still set
    done.get();                                      // the work's own exception, if any
}

void raiseReadFailure(const vorne::ReadOutcome& outcome) {
    const vorne::Message message = vorne::readFailureMessage(outcome);
    switch (outcome.status) {
        case vorne::ReadStatus::Read:
            return;
        case vorne::ReadStatus::NotFound:
            // The message alone: a filename attribute would change str().
            PyErr_SetString(PyExc_FileNotFoundError, message.text.c_str());
            throw py::error_already_set();
        case vorne::ReadStatus::OutOfMemory:
            PyErr_SetString(PyExc_MemoryError, message.text.c_str());
            throw py::error_already_set();
        default:
            raiseValueError(message.text);
    }
}

SequencesHandle readFasta(const std::filesystem::path& path, int64_t lMin) {
    checkPrimerLength(lMin);
    auto sequences = std::make_shared<vorne::Sequences>();
    const std::string name = path.string();
    vorne::ReadOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = vorne::readSequences(name, saturated(lMin), *sequences);
    }
    raiseReadFailure(outcome);
    return sequences;
}

SequencesHandle readFastaText(const std::string& text, int64_t lMin) {
    checkPrimerLength(lMin);
    auto sequences = std::make_shared<vorne::Sequences>();
    vorne::ReadOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = vorne::readSequencesFromText(text, saturated(lMin), *sequences);
    }
    raiseReadFailure(outcome);
    return sequences;
}

// A design and the sequences it was made from (the details and oligos
// files need both).
struct Design {
    SequencesHandle sequences;
    vorne::DesignResult result;
};

struct Primer {
    std::string letters;
    std::string breaks;
};

const char* outcomeText(vorne::DesignOutcome outcome) {
    switch (outcome) {
        case vorne::DesignOutcome::Complete:
            return "complete";
        case vorne::DesignOutcome::BudgetSpent:
            return "budget spent";
        case vorne::DesignOutcome::Interrupted:
            return "interrupted";
        case vorne::DesignOutcome::OutOfMemory:
            break;
    }
    return "out of memory";
}

uint64_t seedValue(const py::int_& seed) {
    const unsigned long long value = PyLong_AsUnsignedLongLong(seed.ptr());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        raiseValueError("seed takes a whole number from 0 to 18446744073709551615, not " + py::repr(seed).cast<std::string>());
    }
    return value;
}

Design design(const SequencesHandle& sequences, int64_t lMin, int64_t dMax, int64_t threads, const std::string& search,
              std::optional<double> maxTime, const py::int_& seed, int64_t restarts) {
    // The primer length first: with both at 0 only its message shows.
    checkPrimerLength(lMin);
    if (dMax < 1) raiseValueError(vorne::MSG_DEGENERACY);
    if (threads < 1 || threads > 1024)
        raiseValueError("threads takes a whole number from 1 to 1024, not " + std::to_string(threads));
    if (search != "depth-first" && search != "thorough")
        raiseValueError("search takes depth-first or thorough, not '" + search + "'");
    const bool thorough = search == "thorough";
    if (maxTime && !(*maxTime > 0.0 && *maxTime <= 4.0e6))
        raiseValueError("max_time takes a number of seconds above 0, up to 4000000, not " +
                        py::repr(py::float_(*maxTime)).cast<std::string>());
    const uint64_t seedNumber = seedValue(seed);
    if (restarts < 0 || restarts > 1000000000)
        raiseValueError("restarts takes a whole number from 0 to 1000000000, not " + std::to_string(restarts));
    if (restarts > 0 && !thorough) raiseValueError("restarts needs search='thorough'");
    for (const std::vector<vorne::BaseMask>& masks : sequences->masks) {
        if (static_cast<int64_t>(masks.size()) < lMin) raiseValueError(vorne::MSG_SEQUENCE_TOO_SHORT);
    }

    vorne::DesignParams params;
    params.primerLengthParam = saturated(lMin);
    params.maxDegeneracy = saturated(dMax);
    params.threads = static_cast<int32_t>(threads);
    params.search = thorough ? vorne::SearchMode::Thorough : vorne::SearchMode::DepthFirst;
    params.seed = seedNumber;
    params.restarts = restarts;

    std::atomic<bool> stop{false};
    vorne::StopCondition condition;
    condition.stop = &stop;
    // As on the command line: a thorough search without a budget or a
    // restart count gets 60 s.
    if (maxTime) {
        condition.maxMilliseconds = static_cast<uint32_t>(std::ceil(*maxTime * 1000.0));
    } else if (thorough && restarts == 0) {
        condition.maxMilliseconds = 60000;
    }

    Design made{sequences, {}};
    runInterruptibly(stop, [&] { made.result = vorne::designPrimers(*sequences, params, condition); });
    if (made.result.outcome == vorne::DesignOutcome::OutOfMemory) {
        PyErr_SetString(PyExc_MemoryError, vorne::MSG_SEARCH_MEMORY);
        throw py::error_already_set();
    }
    if (made.result.threadsStarted < params.threads) {
        char text[300];
        std::snprintf(text, sizeof text, vorne::MSG_FEWER_THREADS, made.result.threadsStarted, params.threads,
                      made.result.threadsStarted);
        if (PyErr_WarnEx(PyExc_RuntimeWarning, text, 1) != 0) throw py::error_already_set();
    }
    return made;
}

double checkedConcentration(double value, const char* name, bool zeroAllowed) {
    if (!(zeroAllowed ? value >= 0.0 : value > 0.0) || !(value <= 1.0e6))
        raiseValueError(std::string(name) + " takes a number " + (zeroAllowed ? "from 0" : "above 0") +
                        " up to 1000000, not " + py::repr(py::float_(value)).cast<std::string>());
    return value;
}

int32_t windowsPerPrimer(const py::object& perPrimer) {
    if (py::isinstance<py::str>(perPrimer) && perPrimer.cast<std::string>() == "all") return 0;
    if (py::isinstance<py::int_>(perPrimer) && !py::isinstance<py::bool_>(perPrimer)) {
        const long long value = PyLong_AsLongLong(perPrimer.ptr());
        if (PyErr_Occurred() != nullptr) PyErr_Clear();
        else if (value >= 1 && value <= 1000000) return static_cast<int32_t>(value);
    }
    raiseValueError("per_primer takes a whole number from 1 to 1000000 or 'all', not " +
                    py::repr(perPrimer).cast<std::string>());
}

vorne::TmConditions tmConditions(double monovalent, double divalent, double dntp, double oligoConcentration) {
    return vorne::TmConditions{checkedConcentration(monovalent, "monovalent", true),
                               checkedConcentration(divalent, "divalent", true),
                               checkedConcentration(dntp, "dntp", true),
                               checkedConcentration(oligoConcentration, "oligo_concentration", false)};
}

int32_t checkedThreads(int64_t threads) {
    if (threads < 1 || threads > 1024)
        raiseValueError("threads takes a whole number from 1 to 1024, not " + std::to_string(threads));
    return static_cast<int32_t>(threads);
}

py::str oligos(const Design& made, double monovalent, double divalent, double dntp, double oligoConcentration,
               const py::object& perPrimer, int64_t threads) {
    vorne::OligoTableSettings settings;
    settings.conditions = tmConditions(monovalent, divalent, dntp, oligoConcentration);
    settings.windowsPerPrimer = windowsPerPrimer(perPrimer);
    settings.threads = checkedThreads(threads);
    std::atomic<bool> stop{false};
    settings.stop = &stop;
    std::string text;
    runInterruptibly(stop, [&] {
        vorne::writeOligoTable(*made.sequences, made.result, settings, [&text](std::string_view piece) {
            text += piece;
            return true;
        });
    });
    return textToPython(text);
}

py::str details(const Design& made, double monovalent, double divalent, double dntp, double oligoConcentration,
                int64_t threads) {
    vorne::DetailsSettings settings;
    settings.conditions = tmConditions(monovalent, divalent, dntp, oligoConcentration);
    settings.threads = checkedThreads(threads);
    std::string text;
    {
        py::gil_scoped_release release;
        text = vorne::formatDetails(*made.sequences, made.result, settings);
    }
    return textToPython(text);
}

std::string reprOf(const py::object& value) { return py::repr(value).cast<std::string>(); }

// A (MIN, MAX) pair of numbers from low to high with MIN <= MAX.
template <typename T>
void checkedRange(const std::pair<T, T>& range, T low, T high, const char* name, T& min, T& max) {
    if (!(range.first >= low && range.first <= range.second && range.second <= high))
        raiseValueError(std::string(name) + " takes (MIN, MAX) with " + reprOf(py::cast(low)) + " <= MIN <= MAX <= " +
                        reprOf(py::cast(high)) + ", not " + reprOf(py::cast(range)));
    min = range.first;
    max = range.second;
}

double checkedNumber(double value, double low, double high, const char* name) {
    if (!(value >= low && value <= high))
        raiseValueError(std::string(name) + " takes a number from " + py::repr(py::float_(low)).cast<std::string>() +
                        " to " + py::repr(py::float_(high)).cast<std::string>() + ", not " +
                        py::repr(py::float_(value)).cast<std::string>());
    return value;
}

int32_t checkedWhole(int64_t value, int64_t low, int64_t high, const char* name) {
    if (value < low || value > high)
        raiseValueError(std::string(name) + " takes a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not " + std::to_string(value));
    return static_cast<int32_t>(value);
}

// The pair files as the command line writes them (--pairs, --bed,
// --reference, --dimers), the BED comment naming the module.
py::dict pairFiles(const Design& made, const std::pair<int32_t, int32_t>& amplicon, const std::pair<double, double>& tm,
                   double tmDifference, int64_t threePrimePlain, const std::pair<double, double>& gc, bool gcClamp,
                   int64_t maxRun, double maxDimerDeltaG, double maxHairpinTm, int64_t pools, double monovalent,
                   double divalent, double dntp, double oligoConcentration, int64_t threads) {
    vorne::PairRules rules;
    checkedRange(amplicon, 1, 1000000, "amplicon", rules.ampliconMin, rules.ampliconMax);
    checkedRange(tm, 0.0, 150.0, "tm", rules.tmMin, rules.tmMax);
    rules.tmDifference = checkedNumber(tmDifference, 0.0, 150.0, "tm_difference");
    rules.threePrimePlain = checkedWhole(threePrimePlain, 0, 64, "three_prime_plain");
    checkedRange(gc, 0.0, 100.0, "gc", rules.gcMin, rules.gcMax);
    rules.gcClamp = gcClamp;
    rules.maxRun = checkedWhole(maxRun, 1, 64, "max_run");
    rules.maxDimerDeltaG = checkedNumber(maxDimerDeltaG, -100.0, 0.0, "max_dimer_dg");
    rules.maxHairpinTm = checkedNumber(maxHairpinTm, 0.0, 150.0, "max_hairpin_tm");
    const int32_t maxPools = checkedWhole(pools, 1, 1000, "pools");
    const vorne::TmConditions conditions = tmConditions(monovalent, divalent, dntp, oligoConcentration);
    const int32_t threadCount = checkedThreads(threads);
    std::string pairsText, bedText, referenceText, dimersText;
    {
        py::gil_scoped_release release;
        std::vector<vorne::PrimerPairDesign> pairs =
            vorne::designPairs(*made.sequences, made.result, rules, conditions, threadCount);
        vorne::InteractionRules interactionRules;
        interactionRules.settings.conditions = conditions;
        interactionRules.settings.annealingCelsius = rules.tmMin;
        interactionRules.maxDimerDeltaG = rules.maxDimerDeltaG;
        interactionRules.maxHairpinTm = rules.maxHairpinTm;
        std::vector<int32_t> pairOf;
        const std::vector<vorne::NamedOligo> oligos = vorne::pairOligos(pairs, "vorne", pairOf);
        const std::vector<vorne::Interaction> interactions =
            vorne::findInteractions(oligos, interactionRules, threadCount);
        if (maxPools > 1) vorne::poolPairs(pairs, pairOf, interactions, maxPools);
        pairsText = vorne::formatPairs(pairs);
        bedText = vorne::formatPrimerBed(pairs, *made.sequences, "vorne",
                                         std::string("vorne ") + VORNE_VERSION_STRING + " (Python) l_min " +
                                             std::to_string(made.result.params.primerLengthParam) + " d_max " +
                                             std::to_string(made.result.params.maxDegeneracy));
        referenceText = vorne::formatPairReference(pairs, *made.sequences);
        dimersText = vorne::formatInteractions(oligos, interactions);
    }
    py::dict files;
    files["pairs"] = textToPython(pairsText);
    files["bed"] = textToPython(bedText);
    files["reference"] = textToPython(referenceText);
    files["dimers"] = textToPython(dimersText);
    return files;
}

std::string primersForSequences(size_t primers, size_t sequences) {
    return std::to_string(primers) + (primers == 1 ? " primer for " : " primers for ") + std::to_string(sequences) +
           (sequences == 1 ? " sequence" : " sequences");
}

}  // namespace

PYBIND11_MODULE(vorne, m) {
    m.doc() = "Degenerate PCR primer design: every sequence assigned to a degenerate primer, using as few "
              "primers as the search finds.";
    m.attr("__version__") = VORNE_VERSION_STRING;

    py::class_<vorne::Sequences, std::shared_ptr<vorne::Sequences>>(
        m, "Sequences", "The sequences of a FASTA text, in file order (made by read_fasta or read_fasta_text).")
        .def("__len__", [](const vorne::Sequences& s) { return s.masks.size(); })
        .def_property_readonly(
            "names",
            [](const vorne::Sequences& s) {
                py::list names;
                for (const std::string& name : s.names) names.append(textToPython(name));
                return names;
            },
            "The first word of each header line (empty where a header has none).")
        .def_property_readonly(
            "lengths",
            [](const vorne::Sequences& s) {
                std::vector<size_t> lengths;
                for (const auto& masks : s.masks) lengths.push_back(masks.size());
                return lengths;
            },
            "The number of letters of each sequence.")
        .def("__repr__", [](const vorne::Sequences& s) {
            return "<vorne.Sequences: " + std::to_string(s.masks.size()) +
                   (s.masks.size() == 1 ? " sequence>" : " sequences>");
        });

    py::class_<Primer>(m, "Primer", "One primer of a design.")
        .def_readonly("letters", &Primer::letters, "Its IUPAC letters, lower case.")
        .def_readonly("breaks", &Primer::breaks,
                      "Its break flags as digits, one a position (1: the position does not continue the one "
                      "before it).")
        .def("__repr__", [](const Primer& p) { return "<vorne.Primer " + p.letters + ">"; });

    py::class_<Design>(m, "Result", "A primer set: what design() found.")
        .def_property_readonly(
            "primers",
            [](const Design& d) {
                std::vector<Primer> primers;
                for (const vorne::DesignedPrimer& primer : d.result.primers)
                    primers.push_back({vorne::primerLetters(primer), vorne::primerBreakDigits(primer)});
                return primers;
            },
            "The primers, in the report's order.")
        .def_property_readonly(
            "assignment", [](const Design& d) { return d.result.assignment; },
            "Per sequence, in file order, the index (from 0) of its primer in `primers`.")
        .def_property_readonly(
            "outcome", [](const Design& d) { return outcomeText(d.result.outcome); },
            "'complete', or 'budget spent' where max_time cut the depth-first search short (the primers are "
            "then the best set found so far); 'interrupted' is not returned, Ctrl-C raises KeyboardInterrupt.")
        .def_property_readonly(
            "lower_bound",
            [](const Design& d) -> std::optional<int32_t> {
                if (!d.result.thorough || !d.result.thoroughReport.boundComputed) return std::nullopt;
                return d.result.thoroughReport.lowerBound;
            },
            "The least number of primers any set can have, as far as the thorough search proves (None for a "
            "depth-first search).")
        .def_property_readonly(
            "proven_optimal", [](const Design& d) { return d.result.thorough && d.result.thoroughReport.provenOptimal; },
            "True when the set has as many primers as the lower bound.")
        .def_property_readonly(
            "depth_first_primers",
            [](const Design& d) -> std::optional<int32_t> {
                if (!d.result.thorough) return std::nullopt;
                return d.result.thoroughReport.depthFirstPrimerCount;
            },
            "The depth-first search's primer count (None for a depth-first search).")
        .def_property_readonly(
            "restarts",
            [](const Design& d) -> std::optional<int64_t> {
                if (!d.result.thorough) return std::nullopt;
                return d.result.thoroughReport.restarts;
            },
            "The thorough search's restarts completed (None for a depth-first search).")
        .def_property_readonly(
            "elapsed_ms", [](const Design& d) { return d.result.elapsedMilliseconds; }, "The search's time.")
        .def_property_readonly(
            "threads_started", [](const Design& d) { return d.result.threadsStarted; },
            "The threads the search ran on (fewer than asked where the system refused more).")
        .def(
            "report", [](const Design& d) { return textToPython(vorne::formatPrimerReport(d.result)); },
            "The report exactly as the command line writes it.")
        .def("details", &details, py::kw_only(), py::arg("monovalent") = 50.0, py::arg("divalent") = 1.5,
             py::arg("dntp") = 0.6, py::arg("oligo_concentration") = 250.0, py::arg("threads") = 1,
             "The details file exactly as the command line writes it (--details), a TSV text: per sequence its "
             "primer and where the primer's best window (in the oligos file's order, its Tm ranges at the given "
             "conditions as oligos() takes them) lies in it.")
        .def("oligos", &oligos, py::kw_only(), py::arg("monovalent") = 50.0, py::arg("divalent") = 1.5,
             py::arg("dntp") = 0.6, py::arg("oligo_concentration") = 250.0, py::arg("per_primer") = 20,
             py::arg("threads") = 1,
             "The oligos file as the command line writes it (--oligos), a TSV text: per primer its best "
             "`per_primer` windows (an int, or 'all'), with degeneracy, GC content and melting temperatures at "
             "the given conditions (mM, oligo_concentration nM).")
        .def("pair_files", &pairFiles, py::kw_only(), py::arg("amplicon") = std::pair<int32_t, int32_t>{100, 1000},
             py::arg("tm") = std::pair<double, double>{55.0, 65.0}, py::arg("tm_difference") = 5.0,
             py::arg("three_prime_plain") = 3, py::arg("gc") = std::pair<double, double>{30.0, 70.0},
             py::arg("gc_clamp") = true, py::arg("max_run") = 4, py::arg("max_dimer_dg") = -9.0,
             py::arg("max_hairpin_tm") = 45.0, py::arg("pools") = 1, py::arg("monovalent") = 50.0,
             py::arg("divalent") = 1.5, py::arg("dntp") = 0.6, py::arg("oligo_concentration") = 250.0,
             py::arg("threads") = 1,
             "A forward and a reverse oligo per primer under the pair rules, as the command line writes them: a "
             "dict of the texts 'pairs' (--pairs), 'bed' (--bed; its comment line names the module), 'reference' "
             "(--reference) and 'dimers' (--dimers); `pools` above 1 assigns multiplex pools.")
        .def("__repr__", [](const Design& d) {
            return "<vorne.Result: " + primersForSequences(d.result.primers.size(), d.result.assignment.size()) + ", " +
                   outcomeText(d.result.outcome) + ">";
        });

    m.def("read_fasta", &readFasta, py::arg("path"), py::arg("l_min") = 1,
          "Reads a FASTA file; every sequence must have at least l_min letters. Raises FileNotFoundError when "
          "the file cannot be read and ValueError for a file the program refuses, with the program's message.");
    m.def("read_fasta_text", &readFastaText, py::arg("text"), py::arg("l_min") = 1,
          "Reads FASTA text (str or bytes), as read_fasta reads a file.");
    m.def("design", &design, py::arg("sequences").none(false), py::arg("l_min"), py::arg("d_max"), py::kw_only(),
          py::arg("threads") = 1, py::arg("search") = "depth-first", py::arg("max_time") = py::none(),
          py::arg("seed") = 1, py::arg("restarts") = 0,
          "Designs a primer set: windows of l_min positions spelling at most d_max oligos. search: "
          "'depth-first' or 'thorough' (then with a lower bound; 60 s unless max_time or restarts is given). "
          "max_time: seconds, or None for no budget. seed and restarts: thorough search only. The GIL is "
          "released meanwhile; Ctrl-C stops the search and raises KeyboardInterrupt.");
}
