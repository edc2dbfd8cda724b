/*
 * Derives a 32-digit check value from two texts by encrypting them in two ways and hashing the
 * joined results with MD5. Part A is the hex RC4 of the first text under a key built on the
 * second; part B is a keyed encoding of both texts together. The built-in texts come from the
 * settings file, each checked for its form first, or from the caller. The order of every
 * concatenation is part of the result, so changing one gives a value the server does not arrive
 * at.
 */
#include "core/check_value.h"

#include "core/startup.h"
#include "platform/digest.h"
#include "platform/profile.h"
#include "platform/text_util.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace core {
namespace {

bool all_of_chars(std::string_view text, bool digits, bool letters) {
    // An empty text passes whatever the flags, so the callers also check the length.
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return (digits && c >= '0' && c <= '9') || (letters && c >= 'a' && c <= 'z');
    });
}

// A setting is taken only when it has the form of the value it replaces;
// anything else keeps the built-in value, so a typo cannot silently make
// every login fail with a different key than the server's.
std::string keyed_setting(const char* key, const std::string& fallback, std::size_t length, bool digits,
                          bool letters) {
    std::string value = platform::read_profile_string(settings_file(), kSystemSection, key, fallback);
    if (value.size() != length || !all_of_chars(value, digits, letters)) {
        return fallback;
    }
    return value;
}

} // namespace

CheckValueKeys default_check_value_keys() {
    return {"0217649877", "609yhiqe9ga", "j0514hkmdeua7ju7szw4drhbgvz5mb2jde78x", "jvnpajfuhdge",
            "642138930939751"};
}

CheckValueKeys configured_check_value_keys() {
    const CheckValueKeys d = default_check_value_keys();
    CheckValueKeys keys;
    keys.k1 = keyed_setting("cv1", d.k1, 10, true, false);
    keys.k2 = keyed_setting("cv2", d.k2, 11, true, true);
    keys.k3 = keyed_setting("cv3", d.k3, 37, true, true);
    keys.k4 = keyed_setting("cv4", d.k4, 12, false, true);
    // Wider than 32 bits: at least 10 digits, no leading zero.
    std::string k5 = platform::read_profile_string(settings_file(), kSystemSection, "cvn", d.k5);
    // Two texts of ten digits without a leading zero compare as their numbers do, so "4294967296"
    // passes and "4294967295" does not. Longer ones are above 32 bits by their length alone.
    const bool k5_ok = k5.size() >= 10 && k5.size() <= 19 && k5[0] != '0' && all_of_chars(k5, true, false) &&
                       (k5.size() > 10 || k5 > "4294967295");
    keys.k5 = k5_ok ? std::move(k5) : d.k5;
    return keys;
}

std::string make_check_value(std::string_view a, std::string_view b) {
    return make_check_value(a, b, configured_check_value_keys());
}

std::string make_check_value(std::string_view a, std::string_view b, const CheckValueKeys& keys) {
    // The second text comes first in the RC4 key and k1 after it, so part A changes with both
    // texts.
    std::string rc4_key(b);
    rc4_key += keys.k1;
    std::string input = rc4_hex_encrypt(a, rc4_key);
    input += keys.k4;
    std::string plain(a);
    plain += b;
    plain += keys.k2;
    input += authcode_cipher(plain, keys.k3, keys.k5);
    return platform::md5_hex(input);
}

std::string authcode_cipher(std::string_view text, std::string_view key) {
    return authcode_cipher(text, key, configured_check_value_keys().k5);
}

std::string authcode_cipher(std::string_view text, std::string_view key, std::string_view k5) {
    using platform::md5_hex;
    const std::string km = md5_hex(key);
    // The key's digest is split in two: the first half leads to the cipher key, the second only
    // salts the digest placed before the text.
    const std::string key_a = md5_hex(std::string_view(km).substr(0, 16));
    const std::string key_b = md5_hex(std::string_view(km).substr(16, 16));
    // The last four of the 32 hex digits. They depend on k5 alone, so equal inputs always encode
    // to the same text.
    const std::string key_c = md5_hex(k5).substr(28, 4);
    // Two digests of 32 characters make 64, the length the key index wraps at below.
    const std::string crypt_key = key_a + md5_hex(key_a + key_c);

    // Ten zeros and 16 digest digits go before the text and are encrypted with it. A 4-byte text
    // gives 30 bytes, 40 Base64 characters and, with key_c in front, a result of 44.
    std::string data = "0000000000";
    data += md5_hex(std::string(text) + key_b).substr(0, 16);
    data += text;

    std::array<std::uint8_t, 256> box{};
    for (int i = 0; i < 256; ++i) {
        box[i] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        // The 8-bit type wraps the sum at 256, which keeps j a valid index into the box.
        j = static_cast<std::uint8_t>(j + box[i] + static_cast<std::uint8_t>(crypt_key[i % 64]));
        std::swap(box[i], box[j]);
    }
    std::uint8_t a = 0;
    j = 0;
    for (char& d : data) {
        // The index moves before its first use, so the stream starts at box[1]; the swap must come
        // before the output byte is picked.
        a = static_cast<std::uint8_t>(a + 1);
        j = static_cast<std::uint8_t>(j + box[a]);
        std::swap(box[a], box[j]);
        d = static_cast<char>(static_cast<std::uint8_t>(d) ^ box[static_cast<std::uint8_t>(box[a] + box[j])]);
    }

    std::string encoded = base64_encode(data);
    // "=" is not in the Base64 alphabet, so this drops the padding and no data.
    encoded.erase(std::remove(encoded.begin(), encoded.end(), '='), encoded.end());
    return key_c + encoded;
}

std::string rc4_hex_encrypt(std::string_view text, std::string_view key) {
    if (text.empty()) {
        return {};
    }
    return bytes_to_hex(platform::rc4(text, key));
}

std::string rc4_hex_decrypt(std::string_view hex, std::string_view key) {
    if (hex.empty()) {
        return {};
    }
    // RC4 is its own reverse: the same key gives the same stream, and a second XOR restores the
    // text.
    return platform::rc4(hex_to_bytes(hex), key);
}

std::string bytes_to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Without the unsigned type a byte of 0x80 or more could be negative, and the shift would
        // index before the digits. 0xAF gives "af".
        const auto b = static_cast<std::uint8_t>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::string hex_to_bytes(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    // Testing i + 1 keeps the second digit of a pair in range: "4a7" gives the one byte 0x4A.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = platform::hex_digit_value(hex[i]);
        const int low = platform::hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Three bytes fill 24 bits, read as four groups of six; absent bytes stay zero and their
        // characters become "=". "M" (0x4D) gives indices 19 and 16, hence "TQ==".
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (left > 1) {
            group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<std::uint8_t>(bytes[i + 2]);
        }
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        out.push_back(left > 2 ? kAlphabet[group & 0x3F] : '=');
    }
    return out;
}

} // namespace core
