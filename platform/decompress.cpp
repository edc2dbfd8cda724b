#include "platform/decompress.h"

#include <algorithm>
#include <zlib.h>

namespace platform {
namespace {

std::uint32_t read_u32(std::string_view bytes, std::size_t pos) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
    }
    return v;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

} // namespace

std::string decompress_data(std::string_view block) {
    if (block.size() < 8 || read_u32(block, 0) != kCompressedBlockMagic) {
        return {};
    }
    const std::uint64_t n = read_u32(block, 4);
    if (n == 0) {
        return {};
    }
    // The header's n is outside input: grow the output as the stream
    // produces bytes instead of allocating 2 x n up front.
    const std::uint64_t capacity = 2 * n;
    std::string out;
    z_stream zs{};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data() + 8));
    zs.avail_in = static_cast<uInt>(block.size() - 8);
    if (inflateInit(&zs) != Z_OK) {
        return {};
    }
    int rc = Z_OK;
    while (rc == Z_OK) {
        const std::uint64_t room = capacity - out.size();
        if (room == 0) {
            break;
        }
        const std::size_t step = static_cast<std::size_t>(
            std::min<std::uint64_t>(room, std::max<std::uint64_t>(out.size(), 64 * 1024)));
        const std::size_t before = out.size();
        out.resize(before + step);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        zs.avail_out = static_cast<uInt>(step);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + step - zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            break; // the stream is cut
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        return {};
    }
    return out;
}

std::string compress_data(std::string_view bytes) {
    uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
    std::string out;
    put_u32(out, kCompressedBlockMagic);
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.resize(8 + bound);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + 8), &bound,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    out.resize(8 + bound);
    return out;
}

} // namespace platform
