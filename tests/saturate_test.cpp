/*
 * Table-driven checks of arithmetic that stops at the ends of an integer type instead of wrapping.
 * Each row keeps its inputs beside the expected results, and a failed check prints those inputs to
 * identify the row.
 */
#include "core/saturate.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

TEST(Saturate, RealsTruncateTowardZeroAndStopAtTheEnds) {
    struct Case {
        double value;
        std::int64_t wide;
        int narrow;
    };
    // NaN has no nearest end, so 0 is expected. 2147483648.0 fits the wide type unchanged but is
    // one past kIntMax, so only the narrow result stops.
    const Case cases[] = {
        {1.9, 1, 1},
        {-1.9, -1, -1},
        {std::nan(""), 0, 0},
        {HUGE_VAL, kMax, kIntMax},
        {-HUGE_VAL, kMin, kIntMin},
        {9223372036854775807.0, kMax, kIntMax}, // rounds up to 2^63 as a double
        {-9223372036854775808.0, kMin, kIntMin},
        {2147483648.0, 2147483648, kIntMax},
        {-2147483649.0, -2147483649, kIntMin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::saturate<std::int64_t>(c.value), c.wide) << c.value;
        EXPECT_EQ(core::saturate<int>(c.value), c.narrow) << c.value;
    }
}

TEST(Saturate, WideIntegersClampIntoAnInt) {
    // Widening before the + 1 and - 1 keeps those steps from overflowing int.
    const std::int64_t values[] = {
        0, -5, kIntMax, kIntMin, std::int64_t{kIntMax} + 1, std::int64_t{kIntMin} - 1, kMax, kMin};
    // Paired with values by index; the loop is bounded by values alone, so both arrays must grow
    // together.
    const int clamped[] = {0, -5, kIntMax, kIntMin, kIntMax, kIntMin, kIntMax, kIntMin};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(core::clamp_to_int(values[i]), clamped[i]) << values[i];
    }
}

TEST(Saturate, SumsAndProductsStopAtTheEndTheirSignPointsTo) {
    struct Case {
        std::int64_t a;
        std::int64_t b;
        std::int64_t sum;
        std::int64_t product;
    };
    // The kMax and -2 rows swap operands: the sum fits either way, while the negative product
    // stops at kMin.
    const Case cases[] = {
        {3, 4, 7, 12},
        {-3, 4, 1, -12},
        {kMax, 1, kMax, kMax},
        {kMin, -1, kMin, kMax}, // -(-2^63) does not fit either
        {kMax, kMax, kMax, kMax},
        {kMin, kMin, kMin, kMax},
        {kMax, -2, kMax - 2, kMin},
        {-2, kMax, kMax - 2, kMin},
        {kMax / 2 + 1, 2, kMax / 2 + 3, kMax}, // 2^62 * 2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::saturated_sum(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(core::saturated_product(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
}

} // namespace
