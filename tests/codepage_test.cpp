/*
 * Checks conversion between GBK and UTF-8 in both directions, including input that cannot be
 * converted, and of single UTF-16 units to GBK.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(Codepage, RoundTripsChineseThroughUtf8) {
    const std::string gbk = "更新游戏.exe";
    // Makes sure the literal itself was compiled to GBK bytes, on which the conversions below
    // rely.
    EXPECT_EQ(gbk, "\xB8\xFC\xD0\xC2\xD3\xCE\xCF\xB7.exe");
    const std::string utf8 = platform::gbk_to_utf8(gbk);
    EXPECT_EQ(utf8, "\xE6\x9B\xB4\xE6\x96\xB0\xE6\xB8\xB8\xE6\x88\x8F.exe");
    EXPECT_EQ(platform::utf8_to_gbk(utf8), gbk);
}

TEST(Codepage, UnconvertibleInputBecomesQuestionMarks) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
        bool to_utf8;
    };
    // A bad GBK pair gives two marks, but a cut UTF-8 sequence or an emoji gives one.
    const Case cases[] = {
        {"lone GBK lead byte at the end", "a\xD6", "a?", true},
        {"invalid GBK pair", "\xFF\xFFz", "??z", true},
        {"emoji has no GBK form", "x\xF0\x9F\x98\x80y", "x?y", false},
        {"cut UTF-8 sequence", "ab\xE4\xB8", "ab?", false},
    };
    for (const auto& c : cases) {
        const auto got = c.to_utf8 ? platform::gbk_to_utf8(c.in) : platform::utf8_to_gbk(c.in);
        EXPECT_EQ(got, c.out) << c.name;
    }
}

TEST(Codepage, Utf16UnitToGbk) {
    EXPECT_EQ(platform::utf16_unit_to_gbk(0x4E2D), "\xD6\xD0"); // 中
    EXPECT_EQ(platform::utf16_unit_to_gbk(0x41), "A");
    // The zero unit yields one zero byte, unlike the empty result for a surrogate.
    EXPECT_EQ(platform::utf16_unit_to_gbk(0), std::string(1, '\0'));
    EXPECT_EQ(platform::utf16_unit_to_gbk(0xD83D), ""); // half a surrogate pair
}

} // namespace
