/*
 * Converts text between GBK and UTF-8, and single UTF-16 units to GBK, through iconv, and finds
 * where GBK text can be cut without splitting a character. Each conversion function keeps its own
 * thread-local converter and hands it a skip rule, which says how many input bytes one "?" stands
 * for.
 */
#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// One converter per direction and thread: iconv descriptors keep shift state.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; on an unconvertible sequence writes "?" and skips
    // `skip(in, pos)` bytes of input. `longest` is the most the result can
    // take, reserved at once.
    template <typename Skip> std::string run(std::string_view in, Skip skip, std::size_t longest) {
        std::string out;
        // If iconv_open failed, every conversion gives an empty string, just as empty input does.
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            return out;
        }
        // The descriptor outlives the call, so state left by an earlier text is cleared first.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.reserve(longest);
        char buffer[4096];
        std::size_t pos = 0;
        while (pos < in.size()) {
            char* src = const_cast<char*>(in.data() + pos);
            std::size_t src_left = in.size() - pos;
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            const std::size_t rc = iconv(m_cd, &src, &src_left, &dst, &dst_left);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // iconv stops at the start of a sequence it cannot convert, so pos now points at it
            // and skip measures from there.
            pos = in.size() - src_left;
            if (rc == static_cast<std::size_t>(-1)) {
                // Only the buffer is full: its bytes are already appended, and the loop goes on
                // from pos.
                if (errno == E2BIG) {
                    continue;
                }
                // EILSEQ or EINVAL (a cut sequence at the end).
                out.push_back('?');
                pos += skip(in, pos);
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t m_cd;
};

std::size_t skip_gbk(std::string_view in, std::size_t pos) {
    return gbk_char_length(in, pos);
}

// Takes the byte at pos and the continuation bytes after it: E4 BD before "A" skips 2, giving one
// "?" and keeping the "A".
std::size_t skip_utf8(std::string_view in, std::size_t pos) {
    std::size_t n = 1;
    while (pos + n < in.size() && (static_cast<unsigned char>(in[pos + n]) & 0xC0) == 0x80) {
        ++n;
    }
    return n;
}

} // namespace

// With limit 3 and two double-byte characters, end reaches 2, the next would be 4, and 2 is
// returned.
std::size_t gbk_fitting_length(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + gbk_char_length(text, end);
        if (next > limit) {
            break;
        }
        end = next;
    }
    return end;
}

// Here count is in characters, the result in bytes; a character takes at least one byte, hence the
// shortcut.
std::size_t gbk_leading_length(std::string_view text, std::size_t count) {
    if (text.size() <= count) {
        return text.size();
    }
    std::size_t end = 0;
    for (std::size_t n = 0; n < count && end < text.size(); ++n) {
        end += gbk_char_length(text, end);
    }
    return end;
}

std::string gbk_to_utf8(std::string_view gbk) {
    thread_local Converter conv("UTF-8", "GBK");
    // A double-byte character can grow to three bytes in UTF-8, hence 3 / 2.
    return conv.run(gbk, skip_gbk, gbk.size() * 3 / 2 + 8);
}

std::string utf8_to_gbk(std::string_view utf8) {
    thread_local Converter conv("GBK", "UTF-8");
    // No character is longer in GBK than in UTF-8, nor is the "?" for one.
    return conv.run(utf8, skip_utf8, utf8.size());
}

std::string utf16_unit_to_gbk(std::uint16_t unit) {
    if (unit < 0x80) {
        return std::string(1, static_cast<char>(unit));
    }
    // Half of a surrogate pair is no character by itself.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return {};
    }
    thread_local Converter conv("GBK", "UTF-16LE");
    const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    std::string out = conv.run(
        std::string_view(in, 2), [](std::string_view, std::size_t) { return 2; }, 2);
    // A real "?" has returned above as ASCII, so here it can only mark a failed conversion.
    return out == "?" ? std::string() : out;
}

} // namespace platform
