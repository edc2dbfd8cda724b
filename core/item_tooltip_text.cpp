/*
 * Turns an item template and its record into colour-tagged text, joined piece by piece in display
 * order. build_item_tooltip branches on whether the template is equipment: requirement and
 * attribute lines for equipment, contents and quantity for everything else, then a footer chosen
 * by style. The title is put in front last, because runes and gems take part of their name from
 * values found while the attribute lines are written; EquipmentText carries those values back.
 * Tables and user data are looked up afresh in each call, so nothing is cached here.
 */
#include "core/item_tooltip_text.h"

#include "core/core_data.h"
#include "core/game_entry.h"
#include "core/services/character.h"
#include "core/text_format.h"
#include "platform/text_number.h"
#include "platform/text_util.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace core {
namespace {

double number(const JsonValue& value, std::string_view key) {
    return value.member(key).as_double();
}

std::string text(const JsonValue& value, std::string_view key) {
    return value.member(key).as_text();
}

// Every number the tooltip writes, whole or computed, in the shared number form.
std::string num(double value) {
    return platform::double_to_text(value);
}

// Cuts toward zero instead of rounding, so 12.9 shows as 12.
std::string whole(double value) {
    return platform::double_to_text(std::trunc(value));
}

// The element of a table at a position read from outside; null beyond it.
JsonValue table_row(const JsonValue& table, double position) {
    // Positions count from 1. The negated comparison also turns away NaN, and testing before the
    // cast keeps the cast within the integer's range.
    if (!(position >= 1) || position > table.count()) {
        return {};
    }
    return table.element(static_cast<std::int32_t>(position));
}

// The requirement lines, coloured as one block: red when any is unmet.
std::string requirements(const JsonValue& tpl) {
    const JsonValue user = user_data();
    std::string q;
    bool unmet = false;
    const double met = number(tpl, "met");
    if (met > 0) {
        // From 1 to 9 the number itself is shown; 10 and above share one fixed caption, though the
        // check below still compares the exact value.
        q += met < 10 ? "需要转生：" + whole(met) + "<br>" : std::string("巅峰装备<br>");
        unmet = unmet || number(user, "met") < met;
    }
    const double need = number(tpl, "need");
    const double lvl = number(tpl, "lvl");
    // With need 0, lvl is a character level; level 1 writes no line.
    if (need == 0 && lvl >= 2) {
        q += "需要等级：" + whole(lvl) + "<br>";
        unmet = unmet || number(user, "lvl") < lvl;
    }
    struct StatNeed {
        double need;
        const char* caption;
        const char* key;
    };
    static const StatNeed stat_needs[] = {
        {1, "需要攻击：", "za2"}, {2, "需要魔法：", "zb2"}, {3, "需要道术：", "zc2"}};
    // With need 1 to 3, lvl is the threshold for one stat instead of a level: need 2 and lvl 30
    // ask for 30 in the user's "zb2". At most one row matches.
    for (const auto& s : stat_needs) {
        if (need == s.need && lvl > 0) {
            q += s.caption + whole(lvl) + "<br>";
            unmet = unmet || number(user, s.key) < lvl;
        }
    }
    if (text(tpl, "bclass") == "衣服") {
        const double cclass = number(tpl, "cclass");
        if (cclass > 0) {
            // Codes without a name show their number.
            q += "需要性别：" +
                 (cclass == 1   ? std::string("男")
                  : cclass == 2 ? std::string("女")
                                : whole(cclass)) +
                 "<br>";
            unmet = unmet || number(user, "sex") != cclass;
        }
        const double job = number(tpl, "job");
        if (job > 0) {
            const auto& names = job_names();
            // The range is tested on the truncated double before it becomes an index; code 1 is
            // names[0]. A code outside the list is shown as its number.
            const double code = std::trunc(job);
            const std::string name = code >= 1 && code <= static_cast<double>(names.size())
                                         ? names[static_cast<std::size_t>(code) - 1]
                                         : whole(job);
            q += "需要职业：" + name + "<br>";
            // The job comes from the hero panel, while the other requirements are compared with
            // the user data.
            unmet = unmet || character_services().hero_slots_panel.get_hero_job() != job;
        }
    }
    // The colour can only be chosen once every requirement has been checked, so it goes in front
    // here. Without requirements the result is just the white tag.
    return (unmet ? "<红>" : "<白>") + q;
}

std::string non_equipment_lines(const JsonValue& tpl, const JsonValue& record) {
    std::string b;
    const std::string present = text(tpl, "present");
    // For the two chest kinds this text is an item list to be expanded; for other kinds it is
    // shown as it stands.
    if (!present.empty()) {
        const std::string kind = text(tpl, "bclass");
        if (kind == "宝箱") {
            b += "<橙>打开获得：<br>" + item_list_text(present, 1);
        } else if (kind == "藏宝箱") {
            b += "<橙>随机获得：<br>" + item_list_text(present, 2);
        } else {
            b += "<白>" + present + "<br>";
        }
    }
    // A record without a type reads as 0 and so gets the quantity line too.
    if (number(record, "type") == 0) {
        b += "<绿>数量：" + text(record, "num") + "<br>";
    }
    return b;
}

// The body is appended to, while the other three are overwritten as attributes are found, so the
// last one written wins. They stay empty when attribute_lines does not run.
struct EquipmentText {
    std::string body;
    std::string rune_suffix;
    std::string gem_numeral;
    std::string last_stat;
};

void heavenly_book_lines(const JsonValue& record, double slvl, std::string& b) {
    b += slvl > 0 ? "<白>重量：4<br>" : "<白>重量：1<br>";
    static const char* const talents[] = {"<品3>攻击天赋：+", "<品3>魔法天赋：+", "<品3>道术天赋：+",
                                          "<品3>防御天赋：+", "<品3>魔防天赋：+"};
    static const char* const keys[] = {"x1", "x2", "x3", "x4", "x5"};
    // The captions and keys run in parallel and must keep the same order. Values are stored in
    // tenths of a percent: 25 shows as 2.5%.
    for (int i = 0; i < 5; ++i) {
        const double x = number(record, keys[i]);
        if (x > 0) {
            b += talents[i] + num(x / 10) + "%<br>";
        }
    }
}

void attribute_lines(const JsonValue& tpl, const JsonValue& record, EquipmentText& out) {
    std::string& b = out.body;
    const double xhp = number(record, "xhp");
    const double hp = number(tpl, "hp");
    // The total includes the record's bonus, which is repeated in brackets: 100 with a bonus of 20
    // gives "+120(+20)".
    if (hp > 0 || xhp > 0) {
        b += "<品5>生命：+" + num(hp + xhp) + (xhp > 0 ? "(+" + num(xhp) + ")" : std::string()) + "<br>";
        out.last_stat = "气血";
    }
    const double xmp = number(record, "xmp");
    const double mp = number(tpl, "mp");
    if (mp > 0 || xmp > 0) {
        b += "<品5>法力：+" + num(mp + xmp) + (xmp > 0 ? "(+" + num(xmp) + ")" : std::string()) + "<br>";
        out.last_stat = "法力";
    }
    struct Range {
        const char* low;
        const char* high;
        const char* bonus;
        const char* caption;
        const char* stat;
    };
    static const Range ranges[] = {{"a1", "a2", "x1", "<绿>攻击：", "攻击"},
                                   {"b1", "b2", "x2", "<绿>魔法：", "魔法"},
                                   {"c1", "c2", "x3", "<绿>道术：", "道术"},
                                   {"d1", "d2", "x4", "<绿>防御：", "防御"},
                                   {"e1", "e2", "x5", "<绿>魔防：", "魔防"}};
    for (const auto& r : ranges) {
        const double low = number(tpl, r.low);
        const double x = number(record, r.bonus);
        // The bonus raises only the upper end: low 5, high 10 and bonus 3 give "5-13(+3)". Each
        // range shown replaces last_stat, so the order of this table decides which stat names a
        // gem that has several.
        const double top = std::trunc(number(tpl, r.high) + x);
        if (low > 0 || top > 0 || x > 0) {
            b += r.caption + num(low) + "-" + num(top) + (x > 0 ? "(+" + num(x) + ")" : std::string()) +
                 "<br>";
            out.last_stat = r.stat;
        }
    }

    // The list has the form "type|value/type|value/". The record's own pair goes last and
    // therefore determines the rune suffix when it is shown. A non-empty "fj" has to end in "/":
    // "3|5" followed by "4|6/" would read as type 3 with value 54.
    std::string list = text(tpl, "fj");
    if (number(record, "g1") > 0) {
        list += text(record, "g1") + "|" + text(record, "g2") + "/";
    }
    const JsonValue& table = core_data_tables().attribute_table;
    double last_value = 0;
    for (const std::string_view piece : platform::split_text(list, "/")) {
        const auto fields = platform::split_text(piece, "|");
        if (fields.size() < 2) {
            continue;
        }
        const double type = std::trunc(platform::text_to_double(fields[0]));
        double v = platform::text_to_double(fields[1]);
        // Set before the filter below, so even a piece that is not shown replaces the value the
        // gem experience is computed from.
        last_value = v;
        // Written as negations so that NaN is skipped along with zero, negative and vanishingly
        // small values.
        if (!(type > 0) || !(v > 1e-7)) {
            continue;
        }
        const JsonValue row = table_row(table, type);
        out.rune_suffix = "·" + text(row, "text");
        b += text(row, "col") + text(row, "text");
        // Rows with t1 equal to 1 hold tenths of a percent: 25 becomes "2.5%", and the divided
        // value is also what last_value keeps.
        if (number(row, "t1") == 1) {
            v /= 10;
            last_value = v;
            b += "：+" + num(v) + "%";
        } else {
            b += "：+" + num(v);
        }
        b += "<br>";
    }

    const std::string kind = text(tpl, "bclass");
    // Record and template luck are added before truncation. The item kind decides whether the sum
    // reads as luck or as an experience bonus; other kinds show nothing.
    const double luck = std::trunc(number(record, "x6") + number(tpl, "f1"));
    if (luck > 0) {
        if (kind == "杂物" || kind == "武器" || kind == "项链") {
            b += "<品4>幸运：+" + num(luck) + "<br>";
        } else if (kind == "勋章") {
            b += "<紫>经验加成：+" + num(luck) + "%<br>";
        }
    }
    if (kind == "宝石") {
        // The experience needed grows by 100 for every 5 points of the last attribute value: 12
        // gives 12 / 5 + 1 = 3.4, cut to 3, hence 300.
        const double m = std::trunc(last_value / 5 + 1);
        // The record's own text; a record without it has 0.
        const std::string experience = text(record, "slvl");
        b += "<品5>经验值：" + (experience.empty() ? std::string("0") : experience) + "/" + num(m * 100) +
             "<br>";
    }
    if (kind == "石头") {
        const double lvl = number(tpl, "lvl");
        // Beyond the 64-bit range a level is no numeral; keep the digits.
        out.gem_numeral =
            std::fabs(lvl) < 9.2e18 ? chinese_numeral(static_cast<std::int64_t>(lvl)) : whole(lvl);
    }
}

EquipmentText equipment_lines(const JsonValue& tpl, const JsonValue& record) {
    EquipmentText out;
    const double slvl = number(record, "slvl");
    const double binding = number(record, "binding");
    // A binding of 1 marks a copy; above that it holds the number of copies made plus one, so 4
    // reads as copied 3 times.
    if (binding == 1) {
        out.body += "<红>★复制品★<br>";
    } else if (binding > 1) {
        out.body += "<红>已复制" + num(binding - 1) + "次<br>";
    }
    const std::string kind = text(tpl, "bclass");
    // One book kind shows only its talents and the other neither talents nor attributes; both
    // still get the binding and effect lines.
    if (kind == "天书") {
        heavenly_book_lines(record, slvl, out.body);
    } else if (kind != "天书2") {
        attribute_lines(tpl, record, out);
    }
    // Gems are left out because their slvl is the experience already shown by attribute_lines.
    if (slvl > 0 && kind != "宝石") {
        // The upper bound is tested before the cast to int. Anything above 8 becomes code 0, which
        // has an empty name, so the caption stands alone.
        const int code = slvl <= 8 ? static_cast<int>(slvl) : 0;
        out.body += "<紫>特效：" + special_effect_name(code) + "<br>";
    }
    return out;
}

// Record fields are inserted as their own text, without number formatting; only the default branch
// computes a price.
std::string footer(const JsonValue& tpl, const JsonValue& record, TooltipStyle style) {
    switch (style) {
    case 2:
        return "<橙>价格：" + text(record, "num") + "<br>";
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
        return "<紫>★" + text(record, "username") + "★<br><灰>" + text(record, "getdate") + "<br>";
    case 4:
        return "<紫>★" + text(record, "getway") + "★<br><灰>" + text(record, "getdate") + "<br>" +
               (number(record, "price") != 0 ? "<橙>贡献：" + text(record, "price") + "<br>"
                                             : std::string("<橙>不可兑换<br>"));
    case 9:
        return "<灰>" + text(record, "getdate") + "<br><紫>掉落者：" + text(record, "username") + "<br>";
    default:
        // The template price is divided by ten and cut to a whole number: 1234 shows as 123.
        return "<白>价格：" + whole(number(tpl, "pirce") / 10) + "<br>";
    }
}

} // namespace

std::string build_item_tooltip(const JsonValue& item_template, const JsonValue& record, TooltipStyle style) {
    const bool equipment = text(item_template, "aclass") == "装备";
    std::string b;
    if (equipment) {
        b += requirements(item_template);
    }
    const double exp = number(item_template, "exp");
    if (exp > 0) {
        b += "<品1>符文吞噬可获得" + num(exp) + "经验<br>";
    }
    // Stays empty for items that are not equipment, so the title code below can read it in either
    // case.
    EquipmentText equip;
    if (equipment) {
        equip = equipment_lines(item_template, record);
        b += equip.body;
    } else {
        b += non_equipment_lines(item_template, record);
    }
    b += footer(item_template, record, style);

    const std::string name = text(item_template, "name");
    if (name == "符文") {
        return "<头>" + name + equip.rune_suffix + "<br><尾>" + b;
    }
    if (name == "宝石") {
        // The numeral comes from the template's level and the stat from the last hp, mp or range
        // line written, so equipment_lines must have run first.
        return "<头>" + equip.gem_numeral + "级" + equip.last_stat + "宝石<br><尾>" + b;
    }
    return "<头>" + name + "<br><尾>" + b;
}

std::string special_effect_name(int code) {
    static const char* const names[] = {"麻痹",   "复活",   "护身",   "隐身",
                                        "防麻痹", "防复活", "防护身", "防隐身"};
    return code >= 1 && code <= 8 ? names[code - 1] : "";
}

std::string item_list_text(std::string_view list, int mode) {
    const JsonValue& table = core_data_tables().item_table;
    // The highest field index used below is 1 in mode 1 and 3 otherwise, so this minimum is what
    // keeps the indexing in bounds.
    const std::size_t fields_shown = mode == 1 ? 2 : 4;
    std::string out;
    for (const std::string_view piece : platform::split_text(list, "/")) {
        // The conversion stops at the first "|", so the whole piece can be passed: "12|3|0|50"
        // gives item 12, shown with count 3 and, outside mode 1, chance 50.
        const double c = static_cast<double>(platform::text_to_int64(piece));
        if (c > table.count()) {
            continue;
        }
        const auto fields = platform::split_text(piece, "|");
        if (fields.size() < fields_shown) {
            continue;
        }
        const std::string name = text(table_row(table, c), "name");
        out += "<黄>" + name + "<白>×<黄>" + std::string(fields[1]);
        if (mode != 1) {
            out += "<白>%<黄>" + std::string(fields[3]);
        }
        out += "<br>";
    }
    return out;
}

} // namespace core
