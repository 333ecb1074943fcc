// The HTML pages in a real browser. Headless Chromium, run as a black box,
// opens each page from disk and hands back the DOM it built (--dump-dom), its
// console (--enable-logging=stderr: every console message, errors and
// policy violations included, is a ":CONSOLE" line), a screenshot and a PDF.
// The elements are counted in that DOM, against the run's other files.
// Skipped with a notice where chromium is not on PATH.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_tool.hpp"
#include "text_fields.hpp"

namespace vorne_test {
namespace {

const fs::path SETS = fs::path(VORNE_TEST_DATA) / "sets";
const fs::path SCREENSHOTS = VORNE_SCREENSHOTS;

int64_t occurrences(const std::string& text, const std::string& piece) {
    int64_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

// The element from `start` to the first `end` after it.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const size_t from = text.find(start);
    if (from == std::string::npos) return {};
    return text.substr(from, text.find(end, from) - from);
}

// Whether the file begins with the bytes.
bool startsWith(const fs::path& file, const std::string& bytes) { return readFile(file).rfind(bytes, 0) == 0; }

class BrowserPages : public testing::Test {
protected:
    static const std::string& chromium() {
        static const std::string path = findOnPath("chromium");
        return path;
    }

    void SetUp() override {
        if (chromium().empty()) GTEST_SKIP() << "chromium is not installed (Debian package chromium): no browser test";
    }

    // Chromium on the page with the options; a profile of its own in the
    // test's folder, so that runs never share one.
    RunResult browse(const std::vector<std::string>& options, const fs::path& page, const std::string& label) {
        std::vector<std::string> args{"--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars",
                                      "--user-data-dir=" + (dir_.root() / "profile").string(),
                                      "--enable-logging=stderr", "--v=0"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("file://" + fs::absolute(page).string());
        return runTool(chromium(), args, dir_, label);
    }

    // The DOM of the page, with no console message on the way.
    std::string domOf(const fs::path& page) {
        const RunResult run = browse({"--dump-dom"}, page, "dom");
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(consoleLines(run), std::vector<std::string>{}) << page;
        EXPECT_NE(run.standardOutput.find("</html>"), std::string::npos) << run.standardError;
        return run.standardOutput;
    }

    static std::vector<std::string> consoleLines(const RunResult& run) {
        std::vector<std::string> lines;
        for (const std::string& line : linesOf(run.standardError))
            if (line.find(":CONSOLE") != std::string::npos) lines.push_back(line);
        return lines;
    }

    // A screenshot into the build folder and a PDF print beside the page,
    // both complete files.
    void screenshotAndPrint(const fs::path& page, const std::string& name) {
        const fs::path png = SCREENSHOTS / (name + ".png");
        std::error_code ignored;
        fs::remove(png, ignored);
        const RunResult shot = browse({"--screenshot=" + png.string(), "--window-size=1280,1800"}, page, "screenshot");
        EXPECT_EQ(shot.status, 0) << shot.standardError;
        EXPECT_TRUE(startsWith(png, "\x89PNG\r\n\x1a\n")) << png;
        EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0, 20000u) << png << ": a blank page is smaller";
        const fs::path pdf = dir_.work() / (name + ".pdf");
        const RunResult print = browse({"--print-to-pdf=" + pdf.string(), "--no-pdf-header-footer"}, page, "print");
        EXPECT_EQ(print.status, 0) << print.standardError;
        EXPECT_TRUE(startsWith(pdf, "%PDF-")) << pdf;
        EXPECT_EQ(consoleLines(print), std::vector<std::string>{});
    }

    RunResult vorne(const std::vector<std::string>& args) { return runTool(VORNE_BINARY, args, dir_, "vorne"); }

    TempDir dir_;
};

// The test would pass on a browser that shows no console: a page with a
// script error must show one, and a page whose script the policy blocks too.
TEST_F(BrowserPages, ConsoleMessagesAreSeen) {
    writeFile(dir_ / "error.html", "<!DOCTYPE html><title>e</title><p>x</p><script>notDefinedAnywhere();</script>");
    const RunResult error = browse({"--dump-dom"}, dir_ / "error.html", "error");
    ASSERT_EQ(consoleLines(error).size(), 1u) << error.standardError;
    EXPECT_NE(consoleLines(error)[0].find("notDefinedAnywhere"), std::string::npos);

    writeFile(dir_ / "blocked.html",
              "<!DOCTYPE html><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\">"
              "<title>b</title><script>1;</script>");
    const RunResult blocked = browse({"--dump-dom"}, dir_ / "blocked.html", "blocked");
    ASSERT_EQ(consoleLines(blocked).size(), 1u) << blocked.standardError;
    EXPECT_NE(consoleLines(blocked)[0].find("Content Security Policy"), std::string::npos);
}

// The design page of the rnpB set (12 primers at 15 1, a thorough search of
// 32 restarts): one track per primer with each of its windows (as the oligos
// file lists them) and break flags (as the report has them), the oligos of
// every pair the pairs file has, the history, every sequence listed.
TEST_F(BrowserPages, DesignPageShowsEveryPrimerWindowAndPair) {
    const RunResult run = vorne({"-t", "4", "--search", "thorough", "--restarts", "32", "--html", "design.html", "--pairs",
                                 "pairs.tsv", "--oligos", "oligos.tsv", "--oligos-per-primer", "all",
                                 (SETS / "rnpb_rnasep_rna_bacteria_340.fa").string(), "15", "1", "report.txt"});
    ASSERT_EQ(run.status, 0) << run.standardError;

    // What the other files say.
    const std::vector<std::string> report = linesOf(readFile(dir_ / "report.txt"));
    std::vector<int64_t> breaks;
    for (size_t i = 0; i + 2 < report.size(); i += 3)
        breaks.push_back(static_cast<int64_t>(report[i + 2].size()) - occurrences(report[i + 2], "0"));
    const size_t primers = breaks.size();
    ASSERT_GE(primers, 5u);
    std::map<size_t, int64_t> windows;
    for (const std::string& row : linesOf(readFile(dir_ / "oligos.tsv"))) {
        if (row.rfind("primer\t", 0) == 0) continue;
        ++windows[std::stoul(fieldsOf(row)[0])];
    }
    int64_t pairs = 0;
    for (const std::string& row : linesOf(readFile(dir_ / "pairs.tsv"))) pairs += fieldsOf(row).back() == "ok";
    ASSERT_GT(pairs, 0);

    const std::string dom = domOf(dir_ / "design.html");
    EXPECT_EQ(occurrences(dom, "<section class=\"primer\""), static_cast<int64_t>(primers));
    EXPECT_EQ(occurrences(dom, "<svg id=\"track-"), static_cast<int64_t>(primers));
    for (size_t k = 1; k <= primers; ++k) {
        const std::string track = between(dom, "<svg id=\"track-" + std::to_string(k) + "\"", "</svg>");
        EXPECT_EQ(occurrences(track, "<rect class=\"w"), windows[k]) << "primer " << k;
        EXPECT_EQ(occurrences(track, "class=\"brk\""), breaks[k - 1]) << "primer " << k;
    }
    EXPECT_EQ(occurrences(dom, "<rect class=\"fwd\""), pairs);
    EXPECT_EQ(occurrences(dom, "<rect class=\"rev\""), pairs);
    const std::string table = between(dom, "<table id=\"pairs\"", "</table>");
    EXPECT_EQ(occurrences(table, "<tr class=\"pair\">"), pairs);
    EXPECT_EQ(occurrences(table, "<tr class=\"nopair\">"), static_cast<int64_t>(primers) - pairs);
    EXPECT_EQ(occurrences(dom, "<rect class=\"bar\""), static_cast<int64_t>(primers));
    EXPECT_GE(occurrences(between(dom, "<svg id=\"history\"", "</svg>"), "<circle class=\"step\""), 2);
    EXPECT_EQ(occurrences(dom, "<details class=\"members\">"), static_cast<int64_t>(primers));
    EXPECT_EQ(occurrences(dom, "<li><span class=\"n\">"), 340);
    EXPECT_EQ(occurrences(dom, "<script"), 0);

    screenshotAndPrint(dir_ / "design.html", "design_page");
}

// Identifiers and a file name full of markup come out as text: the browser
// builds no element from them (the policy would also say so on the console).
TEST_F(BrowserPages, IdentifiersAndFileNamesStayText) {
    const std::vector<std::string> names = {"<script>alert(1)</script>", "<img/src=x/onerror=alert(2)>", "a&amp;b",
                                            "\"quoted'", "</details></section><h1>"};
    std::string fasta;
    size_t named = 0;
    for (const std::string& line : linesOf(readFile(fs::path(VORNE_EXAMPLES) / "cytb_apodemus_sylvaticus_15.fa"))) {
        if (line.rfind(">", 0) == 0 && named < names.size())
            fasta += ">" + names[named++] + " rest of the header\n";
        else
            fasta += line + "\n";
    }
    const std::string input = "in<put>&'\".fa";
    writeFile(dir_ / input, fasta);
    const RunResult run = vorne({"--html", "names.html", input, "20", "256", "report.txt"});
    ASSERT_EQ(run.status, 0) << run.standardError;

    const std::string dom = domOf(dir_ / "names.html");
    EXPECT_EQ(occurrences(dom, "<script"), 0);
    EXPECT_EQ(occurrences(dom, "<img"), 0);
    EXPECT_EQ(occurrences(dom, "<h1>"), 1);
    EXPECT_EQ(occurrences(dom, "<section class=\"primer\""), 1);
    EXPECT_EQ(occurrences(dom, "<li><span class=\"n\">"), 15);
    // The DOM serializes text with & < > escaped again.
    EXPECT_NE(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;</li>"), std::string::npos);
    EXPECT_NE(dom.find("a&amp;amp;b</li>"), std::string::npos);
    EXPECT_NE(dom.find("\"quoted'</li>"), std::string::npos);
    EXPECT_NE(dom.find("<title>vorne: in&lt;put&gt;&amp;'\".fa, 20 256</title>"), std::string::npos);
}

// The check page of the cytb pair on the cytb and rnpB sets together: a bar
// for the pair and one for the set, and the sequences without a product as
// the output file has them.
TEST_F(BrowserPages, CheckPageShowsCoverageAndTheSequencesWithoutAProduct) {
    const fs::path cytb = fs::path(VORNE_EXAMPLES) / "cytb_apodemus_sylvaticus_15.fa";
    const RunResult design = vorne({"--bed", "cytb.bed", cytb.string(), "20", "256", "report.txt"});
    ASSERT_EQ(design.status, 0) << design.standardError;
    writeFile(dir_ / "both.fa", readFile(cytb) + readFile(SETS / "rnpb_rnasep_rna_bacteria_340.fa"));
    const RunResult check =
        runTool(VORNE_CHECK_BINARY, {"--html", "check.html", "cytb.bed", "both.fa", "check.tsv"}, dir_, "check");
    ASSERT_EQ(check.status, 0) << check.standardError;
    std::vector<std::string> without;
    for (const std::string& row : linesOf(readFile(dir_ / "check.tsv")))
        if (fieldsOf(row)[2] == "-") without.push_back(fieldsOf(row)[0]);
    ASSERT_EQ(without.size(), 340u);

    const std::string dom = domOf(dir_ / "check.html");
    const std::string chart = between(dom, "<svg id=\"coverage\"", "</svg>");
    EXPECT_EQ(occurrences(chart, "<rect class=\"bar\""), 1);
    EXPECT_EQ(occurrences(chart, "<rect class=\"bar any\""), 1);
    EXPECT_NE(chart.find("15 (4.23 %)"), std::string::npos) << chart;
    const std::string listed = between(dom, "<ol id=\"unamplified\"", "</ol>");
    EXPECT_EQ(occurrences(listed, "<li>"), 340);
    const std::regex item("<li><span class=\"n\">([0-9]+)</span>([^<]*)</li>");
    size_t i = 0;
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), item); it != std::sregex_iterator(); ++it, ++i) {
        ASSERT_LT(i, without.size());
        EXPECT_EQ((*it)[1].str(), std::to_string(16 + i));
        EXPECT_EQ((*it)[2].str(), without[i]);
    }
    EXPECT_EQ(i, 340u);

    screenshotAndPrint(dir_ / "check.html", "check_page");
}

}  // namespace
}  // namespace vorne_test
