/*
 * Small helpers that work on text byte by byte, without locale or shared state. Trimming and
 * splitting into views copy no characters: the results point into the caller's text and must not
 * outlive it. The others that return text build a new string. The log helper reads its input as
 * UTF-8 and escapes what does not decode, so it can be given any bytes.
 */
#include "platform/text_util.h"

namespace platform {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string_view trim_view(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        // Empty or all-blank text gives an empty view that still points at the start of the given
        // text.
        return text.substr(0, 0);
    }
    const auto last = text.find_last_not_of(blanks);
    // The last search cannot fail, since a non-blank was found above. With spaces as blanks, "  ab
    // " has first 2 and last 3, so 2 bytes are kept.
    return text.substr(first, last - first + 1);
}

std::string trim_text(std::string_view text, std::string_view blanks) {
    return std::string(trim_view(text, blanks));
}

std::vector<std::string_view> split_text(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    // An empty separator would be found at every start without moving it on, and the loop would
    // never end; the whole text is the only part instead.
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // What follows the last separator is a part even when empty: "a,,b," split at ","
            // gives "a", "", "b" and "", and empty text gives one empty part.
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Negative, so that a caller can tell a wrong character from the digit 0.
    return -1;
}

std::string log_printable(std::string_view line) {
    std::string shown;
    const auto escape = [&shown](unsigned char byte) {
        constexpr char kDigits[] = "0123456789abcdef";
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 15];
    };
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1f
                        : length == 3 ? lead & 0x0f
                                      : lead & 0x07;
        // The length is checked before the loop, so a sequence cut off by the end of the line is
        // never read past it.
        bool valid = length > 0 && i + length <= line.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(line[i + k]);
            valid = (next & 0xc0) == 0x80;
            // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
            code = (code << 6) | (next & 0x3f);
        }
        // The least code that needs each length, indexed by length. It turns away overlong forms:
        // C0 AF decodes to 0x2F, below 0x80.
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kLeast[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        // Tab passes, but a line feed becomes \x0a, so one entry cannot spread over several lines.
        const bool control = code < 0x20 ? code != '\t' : code >= 0x7f && code < 0xa0;
        if (!valid || control) {
            // A control character is escaped whole, U+0085 as \xc2\x85. For a broken sequence only
            // one byte is used up, so a good character right after it is still read.
            const std::size_t bytes = valid ? length : 1;
            for (std::size_t k = 0; k < bytes; ++k) {
                escape(static_cast<unsigned char>(line[i + k]));
            }
            i += bytes;
        } else {
            shown.append(line.substr(i, length));
            i += length;
        }
    }
    return shown;
}

// The caller passes the size of the text before cutting; 5000 gives a mark saying 5000 bytes in
// all.
std::string cut_mark(std::size_t whole_bytes) {
    return "……（共" + std::to_string(whole_bytes) + "字节）";
}

std::string escape_markup(std::string_view text) {
    // "<", ">", "&" and '"' are never the trail byte of a GBK pair.
    std::string out;
    // Only a lower bound, as each escaped character grows the result.
    out.reserve(text.size());
    // One pass over the input, so the ampersand that begins a replacement is not itself escaped
    // again.
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace platform
