/*
 * Runs platform::decompress_data and platform::compress_data over hand-made blocks: eight header
 * bytes, the magic and a length n with the low byte first, then a zlib stream. The block() helper
 * writes whatever magic and n it is given, so a header can contradict its payload. The tests pin
 * down when the output is given and when an empty string stands for a refusal, with 2 x n and the
 * caller's bound as the two limits. Later tests feed many blocks in a row, because the inflating
 * state is kept between calls and must not leak from one block into the next.
 */
#include "platform/decompress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A bound no block of these tests comes near.
constexpr std::uint64_t kRoomy = 1u << 30;

// Here n is written as given and never compared with the payload size, which is how the tests get
// headers that declare too little or too much.
std::string block(std::uint32_t magic, std::uint32_t n, std::string_view payload) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // The low byte goes first: 0x033E0F0E becomes 0E 0F 3E 03.
        out.push_back(static_cast<char>((magic >> (8 * i)) & 0xFF));
    }
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    // compressBound gives the worst case; compress then puts the real length into size, and the
    // resize drops the unused tail, which would otherwise follow the stream as zero bytes.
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
    // The payload is 100 bytes, so n = 50 allows just 2 x 50 = 100 and n = 49 allows only 98.
    // Cutting three bytes removes most of the four-byte Adler-32 at the end. For this text that
    // checksum ends in E1, so writing 01 over the last byte breaks it.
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
        EXPECT_EQ(platform::decompress_data(c.in, kRoomy), c.out) << c.name;
    }
}

// The caller's bound holds whatever the block declares: a block declaring
// more is refused without inflating, and a stream going on past the bound
// stops there. Either is told apart from a broken block.
TEST(Decompress, TheCallersBoundIsKeptAndSaidSo) {
    const std::string text(150, 'x');
    const std::string zeros(16u << 20, '\0');
    struct Case {
        const char* name;
        std::string in;
        std::uint64_t bound;
        std::string out;
        bool too_large;
    };
    // The payload is 150 bytes. With n = 100 the 2 x n limit is 200, so the bound of 149 is what
    // stops it and too_large is set. With n = 74 the limit is 148, well within the bound of 1000,
    // so the block counts as broken instead.
    const Case cases[] = {
        {"at the bound", block(platform::kCompressedBlockMagic, 150, text), 150, text, false},
        {"within 2 x n, past the bound", block(platform::kCompressedBlockMagic, 100, text), 149, "", true},
        {"declaring more than the bound", block(platform::kCompressedBlockMagic, 151, "x"), 150, "", true},
        {"declaring 4 GB", block(platform::kCompressedBlockMagic, 0xFFFFFFFFu, zeros), 1u << 20, "", true},
        {"declaring 1 MB, inflating to 16 MB", block(platform::kCompressedBlockMagic, 1u << 20, zeros),
         1u << 20, "", true},
        {"past 2 x n within the bound is broken", block(platform::kCompressedBlockMagic, 74, text), 1000, "",
         false},
        {"broken under a bound", block(0x033E0F0E, 100, text), 1000, "", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // flag unwritten.
        bool too_large = !c.too_large;
        EXPECT_EQ(platform::decompress_data(c.in, c.bound, &too_large), c.out) << c.name;
        EXPECT_EQ(too_large, c.too_large) << c.name;
    }
}

std::string random_bytes(std::size_t size, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so each run tests the same bytes.
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(gen() & 0xFF);
    }
    return out;
}

// Blocks are inflated one after another with state kept between calls: each
// must give what it gives alone, whatever failed or grew before it.
TEST(Decompress, BlocksInARowGiveWhatEachGivesAlone) {
    const std::string noise = random_bytes(300000, 1);
    const std::string zeros(4 << 20, '\0'); // a few KB compressed: the output grows far past the input
    const std::string text = "package 6 entry 5";
    const std::string good =
        block(platform::kCompressedBlockMagic, static_cast<std::uint32_t>(text.size()), text);
    struct Step {
        const char* name;
        std::string in;
        std::string out;
    };
    // The numbers behind the names: 3 << 19 is 1572864, and twice that is 3145728, less than the
    // 4194304 zeros. The n of 1 << 30 equals kRoomy, so it lies at the bound and is still
    // accepted.
    const std::vector<Step> steps = {
        {"small", good, text},
        {"large, incompressible", platform::compress_data(noise), noise},
        {"small after large", good, text},
        {"cut stream", good.substr(0, good.size() - 3), ""},
        {"small after a cut stream", good, text},
        {"far larger than its input", block(platform::kCompressedBlockMagic, 4 << 20, zeros), zeros},
        {"larger than 2 x n after growing", block(platform::kCompressedBlockMagic, 3 << 19, zeros), ""},
        {"fewer bytes than n", block(platform::kCompressedBlockMagic, 1 << 30, text), text},
        {"garbage", std::string(good.substr(0, 8)) + "not zlib at all", ""},
        {"large after garbage", platform::compress_data(noise), noise},
        {"exactly 2 x n", block(platform::kCompressedBlockMagic, 50, std::string(100, 'x')),
         std::string(100, 'x')},
        {"small at the end", good, text},
    };
    // The second round runs the first steps again with whatever state the whole first round left
    // behind.
    for (int round = 0; round < 2; ++round) {
        for (const auto& step : steps) {
            EXPECT_EQ(platform::decompress_data(step.in, kRoomy), step.out) << step.name;
        }
    }
}

// A stream that refers back before its own start (here: to a preset
// dictionary its header does not announce) is refused, also right after a
// block whose bytes are that dictionary.
TEST(Decompress, AStreamCannotReachIntoTheBlockBeforeIt) {
    const std::string dictionary = "the dictionary text, long enough to be referred to";
    const std::string text = dictionary + dictionary;
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
    // zlib takes a preset dictionary only after deflateInit and before the first deflate call.
    ASSERT_EQ(deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.data()),
                                   static_cast<uInt>(dictionary.size())),
              Z_OK);
    std::string z(256, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(z.data());
    zs.avail_out = static_cast<uInt>(z.size());
    // A single call must finish the stream, so the 256 bytes of output have to hold all of it.
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    z.resize(zs.total_out);
    deflateEnd(&zs);
    // Header without the dictionary flag (and its check bits mended), the
    // dictionary id dropped: a valid-looking stream whose first match points
    // before its start.
    const auto cmf = static_cast<unsigned char>(z[0]);
    // Clears the dictionary flag 0x20 and the five check bits, which must make the two header
    // bytes a multiple of 31. With 78 and C0 the value is 30912, the remainder 5, and adding 26
    // gives the pair 78 DA.
    unsigned flg = static_cast<unsigned char>(z[1]) & ~0x20u & ~0x1Fu;
    flg |= 31 - (cmf * 256 + flg) % 31;
    // Keeps the first byte, puts in the new flag byte and skips to offset 6, past the four-byte
    // dictionary id.
    const std::string stream = z.substr(0, 1) + static_cast<char>(flg) + z.substr(6);
    std::string header;
    for (const std::uint32_t v : {platform::kCompressedBlockMagic, static_cast<std::uint32_t>(text.size())}) {
        for (int i = 0; i < 4; ++i) {
            header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    const std::string announced = header + z;
    const std::string hidden = header + stream;
    // The announced form asks for a dictionary that decompress_data does not have.
    EXPECT_EQ(platform::decompress_data(announced, kRoomy), "");
    EXPECT_EQ(platform::decompress_data(hidden, kRoomy), "");
    // Puts the dictionary's bytes through the inflater just before the hidden stream is tried
    // again; if old output could still be reached, the match would now resolve.
    EXPECT_EQ(platform::decompress_data(platform::compress_data(dictionary), kRoomy), dictionary);
    EXPECT_EQ(platform::decompress_data(hidden, kRoomy), "");
}

TEST(Decompress, CompressDataRoundTrips) {
    const std::string text = "1.0|http://127.0.0.1/|key|pages";
    EXPECT_EQ(platform::decompress_data(platform::compress_data(text), kRoomy), text);
}

} // namespace
