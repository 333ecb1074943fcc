// The library's API end to end, in process: reading, designing, the texts.
#include "vorne/design.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vorne/oligos.hpp"
#include "vorne/outputs.hpp"
#include "vorne/sequences.hpp"

namespace vorne {
namespace {

// VORNE_TEST_DATA has to be defined when compiling, as the folder that contains sets/.
const std::string kRnpB = std::string(VORNE_TEST_DATA) + "/sets/rnpb_rnasep_rna_bacteria_340.fa";
const std::string kOrchids = std::string(VORNE_TEST_DATA) + "/sets/its_cypripedioideae_orchids_94.fa";

// The 20 is the shortest sequence length accepted; the tests that set a primer length use 15 and
// 20, so it covers both. EXPECT_EQ is used because ASSERT_EQ does not compile in a function that
// returns a value.
Sequences readOrFail(const std::string& path) {
    Sequences sequences;
    EXPECT_EQ(readSequences(path, 20, sequences).status, ReadStatus::Read);
    return sequences;
}

// Keeps everything up to and including the last newline, so that only the unterminated tail, which
// may differ between equal runs, is dropped. With no newline, npos + 1 wraps to 0 and the result
// is empty.
std::string reportWithoutTime(const DesignResult& result) {
    const std::string report = formatPrimerReport(result);
    return report.substr(0, report.rfind('\n') + 1);
}

// The three ways in read the same sequences; failures come back as values
// with what a message needs.
TEST(DesignApi, ReadersAgreeAndReportFailuresAsValues) {
    // The first record mixes capitals, a space inside the sequence, a CRLF ending and a word after
    // the name. Reading must accept all of these and keep just "a" as the name.
    const std::string text = ">a first\nACGT acgt\r\n>b\nacgtn\n";
    Sequences fromText;
    ASSERT_EQ(readSequencesFromText(text, 4, fromText).status, ReadStatus::Read);
    std::istringstream stream(text);
    Sequences fromStream;
    ASSERT_EQ(readSequences(stream, 4, fromStream).status, ReadStatus::Read);
    EXPECT_EQ(fromText.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(fromText.masks, fromStream.masks);
    EXPECT_EQ(fromText.masks[1], (std::vector<BaseMask>{2, 4, 1, 8, 15}));

    // The character is 0 unless a letter was refused. The capital U comes back as 'u', so case is
    // folded before the check. With a minimum of 4, "acg" is too short, and text without a '>'
    // line yields no sequences.
    const struct {
        std::string text;
        ReadStatus status;
        uint8_t character;
    } failures[] = {
        {">a\nacgt-\n", ReadStatus::UnrecognisedCharacter, '-'},
        {">a\nacgU\n", ReadStatus::UnrecognisedCharacter, 'u'},
        {">a\nacg\n", ReadStatus::SequenceTooShort, 0},
        {"acgt", ReadStatus::NoSequences, 0},
    };
    for (const auto& f : failures) {
        Sequences sequences;
        const ReadOutcome outcome = readSequencesFromText(f.text, 4, sequences);
        EXPECT_EQ(outcome.status, f.status) << f.text;
        EXPECT_EQ(outcome.character, f.character) << f.text;
    }
    Sequences none;
    EXPECT_EQ(readSequences("/nonexistent/in.fa", 4, none).status, ReadStatus::NotFound);
}

// Designs share nothing: two at once on other threads give what each gives
// alone, whatever their thread counts.
TEST(DesignApi, ConcurrentDesignsGiveTheirOwnResults) {
    const Sequences sequences = readOrFail(kOrchids);
    // The two designs differ in primer length, degeneracy, search mode and thread count, so
    // anything leaking from one into the other is likely to show in its report or assignment.
    DesignParams depthFirst;
    depthFirst.primerLengthParam = 15;
    depthFirst.maxDegeneracy = 1;
    depthFirst.threads = 3;
    DesignParams thorough;
    thorough.primerLengthParam = 20;
    thorough.maxDegeneracy = 4;
    thorough.search = SearchMode::Thorough;
    thorough.restarts = 8;
    thorough.threads = 2;

    // The runs made alone come first and serve as the reference for the concurrent ones.
    const DesignResult aloneFirst = designPrimers(sequences, depthFirst);
    const DesignResult aloneThorough = designPrimers(sequences, thorough);
    DesignResult together[2];
    // Each thread writes its own array element, so the two need no lock. Both must be joined
    // before the results are read.
    std::thread a([&] { together[0] = designPrimers(sequences, depthFirst); });
    std::thread b([&] { together[1] = designPrimers(sequences, thorough); });
    a.join();
    b.join();

    EXPECT_EQ(reportWithoutTime(together[0]), reportWithoutTime(aloneFirst));
    EXPECT_EQ(together[0].assignment, aloneFirst.assignment);
    EXPECT_EQ(reportWithoutTime(together[1]), reportWithoutTime(aloneThorough));
    EXPECT_EQ(together[1].assignment, aloneThorough.assignment);
    EXPECT_EQ(together[1].thoroughReport.lowerBound, aloneThorough.thoroughReport.lowerBound);
    EXPECT_EQ(aloneFirst.outcome, DesignOutcome::Complete);
    // Shows that the lower bounds compared above were really computed.
    EXPECT_TRUE(aloneThorough.thoroughReport.boundComputed);
    // The thorough search may match the depth-first primer count it reports, but not exceed it.
    EXPECT_LE(aloneThorough.primers.size(), static_cast<size_t>(aloneThorough.thoroughReport.depthFirstPrimerCount));
}

// A stop flag set before the call still gives a complete set: every
// sequence its own primer.
TEST(DesignApi, StoppedDesignKeepsACompleteSet) {
    const Sequences sequences = readOrFail(kRnpB);
    // Set before the design starts, so the outcome does not depend on timing. The condition holds
    // only a pointer, so the flag has to outlive the call.
    std::atomic<bool> stop{true};
    StopCondition condition;
    condition.stop = &stop;
    DesignParams params;
    const DesignResult result = designPrimers(sequences, params, condition);
    EXPECT_EQ(result.outcome, DesignOutcome::Interrupted);
    // Guards the indexing below, which needs one primer per sequence.
    ASSERT_EQ(result.primers.size(), static_cast<size_t>(sequences.count()));
    for (int32_t i = 0; i < sequences.count(); ++i) {
        // Sequence i belongs to primer i, whose masks are those of the sequence itself, so nothing
        // has been merged.
        EXPECT_EQ(result.assignment[i], i);
        EXPECT_EQ(result.primers[i].masks, sequences.masks[i]);
    }
}

// The oligos table from the API: every assigned sequence matched.
TEST(DesignApi, OligoTableOfAResult) {
    const Sequences sequences = readOrFail(kRnpB);
    DesignParams params;
    params.maxDegeneracy = 4;
    const DesignResult result = designPrimers(sequences, params);
    OligoTableSettings settings;
    // One window per primer is what lets the row count be checked against the number of primers at
    // the end.
    settings.windowsPerPrimer = 1;
    settings.threads = 2;
    std::string table;
    ASSERT_EQ(writeOligoTable(sequences, result, settings,
                              [&table](std::string_view piece) {
                                  // The piece is a view, so its characters are copied into the
                                  // table during the call.
                                  table += piece;
                                  return true;
                              }),
              OligoTableOutcome::Written);
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Reading the header here also keeps it out of the row loop.
    EXPECT_EQ(line.rfind("primer\tstart\toligo\t", 0), 0u);
    int rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        // The last two columns are cut out by their tabs. In "p\t5\t5" the tabs are at 3 and 1, so
        // substr(2, 1) and substr(4) both give "5".
        const size_t assigned = line.rfind('\t');
        const size_t matched = line.rfind('\t', assigned - 1);
        EXPECT_EQ(line.substr(matched + 1, assigned - matched - 1), line.substr(assigned + 1)) << line;
    }
    // A table with a header alone would skip the loop and its checks, so at least one row is
    // required.
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, static_cast<int>(result.primers.size()));
}

}  // namespace
}  // namespace vorne
