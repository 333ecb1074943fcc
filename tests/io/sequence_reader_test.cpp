#include "io/sequence_reader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace vorne {
namespace {

// Writes the text to a temporary file and reads it back as sequences.
struct ReadOutcome {
    bool ok = false;
    std::vector<std::string> sequences;
    std::string message;
};

ReadOutcome readText(const std::string& text, int32_t lMin) {
    char path[] = "/tmp/vorne-reader-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    SequenceData data;
    ReadOutcome outcome;
    ::testing::internal::CaptureStderr();
    outcome.ok = readSequenceFile(path, lMin, data);
    outcome.message = ::testing::internal::GetCapturedStderr();
    unlink(path);
    for (int32_t i = 0; outcome.ok && i < data.sequenceCount; ++i)
        outcome.sequences.emplace_back(reinterpret_cast<const char*>(data.sequenceBuffers[i].data()),
                                       static_cast<size_t>(data.sequenceLengths[i]));
    return outcome;
}

TEST(SequenceReader, ReadsSequencesByTheFileRules) {
    const std::string longHeader = ">" + std::string(999, 'h') + "AC GT\n";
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
        {">" + std::string(998, 'h') + "\nAC", {"ac"}},
        // Folding: below 'a' gains 32, so '-' is 'M', '.' is 'N', digits
        // become 'P'..'Y' and bytes from 128 shift as well.
        {">s\n-.09\x80\xdf{", {"MNPY\xa0\xff{"}},
        {">s\nACGT", {"acgt"}},
    };
    for (const auto& c : cases) {
        ReadOutcome outcome = readText(c.text, 1);
        EXPECT_TRUE(outcome.ok) << outcome.message;
        EXPECT_EQ(outcome.sequences, c.sequences) << c.text.substr(0, 60);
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
        {">s\nacgt\n>", 1, shortMessage},
        {"", 1, "VORNE Unsuitable input file format: No sequences found in the input file\n"},
        {" \n\t\n", 1, "VORNE Unsuitable input file format: No sequences found in the input file\n"},
        {"acgt only text", 1, "VORNE Unsuitable input file format: No sequences found in the input file\n"},
    };
    for (const auto& c : cases) {
        ReadOutcome outcome = readText(c.text, c.lMin);
        EXPECT_EQ(outcome.ok, c.message.empty()) << c.text.substr(0, 40);
        EXPECT_EQ(outcome.message, c.message) << c.text.substr(0, 40);
    }
}

TEST(SequenceReader, CountLimitIsTestedBeforeTheLastLength) {
    std::string text;
    for (int i = 0; i < 9999; ++i) text += ">s\nacgt\n";
    ReadOutcome accepted = readText(text + ">s\nacgt\n", 4);
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.sequences.size(), 10000u);
    // The 10000th sequence is too short, but the 10001st header is met first.
    ReadOutcome refused = readText(text + ">s\na\n>s\nacgt\n", 4);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message,
              "VORNE Unsuitable input file format: Number of sequences is larger than maximum allowed number "
              "(10000)\n");
}

TEST(SequenceReader, UnreadableInputIsNotFound) {
    SequenceData data;
    for (const char* path : {"/nonexistent/vorne/input.fa", "/tmp"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(readSequenceFile(path, 1, data));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "VORNE Command Line Unsuitable: Cannot find the specified input file\n");
    }
}

}  // namespace
}  // namespace vorne
