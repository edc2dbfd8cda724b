#include "platform/rtf_reader.h"

namespace platform {

std::string escape_rtf_text(std::string_view gbk) {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 8 + 8);
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        if (is_gbk_pair_at(gbk, pos)) {
            out.append(gbk, pos, 2);
            pos += 2;
            continue;
        }
        const auto byte = static_cast<unsigned char>(gbk[pos]);
        if (byte == '\\' || byte == '{' || byte == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(byte));
        } else if (byte >= 0x81 && byte <= 0xFE) {
            out += "\\'";
            out.push_back(k_hex[byte >> 4]);
            out.push_back(k_hex[byte & 0x0F]);
        } else {
            out.push_back(static_cast<char>(byte));
        }
        ++pos;
    }
    return out;
}

} // namespace platform
