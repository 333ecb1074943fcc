#include "oligos/melting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace vorne {
namespace {

// GC-rich, AT-rich, self-complementary (which take the symmetry term and the
// full strand concentration) and mixed oligos of 8 to 40 bases.
const char* const ORACLE_OLIGOS[] = {
    "gcgcgcgc",
    "ggggcccc",
    "gcggcggcgg",
    "cccgggcccgggcc",
    "gcgcggccgcgcggccgcgcgg",
    "gcggcgggcgcggcgcggcgggcgcggcgcggcgggcg",
    "aaaaaaaaaa",
    "atatatatatat",
    "ttttaaaatttt",
    "aattaattaattaatt",
    "tatatatatatatatatatatata",
    "aaaaattttaaaaatttttaaaaa",
    "ttatttaataaattaaatatttaatttatt",
    "aatattaatttaatatttaaattaatatattaaatttaat",
    "acgtacgt",
    "ggaattcc",
    "caggcctg",
    "cgcgaattcgcg",
    "gtcgacgtcgac",
    "gctaaaga",
    "caattacataa",
    "catacacgtcagca",
    "cgaaacttgttggccca",
    "gtgtgaatcgcttaagggt",
    "taagtaagtgtgatgcatacg",
    "cctttacttgctgtgtccacccc",
    "atcggactggcatttttattacact",
    "cagaaacagaactcgggtaattttgac",
    "aggtcacgcagaggcgcgccctcctgaag",
    "tgcgtggacactcgctatgaatctctgatttac",
    "ccactctgccaaactccagcgcggtcagttccatca",
    "ccctaagtaaccgaataatgcgttcgctctattgacta",
    "cgacgcgctcattcccttgtcggagagttatggaacaagg",
};

struct ConditionCase {
    const char* name;
    TmConditions conditions;
};

void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }

const ConditionCase CONDITION_CASES[] = {
    {"Defaults", {}},
    {"NoDivalent", {50.0, 0.0, 0.0, 250.0}},
    {"DntpAboveDivalent", {20.0, 0.5, 0.8, 100.0}},
    {"HighSaltAndOligo", {100.0, 3.0, 0.8, 1000.0}},
};

bool oracleInstalled() {
    static const bool found = std::system("command -v oligotm >/dev/null 2>&1") == 0;
    return found;
}

// The reference program's Tm with the same model: SantaLucia 1998 stacks
// (-tp 1) and salt correction (-sc 1).
std::optional<double> oracleTm(const std::string& oligo, const TmConditions& c) {
    char command[512];
    std::snprintf(command, sizeof command, "oligotm -tp 1 -sc 1 -mv %.17g -dv %.17g -n %.17g -d %.17g %s 2>/dev/null",
                  c.monovalentMilliMolar, c.divalentMilliMolar, c.dntpMilliMolar, c.oligoNanoMolar, oligo.c_str());
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return std::nullopt;
    double value = 0.0;
    const int fields = std::fscanf(pipe, "%lf", &value);
    const int status = pclose(pipe);
    if (fields != 1 || status != 0) return std::nullopt;
    return value;
}

class MeltingAgainstOligotm : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(MeltingAgainstOligotm, AgreesWithinATenthOfADegree) {
    if (!oracleInstalled()) GTEST_SKIP() << "oligotm (Debian package primer3) is not installed";
    const TmConditions& conditions = GetParam().conditions;
    for (const char* oligo : ORACLE_OLIGOS) {
        SCOPED_TRACE(oligo);
        const std::optional<double> expected = oracleTm(oligo, conditions);
        ASSERT_TRUE(expected.has_value());
        EXPECT_NEAR(meltingTemperature(oligo, conditions), *expected, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Conditions, MeltingAgainstOligotm, ::testing::ValuesIn(CONDITION_CASES),
                         [](const ::testing::TestParamInfo<ConditionCase>& info) {
                             return std::string(info.param.name);
                         });

// Pinned from oligotm -tp 1 -sc 1 -d 250 (its other defaults are ours), so
// that these run where it is not installed.
TEST(MeltingTemperature, PinnedAtDefaultConditions) {
    const struct {
        const char* oligo;
        double tm;
    } pinned[] = {
        {"acgtacgtac", 31.733644},
        {"gcggcggcgg", 54.970118},
        {"cgcgaattcgcg", 51.908870},               // self-complementary
        {"tatatatatatatatatatatata", 37.231719},   // self-complementary
        {"cgacgcgctcattcccttgtcggagagttatggaacaagg", 76.280881},
        {"ac", -163.513322},
        {"a", -458.929371},  // no stack: both initiation terms of one pair
    };
    for (const auto& p : pinned) {
        SCOPED_TRACE(p.oligo);
        EXPECT_NEAR(meltingTemperature(p.oligo, TmConditions{}), p.tm, 0.001);
    }
}

TEST(MeltingTemperature, NoOligoOrOtherLettersGiveNaN) {
    for (const char* oligo : {"", "acgn", "ACGT"}) {
        SCOPED_TRACE(oligo);
        EXPECT_TRUE(std::isnan(meltingTemperature(oligo, TmConditions{})));
    }
}

}  // namespace
}  // namespace vorne
