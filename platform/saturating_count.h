#pragma once
// A count of what a stranger sends (lines, bytes) that stops at its largest
// value instead of wrapping: a program may write for as long as it likes,
// and a count that wrapped would start passing its lines on again.

#include <cstdint>
#include <limits>

namespace platform {

class SaturatingCount {
public:
    static constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

    void add(std::uint64_t amount) { m_value = amount > kMost - m_value ? kMost : m_value + amount; }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 0;
};

} // namespace platform
