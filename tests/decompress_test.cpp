#include "platform/decompress.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

std::string block(std::uint32_t magic, std::uint32_t n, std::string_view payload) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((magic >> (8 * i)) & 0xFF));
    }
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(payload.data()),
             static_cast<uLong>(payload.size()));
    z.resize(size);
    return out + z;
}

TEST(Decompress, BlocksAndTheirOutcomes) {
    const std::string text(100, 'x');
    const std::string good = block(platform::kCompressedBlockMagic, 100, text);
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"well-formed block", good, text},
        {"stream shorter than n gives what it has", block(platform::kCompressedBlockMagic, 150, text), text},
        {"exactly 2 x n fits", block(platform::kCompressedBlockMagic, 50, text), text},
        {"beyond 2 x n is refused", block(platform::kCompressedBlockMagic, 49, text), ""},
        {"another magic", block(0x033E0F0E, 100, text), ""},
        {"n = 0", block(platform::kCompressedBlockMagic, 0, text), ""},
        {"shorter than the header", good.substr(0, 7), ""},
        {"header only", good.substr(0, 8), ""},
        {"cut stream", good.substr(0, good.size() - 3), ""},
        {"broken check value", good.substr(0, good.size() - 1) + "\x01", ""},
        {"garbage stream", std::string(good.substr(0, 8)) + "not zlib at all", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::decompress_data(c.in), c.out) << c.name;
    }
}

TEST(Decompress, CompressDataRoundTrips) {
    const std::string text = "1.0|http://127.0.0.1/|key|pages";
    EXPECT_EQ(platform::decompress_data(platform::compress_data(text)), text);
}

} // namespace
