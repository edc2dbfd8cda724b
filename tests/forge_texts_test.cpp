// The forge's texts that follow from numbers alone: the cost of each mode,
// the caption lines under a material cell and the request of each mode.
#include "items/forge_panel.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using test_support::json;

// Each row fixes the whole text, unit included. Both mode 6 rows fit level x 2000 x (coefficient +
// 1): 80 x 2000 x 6 = 960000 and 10 x 2000 x 1 = 20000, so the tenth for low levels does not apply
// there.
TEST(ForgeTexts, CostOfEachModeFromTheCoefficientAndTheTemplate) {
    struct Case {
        int mode;
        // The coefficient. In mode 3 it doubles the price per step and halves it below zero: 50
        // becomes 400 at 3 and 25 at -1. In mode 5 both -1 and 15 give a count of 0.
        long long c;
        const char* item_template;
        std::string cost;
    };
    const Case cases[] = {
        // Refining: level 10 or less costs a tenth.
        {1, 5, R"({"lvl": 10})", "1000 金币"},
        {1, 5, R"({"lvl": 11})", "11000 金币"},
        // A rebirth requirement stands for level "met" x 20 + 40.
        {1, 5, R"({"lvl": 3, "met": 2})", "80000 金币"},
        {6, 5, R"({"lvl": 3, "met": 2})", "960000 金币"},
        {6, 0, R"({"lvl": 10})", "20000 金币"},
        {2, 5, R"({"lvl": 10})", "10 元宝"},
        {3, 3, R"({"pirce": 50})", "400战功"},
        {3, -1, R"({"pirce": 50})", "25战功"},
        // Far past the range: the largest cost instead of a wrapped one.
        {3, 70, R"({"pirce": 50})", "9223372036854775807战功"},
        {3, 100000000, R"({"pirce": 50})", "9223372036854775807战功"},
        {1, 5, R"({"lvl": 4611686018427387904})", "9223372036854775807 金币"},
        {5, 0, "{}", "黑铁矿石×1"},
        {5, 14, "{}", "黑铁矿石×265"},
        {5, 15, "{}", "黑铁矿石×0"},
        {5, -1, "{}", "黑铁矿石×0"},
        {4, 5, "{}", "100000"},
        {7, 5, "{}", "免费"},
        {8, 5, "{}", "1000万"},
        {9, 5, R"({"lvl": 50})", ""},
        {10, 5, "{}", "100元宝/次"},
        {11, 5, "{}", "免费"},
        {12, 5, "{}", "100元宝/次"},
    };
    for (const Case& c : cases) {
        // Every row fails on the same source line, so the trace adds the mode and the template.
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.item_template);
        EXPECT_EQ(items::forge_cost_text(c.mode, c.c, json(c.item_template)), c.cost);
    }
}

// The template's classes choose the second line: a coefficient for weapons and clothes, a talent
// percentage for gems, and the quantity otherwise, even for an empty template.
TEST(ForgeTexts, CaptionLinesByKindOfItem) {
    struct Case {
        const char* record;
        const char* item_template;
        const char* name;
        const char* detail;
    };
    // Coefficients are shown whole, with xhp and xmp counting a tenth: -3 + 0.5 = -2.5 reads -2,
    // so the sum is not rounded down. The talent is g2 / 10, and 20 reads 2%, without a decimal.
    const Case cases[] = {
        {R"({"num": 8})", R"({"name": "金创药", "aclass": "道具"})", "金创药", "数量：8"},
        // 1 + 2 + 3 + 1.5 + 0.6 = 8.1
        {R"({"num": 1, "x1": 1, "x2": 2, "x3": 3, "xhp": 15, "xmp": 6})",
         R"({"name": "铁剑", "aclass": "装备", "bclass": "武器"})", "铁剑", "系数：8"},
        {R"({"x1": -3, "xhp": 5})", R"({"name": "布衣", "aclass": "装备", "bclass": "衣服"})", "布衣",
         "系数：-2"},
        {R"({"g2": 15})", R"({"name": "符文", "aclass": "装备", "bclass": "宝石"})", "符文", "天赋：+1.5%"},
        {R"({"g2": 20})", R"({"name": "符文", "aclass": "装备", "bclass": "宝石"})", "符文", "天赋：+2%"},
        {R"({"num": 3})", "{}", "", "数量：3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const items::MaterialCaption caption =
            items::material_caption_text(json(c.record), json(c.item_template));
        EXPECT_EQ(caption.name, c.name);
        EXPECT_EQ(caption.detail, c.detail);
    }
}

TEST(ForgeTexts, ModeButtonsNameTheirModes) {
    EXPECT_EQ(items::forge_mode_of_button("按钮34"), 1);
    EXPECT_EQ(items::forge_mode_of_button("按钮41"), 3);
    EXPECT_EQ(items::forge_mode_of_button("按钮217"), 12);
    // A button that belongs to no mode gives 0, and the request of mode 0 is empty, as is that of
    // 13, one past the last mode.
    EXPECT_EQ(items::forge_mode_of_button("按钮33"), 0);
    EXPECT_EQ(items::forge_request_text(0, 1, 2, 3), "");
    EXPECT_EQ(items::forge_request_text(13, 1, 2, 3), "");
}

} // namespace
