// The warehouse on the road the program takes: entered through the demo
// world with every folder registered, the player switches to the warehouse
// grid, opens pages, clicks cells and the bag tab's buttons, and the
// requests, messages, cells and stored pages show what happened.
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/item_cell.h"
#include "core/message_log.h"
#include "core/services/combat.h"
#include "core/sound_effect.h"
#include "items/bag_panel.h"
#include "items/warehouse_panel.h"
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

// The demo warehouse's first page, cell by cell.
constexpr int kScrolls = 1;  // 5201, 3 of them
constexpr int kBlade = 2;    // 5202, equipment
constexpr int kPotions = 3;  // 5203, 40 of them; taking them out is answered
constexpr int kFeathers = 5; // 5205, 12 of them
constexpr int kChain = 8;    // 5208, locked
constexpr int kOre = 9;      // 5209, 99 of them
// The items lie in cells below this one on page 1, so tests count up from here to reach an empty
// cell.
constexpr int kFirstFree = 10;

// Each test starts with page 1 loaded and on show and with a failure waiting for the first load of
// page 2. A test that needs page 2 therefore presses its button twice.
class WarehouseRoad : public test_support::MainWindowRoad {
protected:
    WarehouseRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        // The first load of page 2 fails.
        server.on_once("m=item&a=loaditem&type=2&ku=2&", R"({"b":0,"t":"读取失败"})");
        // Stops the set-up if entering fails, since the press and the look at the first cell would
        // mean nothing then.
        ASSERT_NO_FATAL_FAILURE(enter());
        press("按钮_仓库");
        ASSERT_EQ(panel().cell(kScrolls).item_id(), 5201) << "page 1 loaded with the first switch";
    }

    static items::WarehousePanel& panel() { return items::warehouse_panel(); }
    // Twelve cells to a row, 40 units apart, the first starting at 5. Cell 13 is in column 1
    // again: 40 - 35 = 5, plus 18 to the middle gives 23. The corner and the half width are scaled
    // separately, and so may be rounded separately.
    static int centre_x(int cell) {
        return core::dpi_scale(40 * ((cell - 1) % 12 + 1) - 35) + core::dpi_scale(18);
    }
    // Rows are 35 units apart and the first starts at 2. Cell 13 is in row 2: 70 - 33 = 37, plus
    // 16 to the middle gives 53 before scaling.
    static int centre_y(int cell) {
        return core::dpi_scale(35 * ((cell - 1) / 12 + 1) - 33) + core::dpi_scale(16);
    }
    // Only the release of the button is sent, which is enough for the grid to select a cell or,
    // with the right button, to use its item.
    void release(Qt::MouseButton button, int cell) const {
        pointer_up("动画框_仓库", centre_x(cell), centre_y(cell), button);
    }
    void select(int cell) const { release(Qt::LeftButton, cell); }
    // Sets the option that decides whether items may be used and sold straight from the warehouse.
    void allow_use(bool allowed) const { main.check_box("选择框_设置使用仓库").set_checked(allowed); }

    static std::string page_load(int page) {
        return with_token("m=item&a=loaditem&type=2&ku=" + std::to_string(page));
    }
    static bool logged(std::string_view text) {
        return core::message_log_text().find(text) != std::string::npos;
    }
    // The item id each cell shows, 0 for an empty one.
    static std::vector<int> shown_ids() {
        std::vector<int> ids;
        for (int k = 1; k <= items::WarehousePanel::kCells; ++k) {
            ids.push_back(panel().cell(k).item_id());
        }
        return ids;
    }
    // Reads the stored records of any page, on show or not, where shown_ids reads what the cells
    // display. Comparing the two tells a record that was kept from one that was also drawn. A cell
    // without a record gives an empty text.
    static std::vector<std::string> page_records(int page) {
        std::vector<std::string> out;
        for (int k = 1; k <= items::WarehousePanel::kCells; ++k) {
            out.push_back(panel().entry(page, k).is_null() ? ""
                                                           : panel().entry(page, k).member("id").as_text());
        }
        return out;
    }
    // The names are in page order, not in the order of their numbers: the first three belong to
    // pages 1, 2 and 3. The button of the page on show is the one disabled.
    std::vector<bool> page_buttons_disabled() const {
        std::vector<bool> out;
        for (const char* name : {"按钮172", "按钮_存取6", "按钮_存取7", "按钮_存取8", "按钮_存取5"}) {
            out.push_back(main.control(name).disabled());
        }
        return out;
    }
};

TEST_F(WarehouseRoad, EachPageLoadsOnceAndAgainAfterAFailedLoad) {
    const auto entered = bodies();
    // Exactly one load of page 1 by the time the set-up is done, so entering and switching to the
    // grid do not each ask for it.
    EXPECT_EQ(std::count(entered.begin(), entered.end(), page_load(1)), 1);
    const std::vector<int> page_one = shown_ids();

    std::size_t before = request_mark();
    press("按钮_存取6");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{page_load(2)});
    EXPECT_EQ(panel().current_page(), 1) << "a failed load leaves the page on show";
    EXPECT_EQ(shown_ids(), page_one);

    before = request_mark();
    // The failure must not mark the page as loaded, so the first press asks again. The second
    // finds the page held and sends nothing, which leaves one request for two presses.
    press("按钮_存取6");
    press("按钮_存取6");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{page_load(2)}) << "asked again, then held";
    EXPECT_EQ(panel().current_page(), 2);
    EXPECT_EQ(panel().cell(1).item_id(), 5221);
    const std::vector<int> page_two = shown_ids();
    // Page 2 holds five items, so the other 84 - 5 = 79 cells must be empty. Items of page 1 left
    // standing past the fifth cell would lower the count.
    EXPECT_EQ(std::count(page_two.begin() + 5, page_two.end(), 0), 79) << "all 84 cells redrawn";
    EXPECT_EQ(page_buttons_disabled(), (std::vector<bool>{false, true, false, false, false}));

    before = request_mark();
    press("按钮172");
    EXPECT_TRUE(bodies_since(before).empty()) << "page 1 was loaded by the switch";
    EXPECT_EQ(shown_ids(), page_one);
    EXPECT_EQ(page_buttons_disabled(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(WarehouseRoad, RecordsReachTheirPageShownOrNot) {
    const std::vector<int> page_one = shown_ids();
    // Seat 203 stands for page 3 of the warehouse. The record arrives before that page was ever
    // loaded and has to be stored without touching the cells on show.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":7001,"itemid":32,"num":4,"seat":203}]})"));
    EXPECT_EQ(shown_ids(), page_one) << "page 3 is not on show";
    EXPECT_EQ(page_records(3)[0], "7001");

    // The first load of page 3 adds to what is already stored there: 7001 keeps cell 1 and the
    // list from the server begins in cell 2.
    press("按钮_存取7");
    EXPECT_EQ(panel().cell(1).item_id(), 7001);
    EXPECT_EQ(panel().cell(2).item_id(), 5241) << "the loaded list after it";

    struct Case {
        const char* record;
        std::vector<std::string> first_four;
    };
    // A count of -1 removes the item and leaves a gap; the items after it do not move up. The same
    // for an unknown id changes nothing. A new id takes the first gap, so 7002 lands in cell 2,
    // and a record without an id is ignored.
    const Case cases[] = {
        {R"({"id":5241,"num":-1,"seat":203})", {"7001", "", "5242", "5243"}},
        {R"({"id":9999,"num":-1,"seat":203})", {"7001", "", "5242", "5243"}},
        {R"({"id":7002,"itemid":35,"num":2,"seat":203})", {"7001", "7002", "5242", "5243"}},
        {R"({"itemid":35,"num":2,"seat":203})", {"7001", "7002", "5242", "5243"}},
    };
    for (const auto& c : cases) {
        core::apply_answer_sections(json(std::string(R"({"b":1,"item":[)") + c.record + "]}"));
        auto records = page_records(3);
        records.resize(4);
        EXPECT_EQ(records, c.first_four) << c.record;
        // Page 3 is on show now, so each change must reach the cells at once as well as the store.
        // An empty cell reports id 0 where the store gives an empty text.
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(std::to_string(panel().cell(k).item_id()),
                      records[static_cast<std::size_t>(k - 1)].empty()
                          ? "0"
                          : records[static_cast<std::size_t>(k - 1)])
                << c.record << " cell " << k;
        }
    }

    // A record with only the count keeps what the page is drawn from later.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":5242,"num":2,"seat":203}]})"));
    // Leaving the page and coming back draws it afresh from the stored records. The new count of 2
    // must appear together with the name and the item number of the earlier load, which a record
    // replaced as a whole would have lost.
    press("按钮172");
    press("按钮_存取7");
    EXPECT_EQ(panel().cell(3).count(), 2);
    EXPECT_EQ(panel().cell(3).item_template().member("name").as_text(), "幸运石");
    EXPECT_EQ(panel().entry(3, 3).member("itemid").as_int64(), 43);
}

TEST_F(WarehouseRoad, SelectionAndTheSharedButtons) {
    const platform::SpriteCanvas grid(main.control("动画框_仓库"));
    const platform::EditBox quantity = main.edit_box("编辑框_数量");
    select(kPotions);
    EXPECT_EQ(panel().selection(), kPotions);
    EXPECT_TRUE(main.control("外形框9").visible());
    EXPECT_EQ(quantity.text(), "40");
    EXPECT_FALSE(main.control("按钮_加锁").visible());

    // An empty cell is no hit: the mark and the frame go, the box and the
    // lock button stay as they were.
    select(kFirstFree + 20);
    EXPECT_EQ(panel().selection(), 0);
    EXPECT_FALSE(grid.object_visible(panel().cell(kPotions).selection_sprite()));
    EXPECT_FALSE(main.control("外形框9").visible());
    EXPECT_EQ(quantity.text(), "40");
    EXPECT_FALSE(main.control("按钮_加锁").visible());
    // Empties the log so that the message looked for can only come from the press that follows.
    core::reset_message_log();
    press("按钮_加锁");
    EXPECT_TRUE(logged("请先选中一个道具。"));

    select(kChain);
    EXPECT_EQ(main.button("按钮_加锁").caption(), "解锁");

    // Unticked: use, sell and a right click refuse; lock and take-out work.
    allow_use(false);
    std::size_t before = request_mark();
    core::reset_message_log();
    // The cell is selected again before each press, so that no step relies on what a refusal does
    // to the selection. The right click needs no selection, as it acts on the cell under the
    // pointer.
    select(kFeathers);
    press("按钮13");
    select(kFeathers);
    press("按钮12");
    release(Qt::RightButton, kFeathers);
    EXPECT_TRUE(logged("仓库物品无法直接使用！"));
    EXPECT_TRUE(logged("仓库物品无法卖出！"));
    EXPECT_TRUE(bodies_since(before).empty());
    select(kBlade);
    press("按钮_加锁");
    select(kPotions);
    press("按钮_存取");
    // The mark dates from before the refused actions, so this list also shows that they sent
    // nothing later. The take-out names the page it takes from, ku=1.
    EXPECT_EQ(bodies_since(before),
              (std::vector<std::string>{with_token("m=item&a=suo&id=5202&seat=1"),
                                        with_token("m=item&a=itemku&id=5203&type=2&ku=1")}));
    EXPECT_FALSE(panel().cell(kPotions).has_item());
    bool in_bag = false;
    // Which bag cell receives the item is not fixed here, so the whole bag is searched.
    for (int k = 1; k <= items::BagPanel::kCells; ++k) {
        in_bag = in_bag || items::bag_panel().cell(k).item_id() == 5203;
    }
    EXPECT_TRUE(in_bag);

    // Ticked: use and sell take the box's count; a sale keeps the selection.
    allow_use(true);
    before = request_mark();
    select(kFeathers);
    press("按钮13");
    select(kOre);
    // Written after the selection, because selecting a cell puts its full count into the box. The
    // feathers before keep that count and are used as 12. The right click pays no heed to the box
    // and uses one of the three scrolls.
    main.edit_box("编辑框_数量").set_text("5");
    press("按钮12");
    EXPECT_EQ(panel().selection(), kOre);
    release(Qt::RightButton, kScrolls);
    EXPECT_EQ(bodies_since(before),
              (std::vector<std::string>{with_token("m=item&a=yong&id=5205&num=12&seat=0"),
                                        with_token("m=item&a=sell&id=5209&num=5"),
                                        with_token("m=item&a=yong&id=5201&num=1&seat=0")}));

    // The right click has the fight guard.
    core::combat_services().arena_panel.is_fighting.set([] { return true; });
    before = request_mark();
    core::reset_message_log();
    release(Qt::RightButton, kScrolls);
    EXPECT_TRUE(logged("战斗结束后再点。"));
    EXPECT_TRUE(bodies_since(before).empty());
}

TEST_F(WarehouseRoad, TidyOrdersThePageOnShowAndKeepsThatOrder) {
    // Page 3 is loaded first so that a second filled page exists to show that tidying touches only
    // the one on show.
    press("按钮_存取7");
    press("按钮_存取6"); // the first load of page 2 fails
    press("按钮_存取6");
    const auto page_three = page_records(3);
    std::vector<int> heard;
    // The sound option is switched on before the listener is set, so that the list holds what the
    // tidying plays.
    main.check_box("选择框_设置音效").set_checked(true);
    core::set_sound_effect_listener([&](int n) { heard.push_back(n); });

    press("按钮173");
    EXPECT_EQ(heard, std::vector<int>{12});
    // Tidying has to undo its own busy state, and both the button and the pointer are back when
    // the press returns.
    EXPECT_FALSE(main.control("按钮173").disabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is back";
    // Page 2: 元宝 (the only item) first, then the equipment by item number.
    std::vector<std::string> tidied = {"5224", "5221", "5222", "5223", "5225"};
    // Padded with empty texts to the full page, so the comparison also proves that nothing is left
    // behind the fifth cell.
    tidied.resize(items::WarehousePanel::kCells);
    EXPECT_EQ(page_records(2), tidied);
    EXPECT_EQ(page_records(3), page_three) << "another page is left alone";

    // A record for an id on the page goes where the tidy put it.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":5222,"num":1,"x4":9,"seat":202}]})"));
    // The tidy put 5222 third, after 5224 and 5221. The update has to find it there by its id,
    // both in the store and on the grid.
    EXPECT_EQ(panel().entry(2, 3).member("x4").as_int64(), 9);
    EXPECT_EQ(panel().cell(3).item_id(), 5222);

    // The bag tab's 整理 orders the warehouse page on show too; the order
    // stays when the page is shown again.
    press("按钮172");
    heard.clear();
    press("按钮15");
    EXPECT_EQ(heard, std::vector<int>{12});
    const std::vector<int> tidied_one = shown_ids();
    // The five ids are sorted before the comparison, since the test fixes which items come first
    // but not their order among themselves. The blade, 5202, is equipment and must not be among
    // them.
    std::vector<int> first_five(tidied_one.begin(), tidied_one.begin() + 5);
    std::sort(first_five.begin(), first_five.end());
    EXPECT_EQ(first_five, (std::vector<int>{5201, 5203, 5205, 5207, 5209})) << "items first";
    // Going to another page and back redraws page 1 from the store, so an order that had changed
    // the cells alone would be lost here.
    press("按钮_存取6");
    press("按钮172");
    EXPECT_EQ(shown_ids(), tidied_one);
}

TEST_F(WarehouseRoad, ReloginEmptiesThePagesAndRefillsThemUpToKuPlusOne) {
    press("按钮_存取7");
    // Gives page 5 a record although it was never loaded. The new login does not load that page
    // either, so the record can vanish only if the pages are really emptied.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":7005,"itemid":32,"num":4,"seat":205}]})"));
    ASSERT_EQ(page_records(5)[0], "7005");
    const std::size_t before = request_mark();
    press("按钮30");
    const auto sent = bodies_since(before);
    for (int page = 1; page <= 5; ++page) {
        // Pages 1 to 3 are asked for once each and pages 4 and 5 not at all, although page 5 held
        // a record before.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), page_load(page)), page <= 3 ? 1 : 0) << page;
    }
    EXPECT_EQ(page_records(5)[0], "") << "emptied";
    EXPECT_EQ(panel().current_page(), 3) << "the page on show stays";
    EXPECT_EQ(panel().cell(1).item_id(), 5241) << "and is drawn again from the reload";
    EXPECT_EQ(page_records(1)[0], "5201");
}

} // namespace
