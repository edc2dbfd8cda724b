#pragma once
// Text helpers the panels of every subsystem share.

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

class JsonValue;

// "45级", "3转45级", "3转", "巅峰5级" from rebirths and level.
std::string format_level_text(std::int64_t rebirths, std::int64_t level);
// The same from a player record's "met" and "lvl".
std::string record_level_text(const JsonValue& record);

// "," between groups of four bytes from the right, at most two commas.
std::string group_digits_by_four(std::string_view digits);

// Counts with "万" from 100000 and "亿" from 100000000.
std::string format_count(double n);

// A text as a box shows it: whole when it fits `limit` bytes; else as much
// of its start as fits, cut between characters and before a tag the cut
// would split, then "……（共N字节）" with the whole text's size. A box then
// lays out a bounded amount, whatever a server sent. The message box and
// the lines of the message log and the chat are all cut here.
std::string bounded_text(std::string_view text, std::size_t limit);

// The most of one server text a box is given to lay out: a line of the
// message log or the chat, the update notes.
inline constexpr std::size_t kLongTextShownBytes = 64 * 1024;

// "hh:mm:ss", preceded by days and "天 " from one day on. A negative
// count (a clock behind its start) shows as zero.
std::string format_duration(std::int64_t seconds);

// Replaces every "\u" + four hex digits in `text` with its GBK character
// (nothing when GBK lacks it); returns a copy of the result.
std::string unescape_unicode_text(std::string& text);

// One six-byte escape "\uXXXX" to GBK; empty when it is no escape or GBK
// lacks the character.
std::string unicode_escape_to_gbk(std::string_view escape);

// The text of a reward (mode 1: "100金币") or of a requirement (other
// modes: "金币达到100两") from its type code.
std::string format_reward_text(int type, std::int64_t value, int mode = 0);

// A value below 10000 in Chinese numerals (10 "一十", 101 "一百零一", 0
// "零"); larger and negative values in plain digits.
std::string chinese_numeral(std::int64_t value);

} // namespace core
