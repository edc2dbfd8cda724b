// The tooltip texts of items: requirements coloured by the current
// character, attribute lines, titles, footers, item lists and numerals.
#include "character/registration.h"
#include "core/core_data.h"
#include "core/game_entry.h"
#include "core/item_tooltip_text.h"
#include "core/json_codec.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/services/service.h"
#include "core/text_format.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using test_support::json;

// Gives every test the same character and small tables, so the expected texts can be worked out by
// hand. Requirements are judged against this character; attribute and item numbers in the test
// data point into these tables, counting from 1.
class ItemTooltipText : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the registration below, which would otherwise be wiped again. Only the
        // character side is registered, which is enough to build the texts.
        core::reset_services();
        core::reset_core_data_tables();
        core::reset_game_entry();
        character::register_with_core();
        // Job codes count from 1, so job 2 is the second name; a code past the list is shown as
        // its number.
        core::job_names() = {"战士", "法师", "道士"};
        auto& tables = core::core_data_tables();
        // The field t1 chooses how a value is written: with 1 it is tenths of a percent, so 25
        // reads +2.5%, and with 0 it is a plain number, so 30 reads +30.
        tables.attribute_table = json(R"([{"text": "暴击", "col": "<红>", "t1": 0},
                                          {"text": "吸血", "col": "<蓝>", "t1": 1}])");
        tables.item_table = json(R"([{"name": "金币"}, {"name": "银两"}, {"name": "红宝石"}])");
        // The character: 3 rebirths, level 50, attack 100, male warrior.
        core::character_services().apply_user_section(
            json(R"({"met": 3, "lvl": 50, "za2": 100, "zb2": 0, "zc2": 0, "sex": 1, "job": 1})"));
    }
    void TearDown() override {
        core::reset_services();
        core::reset_core_data_tables();
        core::reset_game_entry();
    }
};

// Whole texts are compared, tags included, so a changed order, colour or line break fails. Some
// outputs look odd but are fixed on purpose by these cases, such as the two white tags in a row
// when no requirement line is written.
TEST_F(ItemTooltipText, GoldenTexts) {
    // The fields item_template and record are the two JSON inputs: the first describes the kind of
    // item, the second the single piece. Bonuses come from the record and are added to the
    // template's values.
    struct Case {
        const char* what;
        const char* item_template;
        const char* record;
        int style;
        const char* text;
    };
    // Bonus sums: hp 100 with xhp 20 reads +120(+20), and the range 5-10 with x1 3 reads 5-13(+3),
    // as only the upper end grows. In "2|25/0|9/1|0/3/" just the first entry gives a line;
    // attribute 0, value 0 and a missing value are skipped. Prices in styles 0, 1 and unknown ones
    // are a tenth of "pirce" without the fraction, so 99 reads 9, while style 2 prints num as it
    // is. A binding of 3 reads as copied twice, and 5 with 2.5 experience reads 7.
    const Case cases[] = {
        {"peak equipment: no number, unmet",
         R"({"name": "龙甲", "aclass": "装备", "bclass": "头盔", "met": 12})", "{}", 1,
         "<头>龙甲<br><尾><红>巅峰装备<br><白>价格：0<br>"},
        {"rebirths met", R"({"name": "剑", "aclass": "装备", "bclass": "武器", "met": 3})", "{}", 1,
         "<头>剑<br><尾><白>需要转生：3<br><白>价格：0<br>"},
        {"level 1 needs no line, the colour tag stays",
         R"({"name": "剑", "aclass": "装备", "bclass": "武器", "need": 0, "lvl": 1})", "{}", 1,
         "<头>剑<br><尾><白><白>价格：0<br>"},
        {"level 2 does", R"({"name": "剑", "aclass": "装备", "bclass": "武器", "need": 0, "lvl": 2})", "{}",
         1, "<头>剑<br><尾><白>需要等级：2<br><白>价格：0<br>"},
        {"one unmet requirement turns the block red",
         R"({"name": "剑", "aclass": "装备", "bclass": "武器", "met": 3, "need": 1, "lvl": 200})", "{}", 1,
         "<头>剑<br><尾><红>需要转生：3<br>需要攻击：200<br><白>价格：0<br>"},
        {"clothes for another sex and job",
         R"({"name": "袍", "aclass": "装备", "bclass": "衣服", "cclass": 2, "job": 2})", "{}", 1,
         "<头>袍<br><尾><红>需要性别：女<br>需要职业：法师<br><白>价格：0<br>"},
        {"clothes for this hero",
         R"({"name": "袍", "aclass": "装备", "bclass": "衣服", "cclass": 1, "job": 1})", "{}", 1,
         "<头>袍<br><尾><白>需要性别：男<br>需要职业：战士<br><白>价格：0<br>"},
        {"codes without a name show their number",
         R"({"name": "袍", "aclass": "装备", "bclass": "衣服", "cclass": 5, "job": 7})", "{}", 1,
         "<头>袍<br><尾><红>需要性别：5<br>需要职业：7<br><白>价格：0<br>"},
        {"sex and job only count for clothes",
         R"({"name": "盔", "aclass": "装备", "bclass": "头盔", "cclass": 2, "job": 2})", "{}", 1,
         "<头>盔<br><尾><白><白>价格：0<br>"},
        {"a copy", R"({"name": "剑", "aclass": "装备", "bclass": "武器"})", R"({"binding": 1})", 1,
         "<头>剑<br><尾><白><红>★复制品★<br><白>价格：0<br>"},
        {"copied twice", R"({"name": "剑", "aclass": "装备", "bclass": "武器"})", R"({"binding": 3})", 1,
         "<头>剑<br><尾><白><红>已复制2次<br><白>价格：0<br>"},
        {"life with its bonus, attack range with its bonus, no empty ranges",
         R"({"name": "剑", "aclass": "装备", "bclass": "武器", "hp": 100, "a1": 5, "a2": 10})",
         R"({"xhp": 20, "x1": 3})", 1,
         "<头>剑<br><尾><白><品5>生命：+120(+20)<br><绿>攻击：5-13(+3)<br><白>价格：0<br>"},
        {"special attributes: tenths as a percentage, the record's extra one last",
         R"({"name": "链", "aclass": "装备", "bclass": "项链", "fj": "2|25/0|9/1|0/3/"})",
         R"({"g1": 1, "g2": 30, "x6": 2})", 1,
         "<头>链<br><尾><白><蓝>吸血：+2.5%<br><红>暴击：+30<br><品4>幸运：+2<br><白>价格：0<br>"},
        {"an attribute beyond the table shows only its value",
         R"({"name": "链", "aclass": "装备", "bclass": "项链", "fj": "9|4/"})", "{}", 1,
         "<头>链<br><尾><白>：+4<br><白>价格：0<br>"},
        {"medal luck is experience", R"({"name": "章", "aclass": "装备", "bclass": "勋章", "f1": 5})",
         R"({"x6": 2.5})", 1, "<头>章<br><尾><白><紫>经验加成：+7%<br><白>价格：0<br>"},
        {"rune: attribute 12 needs 300",
         R"({"name": "符文", "aclass": "装备", "bclass": "宝石", "exp": 300, "fj": "1|12/"})",
         R"({"slvl": 5})", 1,
         "<头>符文·暴击<br><尾><白><品1>符文吞噬可获得300经验<br><红>暴击：+12<br><品5>经验值：5/"
         "300<br><白>价格：0<br>"},
        {"rune: attribute 4 needs 100",
         R"({"name": "符文", "aclass": "装备", "bclass": "宝石", "exp": 100, "fj": "1|4/"})",
         R"({"slvl": 0})", 1,
         "<头>符文·暴击<br><尾><白><品1>符文吞噬可获得100经验<br><红>暴击：+4<br><品5>经验值：0/"
         "100<br><白>价格：0<br>"},
        {"rune: a record without experience reads 0",
         R"({"name": "符文", "aclass": "装备", "bclass": "宝石", "exp": 100, "fj": "1|4/"})", "{}", 1,
         "<头>符文·暴击<br><尾><白><品1>符文吞噬可获得100经验<br><红>暴击：+4<br><品5>经验值：0/"
         "100<br><白>价格：0<br>"},
        {"gem level 3",
         R"({"name": "宝石", "aclass": "装备", "bclass": "石头", "lvl": 3, "a1": 10, "a2": 20})", "{}", 1,
         "<头>三级攻击宝石<br><尾><白>需要等级：3<br><绿>攻击：10-20<br><白>价格：0<br>"},
        {"gem level 10", R"({"name": "宝石", "aclass": "装备", "bclass": "石头", "lvl": 10, "hp": 50})", "{}",
         1, "<头>一十级气血宝石<br><尾><白>需要等级：10<br><品5>生命：+50<br><白>价格：0<br>"},
        {"heavenly book with its talents and effect",
         R"({"name": "天书", "aclass": "装备", "bclass": "天书"})", R"({"slvl": 1, "x1": 25, "x3": 8})", 1,
         "<头>天书<br><尾><白><白>重量：4<br><品3>攻击天赋：+2.5%<br><品3>道术天赋：+0.8%<br><紫>特效：麻痹<"
         "br>"
         "<白>价格：0<br>"},
        {"second heavenly book: only the effect",
         R"({"name": "残页", "aclass": "装备", "bclass": "天书2", "hp": 100})", R"({"slvl": 9})", 1,
         "<头>残页<br><尾><白><紫>特效：<br><白>价格：0<br>"},
        {"chest", R"({"name": "宝箱", "aclass": "杂物", "bclass": "宝箱", "present": "1|100/2|5/"})",
         R"({"type": 0, "num": 3})", 1,
         "<头>宝箱<br><尾><橙>打开获得：<br><黄>金币<白>×<黄>100<br><黄>银两<白>×<黄>5<br><绿>数量：3<br><白>"
         "价格：0<br>"},
        {"random chest", R"({"name": "藏宝", "bclass": "藏宝箱", "present": "3|1|0|50/"})", R"({"type": 1})",
         1, "<头>藏宝<br><尾><橙>随机获得：<br><黄>红宝石<白>×<黄>1<白>%<黄>50<br><白>价格：0<br>"},
        {"a description, server text left for the bubble to escape",
         R"({"name": "信", "bclass": "杂物", "present": "{给你}"})", R"({"type": 1})", 1,
         "<头>信<br><尾><白>{给你}<br><白>价格：0<br>"},
        {"an empty template", "{}", "{}", 1, "<头><br><尾><绿>数量：<br><白>价格：0<br>"},
        {"style 0 price", R"({"name": "药", "pirce": 15})", R"({"type": 1})", 0,
         "<头>药<br><尾><白>价格：1<br>"},
        {"style 2", R"({"name": "药", "pirce": 15})", R"({"type": 1, "num": 88})", 2,
         "<头>药<br><尾><橙>价格：88<br>"},
        {"style 3", R"({"name": "药"})", R"({"type": 1, "username": "阿三", "getdate": "2026-01-02"})", 3,
         "<头>药<br><尾><紫>★阿三★<br><灰>2026-01-02<br>"},
        {"style 4 not exchangeable", R"({"name": "药"})",
         R"({"type": 1, "getway": "捐献", "getdate": "d", "price": 0})", 4,
         "<头>药<br><尾><紫>★捐献★<br><灰>d<br><橙>不可兑换<br>"},
        {"style 4 contribution", R"({"name": "药"})",
         R"({"type": 1, "getway": "捐献", "getdate": "d", "price": 50})", 4,
         "<头>药<br><尾><紫>★捐献★<br><灰>d<br><橙>贡献：50<br>"},
        {"style 9", R"({"name": "药"})", R"({"type": 1, "username": "怪", "getdate": "d"})", 9,
         "<头>药<br><尾><灰>d<br><紫>掉落者：怪<br>"},
        {"an unknown style shows the price", R"({"name": "药", "pirce": 99})", R"({"type": 1})", 42,
         "<头>药<br><尾><白>价格：9<br>"},
    };
    for (const auto& c : cases) {
        // Names the failing case, since several of them share a template or a style.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(core::build_item_tooltip(json(c.item_template), json(c.record), c.style), c.text);
    }
}

// The requirement is judged when the text is built, not stored with the item. The same robe is red
// for job 1 and turns white once a user section with nothing but job 2 has arrived. It also shows
// that an empty record is accepted.
TEST_F(ItemTooltipText, RequirementsFollowTheCurrentCharacter) {
    const core::JsonValue robe = json(R"({"name": "袍", "aclass": "装备", "bclass": "衣服", "job": 2})");
    EXPECT_EQ(core::build_item_tooltip(robe, {}, 1), "<头>袍<br><尾><红>需要职业：法师<br><白>价格：0<br>");
    core::character_services().apply_user_section(json(R"({"job": 2})"));
    EXPECT_EQ(core::build_item_tooltip(robe, {}, 1), "<头>袍<br><尾><白>需要职业：法师<br><白>价格：0<br>");
}

// The service slot must lead to the same builder as the direct call, even though the fixture
// registers nothing for items.
TEST_F(ItemTooltipText, IsTheItemServicesBuilder) {
    const core::JsonValue tpl = json(R"({"name": "药", "pirce": 30})");
    const core::JsonValue record = json(R"({"type": 1})");
    EXPECT_EQ(core::item_services().build_item_tooltip(tpl, record, 1),
              core::build_item_tooltip(tpl, record, 1));
}

// Entries are split at "/" and their fields at "|". Mode 1 reads item and amount. Mode 2 needs
// four fields and writes the first as the name, the second as the amount and the fourth as the
// percentage: "1|2|3|40" gives amount 2 and 40, and the 3 is not shown.
TEST_F(ItemTooltipText, ItemLists) {
    struct Case {
        const char* list;
        int mode;
        const char* text;
    };
    // The two ends of the table differ: item 9 lies beyond its three rows and is dropped, while 0
    // and -1 still produce a line with an empty name.
    const Case cases[] = {
        {"1|100/2|5", 1, "<黄>金币<白>×<黄>100<br><黄>银两<白>×<黄>5<br>"},
        // Beyond the table, too few fields for the mode, the empty piece
        // after the last "/": skipped.
        {"9|1/2|5/3/", 1, "<黄>银两<白>×<黄>5<br>"},
        {"1|2|3|40/2|1|7", 2, "<黄>金币<白>×<黄>2<白>%<黄>40<br>"},
        {"0|5/-1|6", 1, "<黄><白>×<黄>5<br><黄><白>×<黄>6<br>"},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::item_list_text(c.list, c.mode), c.text) << c.list;
    }
}

TEST(SpecialEffectName, NamesEightCodes) {
    // The position in the array is the code, so the empty texts at both ends stand for 0 and 9,
    // which have no effect name.
    const char* names[] = {"", "麻痹", "复活", "护身", "隐身", "防麻痹", "防复活", "防护身", "防隐身", ""};
    for (int code = 0; code <= 9; ++code) {
        EXPECT_EQ(core::special_effect_name(code), names[code]) << code;
    }
    // Checked apart from the loop because -1 cannot be an index into the array of names.
    EXPECT_EQ(core::special_effect_name(-1), "");
}

// Values from 0 to 9999 are written in characters; 10000 and negative ones fall back to plain
// digits. The tooltip's gem titles use the same form, with 10 as 一十.
TEST(ChineseNumeral, WritesValuesBelowTenThousand) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // A gap between digits gets a single 零 however many zeros it spans, so 1001 is 一千零一, while
    // zeros at the end are dropped, so 110 is 一百一十. Tens keep their leading 一 even at the start,
    // as in 12.
    const Case cases[] = {{0, "零"},
                          {3, "三"},
                          {10, "一十"},
                          {12, "一十二"},
                          {20, "二十"},
                          {101, "一百零一"},
                          {110, "一百一十"},
                          {1001, "一千零一"},
                          {1010, "一千零一十"},
                          {9999, "九千九百九十九"},
                          {10000, "10000"},
                          {-3, "-3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::chinese_numeral(c.value), c.text) << c.value;
    }
}

} // namespace
