#include "platform/digest.h"

#include <array>
#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <utility>

namespace platform {

std::string md5_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) == 1 &&
              EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) == 1;
    if (!ok) {
        // Only an allocation failure gets here; an empty digest is safer than a wrong one.
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kDigits[digest[i] >> 4]);
        out.push_back(kDigits[digest[i] & 0x0F]);
    }
    return out;
}

std::string rc4(std::string_view bytes, std::string_view key) {
    std::array<std::uint8_t, 256> box{};
    for (int i = 0; i < 256; ++i) {
        box[i] = static_cast<std::uint8_t>(i);
    }
    if (!key.empty()) {
        std::uint8_t j = 0;
        for (std::size_t i = 0; i < 256; ++i) {
            j = static_cast<std::uint8_t>(j + box[i] + static_cast<std::uint8_t>(key[i % key.size()]));
            std::swap(box[i], box[j]);
        }
    }
    std::string out(bytes);
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (char& c : out) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + box[a]);
        std::swap(box[a], box[b]);
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ box[static_cast<std::uint8_t>(box[a] + box[b])]);
    }
    return out;
}

} // namespace platform
