// The gem page on the road the program takes: entered through the demo
// world with every folder registered, the user and item sections open and
// fill the seats, the row buttons inlay the gem selected in the bag, and
// the page button loads the gem list.
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/item_cell.h"
#include "core/message_log.h"
#include "core/services/combat.h"
#include "items/bag_panel.h"
#include "items/gem_seat_panel.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::json;

constexpr int kBagGem = 15; // 5115, a gem of the demo bag
// Cells are counted from 1, twelve to a row, so cell 11 is in the first row and cell 15 in the
// second.
constexpr int kBagPotions = 11;

class GemRoad : public test_support::MainWindowRoad {
protected:
    GemRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        // The first gem list load fails.
        server.on_once("m=item&a=loaditem&type=4&", R"({"b":0,"t":"读取失败"})");
        // Stops SetUp if entering fails. The failing answer is queued before this, so it is in
        // place for the first gem list request.
        ASSERT_NO_FATAL_FAILURE(enter());
    }

    static items::GemSeatPanel& panel() { return items::gem_seat_panel(); }
    // Clicks inside the cell, each part scaled on its own. Cell 15 is column 14 % 12 + 1 = 3 and
    // row 14 / 12 + 1 = 2, so its corner is at 85, 37 and the click 18, 16 further in, before
    // scaling.
    void select_in_bag(int cell) const {
        pointer_up("动画框_背包", core::dpi_scale(40 * ((cell - 1) % 12 + 1) - 35) + core::dpi_scale(18),
                   core::dpi_scale(35 * ((cell - 1) / 12 + 1) - 33) + core::dpi_scale(16));
    }
    static bool logged(std::string_view text) {
        return core::message_log_text().find(text) != std::string::npos;
    }
    // The open columns of each of the 8 rows, as the lock marks show them.
    std::vector<int> open_columns() const {
        const platform::SpriteCanvas canvas(main.control("动画框_宝石2"));
        std::vector<int> rows;
        for (int row = 0; row < 8; ++row) {
            int open = 0;
            for (int column = 1; column <= 5; ++column) {
                // The left grid holds seats 1 to 20 and the right one 21 to 40, four rows of five
                // each. Row index 5, column 1 gives 20 + 1 x 5 + 1 = 26.
                const int k = (row < 4 ? 0 : 20) + (row % 4) * 5 + column;
                // A visible lock means a closed seat, so only hidden locks are counted.
                open += canvas.object_visible(panel().seat(k).cell_lock_sprite()) ? 0 : 1;
            }
            rows.push_back(open);
        }
        return rows;
    }
    static std::vector<int> seat_ids() {
        std::vector<int> ids;
        for (int k = 1; k <= items::GemSeatPanel::kSeats; ++k) {
            ids.push_back(panel().seat(k).item_id());
        }
        return ids;
    }
};

TEST_F(GemRoad, RebirthsOpenColumnsAndNothingClosesThem) {
    EXPECT_EQ(open_columns(), std::vector<int>(8, 2)) << "the demo hero has 3 rebirths";
    // A fresh page: every seat closed.
    panel() = items::GemSeatPanel{};
    panel().setup();
    EXPECT_EQ(open_columns(), std::vector<int>(8, 0));
    // Pairs of rebirths and the columns then open, applied one after another to the same page. The
    // second 0 keeps the 4 columns that 6 rebirths opened.
    const std::pair<int, int> steps[] = {{0, 1}, {1, 1}, {3, 2}, {6, 4}, {0, 4}, {8, 5}};
    for (const auto& [met, open] : steps) {
        core::apply_answer_sections(json(R"({"b":1,"user":{"met":)" + std::to_string(met) + "}}"));
        EXPECT_EQ(open_columns(), std::vector<int>(8, open)) << "met " << met;
    }
}

TEST_F(GemRoad, SeatCodesFoldOntoTheSeats) {
    core::apply_answer_sections(json(R"({"b":1,"item":[
        {"id":7305,"itemid":59,"num":1,"x1":1,"seat":305},
        {"id":7325,"itemid":59,"num":1,"x1":1,"seat":325},
        {"id":7345,"itemid":60,"num":1,"x2":2,"seat":345},
        {"id":7361,"itemid":61,"num":1,"x4":3,"seat":361},
        {"id":7380,"itemid":59,"num":1,"xhp":10,"seat":380}]})"));
    // Codes 305, 325 and 345 lie 20 apart and share seat 5, where the later item replaces the
    // earlier. From 361 on each code has a seat of its own, up to 380 on seat 40.
    EXPECT_EQ(panel().seat(5).item_id(), 7345) << "the last of three codes on seat 5";
    EXPECT_EQ(panel().seat(21).item_id(), 7361);
    EXPECT_EQ(panel().seat(40).item_id(), 7380);

    const std::vector<int> before = seat_ids();
    core::apply_answer_sections(json(R"({"b":1,"item":[
        {"id":7381,"itemid":59,"num":1,"x1":1,"seat":381},
        {"id":7400,"itemid":59,"num":1,"x1":1,"seat":400}]})"));
    EXPECT_EQ(seat_ids(), before) << "codes beyond the last seat have none";

    // A count of -1 removes the item and so empties its seat.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":7361,"num":-1,"seat":361}]})"));
    EXPECT_FALSE(panel().seat(21).has_item());
}

TEST_F(GemRoad, InlayRefusesBeforeAnyBoxThenAsksAndSendsTheRow) {
    std::size_t start = request_mark();
    bool fighting = true;
    // The lambda reads the local flag by reference, so the fight can be ended below without
    // setting the service again.
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });
    press("图形按钮7");
    EXPECT_TRUE(logged("战斗中不允许任何操作，如强行操作造成任何损失无法挽回。"));
    EXPECT_TRUE(bodies_since(start).empty());
    fighting = false;

    press("按钮_仓库");
    // Clears the log so that the next check cannot be met by an earlier message.
    core::reset_message_log();
    press("图形按钮7");
    EXPECT_TRUE(logged("<黄>只允许放入背包中的宝石。"));
    press("按钮_仓库");
    EXPECT_TRUE(notices.empty()) << "no box for a refusal";
    start = request_mark(); // after the warehouse's first page

    // Without a bag item: the box, then the bag's refusal.
    confirm_boxes = true;
    core::reset_message_log();
    press("图形按钮9");
    EXPECT_EQ(notices, std::vector<std::string>{"镶嵌的宝石只会被覆盖，请注意，确认放入么？"});
    EXPECT_TRUE(logged("请先选中一个道具。"));
    // A potion is no gem.
    select_in_bag(kBagPotions);
    press("图形按钮9");
    EXPECT_TRUE(logged("<黄>只有宝石才可以镶嵌。"));
    EXPECT_TRUE(bodies_since(start).empty());

    // Cancelled: nothing goes.
    confirm_boxes = false;
    // With a gem selected, the declined box is the only thing left that can stop the request.
    select_in_bag(kBagGem);
    press("图形按钮12");
    EXPECT_TRUE(bodies_since(start).empty());

    confirm_boxes = true;
    select_in_bag(kBagGem);
    press("图形按钮12");
    // Button 12 belongs to row 6, and the request names the row, not a seat. The gem then appears
    // on seat 26, the first of that row.
    EXPECT_EQ(bodies_since(start),
              std::vector<std::string>{with_token("m=item&a=yong&id=5115&num=1&seat=6")});
    EXPECT_EQ(panel().seat(26).item_id(), 5115) << "row 6 is the right grid's second row";
    EXPECT_FALSE(items::bag_panel().cell(kBagGem).has_item());
}

TEST_F(GemRoad, ThePageButtonLoadsTheGemsOnceUnlessTheLoadFailed) {
    const std::string load = with_token("m=item&a=loaditem&type=4&ku=0");
    std::size_t before = request_mark();
    press("按钮_人物宝石");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{load});
    EXPECT_TRUE(main.control("图片框_宝石").visible());
    EXPECT_FALSE(main.control("图片框_内功").visible());
    // The first load was answered with the failure queued in SetUp, so the page opens but its
    // seats stay empty.
    EXPECT_FALSE(panel().seat(1).has_item());

    before = request_mark();
    press("按钮_人物宝石");
    press("按钮_人物宝石");
    // Two presses make one request: the first repeats the failed load, and once that has succeeded
    // the second sends nothing.
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{load})
        << "asked again after the failure, then held";
    EXPECT_TRUE(panel().seat(1).has_item());
    EXPECT_TRUE(main.control("图片框_宝石").visible());
}

} // namespace
