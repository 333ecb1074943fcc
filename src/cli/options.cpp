#include "cli/options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

#include "cli/messages.hpp"
#include "cli/option_values.hpp"
#include "cli/platform.hpp"

namespace vorne {

namespace {

constexpr const char* HELP_TEXT =
    "Usage: vorne [OPTIONS] [--] input_file l_min d_max output_file\n"
    "\n"
    "Designs degenerate PCR primers: assigns every sequence of input_file (FASTA,\n"
    "IUPAC letters) to a primer whose windows of l_min positions spell at most d_max\n"
    "distinct oligos, using as few primers as the search finds, and writes the\n"
    "primers to output_file.\n"
    "\n"
    "Options:\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "  -t, --threads N         threads for the search, 1 to 1024 (default: one for\n"
    "                          each CPU the process may run on)\n"
    "      --progress          show the search's status line on standard error even\n"
    "                          when it is not a terminal\n"
    "      --max-time SECONDS  stop the search after SECONDS and write the best\n"
    "                          primer set found so far (thorough search: 60 by default)\n"
    "      --search MODE       depth-first (default): the depth-first search alone;\n"
    "                          thorough: then look for a set with fewer primers\n"
    "                          and report a lower bound on how many are needed\n"
    "      --seed N            seed of the thorough search's orders (default 1)\n"
    "      --restarts N        thorough search: stop after N restarts; without\n"
    "                          --max-time there is then no time budget, and the\n"
    "                          result depends only on the input and the seed\n"
    "      --details FILE      also write which primer each sequence went into (TSV)\n"
    "      --oligos FILE       also write the primer windows to order, with their\n"
    "                          degeneracy, GC content and melting temperatures (TSV)\n"
    "      --oligos-per-primer N\n"
    "                          the oligos file lists the best N windows of each\n"
    "                          primer, 1 to 1000000, or all (default 20)\n"
    "      --monovalent MM     monovalent cations for the melting temperature, mM\n"
    "                          (default 50)\n"
    "      --divalent MM       divalent cations (Mg2+), mM (default 1.5)\n"
    "      --dntp MM           dNTPs, mM (default 0.6)\n"
    "      --oligo-concentration NM\n"
    "                          each oligo's concentration, nM (default 250)\n"
    "      --pairs FILE        also write a forward and a reverse oligo for every\n"
    "                          primer, or why it has none (TSV)\n"
    "      --bed FILE          also write the pairs as a primer BED file\n"
    "      --reference FILE    also write the sequences the primer BED file names\n"
    "                          (FASTA)\n"
    "      --html FILE         also write a page of the run for a browser: the\n"
    "                          primers along their positions, windows and pairs\n"
    "      --amplicon MIN:MAX  product length in every sequence of the primer\n"
    "                          (default 100:1000)\n"
    "      --tm MIN:MAX        each oligo's mean Tm over its variants, degrees C;\n"
    "                          its lowest variant at least MIN - 5 (default 55:65)\n"
    "      --tm-difference D   at most D degrees C between the two oligos' mean Tm\n"
    "                          (default 5)\n"
    "      --three-prime-plain N\n"
    "                          the last N letters at each oligo's 3' end plain\n"
    "                          bases, 0 to 64 (default 3)\n"
    "      --gc MIN:MAX        GC percent of every variant (default 30:70)\n"
    "      --gc-clamp          1 to 3 G or C among each oligo's last 5 letters in\n"
    "                          every variant (the default); --no-gc-clamp: any\n"
    "      --max-run N         no variant with a run of more than N of one base,\n"
    "                          1 to 64 (default 4)\n"
    "      --max-dimer-dg DG   no forward-reverse dimer with a paired 3' end more\n"
    "                          stable than DG kcal/mol at 37 C, -100 to 0\n"
    "                          (default -9)\n"
    "      --max-hairpin-tm C  no oligo whose hairpin melts above C, 0 to 150\n"
    "                          (default 45)\n"
    "      --pools N           put the pairs in at most N multiplex pools, no 3'\n"
    "                          dimer within a pool, 1 to 1000 (default 1)\n"
    "      --dimers FILE       also write every 3' dimer and hairpin of the pairs'\n"
    "                          oligos beyond those limits (TSV)\n"
    "  --                      end of the options\n"
    "\n"
    "Exit status: 0 success, 1 input or output failure, 2 command-line failure,\n"
    "130 interrupted, 143 terminated, 129 hung up (the best primer set found so far\n"
    "is written).\n";

OptionsOutcome optionError(const std::string& text) {
    showMessage(TITLE_COMMAND_LINE, text + " (see vorne --help)");
    return OptionsOutcome::ExitUsage;
}

// A concentration: at least 0 (above 0 where it must be), at most 1e6.
bool parseConcentration(const std::string& text, bool positive, double& value) {
    double parsed = 0.0;
    if (!parseDecimal(text, parsed) || (positive && parsed == 0.0) || parsed > 1.0e6) return false;
    value = parsed;
    return true;
}

struct PairRuleTexts {
    std::string amplicon, tm, tmDifference, threePrimePlain, gc, maxRun, maxDimer, maxHairpin, pools;
};


// The pair rules, each needing one of the pair outputs.
OptionsOutcome pairOptions(const CLI::App& app, RunOptions& options, bool gcClamp, bool noGcClamp,
                           const PairRuleTexts& texts) {
    PairRules& rules = options.pairRules;
    const bool pairOutput = !options.pairsFile.empty() || !options.bedFile.empty() ||
                            !options.referenceFile.empty() || !options.dimersFile.empty() || !options.htmlFile.empty();
    for (const char* rule : {"--amplicon", "--tm", "--tm-difference", "--three-prime-plain", "--gc", "--gc-clamp",
                             "--no-gc-clamp", "--max-run", "--max-dimer-dg", "--max-hairpin-tm", "--pools"}) {
        if (app.count(rule) > 0 && !pairOutput)
            return optionError(std::string(rule) + " needs --pairs, --bed, --reference, --dimers or --html");
    }
    if (gcClamp && noGcClamp) return optionError("--gc-clamp and --no-gc-clamp cannot both be given");
    rules.gcClamp = !noGcClamp;
    if (app.count("--amplicon") > 0) {
        unsigned long long low = 0, high = 0;
        if (!parseWholeRange(texts.amplicon, 1, 1000000, low, high))
            return optionError("--amplicon takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000, not '" +
                               texts.amplicon + "'");
        rules.ampliconMin = static_cast<int32_t>(low);
        rules.ampliconMax = static_cast<int32_t>(high);
    }
    if (app.count("--tm") > 0 && !parseDecimalRange(texts.tm, 0.0, 150.0, rules.tmMin, rules.tmMax))
        return optionError("--tm takes MIN:MAX in degrees C, numbers with 0 <= MIN <= MAX <= 150, not '" + texts.tm +
                           "'");
    if (app.count("--tm-difference") > 0 &&
        (!parseDecimal(texts.tmDifference, rules.tmDifference) || rules.tmDifference > 150.0))
        return optionError("--tm-difference takes degrees C, a number from 0 to 150, not '" + texts.tmDifference +
                           "'");
    if (app.count("--three-prime-plain") > 0) {
        unsigned long long value = 0;
        if (!parseWholeNumber(texts.threePrimePlain, 0, 64, value))
            return optionError("--three-prime-plain takes a whole number from 0 to 64, not '" + texts.threePrimePlain +
                               "'");
        rules.threePrimePlain = static_cast<int32_t>(value);
    }
    if (app.count("--gc") > 0 && !parseDecimalRange(texts.gc, 0.0, 100.0, rules.gcMin, rules.gcMax))
        return optionError("--gc takes MIN:MAX in percent, numbers with 0 <= MIN <= MAX <= 100, not '" + texts.gc +
                           "'");
    if (app.count("--max-run") > 0) {
        unsigned long long value = 0;
        if (!parseWholeNumber(texts.maxRun, 1, 64, value))
            return optionError("--max-run takes a whole number from 1 to 64, not '" + texts.maxRun + "'");
        rules.maxRun = static_cast<int32_t>(value);
    }
    if (app.count("--max-dimer-dg") > 0 && !parseSignedDecimal(texts.maxDimer, -100.0, 0.0, rules.maxDimerDeltaG))
        return optionError("--max-dimer-dg takes kcal/mol, a number from -100 to 0, not '" + texts.maxDimer + "'");
    if (app.count("--max-hairpin-tm") > 0 &&
        (!parseDecimal(texts.maxHairpin, rules.maxHairpinTm) || rules.maxHairpinTm > 150.0))
        return optionError("--max-hairpin-tm takes degrees C, a number from 0 to 150, not '" + texts.maxHairpin + "'");
    if (app.count("--pools") > 0) {
        unsigned long long value = 0;
        if (!parseWholeNumber(texts.pools, 1, 1000, value))
            return optionError("--pools takes a whole number from 1 to 1000, not '" + texts.pools + "'");
        options.pools = static_cast<int32_t>(value);
    }
    return OptionsOutcome::Run;
}

}  // namespace

OptionsOutcome parseOptions(int argc, const char* const* argv, RunOptions& options, std::vector<std::string>& fields) {
    CLI::App app{"", "vorne"};
    // Parsing stops at the first field: everything from there on is the
    // four-field text, which has splitting rules of its own.
    app.prefix_command();
    app.set_help_flag();
    bool help = false;
    bool version = false;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--progress", options.progress);
    bool gcClamp = false;
    bool noGcClamp = false;
    app.add_flag("--gc-clamp", gcClamp);
    app.add_flag("--no-gc-clamp", noGcClamp);
    std::string ampliconText;
    std::string tmText;
    std::string tmDifferenceText;
    std::string threePrimePlainText;
    std::string gcText;
    std::string maxRunText;
    std::string maxDimerText;
    std::string maxHairpinText;
    std::string poolsText;
    std::string threadsText;
    std::string searchText;
    std::string seedText;
    std::string restartsText;
    std::string perPrimerText;
    struct Concentration {
        const char* name;
        const char* unit;
        bool positive;
        double* value;
        std::string text;
    } concentrations[] = {
        {"--monovalent", "mM", false, &options.monovalentMilliMolar, {}},
        {"--divalent", "mM", false, &options.divalentMilliMolar, {}},
        {"--dntp", "mM", false, &options.dntpMilliMolar, {}},
        {"--oligo-concentration", "nM", true, &options.oligoNanoMolar, {}},
    };
    // Every option that takes a value, by its long name. Each keeps all the
    // values it is given, so that a repetition can be named below (CLI11
    // would only call it a mismatch).
    std::vector<std::string> valued;
    const auto addValued = [&](const char* names, std::string& text) {
        valued.push_back(app.add_option(names, text)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->get_name());
    };
    addValued("-t,--threads", threadsText);
    addValued("--max-time", options.maxTimeText);
    addValued("--search", searchText);
    addValued("--seed", seedText);
    addValued("--restarts", restartsText);
    addValued("--details", options.detailsFile);
    addValued("--oligos", options.oligosFile);
    addValued("--oligos-per-primer", perPrimerText);
    for (Concentration& c : concentrations) addValued(c.name, c.text);
    addValued("--pairs", options.pairsFile);
    addValued("--bed", options.bedFile);
    addValued("--reference", options.referenceFile);
    addValued("--html", options.htmlFile);
    addValued("--amplicon", ampliconText);
    addValued("--tm", tmText);
    addValued("--tm-difference", tmDifferenceText);
    addValued("--three-prime-plain", threePrimePlainText);
    addValued("--gc", gcText);
    addValued("--max-run", maxRunText);
    addValued("--max-dimer-dg", maxDimerText);
    addValued("--max-hairpin-tm", maxHairpinText);
    addValued("--pools", poolsText);
    addValued("--dimers", options.dimersFile);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& error) {
        // "--details: 1 required TEXT missing" says it less plainly.
        const std::string what = error.what();
        return optionError(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError& error) {
        return optionError(error.what());
    }
    if (help) {
        std::fputs(HELP_TEXT, stdout);
        return OptionsOutcome::ExitSuccess;
    }
    if (version) {
        std::printf("%s\n", VORNE_VERSION_TEXT);
        return OptionsOutcome::ExitSuccess;
    }

    fields = app.remaining();
    if (!fields.empty() && fields.front() == "--") {
        fields.erase(fields.begin());
    } else if (!fields.empty() && fields.front().size() > 1 && fields.front()[0] == '-') {
        return optionError("Unknown option " + fields.front());
    }
    if (const std::string repeated = repeatedOption(app, valued); !repeated.empty()) return optionError(repeated);

    options.threads = defaultThreads();
    if (app.count("--threads") > 0) {
        unsigned long long value = 0;
        if (!parseWholeNumber(threadsText, 1, 1024, value))
            return optionError("--threads takes a whole number from 1 to 1024, not '" + threadsText + "'");
        options.threads = static_cast<int32_t>(value);
    }
    if (app.count("--max-time") > 0) {
        double seconds = 0.0;
        // Up to 46 days, within the 49 days of the millisecond counter.
        if (!parseDecimal(options.maxTimeText, seconds) || !(seconds > 0.0) || seconds > 4.0e6)
            return optionError("--max-time takes a number of seconds above 0, up to 4000000, not '" +
                               options.maxTimeText + "'");
        options.maxMilliseconds = static_cast<uint32_t>(std::ceil(seconds * 1000.0));
    }
    if (app.count("--search") > 0) {
        if (searchText != "depth-first" && searchText != "thorough")
            return optionError("--search takes depth-first or thorough, not '" + searchText + "'");
        options.thorough = searchText == "thorough";
    }
    if (app.count("--seed") > 0) {
        unsigned long long value = 0;
        if (!parseWholeNumber(seedText, 0, UINT64_MAX, value))
            return optionError("--seed takes a whole number from 0 to 18446744073709551615, not '" + seedText + "'");
        options.seed = value;
    }
    if (app.count("--restarts") > 0) {
        unsigned long long value = 0;
        if (!parseWholeNumber(restartsText, 1, 1000000000, value))
            return optionError("--restarts takes a whole number from 1 to 1000000000, not '" + restartsText + "'");
        options.restarts = static_cast<int64_t>(value);
    }
    if ((app.count("--seed") > 0 || app.count("--restarts") > 0) && !options.thorough)
        return optionError(std::string(app.count("--seed") > 0 ? "--seed" : "--restarts") +
                           " needs --search thorough");
    if (options.thorough && app.count("--max-time") == 0 && options.restarts == 0) {
        options.maxMilliseconds = THOROUGH_DEFAULT_MILLISECONDS;
        options.maxTimeText = std::to_string(THOROUGH_DEFAULT_MILLISECONDS / 1000);
    }
    for (const char* fileOption : {"--details", "--oligos", "--pairs", "--bed", "--reference", "--dimers", "--html"}) {
        if (app.count(fileOption) > 0 && app[fileOption]->as<std::string>().empty())
            return optionError(std::string(fileOption) + " takes a file name");
    }
    if (app.count("--oligos-per-primer") > 0) {
        unsigned long long value = 0;
        if (perPrimerText == "all")
            value = 0;
        else if (!parseWholeNumber(perPrimerText, 1, 1000000, value))
            return optionError("--oligos-per-primer takes a whole number from 1 to 1000000 or all, not '" +
                               perPrimerText + "'");
        if (app.count("--oligos") == 0) return optionError("--oligos-per-primer needs --oligos");
        options.oligosPerPrimer = static_cast<int32_t>(value);
    }
    for (const Concentration& c : concentrations) {
        if (app.count(c.name) > 0 && !parseConcentration(c.text, c.positive, *c.value))
            return optionError(std::string(c.name) + " takes a concentration in " + c.unit + ", a number " +
                               (c.positive ? "above 0, up" : "from 0") + " to 1000000, not '" + c.text + "'");
    }
    return pairOptions(app, options, gcClamp, noGcClamp,
                       {ampliconText, tmText, tmDifferenceText, threePrimePlainText, gcText, maxRunText, maxDimerText,
                        maxHairpinText, poolsText});
}

}  // namespace vorne
