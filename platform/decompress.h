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
std::string decompress_data(std::string_view block);

// The writer of the same container (tools and tests).
std::string compress_data(std::string_view bytes);

} // namespace platform
