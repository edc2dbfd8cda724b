/*
 * Runs the caller's action under an allocation meter and compares its peak and what stays
 * allocated with the size of the answer.
 */
#include "tests/support/kept_answer.h"

#include "platform/http_client.h"
#include "tests/support/allocation_meter.h"

#include <gtest/gtest.h>
#include <string>

namespace test_support {

void expect_kept_at_parse_cost(const std::function<void()>& ask, std::size_t answer_bytes) {
    platform::set_http_limits(platform::HttpLimits{});
    std::size_t peak = 0;
    std::size_t held = 0;
    {
        const AllocationMeter meter;
        ask();
        // Both figures are read while the meter lives and before the strings for the properties
        // are built, so those add nothing to them.
        peak = meter.peak_bytes();
        held = meter.held_bytes();
    }
    ::testing::Test::RecordProperty("answer_bytes", std::to_string(answer_bytes));
    ::testing::Test::RecordProperty("peak_bytes", std::to_string(peak));
    ::testing::Test::RecordProperty("held_bytes", std::to_string(held));
    const auto bytes = static_cast<double>(answer_bytes);
    EXPECT_LE(static_cast<double>(peak), 4.0 * bytes) << "most held at once: " << peak;
    EXPECT_LE(static_cast<double>(held), 2.0 * bytes) << "held by the page: " << held;
}

} // namespace test_support
