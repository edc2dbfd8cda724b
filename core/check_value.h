#pragma once
// The check value that client and server both derive from two texts (the
// "val" field of the account requests and the role load, and the session
// token from a role's "key"), and the small hex/RC4/Base64 helpers around it.

#include <string>
#include <string_view>

namespace core {

// The client's built-in texts and number of the derivation. The server repeats
// the derivation, so both sides must hold the same values. Each is a setting
// of "pz.ini" section "系统" (keys "cv1".."cv4", "cvn") whose default is the
// built-in value.
struct CheckValueKeys {
    std::string k1; // 10 digits: appended to the RC4 key of part A
    std::string k2; // 11 lowercase letters and digits: appended to the plain text of part B
    std::string k3; // 37 lowercase letters and digits: the key of part B
    std::string k4; // 12 lowercase letters: between part A and part B
    std::string k5; // decimal text of a number wider than 32 bits
};

CheckValueKeys default_check_value_keys();

// The keys in force: the "pz.ini" settings, each falling back to its default
// when absent or not of its form.
CheckValueKeys configured_check_value_keys();

// 32 lowercase hex digits derived from (a, b) and the configured keys.
std::string make_check_value(std::string_view a, std::string_view b);
std::string make_check_value(std::string_view a, std::string_view b, const CheckValueKeys& keys);

// The keyed encoding of part B (encoding direction only). `k5` is the decimal
// text that yields its four-character check key; the two-argument form takes
// the configured one.
std::string authcode_cipher(std::string_view text, std::string_view key);
std::string authcode_cipher(std::string_view text, std::string_view key, std::string_view k5);

// Lowercase hex of RC4(text) under the key's bytes; "" for "".
std::string rc4_hex_encrypt(std::string_view text, std::string_view key);
// The reverse of `rc4_hex_encrypt`; "" for "".
std::string rc4_hex_decrypt(std::string_view hex, std::string_view key);

std::string bytes_to_hex(std::string_view bytes);
// Pairs of hex digits (either case) to bytes; a trailing odd character is
// ignored. A text holding any other character gives empty bytes, so a damaged
// text never decodes into half a value.
std::string hex_to_bytes(std::string_view hex);

std::string base64_encode(std::string_view bytes);

} // namespace core
