// Rounding and number texts of the atlas editor and its settings.
#include "skarp/atlas_numbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace skarp;

TEST(AtlasNumbers, RoundLongIsHalfToEvenAndSaturates) {
    const struct {
        double in;
        std::int32_t want;
    } cases[] = {{2.5, 2},
                 {3.5, 4},
                 {-2.5, -2},
                 {-0.5, 0},
                 {7.4999, 7},
                 {1e12, 2147483647},
                 {-1e12, -2147483647 - 1},
                 {std::numeric_limits<double>::infinity(), 2147483647},
                 {std::nan(""), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(roundLong(c.in), c.want);
    }
}

// formatSingle keeps seven significant digits and formatDouble fifteen, so 1/3 prints differently
// in each. When a value needs more digits than that, it switches to the E+NN form: 12345678 does
// in single but not in double. Negative zero prints as 0.
TEST(AtlasNumbers, FormatsLikeTheProgramsShowedFloats) {
    const struct {
        double in;
        const char* single;
        const char* dbl;
    } cases[] = {{0.5, "0.5", "0.5"},
                 {64, "64", "64"},
                 {-0.0, "0", "0"},
                 {3360, "3360", "3360"},
                 {224.5, "224.5", "224.5"},
                 {0.1, "0.1", "0.1"},
                 {1.0 / 3, "0.3333333", "0.333333333333333"},
                 {12345678, "1.234568E+07", "12345678"},
                 {1e20, "1E+20", "1E+20"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(formatSingle(c.in), c.single);
        EXPECT_EQ(formatDouble(c.in), c.dbl);
    }
}

// Blanks, tabs and newlines are dropped wherever they fall, and D works as an exponent letter. An
// exponent with no digits is ignored. Reading stops at the first character that cannot continue
// the number. No leading digit gives nullopt, and underflow gives 0.
TEST(AtlasNumbers, LeadingNumberSkipsBlanksAnywhere) {
    const struct {
        const char* in;
        std::optional<double> want;
    } cases[] = {{"2 5", 25.0},         {" \t1.25", 1.25},  {"1e2", 100.0},  {"1D2", 100.0},
                 {"1e", 1.0},           {"1e+", 1.0},       {"3.5.1", 3.5},  {"-3", -3.0},
                 {"abc", std::nullopt}, {"", std::nullopt}, {"1e-999", 0.0}, {"7 x 9", 7.0},
                 {"1\n2", 12.0},        {"1 e 2", 100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(leadingNumber(c.in), c.want);
    }
    // Overflow gives infinity rather than nullopt, whether it comes from a large exponent or from
    // 400 digits.
    EXPECT_TRUE(std::isinf(*leadingNumber("1e999")));
    EXPECT_TRUE(std::isinf(*leadingNumber(std::string(400, '9'))));
}
