#include "cli/check_options.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/check_messages.hpp"
#include "cli/option_values.hpp"
#include "cli/platform.hpp"

namespace vorne {

namespace {

constexpr const char* CHECK_HELP_TEXT =
    "Usage: vorne-check [OPTIONS] PRIMERS SEQUENCES OUTPUT\n"
    "\n"
    "Checks a primer set against nucleotide sequences (in-silico PCR): for every\n"
    "sequence and pair, where the primers bind and the product they make, with\n"
    "degenerate letters in primers and sequences alike.\n"
    "\n"
    "PRIMERS    a primer BED file (chrom, start, end, name PREFIX_N_LEFT[_k] or\n"
    "           PREFIX_N_RIGHT[_k], pool, strand, sequence; pairs by name), a table\n"
    "           of pairs (name, forward, reverse), or a FASTA file of single oligos\n"
    "           (each checked alone, no products); told apart by their content\n"
    "SEQUENCES  FASTA, plain or gzip-compressed, of any size; IUPAC letters in\n"
    "           either case, u read as t; the gap characters - and . are dropped\n"
    "OUTPUT     a TSV file: one row per sequence and pair (see vorne-check(1))\n"
    "\n"
    "Options:\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "  -t, --threads N         threads, 1 to 1024 (default: one for each CPU the\n"
    "                          process may run on)\n"
    "      --mismatches K      at most K mismatching letters per primer site,\n"
    "                          0 to 64 (default 0); no gaps\n"
    "      --three-prime N     none of them among the primer's N 3'-most letters,\n"
    "                          0 to 64 (default 3; 0: anywhere)\n"
    "      --product MIN:MAX   product lengths allowed, from the forward primer's\n"
    "                          5' end to the reverse primer's, in letters\n"
    "                          (default 50:3000)\n"
    "      --lenient           a sequence letter matches a primer letter when they\n"
    "                          share a base (default: when each of its bases is one\n"
    "                          the primer letter allows, so an n matches only an n)\n"
    "      --summary FILE      also write the per-pair summary to FILE (TSV)\n"
    "      --dimers FILE       also write every 3' dimer between the set's oligos\n"
    "                          more stable than --max-dimer-dg and every hairpin\n"
    "                          melting above --max-hairpin-tm, over all variants\n"
    "                          (TSV; 50 mM Na+, 1.5 mM Mg2+, 0.6 mM dNTPs, 250 nM)\n"
    "      --max-dimer-dg DG   kcal/mol at 37 C, -100 to 0 (default -9)\n"
    "      --max-hairpin-tm C  degrees C, 0 to 150 (default 45)\n"
    "      --html FILE         also write a page of the check for a browser: each\n"
    "                          pair's coverage, the sequences without a product\n"
    "      --progress          show a status line on standard error even when it\n"
    "                          is not a terminal\n"
    "  --                      end of the options\n"
    "\n"
    "The summary (per pair the sequences amplified, and the set's coverage) goes\n"
    "to standard error. Exit status: 0 success, 1 input or output failure,\n"
    "2 command-line failure, 128 + N stopped by signal N; nothing is written\n"
    "unless the check is complete.\n";

CheckOptionsOutcome checkOptionError(const std::string& text) {
    showMessage(TITLE_CHECK_COMMAND_LINE, text + " (see vorne-check --help)");
    return CheckOptionsOutcome::ExitUsage;
}

// "MIN:MAX", both whole numbers, 1 <= MIN <= MAX <= 1e9.
bool parseProductRange(const std::string& text, int64_t& min, int64_t& max) {
    unsigned long long low = 0;
    unsigned long long high = 0;
    if (!parseWholeRange(text, 1, 1000000000, low, high)) return false;
    min = static_cast<int64_t>(low);
    max = static_cast<int64_t>(high);
    return true;
}

}  // namespace

CheckOptionsOutcome parseCheckOptions(int argc, const char* const* argv, CheckOptions& options) {
    CLI::App app{"", "vorne-check"};
    app.set_help_flag();
    app.allow_extras();
    bool help = false;
    bool version = false;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--progress", options.progress);
    app.add_flag("--lenient", options.rules.match.lenient);
    std::string threadsText;
    std::string mismatchesText;
    std::string threePrimeText;
    std::string productText;
    std::string maxDimerText;
    std::string maxHairpinText;
    std::vector<std::string> valued;
    const auto addValued = [&](const char* names, std::string& text) {
        valued.push_back(app.add_option(names, text)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->get_name());
    };
    addValued("-t,--threads", threadsText);
    addValued("--mismatches", mismatchesText);
    addValued("--three-prime", threePrimeText);
    addValued("--product", productText);
    addValued("--summary", options.summaryFile);
    addValued("--dimers", options.dimersFile);
    addValued("--max-dimer-dg", maxDimerText);
    addValued("--max-hairpin-tm", maxHairpinText);
    addValued("--html", options.htmlFile);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& error) {
        const std::string what = error.what();
        return checkOptionError(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError& error) {
        return checkOptionError(error.what());
    }
    if (help) {
        std::fputs(CHECK_HELP_TEXT, stdout);
        return CheckOptionsOutcome::ExitSuccess;
    }
    if (version) {
        std::printf("%s\n", CHECK_VERSION_TEXT);
        return CheckOptionsOutcome::ExitSuccess;
    }
    // Whatever CLI11 did not take: the files, and unknown options before "--".
    std::vector<std::string> files;
    bool afterSeparator = false;
    for (const std::string& argument : app.remaining()) {
        if (!afterSeparator && argument == "--") {
            afterSeparator = true;
            continue;
        }
        if (!afterSeparator && argument.size() > 1 && argument[0] == '-')
            return checkOptionError("Unknown option " + argument);
        files.push_back(argument);
    }
    if (const std::string repeated = repeatedOption(app, valued); !repeated.empty()) return checkOptionError(repeated);

    options.threads = defaultThreads();
    unsigned long long value = 0;
    if (app.count("--threads") > 0) {
        if (!parseWholeNumber(threadsText, 1, 1024, value))
            return checkOptionError("--threads takes a whole number from 1 to 1024, not '" + threadsText + "'");
        options.threads = static_cast<int32_t>(value);
    }
    if (app.count("--mismatches") > 0) {
        if (!parseWholeNumber(mismatchesText, 0, MAX_MATCH_PRIMER_LENGTH, value))
            return checkOptionError("--mismatches takes a whole number from 0 to 64, not '" + mismatchesText + "'");
        options.rules.match.mismatches = static_cast<int32_t>(value);
    }
    if (app.count("--three-prime") > 0) {
        if (!parseWholeNumber(threePrimeText, 0, MAX_MATCH_PRIMER_LENGTH, value))
            return checkOptionError("--three-prime takes a whole number from 0 to 64, not '" + threePrimeText + "'");
        options.rules.match.threePrime = static_cast<int32_t>(value);
    }
    if (app.count("--product") > 0 && !parseProductRange(productText, options.rules.productMin, options.rules.productMax))
        return checkOptionError("--product takes MIN:MAX, whole numbers with 1 <= MIN <= MAX <= 1000000000, not '" +
                                productText + "'");
    for (const char* fileOption : {"--summary", "--html", "--dimers"}) {
        if (app.count(fileOption) > 0 && app[fileOption]->as<std::string>().empty())
            return checkOptionError(std::string(fileOption) + " takes a file name");
    }
    for (const char* rule : {"--max-dimer-dg", "--max-hairpin-tm"}) {
        if (app.count(rule) > 0 && options.dimersFile.empty())
            return checkOptionError(std::string(rule) + " needs --dimers");
    }
    if (app.count("--max-dimer-dg") > 0 && !parseSignedDecimal(maxDimerText, -100.0, 0.0, options.maxDimerDeltaG))
        return checkOptionError("--max-dimer-dg takes kcal/mol, a number from -100 to 0, not '" + maxDimerText + "'");
    if (app.count("--max-hairpin-tm") > 0 &&
        (!parseDecimal(maxHairpinText, options.maxHairpinTm) || options.maxHairpinTm > 150.0))
        return checkOptionError("--max-hairpin-tm takes degrees C, a number from 0 to 150, not '" + maxHairpinText +
                                "'");
    if (files.size() != 3) {
        showMessage(TITLE_CHECK_COMMAND_LINE, MSG_CHECK_USAGE);
        return CheckOptionsOutcome::ExitUsage;
    }
    options.primersFile = files[0];
    options.sequencesFile = files[1];
    options.outputFile = files[2];
    for (const std::string* file : {&options.primersFile, &options.sequencesFile, &options.outputFile}) {
        if (file->empty()) return checkOptionError("A file name is empty");
    }
    return CheckOptionsOutcome::Run;
}

}  // namespace vorne
