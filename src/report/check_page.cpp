// The check page: the run, the coverage of each pair, the sequences without
// a product.
#include <algorithm>
#include <cstdio>

#include "report/html.hpp"
#include "vorne/report.hpp"

namespace vorne {
namespace {

// The pair names' column of the coverage chart.
constexpr double NAMES_WIDTH = 230.0;
constexpr double BARS_RIGHT = 820.0;
constexpr size_t NAME_SHOWN = 30;

std::string percentText(int64_t part, int64_t whole) {
    // As the summary file writes it.
    return fixedText(whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0, 2);
}

// At most NAME_SHOWN bytes of the name, cut where a character begins.
std::string shortName(const std::string& name) {
    if (name.size() <= NAME_SHOWN) return name;
    size_t cut = NAME_SHOWN - 1;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "…";
}

const char* formatName(PrimerSetFormat format) {
    switch (format) {
        case PrimerSetFormat::Bed: return "primer BED file";
        case PrimerSetFormat::Table: return "pair table";
        case PrimerSetFormat::Oligos: return "FASTA of single oligos";
    }
    return "";
}

void appendFact(std::string& out, std::string_view term, std::string_view escapedValue) {
    out += "<dt>";
    out += term;
    out += "</dt><dd>";
    out += escapedValue;
    out += "</dd>\n";
}

void appendRun(std::string& out, const PrimerSet& set, const CheckSummary& summary, const CheckPageRun& run) {
    const bool oligos = set.format == PrimerSetFormat::Oligos;
    out += "<section id=\"run\">\n<h2>Run</h2>\n<dl class=\"facts\">\n";
    appendFact(out, "Primers",
               "<code>" + htmlEscape(run.primersFile) + "</code>: " + formatName(set.format) + ", " +
                   countText(static_cast<int64_t>(set.pairs.size()), oligos ? "oligo" : "pair",
                             oligos ? "oligos" : "pairs"));
    appendFact(out, "Sequences",
               "<code>" + htmlEscape(run.sequencesFile) + "</code>: " +
                   countText(summary.sequences, "sequence", "sequences") + ", " +
                   countText(summary.letters, "letter", "letters"));
    const MatchRules& match = run.rules.match;
    std::string rules = match.mismatches == 0 ? std::string("no mismatches")
                                              : "at most " + countText(match.mismatches, "mismatch", "mismatches") +
                                                    " a site";
    if (match.mismatches > 0)
        rules += match.threePrime > 0
                     ? ", none among the " + countText(match.threePrime, "3'-most letter", "3'-most letters")
                     : std::string(", anywhere");
    rules += match.lenient ? "; lenient letters (a shared base matches)" : "; strict letters";
    if (!oligos)
        rules += "; products of " + std::to_string(run.rules.productMin) + " to " +
                 std::to_string(run.rules.productMax) + " letters";
    appendFact(out, "Rules", rules);
    appendFact(out, oligos ? "Bound by any oligo" : "Amplified by any pair",
               "<strong>" + std::to_string(summary.amplifiedByAny) + "</strong> of " +
                   std::to_string(summary.sequences) + " (" + percentText(summary.amplifiedByAny, summary.sequences) +
                   " %)");
    appendFact(out, "Time",
               secondsText(run.elapsedMilliseconds) + " on " + countText(summary.threadsStarted, "thread", "threads"));
    appendFact(out, "Program", htmlEscape(run.programVersion));
    out += "</dl>\n</section>\n";
}

void appendCoverageChart(std::string& out, const PrimerSet& set, const CheckSummary& summary) {
    const bool oligos = set.format == PrimerSetFormat::Oligos;
    const int32_t pairs = static_cast<int32_t>(set.pairs.size());
    const int32_t bars = std::min(pairs, CHECK_PAGE_CHART_PAIRS);
    constexpr double rowHeight = 22.0, plotTop = 32.0;
    const double plotBottom = plotTop + (bars + 1) * rowHeight;
    const double height = plotBottom + 46.0;
    const double plotWidth = BARS_RIGHT - NAMES_WIDTH;
    const auto xAt = [&](double percent) { return NAMES_WIDTH + percent / 100.0 * plotWidth; };
    appendChartStart(out, "coverage", "chart", CHART_WIDTH, height,
                     oligos ? "Sequences each oligo binds" : "Sequences each pair amplifies");
    std::string grid;
    for (int percent = 0; percent <= 100; percent += 20) {
        const double x = xAt(percent);
        if (percent > 0) {
            grid += 'M';
            grid += coordinateText(x) + " " + coordinateText(plotTop) + "V" + coordinateText(plotBottom);
        }
        out += "<text class=\"tick\" x=\"" + coordinateText(x) + "\" y=\"" + coordinateText(plotBottom + 15) +
               "\" text-anchor=\"middle\">" + std::to_string(percent) + "</text>";
    }
    out += "<path class=\"grid\" d=\"" + grid + "\"/>";
    const auto bar = [&](int32_t row, const std::string& name, int64_t count, bool any) {
        const double y = plotTop + row * rowHeight;
        const double width = xAt(summary.sequences > 0 ? 100.0 * static_cast<double>(count) / summary.sequences : 0.0) -
                             NAMES_WIDTH;
        out += "<text x=\"" + coordinateText(NAMES_WIDTH - 8) + "\" y=\"" + coordinateText(y + 15) +
               "\" text-anchor=\"end\">";
        appendEscaped(out, shortName(name));
        out += "</text><rect class=\"bar";
        out += any ? " any" : "";
        out += "\" x=\"" + coordinateText(NAMES_WIDTH) + "\" y=\"" + coordinateText(y + 4) + "\" width=\"" +
               coordinateText(width) + "\" height=\"" + coordinateText(rowHeight - 8) + "\"><title>";
        appendEscaped(out, name);
        out += ": " + std::to_string(count) + " of " + std::to_string(summary.sequences) + "</title></rect><text x=\"" +
               coordinateText(NAMES_WIDTH + width + 6) + "\" y=\"" + coordinateText(y + 15) + "\">" +
               std::to_string(count) + " (" + percentText(count, summary.sequences) + " %)</text>";
    };
    for (int32_t p = 0; p < bars; ++p)
        bar(p, set.pairs[static_cast<size_t>(p)].name,
            static_cast<size_t>(p) < summary.amplified.size() ? summary.amplified[static_cast<size_t>(p)] : 0, false);
    bar(bars, oligos ? "any oligo" : "any pair", summary.amplifiedByAny, true);
    out += "<path class=\"axis\" d=\"M" + coordinateText(NAMES_WIDTH) + " " + coordinateText(plotTop) + "V" +
           coordinateText(plotBottom) + "H" + coordinateText(BARS_RIGHT) + "\"/>";
    appendXLabel(out, (NAMES_WIDTH + BARS_RIGHT) / 2, plotBottom + 36,
                 oligos ? "sequences with a site, %" : "sequences with a product, %");
    appendYLabel(out, 18, (plotTop + plotBottom) / 2, oligos ? "oligo" : "pair");
    appendChartEnd(out);
    if (pairs > bars)
        out += "<p class=\"more\">The chart shows the first " + std::to_string(bars) + " of " +
               std::to_string(pairs) + "; the table lists every one.</p>\n";
}

void appendCoverageTable(std::string& out, const PrimerSet& set, const CheckSummary& summary) {
    const bool oligos = set.format == PrimerSetFormat::Oligos;
    out += std::string("<div class=\"table-wrap\"><table id=\"coverage-table\">\n<thead><tr><th>") +
           (oligos ? "Oligo" : "Pair") + "</th><th class=\"num\">" + (oligos ? "Bound" : "Amplified") +
           "</th><th class=\"num\">Sequences</th><th class=\"num\">%</th></tr></thead>\n<tbody>\n";
    const auto row = [&](const std::string& name, int64_t count, const char* className) {
        out += "<tr class=\"";
        out += className;
        out += "\"><td>";
        appendEscaped(out, name);
        out += "</td><td class=\"num\">" + std::to_string(count) + "</td><td class=\"num\">" +
               std::to_string(summary.sequences) + "</td><td class=\"num\">" + percentText(count, summary.sequences) +
               "</td></tr>\n";
    };
    for (size_t p = 0; p < set.pairs.size(); ++p)
        row(set.pairs[p].name, p < summary.amplified.size() ? summary.amplified[p] : 0, "covered");
    row(oligos ? "any oligo" : "any pair", summary.amplifiedByAny, "any");
    out += "</tbody>\n</table></div>\n";
}

void appendUnamplified(std::string& out, const PrimerSet& set, const CheckSummary& summary,
                       const UnamplifiedSequences& unamplified) {
    const bool oligos = set.format == PrimerSetFormat::Oligos;
    out += std::string("<section id=\"unamplified-sequences\">\n<h2>") +
           (oligos ? "Sequences no oligo binds" : "Sequences without a product") + "</h2>\n";
    if (unamplified.count == 0) {
        out += oligos ? "<p>Every sequence has a site of some oligo.</p>\n"
                      : "<p>Every sequence has a product of some pair.</p>\n";
        out += "</section>\n";
        return;
    }
    out += "<p>" + std::to_string(unamplified.count) + " of " + std::to_string(summary.sequences) +
           (oligos ? " sequences have no site of any oligo" : " sequences have no product of any pair") +
           " (the output file shows each side's best site).</p>\n<details><summary>";
    const int64_t listed = static_cast<int64_t>(unamplified.ids.size());
    out += listed < unamplified.count
               ? "The first " + std::to_string(listed) + " of them"
               : countText(unamplified.count, "sequence", "sequences");
    out += "</summary><ol id=\"unamplified\" class=\"ids\">";
    for (size_t i = 0; i < unamplified.ids.size(); ++i) {
        out += "<li><span class=\"n\">" +
               std::to_string(i < unamplified.numbers.size() ? unamplified.numbers[i] : 0) + "</span>";
        if (unamplified.ids[i].empty())
            out += "<i>no name</i>";
        else
            appendEscaped(out, unamplified.ids[i]);
        out += "</li>";
    }
    out += "</ol>";
    if (listed < unamplified.count)
        out += "<p class=\"more\">and " + std::to_string(unamplified.count - listed) + " more, not listed.</p>";
    out += "</details>\n</section>\n";
}

}  // namespace

void noteUnamplified(UnamplifiedSequences& list, const PrimerSet& set, const SequenceCheck& check) {
    for (size_t p = 0; p < set.pairs.size() && p < check.pairs.size(); ++p)
        if (amplifies(check.pairs[p], set.pairs[p])) return;
    ++list.count;
    if (static_cast<int64_t>(list.ids.size()) >= CHECK_PAGE_LISTED) return;
    list.numbers.push_back(check.index + 1);
    list.ids.push_back(check.id);
}

std::string formatCheckPage(const PrimerSet& set, const CheckSummary& summary, const UnamplifiedSequences& unamplified,
                            const CheckPageRun& run) {
    std::string out;
    appendPageStart(out, "vorne-check: " + run.primersFile + " on " + run.sequencesFile);
    out += "<header><h1>Check of <code>";
    appendEscaped(out, run.primersFile);
    out += "</code> on <code>";
    appendEscaped(out, run.sequencesFile);
    out += "</code></h1></header>\n";
    appendRun(out, set, summary, run);
    out += "<section id=\"coverage-section\">\n<h2>Coverage</h2>\n";
    appendCoverageChart(out, set, summary);
    appendCoverageTable(out, set, summary);
    out += "</section>\n";
    appendUnamplified(out, set, summary, unamplified);
    out += "<footer>Made by ";
    appendEscaped(out, run.programVersion);
    out += ".</footer>\n";
    appendPageEnd(out);
    return out;
}

}  // namespace vorne
