#pragma once
// Small byte-text helpers shared by the protocol, cookie and file code. They
// look at ASCII only, so GBK bytes pass through unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Without the leading and trailing bytes of `blanks`.
std::string trim_text(std::string_view text, std::string_view blanks = " \t\r\n");
// The same, as a view into `text`.
std::string_view trim_view(std::string_view text, std::string_view blanks = " \t\r\n");

// Every piece between separators, empty ones included; a text without the
// separator is one piece.
std::vector<std::string_view> split_text(std::string_view text, std::string_view separator);

// 0..15 for a hexadecimal digit of either case, else -1.
int hex_digit_value(char c);

} // namespace platform
