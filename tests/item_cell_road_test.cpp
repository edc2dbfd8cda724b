// Item cells on the entered main window with the demo world's templates:
// each opens its bubble at the anchor its cell id selects, the comparison
// bubble stands to its left while the box is ticked and a worn item waits
// in the slot, and leaving the grid parks both.
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/item_cell.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/services/items.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "tests/support/enter_road.h"

#include <QCursor>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ItemCellRoad : public test_support::EnterRoadTest {
protected:
    ItemCellRoad() : EnterRoadTest(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // The demo template of that name, as a record of one piece.
    static core::JsonValue demo_record(const char* name, int id, const char* extra = "") {
        const core::JsonValue& table = core::core_data_tables().item_table;
        for (std::int32_t n = 1; n <= table.count(); ++n) {
            if (table.element(n).member("name").as_text() == name) {
                bool ok = false;
                std::string error;
                return core::JsonCodec().parse("{\"id\": " + std::to_string(id) + ", \"itemid\": " +
                                                   std::to_string(n) + ", \"num\": 1" + extra + "}",
                                               ok, error);
            }
        }
        ADD_FAILURE() << "no demo template " << name;
        return {};
    }
};

TEST_F(ItemCellRoad, BubblesOpenAtTheAnchorOfTheirCellAndParkWhenThePointerLeaves) {
    serve_demo_world();
    log_in_and_choose_role();
    const platform::Window main = platform::find_window(shell::kMainWindow);
    ASSERT_TRUE(main.exists());
    const platform::Control anchor = main.control("外形框_角色信息");
    const int wx = main.left() + anchor.left();
    const int wy = main.top() + anchor.top();
    const auto d = [](int v) { return core::dpi_scale(v); };
    const platform::SpriteCanvas grid(main.control("动画框_仓库"));
    core::register_item_grid(grid);
    ASSERT_TRUE(platform::CheckBox(main.control("选择框_显示装备对比")).checked()) << "ticked from the start";

    std::vector<int> asked;
    auto& doll = core::item_services().equipment_doll;
    doll.slot_is_empty.set([&](int slot) {
        asked.push_back(slot);
        return false;
    });
    doll.slot_tooltip_text.set([](int) { return std::string("<头>铁剑<br><尾>"); });

    struct Case {
        int cell_id;
        const char* item;
        const char* extra;
        // The bubble's place from the frame's corner, the cell at (x, y)
        // and the bubble's height h.
        int (*left)(int wx, int x);
        int (*top)(int wy, int y, int h);
    };
    static int (*const s)(int) = core::dpi_scale;
    const Case cases[] = {
        {5, "木剑", R"(, "x1": 3, "binding": 1)", [](int w, int x) { return w - s(50) + x + s(245); },
         [](int w, int y, int) { return w + s(73) + y; }},
        {202, "金创药", R"(, "num": 3)", [](int w, int x) { return w - s(50) + x + s(5); },
         [](int w, int y, int) { return w + s(73) + y; }},
        {1505, "红宝石", R"(, "x1": 2)", [](int w, int x) { return w - s(60) + x + s(190); },
         [](int w, int y, int h) { return w + s(73) + y + s(200) - h; }},
        {1801, "天书残页", R"(, "slvl": 1, "x3": 30)", [](int w, int x) { return w - s(60) + x + s(192); },
         [](int w, int y, int h) { return w + s(73) + y + s(200) - h; }},
    };
    int x = d(10);
    const int y = d(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell_id);
        asked.clear();
        core::ItemCell cell;
        cell.create(grid, c.cell_id, x, y, d(36), d(33));
        cell.set_item(demo_record(c.item, c.cell_id, c.extra));
        ASSERT_TRUE(cell.has_item());
        const std::string text = cell.tooltip_text();
        int lines = 1;
        for (auto pos = text.find("<br>"); pos != std::string::npos; pos = text.find("<br>", pos + 4)) {
            ++lines;
        }
        const int h = d(16 * lines + 6);

        QCursor::setPos(grid.widget()->mapToGlobal(QPoint(x + 5, y + 5)));
        ASSERT_TRUE(cell.hover(x + 5, y + 5));
        const auto& a = core::item_tooltip_a();
        ASSERT_FALSE(a.parked());
        EXPECT_EQ(a.window().left(), c.left(wx, x));
        EXPECT_EQ(a.window().top(), c.top(wy, y, h));
        EXPECT_NE(a.text_box().plain_text().find(cell.item_template().member("name").as_text()),
                  std::string::npos);

        // Only the worn kinds are compared: the sword with the doll's
        // weapon slot; the gem seat's 石头 and the books are no doll kind.
        const bool compared = c.cell_id == 5;
        const auto& b = core::item_tooltip_b();
        EXPECT_EQ(b.parked(), !compared);
        if (compared) {
            EXPECT_EQ(asked, std::vector<int>{1});
            EXPECT_EQ(b.window().left(), a.window().left() - d(160));
            EXPECT_EQ(b.window().top(), a.window().top());
            EXPECT_NE(b.text_box().plain_text().find("当前装备"), std::string::npos);
        }

        // The pointer leaves every grid: the periodic check parks both.
        QCursor::setPos(QPoint(main.left() + main.width() + 300, main.top() + main.height() + 300));
        core::hide_item_tooltips_off_grid();
        EXPECT_TRUE(a.parked());
        EXPECT_TRUE(b.parked());
        EXPECT_FALSE(cell.hover(x - 100, y));
        x += d(60);
    }
}

} // namespace
