#pragma once
// Message digest and stream cipher of the protocol: MD5 as 32 lowercase hex
// digits, and RC4 keyed by the bytes of a text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// MD5 of the bytes as 32 lowercase hexadecimal characters.
std::string md5_hex(std::string_view bytes);

// The 16 bytes of the MD5 digest (all zero if the digest cannot be made).
std::array<unsigned char, 16> md5_bytes(std::string_view bytes);

// RC4 of the bytes under the key's bytes; the same call decrypts. An empty
// key leaves the permutation in its initial order.
std::string rc4(std::string_view bytes, std::string_view key);

// The same cipher over `size` bytes at `data`, in place.
void rc4_in_place(char* data, std::size_t size, std::string_view key);

} // namespace platform
