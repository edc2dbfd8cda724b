#pragma once
// The colours of the colour tags of the game's markup ("<白>" ... "<品5>"),
// in the order of the rich text's colour table, and the same colours as the
// toolkit's colour values (0x00BBGGRR) for text the panels draw themselves.

#include <array>
#include <cstdint>
#include <string_view>

namespace core {

struct MarkupColour {
    std::string_view tag;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr std::array<MarkupColour, 14> kMarkupColours = {{
    {"<白>", 255, 255, 255},
    {"<黄>", 255, 255, 0},
    {"<绿>", 0, 255, 0},
    {"<紫>", 255, 0, 255},
    {"<红>", 255, 0, 0},
    {"<橙>", 255, 128, 10},
    {"<蓝>", 0, 255, 255},
    {"<浅>", 172, 219, 238},
    {"<灰>", 150, 150, 150},
    {"<品1>", 192, 192, 192},
    {"<品2>", 0, 136, 255},
    {"<品3>", 0, 255, 255},
    {"<品4>", 255, 80, 128},
    {"<品5>", 255, 128, 0},
}};

constexpr std::uint32_t colour_value(const MarkupColour& colour) {
    return colour.red | static_cast<std::uint32_t>(colour.green) << 8 |
           static_cast<std::uint32_t>(colour.blue) << 16;
}

inline constexpr std::uint32_t kWhite = colour_value(kMarkupColours[0]);
inline constexpr std::uint32_t kYellow = colour_value(kMarkupColours[1]);
inline constexpr std::uint32_t kGreen = colour_value(kMarkupColours[2]);
inline constexpr std::uint32_t kMagenta = colour_value(kMarkupColours[3]);
inline constexpr std::uint32_t kRed = colour_value(kMarkupColours[4]);
inline constexpr std::uint32_t kCyan = colour_value(kMarkupColours[6]);
inline constexpr std::uint32_t kSilver = colour_value(kMarkupColours[9]);
inline constexpr std::uint32_t kAzure = colour_value(kMarkupColours[10]);
inline constexpr std::uint32_t kRose = colour_value(kMarkupColours[12]);
// The orange of "<品5>" (the tag "<橙>" is a shade redder).
inline constexpr std::uint32_t kOrange = colour_value(kMarkupColours[13]);
// The grey of what can't be had or done; darker than the tag "<灰>".
inline constexpr std::uint32_t kDimGrey = 0x808080;

} // namespace core
