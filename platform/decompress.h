#pragma once
// The compressed-data container of the bootstrap file, the update answer and
// every resource package entry:
//   u32 magic 0x033E0F0D, u32 uncompressed length n, one zlib stream
// (little-endian).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kCompressedBlockMagic = 0x033E0F0D;

// The inflated bytes, at most 2 x n of them (fewer than n is fine). A short
// block, another magic, n = 0, a broken stream or one that does not end
// within 2 x n bytes gives empty bytes.
//
// `max_bytes` is the caller's own bound on what it takes: n is read from the
// block, so a block that declares more than `max_bytes`, or whose stream
// goes on past `max_bytes`, also gives empty bytes, with `*too_large` set
// (when given). The output never grows past `max_bytes` on the way.
std::string decompress_data(std::string_view block, std::uint64_t max_bytes, bool* too_large = nullptr);

// The writer of the same container (tools and tests).
std::string compress_data(std::string_view bytes);

} // namespace platform
