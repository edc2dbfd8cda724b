#pragma once
// Small byte-text helpers shared by the protocol, cookie and file code. They
// look at ASCII only, so GBK bytes pass through unchanged.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// A std::string that dies at the end of the statement. A helper that returns
// views into its text declares a deleted overload for it, so a call that
// would leave the views dangling does not compile: keep the text in a
// variable first. (A string_view parameter alone would take the temporary
// without a word.)
template <class Text>
concept TemporaryString = std::same_as<std::remove_cv_t<Text>, std::string>;

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Without the leading and trailing bytes of `blanks`.
std::string trim_text(std::string_view text, std::string_view blanks = " \t\r\n");
// The same, as a view into `text`.
std::string_view trim_view(std::string_view text, std::string_view blanks = " \t\r\n");
template <TemporaryString Text>
std::string_view trim_view(Text&& text, std::string_view blanks = " \t\r\n") = delete;

// Every piece between separators, empty ones included; a text without the
// separator is one piece.
std::vector<std::string_view> split_text(std::string_view text, std::string_view separator);
template <TemporaryString Text>
std::vector<std::string_view> split_text(Text&& text, std::string_view separator) = delete;

// 0..15 for a hexadecimal digit of either case, else -1.
int hex_digit_value(char c);

// A stranger's text as the client's log shows it: control characters, and
// bytes that are not UTF-8, written as \xNN, so nothing of it reaches a
// terminal the log may be on as anything but text.
std::string log_printable(std::string_view line);

// "……（共N字节）": the mark after a text that was cut, which had N bytes whole.
std::string cut_mark(std::size_t whole_bytes);

// A text put inside markup the program writes (balloon tips, "<font ...>")
// shows as written: "<", ">", "&" and '"' become entities.
std::string escape_markup(std::string_view text);

} // namespace platform
