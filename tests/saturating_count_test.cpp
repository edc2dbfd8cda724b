// A count of a stranger's lines and bytes stops at its largest value: it
// never wraps back to a small number, whatever is added and how often.

#include "platform/saturating_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t kMost = 18'446'744'073'709'551'615ull;

TEST(SaturatingCount, StopsAtItsLargestValueInsteadOfWrapping) {
    const struct {
        const char* what;
        std::vector<std::uint64_t> added;
        std::uint64_t expected;
    } cases[] = {
        {"nothing", {}, 0},
        {"small amounts add up", {1, 2, 3}, 6},
        {"past 2^31 lines, where an int wrapped", {2'147'483'647, 1, 1}, 2'147'483'649ull},
        {"past 2^32", {4'294'967'295ull, 2}, 4'294'967'297ull},
        {"up to the largest value exactly", {kMost - 5, 5}, kMost},
        {"one past the largest value", {kMost, 1}, kMost},
        {"a huge amount onto a count", {7, kMost - 3}, kMost},
        {"the largest value twice", {kMost, kMost}, kMost},
        {"adding after it stopped", {kMost, 1, 1, 1}, kMost},
    };
    for (const auto& c : cases) {
        platform::SaturatingCount count;
        for (const std::uint64_t amount : c.added) {
            count.add(amount);
        }
        EXPECT_EQ(count.value(), c.expected) << c.what;
    }
}

} // namespace
