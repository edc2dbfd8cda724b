#pragma once
// Message digest and stream cipher of the protocol: MD5 as 32 lowercase hex
// digits, and RC4 keyed by the bytes of a text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// MD5 of the bytes as 32 lowercase hexadecimal characters.
std::string md5_hex(std::string_view bytes);

// MD5 of a file's bytes, as `md5_hex` gives it, read in chunks of 64 KB so
// that a file of any size costs a fixed amount of memory. Nothing when the
// file cannot be opened or read to its end.
std::optional<std::string> md5_file_hex(const std::filesystem::path& path);

// How many files `md5_file_hex` has read in this process: the update check
// reads each file of its manifest once, and this is how that shows.
std::uint64_t md5_files_read();

// The 16 bytes of the MD5 digest (all zero if the digest cannot be made).
std::array<unsigned char, 16> md5_bytes(std::string_view bytes);

// RC4 of the bytes under the key's bytes; the same call decrypts. An empty
// key leaves the permutation in its initial order.
std::string rc4(std::string_view bytes, std::string_view key);

// The same cipher over `size` bytes at `data`, in place.
void rc4_in_place(char* data, std::size_t size, std::string_view key);

} // namespace platform
