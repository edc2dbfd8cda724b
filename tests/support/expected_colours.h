#pragma once
// The colours the panel tests expect (0x00BBGGRR), written out here rather
// than taken from core's table, so that a wrong shared colour fails them.

#include <cstdint>

namespace test_support::colours {

inline constexpr std::uint32_t white = 0xFFFFFF;
inline constexpr std::uint32_t yellow = 0x00FFFF;
inline constexpr std::uint32_t green = 0x00FF00;
inline constexpr std::uint32_t magenta = 0xFF00FF;
inline constexpr std::uint32_t red = 0x0000FF;
inline constexpr std::uint32_t cyan = 0xFFFF00;
inline constexpr std::uint32_t orange = 0x0080FF;
inline constexpr std::uint32_t rose = 0x8050FF;
inline constexpr std::uint32_t dim_grey = 0x808080;

} // namespace test_support::colours
