/*
 * Pins down how raw command text becomes an input name, two numbers and an output name.
 * parseCommandLine splits at spaces alone and reports a wrong shape through its return value,
 * while commandLineText and convertNumberField are tested apart from it. The split cases also
 * reach number conversion, since l_min and d_max hold converted values. A fresh CommandLine per
 * case keeps one row from affecting the next.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace vorne {
namespace {

TEST(CommandLine, SplitsFourSpaceSeparatedFields) {
    const struct {
        const char* text;
        const char* input;
        int32_t lMin;
        int32_t dMax;
        const char* output;
    } cases[] = {
        {"in.fa 20 256 out.txt", "in.fa", 20, 256, "out.txt"},
        {"   in.fa    20  256   out.txt", "in.fa", 20, 256, "out.txt"},
        {"in.fa 12abc +7 out", "in.fa", 12, 7, "out"},
        {"in.fa abc -3 out", "in.fa", 0, -3, "out"},
        // A tab is part of its field; atoi skips it as leading white space.
        {"in.fa \t20 256 out\tx", "in.fa", 20, 256, "out\tx"},
    };
    for (const auto& c : cases) {
        CommandLine fields;
        // Stops at the first text that does not parse, because the field comparisons below would
        // then mean nothing.
        ASSERT_TRUE(parseCommandLine(c.text, fields)) << c.text;
        EXPECT_EQ(fields.input_file, c.input);
        EXPECT_EQ(fields.l_min, c.lMin);
        EXPECT_EQ(fields.d_max, c.dMax);
        EXPECT_EQ(fields.output_file, c.output);
    }
}

TEST(CommandLine, RejectsAnythingButExactlyFourFields) {
    // One character past the limit: 1000 fails as first or last field, while the 999 used at the
    // end passes in both places.
    const std::string longField(1000, 'x');
    const std::string cases[] = {
        "",
        "   ",
        "in.fa",
        "in.fa 20 256",
        "in.fa 20 256 ",
        "in.fa 20 256 out.txt ",
        "in.fa 20 256 out.txt extra",
        "in.fa\t20 256 out.txt",  // the tab does not separate: three fields
        longField + " 20 256 out.txt",
        "in.fa 20 256 " + longField,
    };
    for (const std::string& text : cases) {
        CommandLine fields;
        EXPECT_FALSE(parseCommandLine(text, fields)) << '[' << text << ']';
    }
    CommandLine fields;
    EXPECT_TRUE(parseCommandLine(std::string(999, 'x') + " 1 1 " + std::string(999, 'y'), fields));
}

TEST(CommandLine, TextStartsAtFirstCharacterAboveCode32) {
    EXPECT_EQ(commandLineText(" \t\r\nin.fa 1 2 out"), "in.fa 1 2 out");
    EXPECT_EQ(commandLineText(""), "");
    EXPECT_EQ(commandLineText("   "), "");
}

// Values outside the range clamp, so 2147483648, one above INT_MAX, gives INT_MAX. In "- 5" the
// space ends the number before any digit, giving 0.
TEST(CommandLine, NumbersConvertLikeAtoiAndSaturate) {
    const struct {
        const char* field;
        int32_t value;
    } cases[] = {
        {"20", 20},          {"+20", 20},         {"-3", -3},          {"abc", 0},
        {"", 0},             {"12abc", 12},       {" \t\v7", 7},       {"- 5", 0},
        {"2147483647", INT_MAX},                 {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},       {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(convertNumberField(c.field), c.value) << c.field;
}

}  // namespace
}  // namespace vorne
