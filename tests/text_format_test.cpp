/*
 * Pins the exact wording of the core text helpers with tables of input and expected text: level
 * and rebirth texts, digit grouping, counts, durations, unicode escapes and reward lines. Each
 * test walks its own table and prints the failing input, so a new rule is covered by adding a row.
 */
#include "core/text_format.h"

#include "tests/support/json_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, LevelText) {
    struct Case {
        int rebirths;
        int level;
        const char* text;
    };
    // From 10 rebirths on, the count gives way to a fixed word and the level is shown even when 0.
    // Below that, a level of 0 is left out after a rebirth count, as in {3, 0}. A negative count
    // is treated like none.
    const Case cases[] = {{0, 45, "45级"},    {3, 45, "3转45级"}, {3, 0, "3转"}, {9, 1, "9转1级"},
                          {10, 5, "巅峰5级"}, {12, 0, "巅峰0级"}, {-1, 7, "7级"}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::format_level_text(c.rebirths, c.level), c.text) << c.rebirths << "/" << c.level;
    }
}

// A record's numbers are 64-bit: one beyond the int range must not wrap
// into a small rebirth count.
TEST(TextFormat, LevelTextOfARecord) {
    struct Case {
        const char* record;
        const char* text;
    };
    // 4294967297 is 2^32 + 1; cut to 32 bits it would become 1 and read as one rebirth instead of
    // the top rank. Missing fields count as 0.
    const Case cases[] = {{R"({"met":2,"lvl":90})", "2转90级"},
                          {R"({"met":4294967297,"lvl":45})", "巅峰45级"},
                          {R"({"lvl":3000000000})", "3000000000级"},
                          {"{}", "0级"}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::record_level_text(test_support::json(c.record)), c.text) << c.record;
    }
}

TEST(TextFormat, DigitGroupsOfFour) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Groups are cut from the right, with two separators at most: the 13 digits of the sixth case
    // leave five in front. The sign counts as a character, so "-1234" is five long and is split
    // after the minus.
    const Case cases[] = {{"", ""},
                          {"1234", "1234"},
                          {"12345", "1,2345"},
                          {"12345678", "1234,5678"},
                          {"123456789", "1,2345,6789"},
                          {"1234567890123", "12345,6789,0123"},
                          {"-1234", "-,1234"}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::group_digits_by_four(c.in), c.out) << c.in;
    }
}

TEST(TextFormat, CountsWithChineseUnits) {
    struct Case {
        double n;
        const char* text;
    };
    // Units are cut, not rounded: 99999999 / 10000 is 9999.9999 and gives 9999. The last value
    // lies a hair below 100000 and already takes the unit form, yet its quotient 9.99... is still
    // cut to 9.
    const Case cases[] = {{0, "0"},           {99999, "99999"}, {100000, "10万"},       {99999999, "9999万"},
                          {123456789, "1亿"}, {2.5, "2.5"},     {99999.99999999, "9万"}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::format_count(c.n), c.text) << c.n;
    }
}

TEST(TextFormat, Durations) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Days appear only from 86400 seconds on: 90060 is one day plus 3660 seconds, hence 01:01:00.
    // Negative times read as zero.
    const Case cases[] = {{0, "00:00:00"},         {3661, "01:01:01"},      {86399, "23:59:59"},
                          {86400, "1天 00:00:00"}, {90060, "1天 01:01:00"}, {-5, "00:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::format_duration(c.seconds), c.text) << c.seconds;
    }
}

TEST(TextFormat, UnicodeEscapesInServerTexts) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"two characters then ascii", "\\u4e2d\\u6587abc", "中文abc"},
        {"upper-case hex", "\\u4E2D", "中"},
        {"cut escape at the end is removed", "a\\u00", "a"},
        {"bare escape at the end is removed", "a\\u", "a"},
        {"short non-hex tail stays", "a\\uZZ", "a\\uZZ"},
        {"short tail with a non-hex digit stays", "\\u4G", "\\u4G"},
        {"not hex: left in place, no endless loop", "x\\uZZZZ\\u0041", "x\\uZZZZA"},
        {"lone surrogate disappears", "a\\ud83db", "ab"},
        {"a produced backslash is searched again", "\\u005cu0041", "A"},
        {"no escape", "plain 文字", "plain 文字"},
    };
    for (const auto& c : cases) {
        // The helper edits its argument and also returns the result, so a copy is passed and both
        // are checked.
        std::string text = c.in;
        EXPECT_EQ(core::unescape_unicode_text(text), c.out) << c.name;
        EXPECT_EQ(text, c.out) << c.name << " (the variable itself changes)";
    }
}

TEST(TextFormat, RewardTexts) {
    struct Case {
        int type;
        std::int64_t value;
        int mode;
        const char* text;
    };
    // Mode 1 puts the amount before the name; modes 0 and 2 give the "reached" form, with a unit
    // where the type has one. Type 999 has no name, so only the number remains. 5000000000 does
    // not fit 32 bits.
    const Case cases[] = {
        {1, 100, 1, "100金币"},
        {1, 100, 0, "金币达到100两"},
        {201, 50, 0, "等级达到50级"},
        {202, 3, 0, "转生达到3转"},
        {204, 2, 0, "VIP类型达到2"},
        {209, 1, 0, "交易状态达到1"},
        {6, 648, 0, "累计充值达到648元宝"},
        {6, 648, 1, "648累计充值"},
        {55, 30, 1, "30魔法下限"},
        {15, 30, 1, "30法术下限"},
        {999, 7, 1, "7"},
        {999, 7, 0, "达到7"},
        {3, 5000000000LL, 1, "5000000000经验"},
        {503, -2, 2, "BOSS挑战次数达到-2次"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::format_reward_text(c.type, c.value, c.mode), c.text) << c.type << "/" << c.mode;
    }
}

} // namespace
