/*
 * Turns numbers, codes and server text into the short strings that panels show. The functions keep
 * no state between calls, and nearly all return a new string; unescape_unicode_text also rewrites
 * its argument. Input out of range gets a plain fallback, such as ordinary digits, a zero clock or
 * an empty text, instead of an error.
 */
#include "core/text_format.h"

#include "core/json_value.h"
#include "core/message_log.h"
#include "platform/codepage.h"
#include "platform/text_number.h"
#include "platform/text_util.h"

#include <cmath>

namespace core {
namespace {

// Pads to at least two characters: 7 gives "07", while 123 stays as it is.
std::string two_digits(std::int64_t v) {
    std::string s = platform::int64_to_text(v);
    return s.size() < 2 ? "0" + s : s;
}

struct RewardKind {
    int code;
    const char* name;
    const char* unit;
};

// The codes have gaps, so format_reward_text searches for a code instead of indexing by it. Each
// code appears once, though names may repeat. An empty unit makes the requirement text end at the
// number.
constexpr RewardKind kRewardKinds[] = {
    {1, "金币", "两"},        {2, "元宝", "元宝"},         {3, "经验", "经验"},
    {4, "声望", "声望"},      {5, "战功", "战功"},         {6, "累计充值", "元宝"},
    {7, "红包", "红包"},      {8, "积分", "积分"},         {9, "储备经验", "储备经验"},
    {10, "推广币", "推广币"}, {11, "气血", "点"},          {12, "法力", "点"},
    {13, "攻击下限", "点"},   {14, "攻击上限", "点"},      {15, "法术下限", "点"},
    {16, "法术上限", "点"},   {17, "道术下限", "点"},      {18, "道术上限", "点"},
    {19, "物防下限", "点"},   {20, "物防上限", "点"},      {21, "魔防下限", "点"},
    {22, "魔防上限", "点"},   {51, "气血", "点"},          {52, "法力", "点"},
    {53, "攻击下限", "点"},   {54, "攻击上限", "点"},      {55, "魔法下限", "点"},
    {56, "魔法上限", "点"},   {57, "道术下限", "点"},      {58, "道术上限", "点"},
    {59, "物防下限", "点"},   {60, "物防上限", "点"},      {61, "魔防下限", "点"},
    {62, "魔防上限", "点"},   {101, "BOSS挑战次数", "次"}, {102, "竞技场挑战次数", "次"},
    {103, "灵符", "灵符"},    {201, "等级", "级"},         {202, "转生", "转"},
    {203, "称谓", ""},        {204, "VIP类型", ""},        {205, "签到次数", ""},
    {206, "过图", "图"},      {207, "PK排名", ""},         {208, "幻境层数", "层"},
    {209, "交易状态", ""},    {500, "推广累计次数", "次"}, {503, "BOSS挑战次数", "次"},
};

} // namespace

std::string format_level_text(std::int64_t rebirths, std::int64_t level) {
    const std::string lvl = platform::int64_to_text(level);
    if (rebirths <= 0) {
        return lvl + "级";
    }
    if (rebirths <= 9) {
        std::string text = platform::int64_to_text(rebirths) + "转";
        // A level of zero or less is left out only in this range: 3 rebirths at level 0 give "3转",
        // but no rebirths at level 0 give "0级".
        if (level > 0) {
            text += lvl + "级";
        }
        return text;
    }
    // From ten rebirths on the count itself is no longer shown: 12 rebirths at level 5 give
    // "巅峰5级".
    return "巅峰" + lvl + "级";
}

std::string record_level_text(const JsonValue& record) {
    return format_level_text(record.member("met").as_int64(), record.member("lvl").as_int64());
}

std::string group_digits_by_four(std::string_view digits) {
    const std::size_t n = digits.size();
    std::string s(digits);
    // Short input has to leave here, since n - 4 is unsigned and would wrap below four bytes.
    if (n <= 4) {
        return s;
    }
    if (n <= 8) {
        return s.substr(0, n - 4) + "," + s.substr(n - 4);
    }
    // Whatever exceeds eight bytes stays in one leading group: "1234567890123" becomes
    // "12345,6789,0123".
    return s.substr(0, n - 8) + "," + s.substr(n - 8, 4) + "," + s.substr(n - 4);
}

std::string format_count(double n) {
    constexpr double tolerance = 1e-7;
    // The larger unit is tested first because such a count would pass the next test too. Fractions
    // of a unit are cut, not rounded: 250000000 gives "2亿" and 123456 gives "12万".
    if (n - 100000000.0 >= -tolerance) {
        return platform::double_to_text(std::trunc(n / 100000000.0)) + "亿";
    }
    if (n - 100000.0 >= -tolerance) {
        return platform::double_to_text(std::trunc(n / 10000.0)) + "万";
    }
    return platform::double_to_text(n);
}

std::string bounded_text(std::string_view text, std::size_t limit) {
    const std::size_t kept = markup_fitting_length(text, limit);
    std::string out(text.substr(0, kept));
    if (kept < text.size()) {
        // The mark comes on top of the kept bytes, so the result can be longer than `limit`.
        out += platform::cut_mark(text.size());
    }
    return out;
}

std::string format_duration(std::int64_t seconds) {
    // The remainder of a negative number is negative in C++, which would put minus signs into the
    // clock fields.
    if (seconds < 0) {
        seconds = 0;
    }
    // 90061 seconds are one day with 3661 left over, shown as "1天 01:01:01".
    const std::int64_t days = seconds / 86400;
    const std::string clock = two_digits((seconds % 86400) / 3600) + ":" + two_digits((seconds % 3600) / 60) +
                              ":" + two_digits(seconds % 60);
    return days >= 1 ? platform::int64_to_text(days) + "天 " + clock : clock;
}

std::string unicode_escape_to_gbk(std::string_view escape) {
    if (escape.size() != 6 || escape[0] != '\\' || escape[1] != 'u') {
        return {};
    }
    unsigned unit = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        const int d = platform::hex_digit_value(escape[i]);
        if (d < 0) {
            return {};
        }
        // Each digit moves the earlier ones up by four bits: 4e2d runs through 4, 78, 1250 and
        // 20013. Four digits cannot exceed 16 bits, so the cast below loses nothing.
        unit = unit * 16 + static_cast<unsigned>(d);
    }
    return platform::utf16_unit_to_gbk(static_cast<std::uint16_t>(unit));
}

std::string unescape_unicode_text(std::string& text) {
    std::size_t pos = text.find("\\u");
    while (pos != std::string::npos) {
        // At the end of the text this view is shorter than six bytes, which is how a cut escape is
        // recognised. It points into `text`, so it must not be used after the replace or erase
        // below.
        const std::string_view escape = std::string_view(text).substr(pos, 6);
        bool hex_so_far = true;
        for (std::size_t i = 2; hex_so_far && i < escape.size(); ++i) {
            hex_so_far = platform::hex_digit_value(escape[i]) >= 0;
        }
        if (hex_so_far && escape.size() == 6) {
            // A produced character is searched again from the same place.
            text.replace(pos, 6, unicode_escape_to_gbk(escape));
            pos = text.find("\\u", pos);
        } else if (hex_so_far) {
            // An escape cut by the end of the text goes away.
            text.erase(pos);
            break;
        } else {
            // Not an escape: leave it and search on after it.
            pos = text.find("\\u", pos + 2);
        }
    }
    return text;
}

// An unknown type is not refused: name and unit stay empty, so value 100 gives "达到100", or just
// "100" in mode 1. Mode 1 never shows the unit.
std::string format_reward_text(int type, std::int64_t value, int mode) {
    std::string name;
    std::string unit;
    for (const auto& kind : kRewardKinds) {
        if (kind.code == type) {
            name = kind.name;
            unit = kind.unit;
            break;
        }
    }
    const std::string v = platform::int64_to_text(value);
    return mode == 1 ? v + name : name + "达到" + v + unit;
}

std::string chinese_numeral(std::int64_t value) {
    // The unit table ends at 千, so four decimal places are the most that can be written.
    if (value < 0 || value >= 10000) {
        return platform::int64_to_text(value);
    }
    if (value == 0) {
        return "零";
    }
    static const char* const digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    static const char* const units[] = {"", "十", "百", "千"};
    const int parts[] = {static_cast<int>(value / 1000), static_cast<int>(value / 100 % 10),
                         static_cast<int>(value / 10 % 10), static_cast<int>(value % 10)};
    std::string text;
    // Remembers a gap until a later digit proves it is an inner one. For 1010 the hundreds zero is
    // written before the tens, while the final zero stays pending and is dropped, giving "一千零一十".
    bool zero_pending = false;
    for (int i = 0; i < 4; ++i) {
        const int digit = parts[i];
        if (digit == 0) {
            // One 零 for a run of zeros, and only between written digits.
            zero_pending = !text.empty();
            continue;
        }
        if (zero_pending) {
            text += digits[0];
            zero_pending = false;
        }
        text += digits[digit];
        // Places run from the thousands down while units run up from the ones, hence the reversed
        // index.
        text += units[3 - i];
    }
    return text;
}

} // namespace core
