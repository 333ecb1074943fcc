#include "io/report_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vorne {
namespace {

PrimerProfile decodedPrimer(const std::string& letters, const std::vector<int32_t>& breaks) {
    PrimerProfile primer;
    primer.length = static_cast<int32_t>(letters.size());
    primer.residues.assign(letters.begin(), letters.end());
    for (int32_t flag : breaks) primer.breaks.push_back(static_cast<uint8_t>(flag));
    return primer;
}

TEST(ReportWriter, FormatsHeadersLettersBreakDigitsAndTime) {
    std::vector<PrimerProfile> primers = {decodedPrimer("acgtrynn", {0, 0, 0, 1, 0, 0, 1, 0}),
                                          decodedPrimer("", {})};
    EXPECT_EQ(formatPrimerReport(primers, 2, 1234),
              ">primer0001\nacgtrynn\n00010010\n>primer0002\n\n\n1234");
    EXPECT_EQ(formatPrimerReport(primers, 1, 0), ">primer0001\nacgtrynn\n00010010\n0");
    EXPECT_EQ(formatPrimerReport(primers, 0, 4294967295u), "4294967295");
}

TEST(ReportWriter, NumbersPrimersWithAtLeastFourDigits) {
    std::vector<PrimerProfile> primers(10000);
    const std::string report = formatPrimerReport(primers, 10000, 7);
    EXPECT_NE(report.find(">primer0009\n\n\n>primer0010\n"), std::string::npos);
    EXPECT_NE(report.find(">primer9999\n\n\n>primer10000\n\n\n7"), std::string::npos);
}

TEST(ReportWriter, ReplacesAnExistingFileAndReportsFailures) {
    char path[] = "/tmp/vorne-report-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string old(5000, 'x');
    ASSERT_EQ(write(fd, old.data(), old.size()), static_cast<ssize_t>(old.size()));
    close(fd);
    std::vector<PrimerProfile> primers = {decodedPrimer("acgt", {0, 0, 0, 0})};
    ASSERT_TRUE(writePrimerReport(path, primers, 1, 5));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), ">primer0001\nacgt\n0000\n5");
    unlink(path);

    const struct {
        const char* path;
        const char* message;
    } failures[] = {
        {"/nonexistent/vorne/out.txt", "VORNE Unsuitable input file format: Cannot open the output file for writing\n"},
        {"/tmp", "VORNE Unsuitable input file format: Cannot open the output file for writing\n"},
        {"/dev/full", "VORNE Unsuitable input file format: Cannot write the output file\n"},
    };
    for (const auto& f : failures) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(writePrimerReport(f.path, primers, 1, 5)) << f.path;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), f.message) << f.path;
    }
}

}  // namespace
}  // namespace vorne
