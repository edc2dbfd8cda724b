/*
 * Makes MD5 digests of memory or of files and runs RC4 over bytes; OpenSSL does the MD5, the RC4
 * is written out here. The in-memory functions share md5_into, while the file version feeds the
 * digest piece by piece, and both hex forms end in digest_hex. rc4 hands a copy of its input to
 * rc4_in_place, which sets up a fresh state from the key on each call.
 */
#include "platform/digest.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

bool md5_into(std::string_view bytes, std::array<unsigned char, 16>& digest) {
    unsigned int length = 0;
    return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) == 1 &&
           length == digest.size();
}

std::string digest_hex(const std::array<unsigned char, 16>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

constexpr std::size_t kFileChunkBytes = 64 * 1024;

std::atomic<std::uint64_t> files_read{0};

} // namespace

std::string md5_hex(std::string_view bytes) {
    std::array<unsigned char, 16> digest{};
    if (!md5_into(bytes, digest)) {
        // Only an allocation failure gets here; an empty digest is safer than a wrong one.
        return {};
    }
    return digest_hex(digest);
}

std::optional<std::string> md5_file_hex(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Counted once the file is open, so a file that then fails to read counts too.
    files_read.fetch_add(1, std::memory_order_relaxed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<char> chunk(kFileChunkBytes);
    // The last piece is usually short: read() then fails, but gcount() still tells how many bytes
    // came. 100000 bytes go in as 65536 and 34464; an empty file gets the MD5 of no bytes.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(in.gcount())) != 1) {
            return std::nullopt;
        }
    }
    // The end of the file does not set the bad bit; a read error does, and the digest would then
    // cover part of the file.
    if (in.bad()) {
        return std::nullopt;
    }
    std::array<unsigned char, 16> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest_hex(digest);
}

std::uint64_t md5_files_read() {
    return files_read.load(std::memory_order_relaxed);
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
            // The key repeats: three bytes are used in the order 0, 1, 2, 0, 1.
            if (++k == key.size()) {
                k = 0;
            }
        }
    }
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    // Steps the cipher by one byte, so calls must come in data order. The 64-bit result leaves
    // room for the shift by 56 below.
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
        // The first key byte lands in the lowest bits, which on a little-endian machine meet
        // data[n]. Separate statements fix the order of the calls; the operands of one long
        // expression would not.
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
    // The rest goes byte by byte: 4 of 20 bytes, or the whole data on a big-endian machine.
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
