// The design page: the run, the charts of primer sizes and of the thorough
// search, a track per primer, the pairs.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include "codes/base_codes.hpp"
#include "profile/profile_store.hpp"
#include "profile/trim.hpp"
#include "report/html.hpp"
#include "vorne/report.hpp"

namespace vorne {
namespace {

constexpr double PLOT_WIDTH = CHART_WIDTH - CHART_LEFT - CHART_RIGHT;
// Tracks of primers up to this many positions show their letters.
constexpr int32_t LETTERS_UP_TO = 90;

std::string numberText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string rangeText(double low, double high, int decimals) {
    const std::string a = fixedText(low, decimals);
    const std::string b = fixedText(high, decimals);
    return a == b ? a : a + "–" + b;
}

void appendFact(std::string& out, std::string_view term, std::string_view escapedValue) {
    out += "<dt>";
    out += term;
    out += "</dt><dd>";
    out += escapedValue;
    out += "</dd>\n";
}

// The members of each primer, in file order.
std::vector<std::vector<int32_t>> primerMembers(const DesignResult& result) {
    std::vector<std::vector<int32_t>> members(result.primers.size());
    for (size_t s = 0; s < result.assignment.size(); ++s) {
        const int32_t k = result.assignment[s];
        if (k >= 0 && static_cast<size_t>(k) < members.size()) members[static_cast<size_t>(k)].push_back(static_cast<int32_t>(s));
    }
    return members;
}

const PrimerPairDesign* pairOf(const std::vector<PrimerPairDesign>& pairs, size_t k) {
    return k < pairs.size() && pairs[k].primer == static_cast<int32_t>(k) ? &pairs[k] : nullptr;
}

// A note's headline: what it says before the tallies.
std::string_view noteHeadline(std::string_view note) { return note.substr(0, note.find("; ")); }

uint64_t windowDegeneracy(const BaseMask* masks, int32_t length) {
    uint64_t degeneracy = 1;
    for (int32_t i = 0; i < length; ++i) {
        const uint64_t bases = static_cast<uint64_t>(std::popcount(static_cast<unsigned>(masks[i] & 15)));
        degeneracy = degeneracy > std::numeric_limits<uint64_t>::max() / 4 ? std::numeric_limits<uint64_t>::max()
                                                                            : degeneracy * std::max<uint64_t>(bases, 1);
    }
    return degeneracy;
}

// ------------------------------------------------------------------ the run

void appendRun(std::string& out, const Sequences& sequences, const DesignResult& result,
               const std::vector<PrimerPairDesign>& pairs, const DesignPageRun& run) {
    const int32_t count = sequences.count();
    size_t shortest = 0, longest = 0;
    for (int32_t s = 0; s < count; ++s) {
        const size_t length = sequences.masks[static_cast<size_t>(s)].size();
        shortest = s == 0 ? length : std::min(shortest, length);
        longest = std::max(longest, length);
    }
    const DesignParams& params = result.params;
    out += "<section id=\"run\">\n<h2>Run</h2>\n<dl class=\"facts\">\n";
    std::string input = "<code>" + htmlEscape(run.inputFile) + "</code>: " + countText(count, "sequence", "sequences") +
                        " of " + (shortest == longest ? std::to_string(longest) : std::to_string(shortest) + " to " +
                                                                                     std::to_string(longest)) +
                        " letters";
    appendFact(out, "Input", input);
    appendFact(out, "Parameters",
               "<var>l_min</var> " + std::to_string(params.primerLengthParam) + ", <var>d_max</var> " +
                   std::to_string(params.maxDegeneracy));
    std::string search = result.thorough ? "thorough, seed " + std::to_string(params.seed) : std::string("depth-first");
    if (result.thorough && params.restarts > 0) search += ", at most " + countText(params.restarts, "restart", "restarts");
    if (run.maxMilliseconds > 0) search += ", time budget " + secondsText(run.maxMilliseconds);
    appendFact(out, "Search", search);
    const char* outcome = "complete";
    switch (result.outcome) {
        case DesignOutcome::Complete: break;
        case DesignOutcome::BudgetSpent: outcome = "the time budget was spent: the best set found so far"; break;
        case DesignOutcome::Interrupted: outcome = "interrupted: the best set found so far"; break;
        case DesignOutcome::OutOfMemory: outcome = "out of memory: no primers"; break;
    }
    appendFact(out, "Outcome", outcome);
    appendFact(out, "Primers",
               "<strong>" + std::to_string(result.primers.size()) + "</strong> for " +
                   countText(static_cast<int64_t>(result.assignment.size()), "sequence", "sequences"));
    if (result.thorough) {
        const ThoroughReport& report = result.thoroughReport;
        appendFact(out, "Depth-first search", countText(report.depthFirstPrimerCount, "primer", "primers"));
        if (report.boundComputed) {
            std::string bound = "<strong>" + std::to_string(report.lowerBound) + "</strong> (pairwise " +
                                std::to_string(report.pairwiseBound) + ", cover " +
                                (report.coverBound > 0 ? std::to_string(report.coverBound) : std::string("not used")) +
                                "): " + (report.provenOptimal ? "proven optimal" : "not proven optimal");
            appendFact(out, "Lower bound", bound);
            appendFact(out, "Restarts", std::to_string(report.restarts));
        } else {
            appendFact(out, "Lower bound", "not computed: the budget ended the depth-first search");
        }
    }
    appendFact(out, "Search time",
               secondsText(result.elapsedMilliseconds) + " on " +
                   countText(result.threadsStarted, "thread", "threads"));
    if (pairs.empty()) {
        appendFact(out, "Pairs", "not designed");
    } else {
        const int64_t found = std::count_if(pairs.begin(), pairs.end(), [](const PrimerPairDesign& p) { return p.found; });
        const PairRules& r = run.pairRules;
        const TmConditions& c = run.conditions;
        appendFact(out, "Pairs",
                   std::to_string(found) + " of " + countText(static_cast<int64_t>(pairs.size()), "primer", "primers") +
                       " <span class=\"more\">(product " + std::to_string(r.ampliconMin) + "–" +
                       std::to_string(r.ampliconMax) + ", Tm " + numberText(r.tmMin) + "–" + numberText(r.tmMax) +
                       " °C, ΔTm at most " + numberText(r.tmDifference) + " °C, " +
                       countText(r.threePrimePlain, "plain 3'-most letter", "plain 3'-most letters") + ", GC " +
                       numberText(r.gcMin) + "–" + numberText(r.gcMax) + " %" +
                       (r.gcClamp ? ", GC clamp" : ", no GC clamp") + ", runs of at most " + std::to_string(r.maxRun) +
                       "; Tm at " + numberText(c.monovalentMilliMolar) + " mM Na+, " +
                       numberText(c.divalentMilliMolar) + " mM Mg2+, " + numberText(c.dntpMilliMolar) + " mM dNTP, " +
                       numberText(c.oligoNanoMolar) + " nM oligo)</span>");
    }
    appendFact(out, "Program", htmlEscape(run.programVersion));
    out += "</dl>\n</section>\n";
}

// ---------------------------------------------------------------- the charts

constexpr double HALF_PLOT_WIDTH = HALF_CHART_WIDTH - CHART_LEFT - CHART_RIGHT;
constexpr double HALF_PLOT_RIGHT = HALF_CHART_WIDTH - CHART_RIGHT;

// Ticks of a value axis from 0 to `top` along y, with grid lines, in a chart
// of half width.
void appendValueAxis(std::string& out, double top, double step, double plotTop, double plotBottom) {
    std::string grid, labels;
    for (double v = 0.0; v <= top + step / 1000.0; v += step) {
        const double y = plotBottom - v / top * (plotBottom - plotTop);
        if (v > 0.0) grid += "M" + coordinateText(CHART_LEFT) + " " + coordinateText(y) + "H" + coordinateText(HALF_PLOT_RIGHT);
        labels += "<text class=\"tick\" x=\"" + coordinateText(CHART_LEFT - 6) + "\" y=\"" + coordinateText(y + 4) +
                  "\" text-anchor=\"end\">" + numberText(v) + "</text>";
    }
    if (!grid.empty()) out += "<path class=\"grid\" d=\"" + grid + "\"/>";
    out += labels;
    out += "<path class=\"axis\" d=\"M" + coordinateText(CHART_LEFT) + " " + coordinateText(plotTop) + "V" +
           coordinateText(plotBottom) + "H" + coordinateText(HALF_PLOT_RIGHT) + "\"/>";
}

void appendSizesChart(std::string& out, const std::vector<std::vector<int32_t>>& members) {
    const int32_t primers = static_cast<int32_t>(members.size());
    const int32_t bars = std::min(primers, DESIGN_PAGE_CHART_PRIMERS);
    size_t largest = 1;
    for (int32_t k = 0; k < bars; ++k) largest = std::max(largest, members[static_cast<size_t>(k)].size());
    const double plotTop = 36.0, plotBottom = 196.0, height = 244.0;
    const double step = tickStep(static_cast<double>(largest), 5);
    const double top = std::ceil(static_cast<double>(largest) / step) * step;
    out += "<figure class=\"chart\">\n";
    appendChartStart(out, "sizes", "chart", HALF_CHART_WIDTH, height, "Sequences per primer");
    appendValueAxis(out, top, step, plotTop, plotBottom);
    const double slot = HALF_PLOT_WIDTH / std::max(bars, 1);
    const int32_t labelEvery = std::max(1, static_cast<int32_t>(std::ceil(bars / 20.0)));
    for (int32_t k = 0; k < bars; ++k) {
        const double size = static_cast<double>(members[static_cast<size_t>(k)].size());
        const double h = size / top * (plotBottom - plotTop);
        const double x = CHART_LEFT + k * slot + slot * 0.1;
        out += "<rect class=\"bar\" x=\"" + coordinateText(x) + "\" y=\"" + coordinateText(plotBottom - h) +
               "\" width=\"" + coordinateText(std::max(slot * 0.8, 0.5)) + "\" height=\"" + coordinateText(h) +
               "\"><title>Primer " + std::to_string(k + 1) + ": " +
               countText(static_cast<int64_t>(size), "sequence", "sequences") + "</title></rect>";
        if (k % labelEvery == 0 || bars <= 20)
            out += "<text class=\"tick\" x=\"" + coordinateText(CHART_LEFT + (k + 0.5) * slot) + "\" y=\"" +
                   coordinateText(plotBottom + 15) + "\" text-anchor=\"middle\">" + std::to_string(k + 1) + "</text>";
    }
    appendXLabel(out, CHART_LEFT + HALF_PLOT_WIDTH / 2, plotBottom + 36, "primer, in report order");
    appendYLabel(out, 18, (plotTop + plotBottom) / 2, "sequences");
    appendChartEnd(out);
    if (primers > bars)
        out += "<figcaption class=\"more\">The first " + std::to_string(bars) + " of " + std::to_string(primers) +
               " primers.</figcaption>\n";
    out += "</figure>\n";
}

void appendHistoryChart(std::string& out, const DesignResult& result) {
    const ThoroughReport& report = result.thoroughReport;
    out += "<figure class=\"chart\">\n";
    if (!result.thorough || report.improvements.empty()) {
        out += "<p id=\"no-history\" class=\"more\">";
        out += result.thorough ? "The budget ended the depth-first search: no restarts ran."
                               : "The depth-first search keeps no history; a thorough search (<code>--search "
                                 "thorough</code>) charts its primers against its restarts here.";
        out += "</p>\n</figure>\n";
        return;
    }
    const std::vector<ThoroughImprovement>& points = report.improvements;
    const double plotTop = 36.0, plotBottom = 196.0, height = 244.0;
    const double restarts = static_cast<double>(std::max<int64_t>(report.restarts, 1));
    const double most = std::max(1, points.front().primers);
    const double yStep = tickStep(most, 5);
    const double yTop = std::ceil(most / yStep) * yStep;
    const auto xAt = [&](double r) { return CHART_LEFT + r / restarts * HALF_PLOT_WIDTH; };
    const auto yAt = [&](double p) { return plotBottom - p / yTop * (plotBottom - plotTop); };
    appendChartStart(out, "history", "chart", HALF_CHART_WIDTH, height, "Primers against restarts (thorough search)");
    appendValueAxis(out, yTop, yStep, plotTop, plotBottom);
    const double xStep = tickStep(restarts, 6);
    for (double r = 0.0; r <= restarts + xStep / 1000.0; r += xStep)
        out += "<text class=\"tick\" x=\"" + coordinateText(xAt(r)) + "\" y=\"" + coordinateText(plotBottom + 15) +
               "\" text-anchor=\"middle\">" + numberText(r) + "</text>";
    if (report.boundComputed && report.lowerBound > 0) {
        out += "<path class=\"bound\" d=\"M" + coordinateText(CHART_LEFT) + " " + coordinateText(yAt(report.lowerBound)) +
               "H" + coordinateText(HALF_PLOT_RIGHT) + "\"/><text x=\"" +
               coordinateText(HALF_PLOT_RIGHT - 4) + "\" y=\"" + coordinateText(yAt(report.lowerBound) + 14) +
               "\" text-anchor=\"end\">lower bound " + std::to_string(report.lowerBound) + "</text>";
    }
    std::string line = "M" + coordinateText(xAt(0)) + " " + coordinateText(yAt(points.front().primers));
    for (size_t i = 1; i < points.size(); ++i)
        line += "H" + coordinateText(xAt(static_cast<double>(points[i].restarts))) + "V" +
                coordinateText(yAt(points[i].primers));
    line += "H" + coordinateText(xAt(restarts));
    out += "<path class=\"line\" d=\"" + line + "\"/>";
    std::string steps;
    for (size_t i = 0; i < points.size(); ++i) {
        const ThoroughImprovement& p = points[i];
        out += "<circle class=\"step\" cx=\"" + coordinateText(xAt(static_cast<double>(p.restarts))) + "\" cy=\"" +
               coordinateText(yAt(p.primers)) + "\" r=\"4\"><title>" + countText(p.primers, "primer", "primers") +
               (i == 0 ? std::string(" (depth-first search)") : " after " + countText(p.restarts, "restart", "restarts")) +
               ", " + secondsText(p.elapsedMilliseconds) + "</title></circle>";
        if (i > 0) steps += "; ";
        steps += countText(p.primers, "primer", "primers") +
                 (i == 0 ? std::string(" from the depth-first search")
                         : " after " + countText(p.restarts, "restart", "restarts")) +
                 " (" + secondsText(p.elapsedMilliseconds) + ")";
    }
    appendXLabel(out, CHART_LEFT + HALF_PLOT_WIDTH / 2, plotBottom + 36, "restarts");
    appendYLabel(out, 18, (plotTop + plotBottom) / 2, "primers");
    appendChartEnd(out);
    out += "<figcaption class=\"more\">" + steps + "; " + countText(report.restarts, "restart", "restarts") +
           " in all.</figcaption>\n</figure>\n";
}

// ---------------------------------------------------------------- the tracks

void appendLegend(std::string& out) {
    out += "<p class=\"legend\"><span style=\"--c:var(--blue)\">degeneracy of a position, bits (0: one base, 2: any)</span>"
           "<span style=\"--c:var(--vermillion)\">break flag</span>"
           "<span style=\"--c:var(--blue)\">plain window</span>"
           "<span style=\"--c:var(--sky)\">degenerate window</span>"
           "<span style=\"--c:var(--green)\">forward oligo (F)</span>"
           "<span style=\"--c:var(--purple)\">reverse oligo (R)</span>"
           "<span style=\"--c:var(--orange)\">product</span></p>\n";
}

std::string oligoText(const PairOligo& oligo) {
    return "<code class=\"seq\">5'-" + oligo.letters + "-3'</code> at " + std::to_string(oligo.start + 1) + ", Tm " +
           fixedText(oligo.tmMean, 1) + " °C (" + rangeText(oligo.tmMin, oligo.tmMax, 1) + "), " +
           countText(static_cast<int64_t>(oligo.degeneracy), "variant", "variants") + ", GC " +
           rangeText(oligo.gcMin, oligo.gcMax, 1) + " %";
}

struct TrackFigures {
    int32_t windows = 0;
    int32_t breaks = 0;
};

TrackFigures trackFigures(const DesignedPrimer& primer, int32_t L, double limitBits) {
    TrackFigures figures;
    const int32_t length = static_cast<int32_t>(primer.masks.size());
    for (int32_t s = 0; s + L <= length; ++s)
        if (isAdmissibleWindow(primer.masks.data(), primer.breaks.data(), s, L, limitBits)) ++figures.windows;
    for (uint8_t flag : primer.breaks) figures.breaks += flag != 0;
    return figures;
}

void appendTrack(std::string& out, size_t k, const DesignedPrimer& primer, int32_t L, double limitBits,
                 const PrimerPairDesign* pair, bool pairsDesigned) {
    const int32_t length = static_cast<int32_t>(primer.masks.size());
    const double unit = PLOT_WIDTH / std::max(length, 1);
    const auto xAt = [&](double position) { return CHART_LEFT + position * unit; };

    // Windows in lanes: each into the first lane it does not overlap.
    std::vector<int32_t> starts, lanes, laneEnds;
    for (int32_t s = 0; s + L <= length; ++s) {
        if (!isAdmissibleWindow(primer.masks.data(), primer.breaks.data(), s, L, limitBits)) continue;
        size_t lane = 0;
        while (lane < laneEnds.size() && laneEnds[lane] > s) ++lane;
        if (lane == laneEnds.size()) laneEnds.push_back(0);
        laneEnds[lane] = s + L;
        starts.push_back(s);
        lanes.push_back(static_cast<int32_t>(lane));
    }
    const double laneCount = static_cast<double>(std::max<size_t>(laneEnds.size(), 1));
    const double laneHeight = std::clamp(60.0 / laneCount, 2.0, 6.0);

    const double degreeTop = 32.0, degreeBase = degreeTop + 48.0;
    double y = degreeBase + 6.0;
    const bool letters = length <= LETTERS_UP_TO;
    const double lettersY = y + 10.0;
    if (letters) y += 16.0;
    const double breakTop = y;
    y += 18.0;
    const double windowTop = y;
    y += laneCount * laneHeight + 8.0;
    const double pairTop = y;
    y += 44.0;
    const double axisY = y;
    const double height = axisY + 44.0;

    const std::string title = "Primer " + std::to_string(k + 1) + " along its " +
                              countText(length, "position", "positions");
    appendChartStart(out, "track-" + std::to_string(k + 1), "track", CHART_WIDTH, height, title);

    // Degeneracy, one step per position.
    const double bitsHeight = (degreeBase - degreeTop) / 2.0;
    out += "<path class=\"grid\" d=\"M" + coordinateText(CHART_LEFT) + " " + coordinateText(degreeTop) + "H" +
           coordinateText(CHART_WIDTH - CHART_RIGHT) + "M" + coordinateText(CHART_LEFT) + " " +
           coordinateText(degreeBase - bitsHeight) + "H" + coordinateText(CHART_WIDTH - CHART_RIGHT) + "\"/>";
    std::string steps = "M" + coordinateText(xAt(0)) + " " + coordinateText(degreeBase);
    for (int32_t i = 0; i < length; ++i)
        steps += "V" + coordinateText(degreeBase - degeneracyBits(primer.masks[static_cast<size_t>(i)]) * bitsHeight) +
                 "H" + coordinateText(xAt(i + 1));
    steps += "V" + coordinateText(degreeBase) + "Z";
    out += "<path class=\"deg\" d=\"" + steps + "\"/>";
    for (int bits = 0; bits <= 2; ++bits)
        out += "<text class=\"tick\" x=\"" + coordinateText(CHART_LEFT - 6) + "\" y=\"" +
               coordinateText(degreeBase - bits * bitsHeight + 4) + "\" text-anchor=\"end\">" + std::to_string(bits) +
               "</text>";
    appendYLabel(out, 24, (degreeTop + degreeBase) / 2, "bits");
    out += "<path class=\"axis\" d=\"M" + coordinateText(CHART_LEFT) + " " + coordinateText(degreeTop) + "V" +
           coordinateText(degreeBase) + "\"/>";

    if (letters) {
        std::string xs, text;
        for (int32_t i = 0; i < length; ++i) {
            if (i > 0) xs += ' ';
            xs += coordinateText(xAt(i + 0.5));
            text += maskLetter(primer.masks[static_cast<size_t>(i)]);
        }
        out += "<text class=\"letters\" x=\"" + xs + "\" y=\"" + coordinateText(lettersY) +
               "\" text-anchor=\"middle\">" + text + "</text>";
    }

    const auto rowLabel = [&](double top, double rowHeight, const char* label) {
        out += "<text class=\"tick\" x=\"" + coordinateText(CHART_LEFT - 6) + "\" y=\"" +
               coordinateText(top + rowHeight / 2 + 4) + "\" text-anchor=\"end\">" + label + "</text>";
    };
    rowLabel(breakTop, 12.0, "breaks");
    for (int32_t i = 0; i < length; ++i)
        if (primer.breaks[static_cast<size_t>(i)] != 0)
            out += "<path class=\"brk\" d=\"M" + coordinateText(xAt(i)) + " " + coordinateText(breakTop) + "v12\"/>";

    rowLabel(windowTop, laneCount * laneHeight, "windows");
    const std::string windowWidth = coordinateText(std::max(L * unit, 0.5));
    const std::string windowHeight = coordinateText(std::max(laneHeight * 0.75, 1.5));
    for (size_t w = 0; w < starts.size(); ++w) {
        const bool plain = windowDegeneracy(primer.masks.data() + starts[w], L) == 1;
        out += plain ? "<rect class=\"w p\" x=\"" : "<rect class=\"w\" x=\"";
        out += coordinateText(xAt(starts[w])) + "\" y=\"" + coordinateText(windowTop + lanes[w] * laneHeight) +
               "\" width=\"" + windowWidth + "\" height=\"" + windowHeight + "\"/>";
    }

    rowLabel(pairTop, 12.0, "pair");
    if (pair != nullptr && pair->found) {
        const double forwardX = xAt(pair->forward.start);
        const double reverseEnd = xAt(pair->reverse.start + L);
        out += "<path class=\"product\" d=\"M" + coordinateText(forwardX) + " " + coordinateText(pairTop + 6) + "H" +
               coordinateText(reverseEnd) + "\"/>";
        for (const PairOligo* oligo : {&pair->forward, &pair->reverse}) {
            const bool forward = oligo == &pair->forward;
            out += std::string("<rect class=\"") + (forward ? "fwd" : "rev") + "\" x=\"" +
                   coordinateText(xAt(oligo->start)) + "\" y=\"" + coordinateText(pairTop) + "\" width=\"" +
                   coordinateText(std::max(L * unit, 2.0)) + "\" height=\"12\"><title>" +
                   (forward ? "forward " : "reverse ") + oligo->letters + "</title></rect>";
        }
        out += "<text x=\"" + coordinateText(forwardX) + "\" y=\"" + coordinateText(pairTop + 26) + "\">F " +
               fixedText(pair->forward.tmMean, 1) + " °C, " +
               countText(static_cast<int64_t>(pair->forward.degeneracy), "variant", "variants") + "</text>";
        out += "<text x=\"" + coordinateText(reverseEnd) + "\" y=\"" + coordinateText(pairTop + 40) +
               "\" text-anchor=\"end\">R " + fixedText(pair->reverse.tmMean, 1) + " °C, " +
               countText(static_cast<int64_t>(pair->reverse.degeneracy), "variant", "variants") + "</text>";
    } else {
        out += "<text class=\"tick\" x=\"" + coordinateText(CHART_LEFT + 4) + "\" y=\"" + coordinateText(pairTop + 10) + "\">";
        if (pair != nullptr) {
            out += "no pair: ";
            appendEscaped(out, noteHeadline(pair->note));
        } else {
            out += pairsDesigned ? "no pair" : "pairs not designed";
        }
        out += "</text>";
    }

    // Positions from 1, ticked at the centre of their column.
    out += "<path class=\"axis\" d=\"M" + coordinateText(CHART_LEFT) + " " + coordinateText(axisY) + "H" +
           coordinateText(CHART_WIDTH - CHART_RIGHT) + "\"/>";
    const int32_t step = static_cast<int32_t>(tickStep(length, 10));
    std::string ticks;
    for (int32_t p = 1; p <= length; p = p == 1 && step > 2 ? step : p + step) {
        const double x = xAt(p - 0.5);
        ticks += "M" + coordinateText(x) + " " + coordinateText(axisY) + "v4";
        out += "<text class=\"tick\" x=\"" + coordinateText(x) + "\" y=\"" + coordinateText(axisY + 16) +
               "\" text-anchor=\"middle\">" + std::to_string(p) + "</text>";
    }
    out += "<path class=\"axis\" d=\"" + ticks + "\"/>";
    appendXLabel(out, CHART_LEFT + PLOT_WIDTH / 2, axisY + 34, "position in the primer");
    appendChartEnd(out);
}

void appendMembers(std::string& out, const Sequences& sequences, const std::vector<int32_t>& members) {
    out += "<details class=\"members\"><summary>" + countText(static_cast<int64_t>(members.size()), "sequence", "sequences") +
           "</summary><ol class=\"ids\">";
    for (int32_t s : members) {
        out += "<li><span class=\"n\">" + std::to_string(s + 1) + "</span>";
        const std::string& name = static_cast<size_t>(s) < sequences.names.size() ? sequences.names[static_cast<size_t>(s)]
                                                                                   : std::string();
        if (name.empty())
            out += "<i>no name</i>";
        else
            appendEscaped(out, name);
        out += "</li>";
    }
    out += "</ol></details>\n";
}

void appendPrimers(std::string& out, const Sequences& sequences, const DesignResult& result,
                   const std::vector<PrimerPairDesign>& pairs, const std::vector<std::vector<int32_t>>& members) {
    const int32_t L = result.params.primerLengthParam;
    const double limitBits = limitBitsForDegeneracy(result.params.maxDegeneracy);
    out += "<section id=\"primers\">\n<h2>Primers</h2>\n";
    appendLegend(out);
    int64_t drawn = 0;
    for (size_t k = 0; k < result.primers.size(); ++k) {
        const DesignedPrimer& primer = result.primers[k];
        const int64_t length = static_cast<int64_t>(primer.masks.size());
        const TrackFigures figures = trackFigures(primer, L, limitBits);
        const PrimerPairDesign* pair = pairOf(pairs, k);
        out += "<section class=\"primer\" id=\"primer-" + std::to_string(k + 1) + "\">\n<h3>Primer " +
               std::to_string(k + 1) + " <span class=\"muted\">— " +
               countText(static_cast<int64_t>(members[k].size()), "sequence", "sequences") + ", " +
               countText(length, "position", "positions") + ", " +
               countText(figures.windows, "admissible window", "admissible windows") + ", " +
               countText(figures.breaks, "break flag", "break flags") + "</span></h3>\n";
        drawn += length;
        const bool tracked = drawn <= DESIGN_PAGE_TRACK_POSITIONS;
        if (tracked)
            appendTrack(out, k, primer, L, limitBits, pair, !pairs.empty());
        else
            out += "<p class=\"more\">No track: the page draws the primers' tracks up to " +
                   std::to_string(DESIGN_PAGE_TRACK_POSITIONS) + " positions in all.</p>\n";
        if (pair != nullptr && pair->found) {
            out += "<p class=\"pair\">Forward " + oligoText(pair->forward) + "; reverse " + oligoText(pair->reverse) +
                   "; product " + rangeText(pair->productMin, pair->productMax, 0) + " letters, found in " +
                   std::to_string(pair->withProduct) + " of " +
                   countText(pair->assigned, "sequence", "sequences") + ".</p>\n";
        } else if (pair != nullptr && !tracked) {  // the track says it otherwise
            out += "<p class=\"pair\">No pair: ";
            appendEscaped(out, noteHeadline(pair->note));
            out += ".</p>\n";
        }
        appendMembers(out, sequences, members[k]);
        out += "</section>\n";
    }
    out += "</section>\n";
}

// ----------------------------------------------------------------- the pairs

void appendOligoCells(std::string& out, const PairOligo& oligo) {
    out += "<td><code class=\"seq\">" + oligo.letters + "</code></td><td class=\"num\">" +
           std::to_string(oligo.start + 1) + "</td><td class=\"num\">" + std::to_string(oligo.degeneracy) +
           "</td><td class=\"num\">" + fixedText(oligo.tmMean, 1) + "</td>";
}

void appendPairsTable(std::string& out, const std::vector<PrimerPairDesign>& pairs) {
    out += "<section id=\"pair-table\">\n<h2>Pairs</h2>\n";
    if (pairs.empty()) {
        out += "<p class=\"more\">No pairs were designed.</p>\n</section>\n";
        return;
    }
    out += "<p class=\"more\">Oligos 5' to 3' as ordered (the reverse oligo is the reverse complement of its window); "
           "starts are the windows' first positions in the primer; Tm is the mean over the variants; "
           "the product runs from the forward 5' end to the reverse 5' end.</p>\n"
           "<div class=\"table-wrap\"><table id=\"pairs\">\n<thead><tr><th class=\"num\">Primer</th>"
           "<th class=\"num\">Sequences</th><th>Forward</th><th class=\"num\">Start</th><th class=\"num\">Variants</th>"
           "<th class=\"num\">Tm °C</th><th>Reverse</th><th class=\"num\">Start</th><th class=\"num\">Variants</th>"
           "<th class=\"num\">Tm °C</th><th class=\"num\">Product</th><th class=\"num\">With product</th></tr></thead>\n"
           "<tbody>\n";
    for (const PrimerPairDesign& pair : pairs) {
        const std::string primer = "<td class=\"num\"><a href=\"#primer-" + std::to_string(pair.primer + 1) + "\">" +
                                   std::to_string(pair.primer + 1) + "</a></td><td class=\"num\">" +
                                   std::to_string(pair.assigned) + "</td>";
        if (pair.found) {
            out += "<tr class=\"pair\">" + primer;
            appendOligoCells(out, pair.forward);
            appendOligoCells(out, pair.reverse);
            out += "<td class=\"num\">" + rangeText(pair.productMin, pair.productMax, 0) + "</td><td class=\"num\">" +
                   std::to_string(pair.withProduct) + "</td></tr>\n";
        } else {
            const std::string_view headline = noteHeadline(pair.note);
            out += "<tr class=\"nopair\">" + primer + "<td colspan=\"10\">";
            appendEscaped(out, headline);
            if (headline.size() < pair.note.size()) {
                out += "<br><span class=\"more\">";
                appendEscaped(out, std::string_view(pair.note).substr(headline.size() + 2));
                out += "</span>";
            }
            out += "</td></tr>\n";
        }
    }
    out += "</tbody>\n</table></div>\n</section>\n";
}

// The shade of a cell: darker the more stable the dimer, so that it reads
// without colour vision too; the legend names each step.
double dimerOpacity(double deltaG, double limit) {
    if (deltaG >= limit - 2.0) return 0.35;
    if (deltaG >= limit - 4.0) return 0.6;
    return 0.9;
}

void appendDimerMap(std::string& out, const std::vector<PrimerPairDesign>& pairs, const DesignPageDimers& dimers) {
    // The pairs found, by pool and then by primer.
    std::vector<size_t> order;
    for (size_t p = 0; p < pairs.size(); ++p)
        if (pairs[p].found) order.push_back(p);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pairs[a].pool < pairs[b].pool; });
    const size_t shown = std::min(order.size(), static_cast<size_t>(DESIGN_PAGE_MAP_PAIRS));
    order.resize(shown);
    std::vector<int32_t> slot(pairs.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) slot[order[i]] = static_cast<int32_t>(i);
    // The worst dimer of each two pairs (1: none below the limit).
    const size_t n = order.size();
    std::vector<double> worst(n * n, 1.0);
    for (const Interaction& i : dimers.interactions) {
        if (i.kind != InteractionKind::Dimer) continue;
        const int32_t a = slot[static_cast<size_t>(dimers.pairOf[static_cast<size_t>(i.a)])];
        const int32_t b = slot[static_cast<size_t>(dimers.pairOf[static_cast<size_t>(i.b)])];
        if (a < 0 || b < 0) continue;
        for (const auto& [r, c] : {std::pair{a, b}, std::pair{b, a}}) {
            double& cell = worst[static_cast<size_t>(r) * n + static_cast<size_t>(c)];
            cell = std::min(cell, i.structure.worst.deltaG37);
        }
    }
    out += "<section id=\"dimers\">\n<h2>3' dimers between pairs</h2>\n";
    if (n == 0) {
        out += "<p class=\"more\">No pairs, so no dimers.</p>\n</section>\n";
        return;
    }
    const std::string limit = fixedText(dimers.maxDimerDeltaG, 1);
    out += "<p class=\"more\">The most stable dimer with a paired 3' end between any oligo of one pair and any of the "
           "other (the diagonal: within a pair, each oligo with itself too), over every variant pair, where it is below " +
           limit + " kcal/mol at 37 °C" + (dimers.pooled ? "; pairs grouped by multiplex pool" : "") +
           (shown < static_cast<size_t>(std::count_if(pairs.begin(), pairs.end(), [](const PrimerPairDesign& p) { return p.found; }))
                ? "; the first " + std::to_string(shown) + " pairs"
                : std::string()) +
           ".</p>\n";
    out += "<p class=\"legend\"><span style=\"--c:#eeeeee\">none below " + limit +
           "</span><span style=\"--c:rgba(213,94,0,.35)\">" + limit + " to " + fixedText(dimers.maxDimerDeltaG - 2.0, 1) +
           "</span><span style=\"--c:rgba(213,94,0,.6)\">" + fixedText(dimers.maxDimerDeltaG - 2.0, 1) + " to " +
           fixedText(dimers.maxDimerDeltaG - 4.0, 1) + "</span><span style=\"--c:rgba(213,94,0,.9)\">below " +
           fixedText(dimers.maxDimerDeltaG - 4.0, 1) + " kcal/mol</span></p>\n";
    // The width of the charts beside each other; the square plot at its left.
    const double left = CHART_LEFT, top = 64.0;
    const double cell = std::min(28.0, (HALF_CHART_WIDTH - left - CHART_RIGHT) / static_cast<double>(n));
    const double side = cell * static_cast<double>(n);
    const double height = top + side + 48.0;
    out += "<div class=\"charts\">\n";
    appendChartStart(out, "dimer-map", "chart", HALF_CHART_WIDTH, height,
                     "Worst 3' dimer ΔG between pairs, kcal/mol at 37 °C");
    for (size_t r = 0; r < n; ++r) {
        for (size_t c = 0; c < n; ++c) {
            const double value = worst[r * n + c];
            out += "<rect class=\"dimer-cell\" x=\"" + coordinateText(left + cell * static_cast<double>(c)) + "\" y=\"" +
                   coordinateText(top + cell * static_cast<double>(r)) + "\" width=\"" + coordinateText(cell) +
                   "\" height=\"" + coordinateText(cell) + "\" ";
            if (value < 1.0) {
                out += "fill=\"#D55E00\" fill-opacity=\"" + fixedText(dimerOpacity(value, dimers.maxDimerDeltaG), 2) +
                       "\" stroke=\"#ffffff\" stroke-width=\"0.5\"><title>vorne_" +
                       std::to_string(pairs[order[r]].primer + 1) + " and vorne_" +
                       std::to_string(pairs[order[c]].primer + 1) + ": " + fixedText(value, 1) +
                       " kcal/mol</title></rect>";
            } else {
                out += "fill=\"#eeeeee\" stroke=\"#ffffff\" stroke-width=\"0.5\"/>";
            }
        }
    }
    // Primer numbers along both sides, where there is room for them.
    if (cell >= 10.0) {
        for (size_t i = 0; i < n; ++i) {
            const std::string number = std::to_string(pairs[order[i]].primer + 1);
            out += "<text class=\"tick\" x=\"" + coordinateText(left - 4) + "\" y=\"" +
                   coordinateText(top + cell * (static_cast<double>(i) + 0.5) + 4) + "\" text-anchor=\"end\">" + number +
                   "</text><text class=\"tick\" x=\"" + coordinateText(left + cell * (static_cast<double>(i) + 0.5)) +
                   "\" y=\"" + coordinateText(top - 4) + "\" text-anchor=\"middle\">" + number + "</text>";
        }
    }
    // Pools: a line between two pools and the pool's number above its columns.
    if (dimers.pooled) {
        size_t from = 0;
        for (size_t i = 1; i <= n; ++i) {
            if (i < n && pairs[order[i]].pool == pairs[order[from]].pool) continue;
            const double x0 = left + cell * static_cast<double>(from), x1 = left + cell * static_cast<double>(i);
            out += "<text class=\"tick\" x=\"" + coordinateText((x0 + x1) / 2) + "\" y=\"" + coordinateText(top - 18) +
                   "\" text-anchor=\"middle\">pool " + std::to_string(pairs[order[from]].pool) + "</text>";
            if (i < n) {
                out += "<path class=\"pool-edge\" stroke=\"#000000\" stroke-width=\"2\" d=\"M" + coordinateText(x1) + " " +
                       coordinateText(top) + "V" + coordinateText(top + side) + "M" + coordinateText(left) + " " +
                       coordinateText(top + cell * static_cast<double>(i)) + "H" + coordinateText(left + side) + "\"/>";
            }
            from = i;
        }
    }
    appendXLabel(out, left + side / 2, top + side + 30, "Primer (pair)");
    appendYLabel(out, 18, top + side / 2, "Primer (pair)");
    appendChartEnd(out);
    out += "</div>\n</section>\n";
}

}  // namespace

std::string formatDesignPage(const Sequences& sequences, const DesignResult& result,
                             const std::vector<PrimerPairDesign>& pairs, const DesignPageRun& run) {
    const std::vector<std::vector<int32_t>> members = primerMembers(result);
    std::string out;
    appendPageStart(out, "vorne: " + run.inputFile + ", " + std::to_string(result.params.primerLengthParam) + " " +
                             std::to_string(result.params.maxDegeneracy));
    out += "<header><h1>Primers for <code>";
    appendEscaped(out, run.inputFile);
    out += "</code></h1></header>\n";
    appendRun(out, sequences, result, pairs, run);
    if (!result.primers.empty()) {
        out += "<section id=\"charts\">\n<h2>Charts</h2>\n<div class=\"charts\">\n";
        appendSizesChart(out, members);
        appendHistoryChart(out, result);
        out += "</div>\n</section>\n";
    }
    appendPrimers(out, sequences, result, pairs, members);
    appendPairsTable(out, pairs);
    if (run.dimers.computed) appendDimerMap(out, pairs, run.dimers);
    out += "<footer>Made by ";
    appendEscaped(out, run.programVersion);
    out += " from <code>";
    appendEscaped(out, run.inputFile);
    out += "</code>.</footer>\n";
    appendPageEnd(out);
    return out;
}

}  // namespace vorne
