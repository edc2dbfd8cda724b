/*
 * Converts GBK text to UTF-8 and percent-encodes it byte by byte.
 */
#include "core/form_encoding.h"

#include "platform/codepage.h"

namespace core {

std::string form_encode(std::string_view gbk) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::string utf8 = platform::gbk_to_utf8(gbk);
    std::string out;
    // An escape takes three characters, so this is the longest possible result.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Unsigned, so that bytes from 0x80 up give digit indexes of 0 to 15: 0xE4 becomes "%E4".
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 0x0F]);
        }
    }
    return out;
}

} // namespace core
