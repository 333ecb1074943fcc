#include "io/report_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/base_codes.hpp"
#include "vorne/outputs.hpp"

namespace vorne {
namespace {

DesignedPrimer primerOf(const std::string& letters, const std::vector<uint8_t>& breaks) {
    DesignedPrimer primer;
    for (char letter : letters) primer.masks.push_back(letterToMask(static_cast<uint8_t>(letter)));
    primer.breaks = breaks;
    return primer;
}

DesignResult resultOf(std::vector<DesignedPrimer> primers, uint32_t milliseconds) {
    DesignResult result;
    result.primers = std::move(primers);
    result.elapsedMilliseconds = milliseconds;
    return result;
}

TEST(ReportWriter, FormatsHeadersLettersBreakDigitsAndTime) {
    const DesignedPrimer degenerate = primerOf("acgtrynn", {0, 0, 0, 1, 0, 0, 1, 0});
    EXPECT_EQ(formatPrimerReport(resultOf({degenerate, primerOf("", {})}, 1234)),
              ">primer0001\nacgtrynn\n00010010\n>primer0002\n\n\n1234");
    EXPECT_EQ(formatPrimerReport(resultOf({degenerate}, 0)), ">primer0001\nacgtrynn\n00010010\n0");
    EXPECT_EQ(formatPrimerReport(resultOf({}, 4294967295u)), "4294967295");
}

TEST(ReportWriter, NumbersPrimersWithAtLeastFourDigits) {
    const std::string report = formatPrimerReport(resultOf(std::vector<DesignedPrimer>(10000), 7));
    EXPECT_NE(report.find(">primer0009\n\n\n>primer0010\n"), std::string::npos);
    EXPECT_NE(report.find(">primer9999\n\n\n>primer10000\n\n\n7"), std::string::npos);
}

}  // namespace
}  // namespace vorne
