/*
 * Checks the platform's conversions between GBK text and numbers in both directions, and the cut
 * from double to int64. Parsing reads the longest numeric start and gives 0 where there is none,
 * so bad input is never an error in these tables.
 */
#include "platform/text_number.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

TEST(TextNumber, TextToInt64) {
    struct Case {
        std::string text;
        std::int64_t value;
    };
    // Leading blanks and one sign are accepted, then digits up to the first other character. The
    // last row is 10^20 - 1 less five times 2^64, which leaves 7766279631452241919.
    const Case cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {" -7", -7},
        {"\t+42", 42},
        {"1.9", 1},
        {"", 0},
        {"-", 0},
        {"\xA3\xB1\xA3\xB2", 12}, // full-width digits one and two
        {"\xA3\xAD\xA3\xB5", -5}, // full-width minus and five
        {"\xA1\xA1 9", 9},        // ideographic space is skipped
        {"99999999999999999999", static_cast<std::int64_t>(7766279631452241919ULL)}, // wraps in 64 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::text_to_int64(c.text), c.value) << c.text;
    }
}

TEST(TextNumber, TextToDouble) {
    struct Case {
        std::string text;
        double value;
    };
    // An exponent without digits is ignored, so "1e" is 1. The words "inf" and "nan" are not
    // numbers here, though strtod would take them.
    const Case cases[] = {
        {"1e3", 1000.0}, {"1E3", 1000.0}, {" -2.5x", -2.5},
        {".5", 0.5},     {"abc", 0.0},    {"inf", 0.0},
        {"nan", 0.0},    {"1e", 1.0},     {"\xA3\xB3\xA3\xAE\xA3\xB5", 3.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(platform::text_to_double(c.text), c.value) << c.text;
    }
}

TEST(TextNumber, NumberToText) {
    EXPECT_EQ(platform::int64_to_text(-5), "-5");
    // The limit of 13 counts significant digits, not decimals: 12345678901234.5 has 15 and falls
    // into exponent form, while 12345678901234.0 is whole and stays complete. 0x1p63 is the first
    // whole double beyond int64.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333"},
        {12.5, "12.5"},
        {-12.5, "-12.5"},
        // Whole numbers are written in full, however many digits they have.
        {9999999999999.0, "9999999999999"},
        {1e13, "10000000000000"},
        {12345678901234.0, "12345678901234"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {9007199254740992.0, "9007199254740992"},
        {-9007199254740992.0, "-9007199254740992"},
        {9e18, "9000000000000000000"},
        // Fractions keep 13 digits; beyond an int64 the exponent form stays.
        {12345678901234.5, "1.234567890123e+13"},
        {0x1p63, "9.223372036855e+18"},
        {1e20, "1e+20"},
        {-1e20, "-1e+20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::double_to_text(c.value), c.text) << c.text;
    }
}

TEST(TextNumber, TruncationTowardZeroStaysInsideInt64) {
    // Values out of range are held at plus or minus 9 * 10^18, a little inside the int64 limit of
    // about 9.22 * 10^18. A plain cast of such a double, or of NaN, would be undefined behaviour.
    const std::int64_t top = 9'000'000'000'000'000'000;
    const struct {
        double value;
        std::int64_t truncated;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {0.0, 0}, {1e19, top}, {-1e19, -top}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::truncate_to_int64(c.value), c.truncated) << c.value;
    }
}

} // namespace
