// The bag tab on the road the program takes: entered through the demo world
// with every folder registered, the player clicks the bag grid and the
// tab's buttons, and the requests, messages and cells show what happened.
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/item_cell.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "core/sound_effect.h"
#include "items/bag_panel.h"
#include "items/bag_tab.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "shell/drop_statistics.h"
#include "shell/main_window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::json;

// The demo bag, cell by cell.
constexpr int kSword = 1;      // 5101, 铁剑 with x1 3 + x2 1 + x4 1, in the first collection set
constexpr int kPotions = 11;   // 5111, 25 of them
constexpr int kMana = 12;      // 5112, 5 of them
constexpr int kLocked = 13;    // 5113, locked clothes
constexpr int kCopy = 14;      // 5114, a sword without bonus
constexpr int kGem = 15;       // 5115
constexpr int kScrolls = 16;   // 5116, 3 of them; using one feeds the statistics
constexpr int kFirstFree = 17; // after them

// Fixture that starts each test from the same entered demo world: it clears the statistics on both
// sides of a test, aims the mouse at cells by their number, and reads results back out of the
// message log. Tests drive the real window, so state changed by one step is still there for the
// next step of the same test.
class BagRoad : public test_support::MainWindowRoad {
protected:
    BagRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // The order matters: the statistics are emptied and their handlers bound before the world is
    // entered, and script() runs before enter() so that a subclass's answers are registered ahead
    // of the first request. A fatal failure inside enter() only leaves that function, hence the
    // macro that stops SetUp as well. The last check stops a test early when the bag is not the
    // one the cell constants describe.
    void SetUp() override {
        MainWindowRoad::SetUp();
        shell::reset_drop_statistics_state();
        shell::bind_drop_statistics_handlers();
        script();
        ASSERT_NO_FATAL_FAILURE(enter());
        ASSERT_EQ(items::bag_panel().cell(kPotions).count(), 25) << "the demo bag is in place";
    }
    // Answers that come before the demo world's.
    virtual void script() {}
    void TearDown() override {
        // Tests install clocks that capture a local variable by reference. That variable is gone
        // once the test body ends, so the clock is taken out before the rest of the teardown runs.
        items::set_bag_tab_clock(nullptr);
        shell::reset_drop_statistics_state();
        MainWindowRoad::TearDown();
    }

    // Cells count from 1, twelve to a row, with a pitch of 40 by 35 before scaling. Cell 15 is
    // column 14 % 12 + 1 = 3, so its left edge is 40 * 3 - 35 = 85 and its centre 103. Edge and
    // half width are scaled separately, so rounding may differ from scaling the sum.
    static int centre_x(int cell) {
        return core::dpi_scale(40 * ((cell - 1) % 12 + 1) - 35) + core::dpi_scale(18);
    }
    // Cell 15 is in row 14 / 12 + 1 = 2, which gives a top edge of 35 * 2 - 33 = 37 and a centre
    // of 53 before scaling.
    static int centre_y(int cell) {
        return core::dpi_scale(35 * ((cell - 1) / 12 + 1) - 33) + core::dpi_scale(16);
    }

    // The coordinates are the grid's own, already scaled, as centre_x and centre_y return them.
    void release(Qt::MouseButton button, int x, int y) const { pointer_up("动画框_背包", x, y, button); }
    void select(int cell) const { release(Qt::LeftButton, centre_x(cell), centre_y(cell)); }
    void type(std::string_view box, std::string_view text) const { main.edit_box(box).set_text(text); }

    // Searches the whole log since it was last reset, so a line from an earlier step also counts.
    // Reset the log first where the same text could already be there.
    static bool logged(std::string_view text) {
        return core::message_log_text().find(text) != std::string::npos;
    }

    // The counts of the smelt confirmation lines in the log, in order.
    static std::vector<int> logged_counts() {
        const std::string& log = core::message_log_text();
        const std::string head = "一键卖出必须快速确认3次,当前:";
        std::vector<int> counts;
        // The search resumes one byte after the last hit, so repeated lines are each found once
        // and in order. The number directly follows the head, and atoi stops at the first
        // character that is not a digit.
        for (auto pos = log.find(head); pos != std::string::npos; pos = log.find(head, pos + 1)) {
            counts.push_back(std::atoi(log.c_str() + pos + head.size()));
        }
        return counts;
    }
};

TEST_F(BagRoad, ClickingACellShowsItsCountOrItsLockCaption) {
    select(kPotions);
    EXPECT_EQ(items::bag_panel().selection(), kPotions);
    EXPECT_TRUE(main.control("外形框9").visible());
    const platform::EditBox quantity = main.edit_box("编辑框_数量");
    EXPECT_EQ(quantity.text(), "25");
    // The count comes up fully selected, so a player who types at once replaces it.
    EXPECT_EQ(quantity.selected_text(), "25");
    EXPECT_FALSE(main.control("按钮_加锁").visible());

    // Moving from a stack to a locked item swaps the two controls: the quantity frame goes and the
    // lock button comes, offering the opposite of the item's present state.
    select(kLocked);
    EXPECT_FALSE(main.control("外形框9").visible());
    EXPECT_TRUE(main.control("按钮_加锁").visible());
    EXPECT_EQ(main.button("按钮_加锁").caption(), "解锁");
    const platform::SpriteCanvas grid(main.control("动画框_背包"));
    EXPECT_TRUE(grid.object_visible(items::bag_panel().cell(kLocked).selection_sprite()));

    // The gap between the first two cells: the mark goes, nothing is selected.
    release(Qt::LeftButton, core::dpi_scale(43), centre_y(1));
    // Before scaling, cell 1 spans x 5 to 41 and cell 2 starts at 45, so the click at 43 hits
    // neither.
    EXPECT_EQ(items::bag_panel().selection(), 0);
    EXPECT_FALSE(grid.object_visible(items::bag_panel().cell(kLocked).selection_sprite()));
    const std::size_t before = request_mark();
    press("按钮12");
    EXPECT_TRUE(bodies_since(before).empty()) << "nothing to sell";

    // A click on an empty cell also puts the shared controls back to their defaults: the caption
    // offers locking again and the quantity returns to 1, so nothing of the previous item lingers.
    select(kFirstFree);
    EXPECT_EQ(items::bag_panel().selection(), 0);
    EXPECT_FALSE(main.control("外形框9").visible());
    EXPECT_EQ(main.button("按钮_加锁").caption(), "加锁");
    EXPECT_EQ(quantity.text(), "1");
}

TEST_F(BagRoad, HoverAndSelectionMarksLeaveTheItemInViewAndTheHoverMarkGoesWithThePointer) {
    const platform::SpriteCanvas grid(main.control("动画框_背包"));
    QWidget* const widget = grid.widget();
    const core::ItemCell& cell = items::bag_panel().cell(kPotions);
    // The cell's inside, clear of the marks' rims around it.
    const int left = centre_x(kPotions) - core::dpi_scale(18);
    const int top = centre_y(kPotions) - core::dpi_scale(16);
    // Before scaling the cell is 36 by 32, so this rectangle leaves out 4 on the left, top and
    // right and 3 at the bottom. The marks may draw there without failing the comparison.
    const QRect inside(left + core::dpi_scale(4), top + core::dpi_scale(4), core::dpi_scale(28),
                       core::dpi_scale(25));
    // Each call renders the widget afresh, so the images compare what is painted at that moment,
    // pixel by pixel.
    const auto item_in_view = [&] { return widget->grab().toImage().copy(inside); };
    // The reference has to be taken before the pointer moves onto the cell, while neither mark is
    // shown.
    const QImage plain = item_in_view();

    pointer_move("动画框_背包", centre_x(kPotions), centre_y(kPotions));
    ASSERT_TRUE(grid.object_visible(cell.focus_sprite()));
    EXPECT_EQ(item_in_view(), plain) << "the hover mark hides the item";
    select(kPotions);
    ASSERT_TRUE(grid.object_visible(cell.selection_sprite()));
    EXPECT_EQ(item_in_view(), plain) << "the selection mark hides the item";

    // Leaving onto something that lies over the grid is no move off it.
    const auto leave_to = [&](QPoint local) {
        // A plain leave event carries no position, so the cursor itself is placed first. The two
        // calls below differ only in where the cursor stands, and that decides whether the hover
        // mark stays.
        QCursor::setPos(widget->mapToGlobal(local));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    };
    leave_to(QPoint(centre_x(kPotions), centre_y(kPotions)));
    EXPECT_TRUE(grid.object_visible(cell.focus_sprite()));
    // Out of the grid in one jump: no move from outside comes, the leave
    // takes the hover mark away; the selection stays.
    leave_to(QPoint(widget->width() + 200, widget->height() + 200));
    EXPECT_FALSE(grid.object_visible(cell.focus_sprite()));
    EXPECT_TRUE(grid.object_visible(cell.selection_sprite()));
    // Back on the cell, it is lit again.
    pointer_move("动画框_背包", centre_x(kPotions), centre_y(kPotions));
    EXPECT_TRUE(grid.object_visible(cell.focus_sprite()));
}

// Covers the ways to use an item: the button with a typed count, the right click, and use_selected
// with a seat. The bodies are compared as a complete list, so a request too many fails as well as
// a missing one.
TEST_F(BagRoad, UseSendsTheCountOfTheBoxExceptForEquipmentAndRefusesAGemOnRightClick) {
    const std::size_t before = request_mark();
    select(kMana);
    type("编辑框_数量", "3");
    press("按钮13");
    select(kSword);
    type("编辑框_数量", "3");
    press("按钮13");
    release(Qt::RightButton, centre_x(kGem), centre_y(kGem));
    // The potion keeps its typed 3, the sword's 3 becomes num=1, and the gem's right click adds no
    // third body.
    EXPECT_EQ(bodies_since(before),
              (std::vector<std::string>{with_token("m=item&a=yong&id=5112&num=3&seat=0"),
                                        with_token("m=item&a=yong&id=5101&num=1&seat=0")}));
    EXPECT_TRUE(logged("宝石无法直接使用。请先点开宝石界面，然后再点击宝石格子前面的按钮放入宝石。"));
    EXPECT_EQ(items::bag_panel().selection(), 0) << "a use drops the selection";
    EXPECT_FALSE(main.control("动画框_背包").disabled());

    // A right click on any other item uses one of it.
    release(Qt::RightButton, centre_x(kPotions), centre_y(kPotions));
    // The mark from the start of the test is still in use here, so only the newest body is looked
    // at.
    EXPECT_EQ(bodies_since(before).back(), with_token("m=item&a=yong&id=5111&num=1&seat=0"));
    EXPECT_EQ(items::bag_panel().cell(kPotions).count(), 24) << "the answer's record";

    // The bag's use button may use a gem; a potion cannot be inlaid.
    select(kGem);
    press("按钮13");
    EXPECT_EQ(bodies_since(before).back(), with_token("m=item&a=yong&id=5115&num=1&seat=0"));
    select(kMana);
    // A fresh mark, since the earlier one already has bodies behind it. The argument 2 asks for an
    // inlay instead of a plain use, and the refusal must come before a request is sent.
    const std::size_t inlay = request_mark();
    items::bag_panel().use_selected(2);
    EXPECT_TRUE(bodies_since(inlay).empty());
    EXPECT_TRUE(logged("<黄>只有宝石才可以镶嵌。"));
}

TEST_F(BagRoad, AnswersChangeTheCellsAndFeedTheStatistics) {
    // Selling all five mana potions: the answer's "num" -1 empties the cell.
    select(kMana);
    type("编辑框_数量", "5");
    press("按钮12");
    EXPECT_FALSE(items::bag_panel().cell(kMana).has_item());
    EXPECT_TRUE(logged("卖出魔法药×5，获得金币100。"));

    // Locking the gem: the answer's "suo" 1 shows the mark, and the next
    // click offers to unlock.
    const platform::SpriteCanvas grid(main.control("动画框_背包"));
    const core::ItemCell& gem = items::bag_panel().cell(kGem);
    EXPECT_FALSE(grid.object_visible(gem.item_lock_sprite()));
    select(kGem);
    // Fatal, because pressing with the other caption would unlock and make the checks that follow
    // meaningless.
    ASSERT_EQ(main.button("按钮_加锁").caption(), "加锁");
    press("按钮_加锁");
    EXPECT_EQ(bodies().back(), with_token("m=item&a=suo&id=5115&seat=1"));
    EXPECT_TRUE(gem.is_locked());
    EXPECT_TRUE(grid.object_visible(gem.item_lock_sprite()));
    select(kGem);
    // The caption is refreshed by the click on the cell, so the gem is selected again before it is
    // read.
    EXPECT_EQ(main.button("按钮_加锁").caption(), "解锁");
    // Any flag but 1 unlocks.
    items::bag_panel().lock_selected(2);
    EXPECT_EQ(bodies().back(), with_token("m=item&a=suo&id=5115&seat=0"));
    EXPECT_FALSE(gem.is_locked());

    // An answer with "tj" adds its rewards to the drop statistics.
    EXPECT_EQ(shell::drop_statistics().store().find("经验"), std::string::npos);
    select(kScrolls);
    type("编辑框_数量", "1");
    press("按钮13");
    // The word was absent just before this use and SetUp had emptied the store, so it can only
    // come from this answer. The same answer also takes the scroll count from 3 to 2.
    EXPECT_NE(shell::drop_statistics().store().find("经验"), std::string::npos);
    EXPECT_EQ(items::bag_panel().cell(kScrolls).count(), 2);
}

TEST_F(BagRoad, EachActionPlaysItsSound) {
    main.check_box("选择框_设置音效").set_checked(true);
    std::vector<int> heard;
    core::set_sound_effect_listener([&](int n) { heard.push_back(n); });
    // The clock stands still for the whole test, so the three smelt clicks have a gap of 0 and
    // count as quick however slowly the machine runs.
    std::int64_t now = 100000;
    items::set_bag_tab_clock([&] { return now; });
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<int> sounds;
    };
    // The rows share one bag and run in order. The potions are used before they are sold, and the
    // toggle is pressed twice so that the bag grid is back for the smelt, which is refused while
    // the warehouse shows. The smelt expects one sound for three clicks because only the third one
    // sends. The comma operator guarantees that the selection comes before the press.
    const Case cases[] = {
        {"a weapon is used", [&] { select(kSword), press("按钮13"); }, {10}},
        {"clothes", [&] { select(kLocked), press("按钮13"); }, {12}},
        {"a gem", [&] { select(kGem), press("按钮13"); }, {2}},
        {"a medal", [&] { select(6), press("按钮13"); }, {11}},
        {"a potion plays nothing", [&] { select(kPotions), type("编辑框_数量", "1"), press("按钮13"); }, {}},
        {"a lock", [&] { select(kGem), press("按钮_加锁"); }, {11}},
        {"a sale", [&] { select(kPotions), press("按钮12"); }, {5}},
        {"storing", [&] { select(kScrolls), press("按钮_存取"); }, {2}},
        {"the toggle, both ways", [&] { press("按钮_仓库"), press("按钮_仓库"); }, {1, 1}},
        {"the smelt", [&] { press("按钮14"), press("按钮14"), press("按钮14"); }, {5}},
    };
    for (const auto& c : cases) {
        // Cleared per row, so that the comparison holds only the sounds of that row's action.
        heard.clear();
        c.act();
        EXPECT_EQ(heard, c.sounds) << c.what;
    }
}

TEST_F(BagRoad, GuardedButtonsRefuseWhileAFightRuns) {
    bool fighting = true;
    // Replaces the answer of the combat service. The lambda reads the local flag on each call, so
    // the fight lasts until the flag changes.
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });
    // With an item selected, the refusals below cannot be put down to an empty selection.
    select(kPotions);
    const std::size_t before = request_mark();
    struct Case {
        const char* button;
        const char* refusal;
    };
    const Case cases[] = {
        {"按钮13", "战斗中不允许任何操作，如强行操作造成任何损失无法挽回。"},
        {"按钮12", "战斗结束后再点。"},
        {"按钮_存取", "战斗结束后再点。"},
        {"按钮14", "战斗结束后再点。"},
        {"按钮_存取1", "战斗结束后再点。"},
        {"按钮_临时背包取出", "战斗结束后再点。"},
    };
    for (const auto& c : cases) {
        // Five of the six rows expect the same sentence. Without the reset, the first of them
        // would satisfy the rest.
        core::reset_message_log();
        press(c.button);
        EXPECT_TRUE(logged(c.refusal)) << c.button;
    }
    release(Qt::RightButton, centre_x(kPotions), centre_y(kPotions));
    EXPECT_TRUE(bodies_since(before).empty());
    // Putting an item into the collection asks for confirmation, so an empty list shows that the
    // fight is checked before the question.
    EXPECT_TRUE(notices.empty()) << "no confirmation was asked";

    // Locking does not ask.
    select(kGem);
    press("按钮_加锁");
    // The mark is still the one from before the refusals, so the lock is the only request of the
    // whole test after that point.
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{with_token("m=item&a=suo&id=5115&seat=1")});
}

// Runs click sequences against a clock the test moves by hand. A click continues the count when it
// comes at most 1000 ms after the last counted one; otherwise it starts again at 1, and the third
// in a row sends the smelt.
TEST_F(BagRoad, SmeltNeedsThreeQuickClicks) {
    struct Click {
        std::int64_t gap; // milliseconds since the click before
        bool fighting;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::vector<int> counts; // the count logged by each click that was not refused
        int smelts;
    };
    // The limit is tested on both sides: a gap of 1000 goes on to 3, while 1001 drops back to 1
    // and needs two more clicks. In the refused row the fight blocks the second click, and the
    // next one comes 400 + 400 = 800 ms after the first, still in time to count as 2. After a
    // third click the count is spent, so a fourth logs 1.
    const Case cases[] = {
        {"quick", {{0, false}, {500, false}, {1000, false}}, {1, 2, 3}, 1},
        {"one gap too long",
         {{0, false}, {500, false}, {1001, false}, {10, false}, {10, false}},
         {1, 2, 1, 2, 3},
         1},
        {"a refused click does not count",
         {{0, false}, {400, true}, {400, false}, {10, false}},
         {1, 2, 3},
         1},
        {"the count restarts after the third",
         {{0, false}, {1, false}, {1, false}, {1, false}},
         {1, 2, 3, 1},
         1},
    };
    std::int64_t now = 100000;
    items::set_bag_tab_clock([&] { return now; });
    bool fighting = false;
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Well beyond the limit, so a count left over from the previous row, such as the 1 of the
        // last one, cannot carry into this row.
        now += 5000;
        core::reset_message_log();
        const std::size_t before = request_mark();
        for (const auto& click : c.clicks) {
            // Time and fight flag must be set before the press, since the click handler reads
            // both.
            now += click.gap;
            fighting = click.fighting;
            press("按钮14");
        }
        fighting = false;
        EXPECT_EQ(logged_counts(), c.counts);
        const auto sent = bodies_since(before);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), with_token("m=item&a=allsell&")), c.smelts);
        // Together with the count above this shows that nothing but the smelt was sent.
        EXPECT_EQ(sent.size(), static_cast<std::size_t>(c.smelts));
    }
    EXPECT_FALSE(items::bag_panel().cell(kCopy).has_item()) << "the smelt answer's record";

    // With the warehouse grid shown the third click refuses and the count
    // starts again.
    press("按钮_仓库");
    core::reset_message_log();
    now += 5000;
    const std::size_t before = request_mark();
    // Gaps of 10 ms keep the clicks quick, so the refusal at the third is due to the warehouse
    // grid and not to timing. The fourth click logs 1, which shows that a refused smelt uses up
    // the count too.
    for (int i = 0; i < 4; ++i) {
        now += 10;
        press("按钮14");
    }
    EXPECT_TRUE(logged("仓库物品无法一键清仓！"));
    EXPECT_EQ(logged_counts(), (std::vector<int>{1, 2, 3, 1}));
    EXPECT_TRUE(bodies_since(before).empty());
}

// Opens the consignment panel for two kinds of items, then sends or refuses on the typed quantity,
// price and password.
TEST_F(BagRoad, ConsignmentChecksAndSendsWhatTheyRead) {
    select(kSword);
    press("按钮101");
    EXPECT_TRUE(main.control("图片框_寄售面板").visible());
    // Equipment shows its summed bonus, 3 + 1 + 1 = 5 for this sword, and the quantity starts at
    // 1. Other items show how many there are and start with the full count.
    EXPECT_EQ(main.label("标签_姓名33").caption(), "道具：铁剑(+5)");
    EXPECT_EQ(main.edit_box("编辑框_赞助地址6").text(), "1");

    select(kMana);
    press("按钮101");
    EXPECT_EQ(main.label("标签_姓名33").caption(), "道具：魔法药(5)");
    EXPECT_EQ(main.edit_box("编辑框_赞助地址6").text(), "5");

    struct Case {
        const char* quantity;
        const char* price;
        const char* password;
        const char* refusal; // nullptr: sent
        const char* sent;
    };
    // Both limits are inclusive: 5 of 5 items and a price of 10000 pass, 6 and 9999 do not.
    // Numbers are cut, not rounded, so 4.9 becomes 4 and 10000.7 becomes 10000. Only the leading
    // number of a field is sent, so "5&price=1" gives 5 and cannot add a second price. Unlike the
    // bag's quantity box, a 0 here goes out as 0.
    const Case cases[] = {
        {"5", "10000", "", nullptr, "m=sell&a=sell&id=5112&num=5&price=10000&pass="},
        {"6", "10000", "", "寄售数量必须小于道具数量。", nullptr},
        {"5", "9999", "", "寄售单价必须大于等于10000金币。", nullptr},
        {"5", "10000", "a+b", "密码中不能含有+号。", nullptr},
        {"0", "10000", "", nullptr, "m=sell&a=sell&id=5112&num=0&price=10000&pass="},
        {"4.9", "10000.7", "", nullptr, "m=sell&a=sell&id=5112&num=4&price=10000&pass="},
        {"5&price=1", "10000", "", nullptr, "m=sell&a=sell&id=5112&num=5&price=10000&pass="},
        {"5", "10000", "x&y=1%", nullptr, "m=sell&a=sell&id=5112&num=5&price=10000&pass=x%26y%3D1%25"},
    };
    // The potions selected above stay selected through the loop; a sent consignment changes
    // neither the selection nor the count of 5 that the quantity is checked against.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity + std::string(" ") + c.price + " " + c.password);
        // A sent row closes the panel, so it is opened again; otherwise the check that a refusal
        // leaves it open would prove nothing.
        main.control("图片框_寄售面板").set_visible(true);
        type("编辑框_赞助地址6", c.quantity);
        type("编辑框_赞助地址8", c.price);
        type("编辑框_赞助地址7", c.password);
        core::reset_message_log();
        const std::size_t before = request_mark();
        press("按钮100");
        const auto sent = bodies_since(before);
        if (c.refusal) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(logged(c.refusal));
            EXPECT_TRUE(main.control("图片框_寄售面板").visible()) << "left open";
        } else {
            EXPECT_EQ(sent, std::vector<std::string>{with_token(c.sent)});
            EXPECT_FALSE(main.control("图片框_寄售面板").visible());
        }
    }
    // The server reads the password as it was typed.
    const auto& requests = server.requests();
    // The table's last row holds the password with special characters, so the newest request is
    // the one to decode. The refusals before it added none.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().field("pass"), std::optional<std::string>("x&y=1%"));
    EXPECT_EQ(requests.back().field("price"), std::optional<std::string>("10000"));

    // Without a selection the consignment refuses under 「信息」.
    items::bag_panel().set_selection(0);
    core::reset_message_log();
    press("按钮101");
    // The prefix is part of the searched text, so the sentence has to appear in that channel and
    // directly after its prefix.
    EXPECT_TRUE(logged(core::channel_prefix(0) + "请先选中一个道具。"));
}

TEST_F(BagRoad, TheQuantityBoxCountsWholeItemsFromOne) {
    // Text without a leading number and values below 1 count as 1, and fractions are cut. The rows
    // sell 1 + 1 + 1 + 2 + 7 = 12 potions together, well within the 25 in the bag.
    const std::pair<const char*, int> cases[] = {{"abc", 1}, {"0", 1}, {"-4", 1}, {"2.9", 2}, {"7", 7}};
    for (const auto& [text, n] : cases) {
        EXPECT_EQ(items::quantity_from_text(text), n) << text;
        // Selected anew for each row because the sale before dropped the selection. The text is
        // typed afterwards, since selecting writes the item's count into the box.
        select(kPotions);
        type("编辑框_数量", text);
        const std::size_t before = request_mark();
        press("按钮12");
        EXPECT_EQ(bodies_since(before),
                  std::vector<std::string>{with_token("m=item&a=sell&id=5111&num=" + std::to_string(n))})
            << text;
        EXPECT_EQ(items::bag_panel().selection(), 0) << "a sale drops the selection";
    }
}

// Feeds records straight into the answer handling, without clicks, and follows where each one
// lands.
TEST_F(BagRoad, RecordsGoToTheirCellThenTheLowestEmptyOneAndAFullBagDropsThem) {
    auto& bag = items::bag_panel();
    // The records take effect in order: 5112 goes first and frees cell 12, 5111 is updated where
    // it is, and the new 7001 then moves into the freed cell.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":5112,"num":-1,"seat":101},
                                                        {"id":5111,"num":9,"seat":101},
                                                        {"id":7001,"itemid":34,"num":2,"seat":101}]})"));
    EXPECT_EQ(bag.cell(kPotions).count(), 9) << "in place";
    EXPECT_EQ(bag.cell(kMana).item_id(), 7001) << "the lowest empty cell";
    EXPECT_EQ(bag.find_by_itemid(34).member("num").as_int64(), 2);
    // A record without an id has no cell: the lowest empty one stays empty.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"itemid":34,"num":3,"seat":101}]})"));
    EXPECT_FALSE(bag.cell(kFirstFree).has_item());
    EXPECT_TRUE(bag.find_by_itemid(999).is_null());

    std::string records;
    // One hundred new ids are more than the bag can take. Free cells start at 17, so 8000 lands
    // there and 8067 lands in 17 + 67 = 84, the last cell; 8068 and those after it find no room.
    for (int id = 8000; id < 8100; ++id) {
        records += (records.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(id) +
                   R"(,"itemid":34,"num":1,"seat":101})";
    }
    core::apply_answer_sections(json(R"({"b":1,"item":[)" + records + "]}"));
    std::vector<int> ids;
    for (int n = 1; n <= items::BagPanel::kCells; ++n) {
        ASSERT_TRUE(bag.cell(n).has_item()) << n;
        ids.push_back(bag.cell(n).item_id());
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 8067), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 8068), 0) << "dropped";
    // A record of a shown item still updates it in a full bag.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":8000,"num":4,"seat":101}]})"));
    // Many cells now share itemid 34. The search returns the lowest of them, which is 7001 in cell
    // 12.
    EXPECT_EQ(bag.find_by_itemid(34).member("id").as_int64(), 7001);
    // 8000 was the first record of the flood and therefore sits in the first free cell.
    EXPECT_EQ(bag.cell(kFirstFree).count(), 4);
}

TEST_F(BagRoad, CollectionAsksFirstAndSendsTheSetOfTheSword) {
    // Has the confirmation box answered with yes; the question itself is still recorded in the
    // notices.
    confirm_boxes = true;
    const std::size_t before = request_mark();
    select(kSword);
    press("按钮_存取1");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), "确定放入图鉴？");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{with_token("m=item&a=sc&type=1&id=5101")});
    EXPECT_FALSE(items::bag_panel().cell(kSword).has_item());

    struct Case {
        int cell;
        const char* refusal;
    };
    // Two separate reasons to refuse: the copy is equipment but has no bonus, and the potions are
    // not equipment. Each has its own sentence, so the log need not be reset between them.
    const Case cases[] = {{kCopy, "<黄>系数太低，无法放入图鉴！"},
                          {kPotions, "<红>只有装备才能放入神兵图鉴！"}};
    for (const auto& c : cases) {
        select(c.cell);
        press("按钮_存取1");
        EXPECT_TRUE(logged(c.refusal));
    }
    // Still the sword's single request, so both refusals sent nothing.
    EXPECT_EQ(bodies_since(before).size(), 1u);
}

// The table is shared by the whole program, so it is copied and put back at the end. The checks
// are non-fatal, which lets the restoring line run even when one fails.
TEST(FindCollectionSet, TheIdIsFramedOnBothSides) {
    auto& table = core::core_data_tables().collection_table;
    const core::JsonValue kept = table;
    // The result is the row's number from 1, and the first match wins: 12 is in rows 2 and 3 and
    // gives 2. It must not match inside 112 in row 1. The digit 1 occurs in every row but never as
    // an id of its own, so it gives -1.
    table = json(R"([{"item": "112|120"}, {"item": "3|12|7"}, {"item": "12"}])");
    EXPECT_EQ(core::find_collection_set(12), 2);
    EXPECT_EQ(core::find_collection_set(7), 2);
    EXPECT_EQ(core::find_collection_set(120), 1);
    EXPECT_EQ(core::find_collection_set(1), -1);
    table = kept;
}

TEST_F(BagRoad, TheToggleSwitchesGridsAndTheSharedButtonsFollow) {
    std::vector<std::string> warehouse;
    // The warehouse functions are replaced by recorders, so the buttons' calls arrive in one list
    // whose order is checked at the end. The fixed page 3 turns up as ku=3 when an item is stored.
    auto& w = core::item_services().warehouse_panel;
    w.show_warehouse.set([&](int page) { warehouse.push_back("show " + std::to_string(page)); });
    w.use_selected.set([&] { warehouse.push_back("use"); });
    w.sell_selected.set([&] { warehouse.push_back("sell"); });
    w.move_selected_to_bag.set([&] { warehouse.push_back("to bag"); });
    w.lock_selected.set([&](int flag) { warehouse.push_back("lock " + std::to_string(flag)); });
    w.current_page.set([] { return 3; });

    select(kScrolls);
    press("按钮_存取");
    EXPECT_EQ(bodies().back(), with_token("m=item&a=itemku&id=5116&type=1&ku=3"));
    EXPECT_TRUE(logged(core::channel_prefix(0) + "经验卷轴已放入仓库。"));
    EXPECT_FALSE(items::bag_panel().cell(kScrolls).has_item());

    // Selected only so that the toggle has a selection to drop.
    select(kPotions);
    press("按钮_仓库");
    EXPECT_EQ(main.button("按钮_仓库").caption(), "切换背包");
    EXPECT_EQ(main.button("按钮_存取").caption(), "出库(&F)");
    // Captions written like the window definitions' keep their access keys.
    const auto access_key = [this](const char* name) {
        // The key is read from the text of the Qt button itself. A control that is not a button
        // yields an empty sequence and fails the comparison instead of crashing.
        const auto* button = qobject_cast<const QAbstractButton*>(main.control(name).widget());
        return button ? QKeySequence::mnemonic(button->text()) : QKeySequence();
    };
    EXPECT_EQ(access_key("按钮_存取"), QKeySequence(Qt::ALT | Qt::Key_F));
    EXPECT_EQ(access_key("按钮107"), QKeySequence(Qt::ALT | Qt::Key_C)) << "a caption of the definition";
    EXPECT_FALSE(main.control("动画框_背包").visible());
    EXPECT_TRUE(main.control("动画框_仓库").visible());
    EXPECT_TRUE(main.control("外形框81").visible());
    EXPECT_EQ(items::bag_panel().selection(), 0);

    const std::size_t before = request_mark();
    // The same four buttons that act on the bag now call the warehouse recorders and send no bag
    // request of their own.
    for (const char* button : {"按钮13", "按钮12", "按钮_存取", "按钮_加锁"}) {
        press(button);
    }
    // Consigning and collecting have no warehouse counterpart, so they refuse with a message
    // instead of being passed on.
    press("按钮101");
    press("按钮_存取1");
    EXPECT_TRUE(logged("仓库道具无法寄售。"));
    EXPECT_TRUE(logged("仓库道具无法放入神兵图鉴。"));
    EXPECT_TRUE(bodies_since(before).empty());

    press("按钮_仓库");
    EXPECT_TRUE(main.control("动画框_背包").visible());
    EXPECT_FALSE(main.control("外形框81").visible());
    EXPECT_EQ(main.button("按钮_存取").caption(), "入库(&F)");
    press("按钮_仓库");
    // The warehouse was opened twice but "show 1" is listed once, so returning to it does not load
    // the page again.
    EXPECT_EQ(warehouse, (std::vector<std::string>{"show 1", "use", "sell", "to bag", "lock 1"}))
        << "the first page loads once";
}

TEST_F(BagRoad, TemporaryBagAndTheBagButton) {
    // Fatal, since the hint's disappearance further down only means something if it was there at
    // the start.
    ASSERT_TRUE(main.label("标签_临时背包提示").visible());
    press("按钮_临时背包取出");
    EXPECT_EQ(bodies().back(), with_token("m=item&a=lsitemout"));
    // The fetched item takes the lowest empty cell like any other new record.
    EXPECT_EQ(items::bag_panel().cell(kFirstFree).item_id(), 5119);
    EXPECT_FALSE(main.label("标签_临时背包提示").visible());

    press("按钮33");
    ASSERT_TRUE(core::item_services().forge_view_open()) << "the forge shows";
    // The tab changes while the forge view is still open, so the bag button has two things to
    // undo: the page and the view.
    core::show_main_tab(2);
    press("按钮2");
    EXPECT_EQ(core::current_main_tab(), core::main_page_bag);
    EXPECT_FALSE(core::item_services().forge_view_open());
    EXPECT_FALSE(main.control("外形框15").visible()) << "the character frames are back";
}

// Answers that take their time, so the test can look at the grids while
// each request waits, and answers with an empty message.
class SlowBagRoad : public BagRoad {
protected:
    // Called from SetUp before the world is entered. Each answer is held back for 300 ms and
    // carries neither records nor text.
    void script() override {
        using test_support::Reply;
        for (const char* action : {"yong", "suo", "sell", "sc", "itemku"}) {
            server.on_action("item", action, [this](const test_support::RecordedRequest&) {
                arrived = true;
                return Reply::slow(R"({"b":1,"t":""})", std::chrono::milliseconds(300));
            });
        }
    }

    // Set by the server's thread when a request has reached it: the grids are
    // looked at only then, however late a loaded machine runs the watcher.
    std::atomic<bool> arrived{false};
};

// Samples the disabled state of both grids in the middle of a request. This relies on the press
// handling events while it waits, because the timer's callback can only run then.
TEST_F(SlowBagRoad, EachActionDisablesItsGridsWhileItWaits) {
    struct Case {
        const char* button;
        int cell;
        bool bag_disabled;
        bool warehouse_disabled;
        bool logs_empty_text;
    };
    // The answers carry no records, so the potions are still in their cell for all three rows that
    // use them. Storing leaves both grids usable, and collecting disables the bag alone.
    const Case cases[] = {
        {"按钮13", kPotions, true, true, true},      {"按钮_加锁", kGem, true, true, true},
        {"按钮12", kPotions, true, true, true},      {"按钮_存取1", kSword, true, false, false},
        {"按钮_存取", kPotions, false, false, true},
    };
    confirm_boxes = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        select(c.cell);
        std::optional<std::pair<bool, bool>> seen;
        // Reset before the press, so that a request from the previous row cannot trigger the
        // sample.
        arrived = false;
        QTimer watch;
        watch.setInterval(5);
        // Ticks every 5 ms against a delay of 300 ms, which leaves plenty of chances to look once
        // the request has arrived. Only the first sample is kept.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (arrived && !seen) {
                seen.emplace(main.control("动画框_背包").disabled(), main.control("动画框_仓库").disabled());
            }
        });
        watch.start();
        core::reset_message_log();
        press(c.button);
        watch.stop();
        // Empty if no request reached the server or no tick fell within the wait; the values below
        // must not be read then.
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->first, c.bag_disabled);
        EXPECT_EQ(seen->second, c.warehouse_disabled);
        // The disabling has to end with the answer, even one that brings nothing.
        EXPECT_FALSE(main.control("动画框_背包").disabled());
        EXPECT_FALSE(main.control("动画框_仓库").disabled());
        // Only the collection passes over an empty message.
        EXPECT_EQ(core::message_log_text().empty(), !c.logs_empty_text);
    }
}

} // namespace
