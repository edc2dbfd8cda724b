#pragma once
// Server numbers may be anything: conversions and arithmetic stop at the
// ends of the range instead of overflowing.

#include <cmath>
#include <cstdint>
#include <limits>

namespace core {

// A real number truncated toward zero into `Integer`; NaN gives 0.
template <class Integer> Integer saturate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The largest integer converts to a double one above it: compare with >=.
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max())) {
        return std::numeric_limits<Integer>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<Integer>::min())) {
        return std::numeric_limits<Integer>::min();
    }
    return static_cast<Integer>(value);
}

int clamp_to_int(std::int64_t value);
std::int64_t saturated_sum(std::int64_t a, std::int64_t b);
std::int64_t saturated_product(std::int64_t a, std::int64_t b);

} // namespace core
