/*
 * Reads numbers out of text and writes them back as text, working on bytes and keeping no state
 * between calls. Both readers go the same way: text holding any byte of 0x80 or above is first
 * folded to ASCII, then blanks and one sign are passed over by hand, and only then are digits
 * read. Input that is no number gives zero rather than an error, so a caller cannot tell it from a
 * written zero. On the way out, whole numbers of large size take the integer path, so they keep
 * all their digits.
 */
#include "platform/text_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool needs_folding(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string fold_fullwidth(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        // A high byte at the very end has no partner and is copied alone, which also keeps the
        // read of the trail byte inside the text.
        if (lead < 0x80 || i + 1 >= gbk.size()) {
            out.push_back(gbk[i]);
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(gbk[i + 1]);
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            // The trail is the ASCII code with its high bit set: A3 B5 gives 0x35, the digit 5.
            out.push_back(static_cast<char>(trail & 0x7F));
        } else if (lead == 0xA1 && trail == 0xA1) {
            out.push_back(' ');
        } else if (lead == 0xA1 && trail == 0xAB) {
            out.push_back('~');
        } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out.push_back('*');
        } else {
            // The pair is copied whole and passed over together, so its trail byte is never taken
            // for the lead of another pair.
            out.append(gbk.substr(i, 2));
        }
        i += 2;
    }
    return out;
}

std::int64_t text_to_int64(std::string_view text) {
    // Declared outside the branch because the view may point into it until the function returns.
    std::string folded;
    if (needs_folding(text)) {
        folded = fold_fullwidth(text);
        text = folded;
    }
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned, because overflow wraps there while signed overflow is undefined.
    std::uint64_t value = 0;
    while (i < text.size() && is_digit(text[i])) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    if (negative) {
        value = 0 - value;
    }
    return static_cast<std::int64_t>(value);
}

double text_to_double(std::string_view text) {
    std::string folded;
    if (needs_folding(text)) {
        folded = fold_fullwidth(text);
        text = folded;
    }
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only decimal forms count: from_chars would also take "inf" and "nan".
    const bool starts_number =
        i < text.size() &&
        (is_digit(text[i]) || (text[i] == '.' && i + 1 < text.size() && is_digit(text[i + 1])));
    // A second sign ends up here too: "+-5" gives 0, as does a lone point, while ".5" goes on.
    if (!starts_number) {
        return 0.0;
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow; follow strtod.
        std::string copy(text.substr(i, static_cast<std::size_t>(result.ptr - (text.data() + i))));
        value = std::strtod(copy.c_str(), nullptr);
    }
    return negative ? -value : value;
}

std::string int64_to_text(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::int64_t truncate_to_int64(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // Slightly below 2^63 (about 9.22e18), so whatever passes both checks can be cast.
    constexpr double limit = 9.0e18;
    if (value >= limit) {
        return static_cast<std::int64_t>(limit);
    }
    if (value <= -limit) {
        return -static_cast<std::int64_t>(limit);
    }
    return static_cast<std::int64_t>(value);
}

std::string double_to_text(double value) {
    // From 1e13 on, 13 digits would turn a whole number into the exponent
    // form; below that they already write it in full.
    if (std::trunc(value) == value && std::fabs(value) >= 1e13 && std::fabs(value) < 0x1p63) {
        // 12345678901234 is written in full here instead of as 1.234567890123e+13. Infinity fails
        // the upper bound and NaN the equality, so neither reaches the cast.
        return int64_to_text(static_cast<std::int64_t>(value));
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

} // namespace platform
