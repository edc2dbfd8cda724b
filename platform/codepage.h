#pragma once
// Conversion between the GBK text the game keeps in memory and the UTF-8 of
// files names, request bodies, chat lines and the toolkit.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// GBK to UTF-8. Bytes that are not valid GBK become "?".
std::string gbk_to_utf8(std::string_view gbk);

// UTF-8 to GBK. Characters GBK cannot hold, and broken UTF-8, become "?".
std::string utf8_to_gbk(std::string_view utf8);

// One UTF-16 code unit in the GBK code page: its bytes, or empty when the
// unit has no GBK form (a lone surrogate half, say).
std::string utf16_unit_to_gbk(std::uint16_t unit);

// Length in bytes of the character that starts at `pos` of a GBK text:
// 2 for a lead byte that has a trail byte after it, else 1.
inline std::size_t gbk_char_length(std::string_view text, std::size_t pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    return (b >= 0x81 && b <= 0xFE && pos + 1 < text.size()) ? 2 : 1;
}

// How many bytes from the start of a GBK text fit in `limit` without
// cutting a two-byte character in half: the whole size when all fit.
std::size_t gbk_fitting_length(std::string_view text, std::size_t limit);

// How many bytes the first `count` characters of a GBK text take: the whole
// size when the text holds no more.
std::size_t gbk_leading_length(std::string_view text, std::size_t count);

} // namespace platform
