#include "page/page_text.h"

#include <algorithm>

namespace page::html {

// The characters of a UTF-8 text.
double characters(std::string_view text) {
    return static_cast<double>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether a line may break before or after this character: a blank where
// blanks break lines, or an ideograph (CJK, kana, hangul, full-width forms).
bool breaks_line(char32_t c, bool blanks_break) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        return blanks_break;
    }
    return c == 0x200B || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

} // namespace page::html
