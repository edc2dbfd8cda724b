#pragma once
// Real numbers to integers, truncated toward zero, held at the type's ends
// instead of overflowing (a server value far out of range, or not a number).

#include <cmath>
#include <cstdint>
#include <limits>

namespace character {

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

} // namespace character
