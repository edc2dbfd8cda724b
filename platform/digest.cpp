#include "platform/digest.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <openssl/evp.h>
#include <utility>

namespace platform {

namespace {

bool md5_into(std::string_view bytes, std::array<unsigned char, 16>& digest) {
    unsigned int length = 0;
    return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) == 1 &&
           length == digest.size();
}

} // namespace

std::string md5_hex(std::string_view bytes) {
    std::array<unsigned char, 16> digest{};
    if (!md5_into(bytes, digest)) {
        // Only an allocation failure gets here; an empty digest is safer than a wrong one.
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

std::array<unsigned char, 16> md5_bytes(std::string_view bytes) {
    std::array<unsigned char, 16> digest{};
    if (!md5_into(bytes, digest)) {
        digest.fill(0);
    }
    return digest;
}

void rc4_in_place(char* data, std::size_t size, std::string_view key) {
    // Word-sized state entries: the loop is most of the time of reading a
    // package.
    std::uint32_t box[256];
    for (std::uint32_t i = 0; i < 256; ++i) {
        box[i] = i;
    }
    if (!key.empty()) {
        std::uint32_t j = 0;
        std::size_t k = 0;
        for (std::uint32_t i = 0; i < 256; ++i) {
            j = (j + box[i] + static_cast<unsigned char>(key[k])) & 0xFF;
            std::swap(box[i], box[j]);
            if (++k == key.size()) {
                k = 0;
            }
        }
    }
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    const auto next = [&]() -> std::uint64_t {
        a = (a + 1) & 0xFF;
        const std::uint32_t x = box[a];
        b = (b + x) & 0xFF;
        const std::uint32_t y = box[b];
        box[a] = y;
        box[b] = x;
        return box[(x + y) & 0xFF];
    };
    std::size_t n = 0;
    // Eight bytes of key stream to one word, one load and one store of
    // data: a third faster than byte by byte.
    for (; std::endian::native == std::endian::little && n + 8 <= size; n += 8) {
        std::uint64_t stream = next();
        stream |= next() << 8;
        stream |= next() << 16;
        stream |= next() << 24;
        stream |= next() << 32;
        stream |= next() << 40;
        stream |= next() << 48;
        stream |= next() << 56;
        std::uint64_t word = 0;
        std::memcpy(&word, data + n, 8);
        word ^= stream;
        std::memcpy(data + n, &word, 8);
    }
    for (; n < size; ++n) {
        data[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ static_cast<unsigned char>(next()));
    }
}

std::string rc4(std::string_view bytes, std::string_view key) {
    std::string out(bytes);
    rc4_in_place(out.data(), out.size(), key);
    return out;
}

} // namespace platform
