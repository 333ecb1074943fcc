#include "io/sequence_reader.hpp"

#include "cli/messages.hpp"

#include <gtest/gtest.h>

#include "codes/base_codes.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace vorne {
namespace {

// Writes the text to a temporary file and reads it back as sequences.
struct ReadBack {
    bool ok = false;
    std::vector<std::string> sequences;
    std::string message;
    SequenceData data;
};

// A failure's message as the command line shows it, so that the cases read
// as the user sees them.
std::string shownMessage(const vorne::ReadOutcome& outcome) {
    const Message message = readFailureMessage(outcome);
    return std::string(message.title) + ": " + message.text + "\n";
}

ReadBack readText(const std::string& text, int32_t lMin) {
    char path[] = "/tmp/vorne-reader-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ReadBack outcome;
    SequenceData& data = outcome.data;
    const ReadStatus status = readSequenceFile(path, lMin, data);
    outcome.ok = status == ReadStatus::Read;
    if (!outcome.ok) outcome.message = shownMessage({status, 0});
    unlink(path);
    for (int32_t i = 0; outcome.ok && i < data.sequenceCount; ++i)
        outcome.sequences.emplace_back(reinterpret_cast<const char*>(data.sequenceBuffers[i].data()),
                                       static_cast<size_t>(data.sequenceLengths[i]));
    return outcome;
}

// A ">" and `length` header characters, then `rest`.
std::string headerThen(size_t length, const std::string& rest) {
    std::string text(1 + length, 'h');
    text[0] = '>';
    return text.append(rest);
}

TEST(SequenceReader, ReadsSequencesByTheFileRules) {
    const std::string longHeader = headerThen(999, "AC GT\n");
    const struct {
        std::string text;
        std::vector<std::string> sequences;
    } cases[] = {
        {">one\nACGT\n>two\nacgt\n", {"acgt", "acgt"}},
        {"ignored ACGT\nnoise\n>s\nAC\n", {"ac"}},
        {">s > not a new sequence\nAC\n", {"ac"}},
        {">s\r\nAC \t\r\n\r\n  G\v\fT\r\n", {"acgt"}},
        {">s\nACG>t2 rest of header\nTT", {"acg", "tt"}},
        // Only 999 characters of a header are taken; the rest of its line
        // is sequence, white space skipped.
        {longHeader, {"acgt"}},
        {headerThen(998, "\nAC"), {"ac"}},
        // Folding: below 'a' gains 32, so '-' is 'M', '.' is 'N', digits
        // become 'P'..'Y' and bytes from 128 shift as well.
        {">s\n-.09\x80\xdf{", {"MNPY\xa0\xff{"}},
        {">s\nACGT", {"acgt"}},
        // Line ends: a lone CR ends a header like a LF does, and a CR LF is
        // one line end.
        {">one\rACGT\r>two\racgt\r", {"acgt", "acgt"}},
        {">one two\rAC\rGT\r\r>three\rTT", {"acgt", "tt"}},
        {">lf\nAC\n>crlf\r\nGT\r\n>cr\rTT\r", {"ac", "gt", "tt"}},
        {">s\r\r\nAC", {"ac"}},
        {">s\rG>t\rAC", {"g", "ac"}},
        // The CR is the 999th character, its LF goes with it; at 1000 the
        // limit has ended the header before the CR, which is white space.
        {headerThen(998, "\rAC"), {"ac"}},
        {headerThen(998, "\r\nAC"), {"ac"}},
        {headerThen(999, "\rAC"), {"ac"}},
        {headerThen(999, "G\rAC"), {"gac"}},
    };
    for (const auto& c : cases) {
        ReadBack outcome = readText(c.text, 1);
        EXPECT_TRUE(outcome.ok) << outcome.message;
        EXPECT_EQ(outcome.sequences, c.sequences) << c.text.substr(0, 60);
    }
}

// The first letter without a code, in file order, is named as the file
// holds it: folding is kept for the letters ('U' shows as 'u'), while any
// other byte shows itself, not what it folds to ('-' would be 'M').
TEST(SequenceReader, LetterMessageShowsTheByteOfTheFile) {
    const std::string prefix = "Unrecognied character in input string: '";
    const struct {
        std::string text;
        std::string shown;  // empty: every letter has a code
    } cases[] = {
        {">s\nACGT acgt RYMKSWHBVDN\n", ""},
        {"-1.\n>s -.\nacgt\n", ""},  // before the first header and in it: not sequence
        {">s\nacgU\n", "u"},
        {">s\nacgX\n", "x"},
        {">s\nacgz\n", "z"},
        {">s\nac-gt\n", "-"},
        {">s\nac.gt\n", "."},
        {">s\nac1gt\n", "1"},
        {">s\nac@gt\n", "@"},
        {">s\nac[gt\n", "["},  // folds to '{', as '{' itself does
        {">s\nac{gt\n", "{"},
        {">s\nac_gt\n", "_"},
        {">s\nac\x7fgt\n", "\\x7f"},
        {">s\nac\x1agt\n", "\\x1a"},
        {std::string(">s\nac\0gt\n", 9), "\\x00"},
        {">s\nac\xe9gt\n", "\\xe9"},  // folds to a tab
        {">s\nac\xeagt\n", "\\xea"},  // folds to a line feed
        {">s\nac\xc1gt\n", "\\xc1"},
        {">s\nac\xffgt\n", "\\xff"},
        // Only the first in file order: a letter before a non-letter, a
        // non-letter before a letter, across sequences.
        {">s\nacUg-t\n", "u"},
        {">s\nac-gUt\n", "-"},
        {">a\nacgt-\n>b\nUacg\n", "-"},
        {">a\nacgtU\n>b\n-acg\n", "u"},
        {">a\nacgt\n>b\nac\x80\n>c\n[\n", "\\x80"},
    };
    for (const auto& c : cases) {
        ReadBack outcome = readText(c.text, 1);
        ASSERT_TRUE(outcome.ok) << outcome.message;
        const vorne::ReadOutcome encoded = encodeSequences(outcome.data);
        EXPECT_EQ(encoded.status == ReadStatus::Read, c.shown.empty()) << c.text;
        const std::string message =
            encoded.status == ReadStatus::Read ? "" : unrecognisedCharacterText(encoded.character);
        EXPECT_EQ(message, c.shown.empty() ? "" : prefix + c.shown + "'") << c.text;
    }
}

TEST(SequenceReader, EnforcesTheLimits) {
    const std::string shortMessage =
        "VORNE Unsuitable input file format: Some sequences are shorter than the requested primer length\n";
    const std::string longMessage =
        "VORNE Unsuitable input file format: Some sequences are longer than maximum allowed length (2000)\n";
    const struct {
        std::string text;
        int32_t lMin;
        std::string message;  // empty: accepted
    } cases[] = {
        {">s\n" + std::string(2000, 'a'), 1, ""},
        {">s\n" + std::string(2001, 'a'), 1, longMessage},
        {">s\nacgt\n>t\nacg\n", 4, shortMessage},
        {">s\nacg\n>t\nacgt\n", 4, shortMessage},
        {">s\nacgt\n>t\nacgt\n", 4, ""},
        {">s\n>t\nacgt\n", 1, shortMessage},
        {">s\r>t\racgt\r", 1, shortMessage},
        {">s\racg\r>t\racgt\r", 4, shortMessage},
        {">s\r" + std::string(2000, 'a') + "\r", 1, ""},
        {">s\r" + std::string(2001, 'a') + "\r", 1, longMessage},
        {">s\nacgt\n>", 1, shortMessage},
        {"", 1, "VORNE Unsuitable input file format: No sequences found in the input file\n"},
        {" \n\t\n", 1, "VORNE Unsuitable input file format: No sequences found in the input file\n"},
        {"acgt only text", 1, "VORNE Unsuitable input file format: No sequences found in the input file\n"},
    };
    for (const auto& c : cases) {
        ReadBack outcome = readText(c.text, c.lMin);
        EXPECT_EQ(outcome.ok, c.message.empty()) << c.text.substr(0, 40);
        EXPECT_EQ(outcome.message, c.message) << c.text.substr(0, 40);
    }
}

TEST(SequenceReader, CountLimitIsTestedBeforeTheLastLength) {
    std::string text;
    for (int i = 0; i < 9999; ++i) text += ">s\nacgt\n";
    ReadBack accepted = readText(text + ">s\nacgt\n", 4);
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.sequences.size(), 10000u);
    // The 10000th sequence is too short, but the 10001st header is met first.
    ReadBack refused = readText(text + ">s\na\n>s\nacgt\n", 4);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message,
              "VORNE Unsuitable input file format: Number of sequences is larger than maximum allowed number "
              "(10000)\n");
}

TEST(SequenceReader, UnreadableInputIsNotFound) {
    SequenceData data;
    for (const char* path : {"/nonexistent/vorne/input.fa", "/tmp"}) {
        const ReadStatus status = readSequenceFile(path, 1, data);
        EXPECT_EQ(status, ReadStatus::NotFound) << path;
        EXPECT_EQ(shownMessage({status, 0}), "VORNE Command Line Unsuitable: Cannot find the specified input file\n");
    }
}

}  // namespace
}  // namespace vorne
