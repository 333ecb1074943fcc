// The HTML pages: escaping, and what a page holds for a design or a check
// laid out by hand, counted and placed from its elements.
#include "vorne/report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "codes/base_codes.hpp"
#include "report/html.hpp"

namespace vorne {
namespace {

int64_t occurrences(const std::string& text, const std::string& piece) {
    int64_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

std::vector<BaseMask> masksOf(const std::string& letters) {
    std::vector<BaseMask> masks;
    for (char c : letters) masks.push_back(letterToMask(static_cast<uint8_t>(c)));
    return masks;
}

DesignedPrimer primerOf(const std::string& letters, const std::string& breaks) {
    DesignedPrimer primer;
    primer.masks = masksOf(letters);
    for (char c : breaks) primer.breaks.push_back(static_cast<uint8_t>(c - '0'));
    return primer;
}

// The part of the page from `start` to the first `end` after it.
std::string between(const std::string& page, const std::string& start, const std::string& end) {
    const size_t from = page.find(start);
    if (from == std::string::npos) return {};
    return page.substr(from, page.find(end, from) - from);
}

// The windows of a track: their starts (from 0), from their x in a plot of
// `length` positions, and which of them are plain.
struct DrawnWindows {
    std::set<int32_t> starts, plain;
};
DrawnWindows drawnWindows(const std::string& track, int32_t length) {
    const double unit = (CHART_WIDTH - CHART_LEFT - CHART_RIGHT) / length;
    DrawnWindows drawn;
    const std::regex window("<rect class=\"w( p)?\" x=\"([0-9.]+)\"");
    for (auto it = std::sregex_iterator(track.begin(), track.end(), window); it != std::sregex_iterator(); ++it) {
        const auto start = static_cast<int32_t>(std::lround((std::stod((*it)[2]) - CHART_LEFT) / unit));
        drawn.starts.insert(start);
        if ((*it)[1].matched) drawn.plain.insert(start);
    }
    return drawn;
}

TEST(HtmlEscape, MarkupQuotesControlsAndBytesThatAreNoUtf8) {
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"No305", "No305"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
        {"&amp;", "&amp;amp;"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\x7f", "tab\\x09here\\x7f"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\xa7\xac", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\xa7\xac"},  // é, an em dash, U+1F9EC
        {"Latin-1 \xe9t\xe9", "Latin-1 \\xe9t\\xe9"},
        {"\xc0\x80", "\\xc0\\x80"},                  // an overlong NUL
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"cut \xe2\x82", "cut \\xe2\\x82"},           // a character cut short at the end
        {"\x80 lone", "\\x80 lone"},
    };
    for (const auto& c : cases) EXPECT_EQ(htmlEscape(c.text), c.escaped) << c.text;
}

TEST(HtmlNumbers, CoordinatesTicksAndCounts) {
    EXPECT_EQ(coordinateText(72.0), "72");
    EXPECT_EQ(coordinateText(72.04), "72");
    EXPECT_EQ(coordinateText(72.06), "72.1");
    EXPECT_EQ(coordinateText(-0.01), "0");
    EXPECT_EQ(fixedText(-0.04, 1), "0.0");
    EXPECT_EQ(countText(1, "primer", "primers"), "1 primer");
    EXPECT_EQ(countText(0, "primer", "primers"), "0 primers");
    EXPECT_EQ(secondsText(48), "0.05 s");
    EXPECT_EQ(secondsText(61234), "61.2 s");
    const struct {
        double top;
        int ticks;
        double step;
    } steps[] = {{15, 10, 2}, {171, 10, 20}, {2000, 10, 200}, {9, 10, 1}, {3, 5, 1}, {1609, 5, 500}, {64, 6, 20}};
    for (const auto& s : steps) EXPECT_EQ(tickStep(s.top, s.ticks), s.step) << s.top;
}

// Two primers of l_min 3 at d_max 2 (one bit a window): the first with a
// break flag, the second all n and without a window; three sequences with
// names that must be escaped.
struct HandDesign {
    Sequences sequences;
    DesignResult result;
    std::vector<PrimerPairDesign> pairs;
    DesignPageRun run;

    HandDesign() {
        for (const char* letters : {"acgrtyaca", "acgatcaca", "nnnn"}) sequences.masks.push_back(masksOf(letters));
        sequences.names = {"s<1>", "a&b", ""};
        result.params.primerLengthParam = 3;
        result.params.maxDegeneracy = 2;
        result.primers = {primerOf("acgrtyaca", "000000100"), primerOf("nnnn", "0000")};
        result.assignment = {0, 0, 1};
        result.elapsedMilliseconds = 12;
        PrimerPairDesign found;
        found.primer = 0;
        found.found = true;
        found.forward = {0, "acg", 1, 66.7, 66.7, 20.0, 20.0, 20.0};
        found.reverse = {6, "tgt", 1, 33.3, 33.3, 10.0, 10.0, 10.0};
        found.productMin = found.productMax = 9;
        found.assigned = found.withProduct = 2;
        PrimerPairDesign none;
        none.primer = 1;
        none.assigned = 1;
        none.note = "no admissible window";
        pairs = {found, none};
        run.inputFile = "in<put>&'.fa";
        run.programVersion = "vorne 0.1.0";
    }
};

TEST(DesignPage, ATrackPerPrimerWithEveryWindowBreakAndOligo) {
    const HandDesign d;
    const std::string page = formatDesignPage(d.sequences, d.result, d.pairs, d.run);

    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    EXPECT_EQ(occurrences(page, "<script"), 0);
    EXPECT_EQ(occurrences(page, "<section class=\"primer\""), 2);
    EXPECT_EQ(occurrences(page, "<svg id=\"track-"), 2);

    // Windows at 0, 1, 2 and 6 (3 and later cross a degenerate pair or the break).
    const std::string first = between(page, "<svg id=\"track-1\"", "</svg>");
    const DrawnWindows windows = drawnWindows(first, 9);
    EXPECT_EQ(windows.starts, (std::set<int32_t>{0, 1, 2, 6}));
    EXPECT_EQ(windows.plain, (std::set<int32_t>{0, 6}));
    EXPECT_EQ(occurrences(first, "class=\"brk\""), 1);
    EXPECT_EQ(occurrences(first, "<rect class=\"fwd\""), 1);
    EXPECT_EQ(occurrences(first, "<rect class=\"rev\""), 1);
    EXPECT_NE(first.find(">acgrtyaca</text>"), std::string::npos);  // short primers show their letters
    const std::string second = between(page, "<svg id=\"track-2\"", "</svg>");
    EXPECT_EQ(occurrences(second, "<rect class=\"w"), 0);
    EXPECT_NE(second.find("no pair: no admissible window"), std::string::npos);

    // The degeneracy steps: r and y one bit, n two.
    EXPECT_EQ(occurrences(first, "V56H"), 2);   // 80 - 24
    EXPECT_EQ(occurrences(second, "V32H"), 4);  // 80 - 48

    EXPECT_EQ(occurrences(page, "<tr class=\"pair\">"), 1);
    EXPECT_EQ(occurrences(page, "<tr class=\"nopair\">"), 1);
    EXPECT_NE(page.find("<code class=\"seq\">5'-acg-3'</code> at 1"), std::string::npos);
    EXPECT_NE(page.find("<code class=\"seq\">5'-tgt-3'</code> at 7"), std::string::npos);

    // Every sequence is listed once, under its primer, by number and escaped name.
    EXPECT_EQ(occurrences(page, "<li><span class=\"n\">"), 3);
    EXPECT_NE(page.find("<span class=\"n\">1</span>s&lt;1&gt;</li><li><span class=\"n\">2</span>a&amp;b</li>"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"n\">3</span><i>no name</i>"), std::string::npos);
    EXPECT_EQ(page.find("s<1>"), std::string::npos);
    EXPECT_NE(page.find("<title>vorne: in&lt;put&gt;&amp;&#39;.fa, 3 2</title>"), std::string::npos);
    EXPECT_EQ(page.find("in<put>"), std::string::npos);

    EXPECT_EQ(occurrences(page, "<rect class=\"bar\""), 2);
    EXPECT_NE(page.find("id=\"no-history\""), std::string::npos);
    EXPECT_NE(page.find("<dt>Pairs</dt><dd>1 of 2 primers"), std::string::npos);
}

// The heat map: a cell for every two pairs found, shaded where a listed 3'
// dimer joins them (both ways round), the pairs grouped by pool.
TEST(DesignPage, DimerMapOfThePairsByPool) {
    HandDesign d;
    PrimerPairDesign third = d.pairs[0];
    third.primer = 2;
    d.pairs.push_back(third);
    d.pairs[0].pool = 2;
    d.pairs[2].pool = 1;
    d.run.dimers.computed = true;
    d.run.dimers.pooled = true;
    d.run.dimers.pairOf = {0, 0, 2, 2};  // the oligos of pairOligos: LEFT and RIGHT of pairs 0 and 2
    Interaction across;
    across.a = 1;
    across.b = 2;
    across.structure.worst.found = true;
    across.structure.worst.deltaG37 = -12.5;
    Interaction self = across;
    self.a = self.b = 0;
    self.structure.worst.deltaG37 = -9.5;
    Interaction hairpin = self;
    hairpin.kind = InteractionKind::Hairpin;
    hairpin.structure.worst.deltaG37 = -30.0;  // not a dimer: not on the map
    d.run.dimers.interactions = {across, self, hairpin};
    const std::string page = formatDesignPage(d.sequences, d.result, d.pairs, d.run);
    const std::string map = between(page, "<svg id=\"dimer-map\"", "</svg>");
    EXPECT_EQ(occurrences(map, "<rect class=\"dimer-cell\""), 4);
    EXPECT_EQ(occurrences(map, "fill=\"#D55E00\""), 3);
    // Pool 1 (primer 3) first: the dimer between the pools both ways, the
    // self-dimer of primer 1 on the diagonal.
    EXPECT_NE(map.find("<title>vorne_3 and vorne_1: -12.5 kcal/mol</title>"), std::string::npos);
    EXPECT_NE(map.find("<title>vorne_1 and vorne_3: -12.5 kcal/mol</title>"), std::string::npos);
    EXPECT_NE(map.find("<title>vorne_1 and vorne_1: -9.5 kcal/mol</title>"), std::string::npos);
    EXPECT_LT(map.find(">pool 1</text>"), map.find(">pool 2</text>"));
    EXPECT_EQ(occurrences(map, "class=\"pool-edge\""), 1);

    // Not computed: no map.
    d.run.dimers = {};
    EXPECT_EQ(formatDesignPage(d.sequences, d.result, d.pairs, d.run).find("dimer-map"), std::string::npos);
}

TEST(DesignPage, WithoutPairsSaysSo) {
    const HandDesign d;
    const std::string page = formatDesignPage(d.sequences, d.result, {}, d.run);
    EXPECT_NE(page.find("<dt>Pairs</dt><dd>not designed</dd>"), std::string::npos);
    EXPECT_EQ(occurrences(page, "pairs not designed</text>"), 2);
    EXPECT_EQ(occurrences(page, "<rect class=\"fwd\""), 0);
    EXPECT_EQ(page.find("<table id=\"pairs\""), std::string::npos);
    EXPECT_NE(page.find("No pairs were designed."), std::string::npos);
}

TEST(DesignPage, ThoroughSearchChartsItsHistoryAndBound) {
    HandDesign d;
    d.result.thorough = true;
    ThoroughReport& report = d.result.thoroughReport;
    report.boundComputed = true;
    report.depthFirstPrimerCount = 4;
    report.lowerBound = report.pairwiseBound = 2;
    report.restarts = 40;
    report.improvements = {{0, 10, 4}, {3, 15, 3}, {17, 30, 2}};
    report.provenOptimal = true;
    const std::string page = formatDesignPage(d.sequences, d.result, d.pairs, d.run);
    const std::string history = between(page, "<svg id=\"history\"", "</svg>");
    EXPECT_EQ(occurrences(history, "<circle class=\"step\""), 3);
    EXPECT_EQ(occurrences(history, "class=\"bound\""), 1);
    EXPECT_NE(history.find("<title>2 primers after 17 restarts, 0.03 s</title>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Lower bound</dt><dd><strong>2</strong> (pairwise 2, cover not used): proven optimal"),
              std::string::npos);
    EXPECT_NE(page.find("<dt>Depth-first search</dt><dd>4 primers</dd>"), std::string::npos);

    report.boundComputed = false;
    report.improvements.clear();
    const std::string cut = formatDesignPage(d.sequences, d.result, d.pairs, d.run);
    EXPECT_EQ(cut.find("<svg id=\"history\""), std::string::npos);
    EXPECT_NE(cut.find("no restarts ran"), std::string::npos);
    EXPECT_NE(cut.find("not computed: the budget ended the depth-first search"), std::string::npos);
}

// Many primers: bars for the first ones, tracks while their positions last.
TEST(DesignPage, LargeSetsKeepTheirChartsAndTracksBounded) {
    const int32_t primers = 250;
    const int32_t length = 1000;
    Sequences sequences;
    DesignResult result;
    result.params.primerLengthParam = 20;
    result.params.maxDegeneracy = 1;
    for (int32_t k = 0; k < primers; ++k) {
        sequences.masks.push_back(std::vector<BaseMask>(static_cast<size_t>(length), 2));
        sequences.names.push_back("s" + std::to_string(k + 1));
        result.primers.push_back({sequences.masks.back(), std::vector<uint8_t>(static_cast<size_t>(length), 0)});
        result.assignment.push_back(k);
    }
    const std::string page = formatDesignPage(sequences, result, {}, DesignPageRun{});
    EXPECT_EQ(occurrences(page, "<rect class=\"bar\""), DESIGN_PAGE_CHART_PRIMERS);
    const int64_t drawn = DESIGN_PAGE_TRACK_POSITIONS / length;
    EXPECT_EQ(occurrences(page, "<svg id=\"track-"), drawn);
    EXPECT_EQ(occurrences(page, "<p class=\"more\">No track:"), primers - drawn);
    EXPECT_EQ(occurrences(page, "<section class=\"primer\""), primers);
    EXPECT_EQ(occurrences(page, "<rect class=\"w p\""), drawn * (length - 20 + 1));
    EXPECT_LT(page.size(), 6u * 1024 * 1024);
}

// A check of two pairs and a single-oligo set, with a summary laid out by hand.
TEST(CheckPage, CoverageBarsTableAndUnamplifiedSequences) {
    PrimerSet set;
    set.format = PrimerSetFormat::Bed;
    set.pairs.resize(2);
    set.pairs[0].name = "vorne_1";
    set.pairs[1].name = "<p2>";
    for (PrimerPair& pair : set.pairs) {
        pair.forward.push_back({"f", "acgt", masksOf("acgt")});
        pair.reverse.push_back({"r", "acgt", masksOf("acgt")});
    }
    // Sequence k has a product of pair 0 when k is even, of pair 1 when k % 3 == 0.
    const int64_t sequences = 3605;
    UnamplifiedSequences unamplified;
    CheckSummary summary;
    summary.amplified = {0, 0};
    summary.threadsStarted = 2;
    for (int64_t k = 0; k < sequences; ++k) {
        SequenceCheck check;
        check.index = k;
        check.id = std::to_string(k + 1);
        check.id.insert(0, 1, 'q');
        if (k == 1) check.id += "<&>";
        check.pairs.resize(2);
        check.pairs[0].product = k % 2 == 0;
        check.pairs[1].product = k % 3 == 0;
        summary.amplified[0] += check.pairs[0].product;
        summary.amplified[1] += check.pairs[1].product;
        summary.amplifiedByAny += check.pairs[0].product || check.pairs[1].product;
        ++summary.sequences;
        noteUnamplified(unamplified, set, check);
    }
    EXPECT_EQ(unamplified.count, summary.sequences - summary.amplifiedByAny);
    ASSERT_EQ(unamplified.ids.size(), static_cast<size_t>(std::min<int64_t>(unamplified.count, CHECK_PAGE_LISTED)));
    EXPECT_EQ(unamplified.numbers.front(), 2);
    EXPECT_EQ(unamplified.ids.front(), "q2<&>");

    CheckPageRun run;
    run.primersFile = "p&.bed";
    run.sequencesFile = "s.fa";
    const std::string page = formatCheckPage(set, summary, unamplified, run);
    EXPECT_EQ(occurrences(page, "<script"), 0);
    const std::string chart = between(page, "<svg id=\"coverage\"", "</svg>");
    EXPECT_EQ(occurrences(chart, "<rect class=\"bar\""), 2);
    EXPECT_EQ(occurrences(chart, "<rect class=\"bar any\""), 1);
    EXPECT_NE(chart.find(">&lt;p2&gt;</text>"), std::string::npos);
    EXPECT_EQ(occurrences(page, "<tr class=\"covered\">"), 2);
    EXPECT_NE(page.find("<td>vorne_1</td><td class=\"num\">1803</td><td class=\"num\">3605</td><td class=\"num\">50.01</td>"),
              std::string::npos);
    const std::string listed = between(page, "<ol id=\"unamplified\"", "</ol>");
    EXPECT_EQ(occurrences(listed, "<li>"), CHECK_PAGE_LISTED);
    EXPECT_NE(listed.find("<span class=\"n\">2</span>q2&lt;&amp;&gt;</li>"), std::string::npos);
    EXPECT_NE(page.find("and " + std::to_string(unamplified.count - CHECK_PAGE_LISTED) + " more, not listed."),
              std::string::npos);
    EXPECT_NE(page.find("<code>p&amp;.bed</code>: primer BED file, 2 pairs"), std::string::npos);
    EXPECT_NE(page.find("<dt>Rules</dt><dd>no mismatches; strict letters; products of 50 to 3000 letters</dd>"),
              std::string::npos);

    // Single oligos count a site, not a product.
    PrimerSet oligos;
    oligos.format = PrimerSetFormat::Oligos;
    oligos.pairs.resize(1);
    oligos.pairs[0].name = "o1";
    UnamplifiedSequences unbound;
    for (bool site : {true, false, true}) {
        SequenceCheck check;
        check.pairs.resize(1);
        check.pairs[0].forward.found = site;
        noteUnamplified(unbound, oligos, check);
    }
    EXPECT_EQ(unbound.count, 1);
    CheckSummary bound;
    bound.sequences = 3;
    bound.amplified = {2};
    bound.amplifiedByAny = 2;
    run.rules.match.mismatches = 2;
    run.rules.match.lenient = true;
    const std::string oligoPage = formatCheckPage(oligos, bound, unbound, run);
    EXPECT_NE(oligoPage.find("<dt>Rules</dt><dd>at most 2 mismatches a site, none among the 3 3'-most letters; "
                             "lenient letters (a shared base matches)</dd>"),
              std::string::npos);
    EXPECT_NE(oligoPage.find("Sequences each oligo binds"), std::string::npos);
    EXPECT_NE(oligoPage.find("1 of 3 sequences have no site of any oligo"), std::string::npos);
    EXPECT_EQ(oligoPage.find("and 0 more"), std::string::npos);
}

}  // namespace
}  // namespace vorne
