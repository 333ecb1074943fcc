// Golden reports of real sequence sets: any change of behaviour shows here.
// Set VORNE_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate
// change, and review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/run_binary.hpp"

namespace vorne_test {
namespace {

// The numbers stay as text because they serve unchanged as command-line arguments and as parts of
// the golden file name.
struct GoldenCase {
    const char* set;  // in tests/data/sets, without ".fa"
    const char* lMin;
    const char* dMax;
};

// The set "16s_rrna_lactobacillus_117" with "20" and "256" gives
// "16s_rrna_lactobacillus_117_20_256.txt". The test name is built from this too, so two cases must
// differ in at least one field.
std::string goldenName(const GoldenCase& c) {
    return std::string(c.set) + "_" + c.lMin + "_" + c.dMax + ".txt";
}

class RealSets : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(RealSets, ReportMatchesGolden) {
    const GoldenCase& c = GetParam();
    TempDir dir;
    const std::string input = std::string(VORNE_TEST_DATA) + "/sets/" + c.set + ".fa";
    const std::string golden = std::string(VORNE_TEST_DATA) + "/golden/" + goldenName(c);
    RunResult run = runBinary({input, c.lMin, c.dMax, (dir / "report.txt").string()}, dir);
    // A failed run stops the test here, before an update could overwrite the golden file with its
    // output.
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    const std::string report = readFile(dir / "report.txt");
    // The last line is the search time: digits, no line end.
    const std::string time = report.substr(withoutTime(report).size());
    // For a report ending in "\n12", withoutTime keeps everything through the line end and time is
    // "12". A report with no line end at all counts wholly as time, so its letters fail the digit
    // check.
    EXPECT_FALSE(time.empty());
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << time;

    if (const char* update = std::getenv("VORNE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        writeFile(golden, withoutTime(report));
        // The skip ends the test, so an update run compares neither the golden file nor the thread
        // counts; that takes another run without the variable.
        GTEST_SKIP() << "rewrote " << golden;
    }
    // readFile gives an empty string for a file it cannot open, so a missing golden file is caught
    // here by name.
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(withoutTime(report), readFile(golden)) << "report differs from " << golden;

    // The default uses every core; one thread and an odd count must agree.
    for (const char* threads : {"1", "3"}) {
        RunResult again = runBinary({"-t", threads, input, c.lMin, c.dMax, (dir / "again.txt").string()}, dir);
        ASSERT_EQ(again.status, 0) << again.standardError;
        EXPECT_EQ(withoutTime(readFile(dir / "again.txt")), readFile(golden)) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, RealSets,
                         ::testing::Values(GoldenCase{"rnpb_rnasep_rna_bacteria_340", "20", "256"},
                                           GoldenCase{"rnpb_rnasep_rna_bacteria_340", "18", "64"},
                                           GoldenCase{"rnpb_rnasep_rna_bacteria_340", "15", "1"},
                                           GoldenCase{"its_cypripedioideae_orchids_94", "15", "1"},
                                           GoldenCase{"its_cypripedioideae_orchids_94", "20", "256"},
                                           GoldenCase{"16s_rrna_lactobacillus_117", "20", "256"},
                                           GoldenCase{"18s_rrna_v4_protist_amplicons_2000", "15", "1"},
                                           GoldenCase{"influenza_a_h1n1_ha_first40", "20", "256"}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             std::string name = goldenName(info.param);
                             // Drops the four characters of ".txt".
                             name = name.substr(0, name.size() - 4);
                             // GoogleTest allows only letters, digits and underscores here, so a
                             // set name with a dash would still register.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace vorne_test
