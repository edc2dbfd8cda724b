// The hall of top equipment on the road the program takes: entering loads
// its first page, the player turns the wrapping pages, registers, takes
// out, copies and changes the fee of seats; the requests, the seats and the
// fee dialog show what happened.
#include "core/display_scale.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/combat.h"
#include "economy/top_hall_panel.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::top_hall_panel;

// Drives the panel through the main window as a player does. Tests take a request mark, press or
// click, and compare the requests sent since then with what the seats show.
class TopHallRoad : public test_support::MainWindowRoad {
protected:
    TopHallRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        // Entering already requests the first page, so a subclass's replies must be in place
        // before enter().
        script();
        enter();
    }
    virtual void script() {}

    static const economy::TopHallCell& cell(int n) { return top_hall_panel().cell(n); }

    // The game requests from `mark` on, the chat poll's left out.
    std::vector<std::string> sent_since(std::size_t mark) const {
        std::vector<std::string> out;
        for (auto& body : bodies_since(mark)) {
            // The chat poll is no result of the tested action, and would upset the exact
            // comparisons of request lists.
            if (!body.starts_with("m=user&a=talk")) {
                out.push_back(std::move(body));
            }
        }
        return out;
    }
    // A left click on the avatar square of a cell.
    void click_avatar(int n) const {
        // The avatar has no position of its own to ask for, so it is found from the item cell: 300
        // left and 21 up, then 35 inwards both ways. At a scale of 1 that is x - 265 and y + 14.
        pointer_release("动画框_城池1", cell(n).item_cell().x() - core::dpi_scale(300) + core::dpi_scale(35),
                        cell(n).item_cell().y() - core::dpi_scale(21) + core::dpi_scale(35));
    }
    // A cell's sprites are asked for on the canvas that its name label is drawn on.
    static bool shows(const economy::TopHallCell& c, int sprite) {
        return c.name_label().canvas().object_visible(sprite);
    }
};

TEST_F(TopHallRoad, EnteringLoadsPageOneAndTheSeatsShowTheirRecords) {
    const auto entering = sent_since(0);
    // Counting from mark 0 covers all requests since the start, so this also rules out a page
    // loaded twice.
    EXPECT_EQ(std::count(entering.begin(), entering.end(), with_token("m=item&a=loadtop&page=1")), 1);
    EXPECT_EQ(label("标签_行会页数14"), "1/5");
    const std::size_t before = request_mark();
    press("按钮_极品殿堂");
    EXPECT_EQ(core::current_main_tab(), 31);
    EXPECT_TRUE(sent_since(before).empty()) << "opening shows what was loaded";

    struct Case {
        int cell;
        const char* name;
        const char* fee;
        bool copy_shown;
        const char* register_caption;
        const char* copy_caption;
    };
    // Seats 3 and 6 belong to the player, so their buttons read take out and change fee. Seats 1
    // and 3 hold equipment that cannot be copied, which hides the copy button even where its
    // caption is the one for changing the fee.
    const Case cases[] = {
        {1, "乙", "武器与铠甲无法复制", false, "登记装备", "复制"},
        {2, "", "", false, "登记装备", "复制"}, // empty
        {3, "甲", "武器与铠甲无法复制", false, "取出装备", "改价"},
        {6, "甲", "复制费：20灵符", true, "取出装备", "改价"},
        {7, "丙", "复制费：50灵符", true, "登记装备", "复制"}, // the first of two records of seat 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const auto& hall = cell(c.cell);
        EXPECT_EQ(hall.seat_index(), c.cell);
        EXPECT_TRUE(shows(hall, hall.seat_sprite()));
        EXPECT_EQ(hall.name_label().text(), c.name);
        EXPECT_EQ(hall.fee_label().text(), c.fee);
        EXPECT_EQ(hall.copy_button().visible(), c.copy_shown);
        EXPECT_EQ(hall.register_button().caption(), c.register_caption);
        EXPECT_EQ(hall.copy_button().caption(), c.copy_caption);
        EXPECT_EQ(hall.register_button().tag(), std::to_string(c.cell));
        // An empty name stands for an empty seat in the table, so item and avatar are expected
        // exactly where a name is given.
        EXPECT_EQ(hall.item_cell().has_item(), *c.name != '\0');
        EXPECT_EQ(shows(hall, hall.avatar_sprite()), *c.name != '\0');
    }
    // Seat 7 has two records, and this item id shows that the first one is kept.
    EXPECT_EQ(cell(7).item_cell().item_id(), 6007);
    EXPECT_TRUE(cell(1).owner_caption().visible());
    EXPECT_EQ(cell(1).owner_caption().caption(), "主人");
    EXPECT_EQ(cell(1).owner_caption().left(), main.control("动画框_城池1").left() + core::dpi_scale(10 + 88));
    EXPECT_FALSE(cell(4).item_cell().has_item()) << "a seat of another page is not shown here";
}

TEST_F(TopHallRoad, PagesWrapAroundAndSeatsFollowThePage) {
    const std::size_t before = request_mark();
    // Turns back from page 1 and wraps to page 5. With eight cells to a page the seat is (page -
    // 1) * 8 + cell, so cell 1 shows 33 and cell 8 shows 40.
    press("按钮237");
    EXPECT_EQ(label("标签_行会页数14"), "5/5");
    EXPECT_EQ(cell(1).seat_index(), 33);
    EXPECT_EQ(cell(8).copy_button().tag(), "40");
    // The first press wraps forward from 5 to 1, the next two reach page 3. Each turn sends its
    // request, even for page 1, which was loaded before.
    press("按钮239");
    press("按钮239");
    press("按钮239");
    EXPECT_EQ(label("标签_行会页数14"), "3/5");
    EXPECT_EQ(sent_since(before), (std::vector<std::string>{with_token("m=item&a=loadtop&page=5"),
                                                            with_token("m=item&a=loadtop&page=1"),
                                                            with_token("m=item&a=loadtop&page=2"),
                                                            with_token("m=item&a=loadtop&page=3")}));
    EXPECT_EQ(cell(4).name_label().text(), "戊") << "seat 20 on page 3";
    EXPECT_FALSE(main.button("按钮239").disabled());
}

TEST_F(TopHallRoad, SeatActionsSendTheirSeatAndReloadThePage) {
    press("按钮_极品殿堂");
    confirm_boxes = true;
    struct Case {
        // Points into the panel, whose cells are reused when a page reloads, so the pointers serve
        // for the whole loop.
        const economy::TopHallCell* hall;
        bool copy;
        const char* request;
    };
    // The same register button puts equipment into the empty seat 2 but takes it out of the
    // player's own seat 6.
    const Case cases[] = {
        {&cell(2), false, "m=item&a=intop&type=2"},
        {&cell(6), false, "m=item&a=topdown&type=6"},
        {&cell(7), true, "m=item&a=topfuzhi&type=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const std::size_t before = request_mark();
        click(c.copy ? c.hall->copy_button() : c.hall->register_button());
        // Each action is followed by a reload of the current page, in this order, so the seats
        // show the result.
        EXPECT_EQ(sent_since(before),
                  (std::vector<std::string>{with_token(c.request), with_token("m=item&a=loadtop&page=1")}));
        EXPECT_FALSE((c.copy ? c.hall->copy_button() : c.hall->register_button()).disabled());
    }
    EXPECT_EQ(notices.back(), "确定要复制装备？\n每次复制需要一个镜子");

    // A cancelled copy sends nothing and leaves the button usable.
    confirm_boxes = false;
    std::size_t before = request_mark();
    click(cell(7).copy_button());
    EXPECT_TRUE(sent_since(before).empty());
    EXPECT_FALSE(cell(7).copy_button().disabled());

    // The own seat's fee: the dialog opens with it, a change sends it and
    // closes the dialog.
    click(cell(6).copy_button());
    const platform::Control dialog = main.control("图片框_修改手续费");
    ASSERT_TRUE(dialog.visible());
    // The dialog starts with the present fee, the 20 in the seat's fee label.
    EXPECT_EQ(main.edit_box("编辑框_新名字2").text(), "20");
    main.edit_box("编辑框_新名字2").set_text("35");
    before = request_mark();
    press("按钮243");
    EXPECT_EQ(sent_since(before), (std::vector<std::string>{with_token("m=item&a=topgai&type=6&gold=35"),
                                                            with_token("m=item&a=loadtop&page=1")}));
    EXPECT_FALSE(dialog.visible());
    EXPECT_NE(core::message_log_text().find("复制费已修改。"), std::string::npos);

    before = request_mark();
    // Taking everything back needs no seat in its request, but reloads the page like the other
    // actions.
    press("按钮_极品殿堂取回");
    EXPECT_EQ(sent_since(before), (std::vector<std::string>{with_token("m=item&a=topdownall"),
                                                            with_token("m=item&a=loadtop&page=1")}));
}

TEST_F(TopHallRoad, SeatButtonsWaitForTheFight) {
    // Makes the panel believe a fight is on. The log is emptied afterwards, so it holds only what
    // the two clicks write.
    core::combat_services().arena_panel.is_fighting.set([] { return true; });
    const std::size_t before = request_mark();
    core::reset_message_log();
    click(cell(2).register_button());
    click(cell(6).copy_button());
    EXPECT_TRUE(sent_since(before).empty());
    EXPECT_FALSE(main.control("图片框_修改手续费").visible());
    const std::string line = core::channel_prefix(7) + "战斗结束后再点。<br>";
    // Each refused click writes its own line, so the text appears twice.
    EXPECT_EQ(core::message_log_text(), line + line);
}

TEST_F(TopHallRoad, TheAvatarOpensTheOwnersProfile) {
    std::size_t before = request_mark();
    click_avatar(7);
    // The id is the owner's from the record of seat 7. Looking at a profile changes no seat, so no
    // page reload follows.
    EXPECT_EQ(sent_since(before), std::vector<std::string>{with_token("m=user&a=look&id=1003")});
    before = request_mark();
    click_avatar(2);
    EXPECT_TRUE(sent_since(before).empty()) << "an empty seat has no owner to ask for";
}

// Answers page 2 with a failure and any other page with one record, which the panel shows in seat
// 6 as the player's own.
class TopHallFailedPage : public TopHallRoad {
protected:
    void script() override {
        server.on_action("item", "loadtop", [](const test_support::RecordedRequest& request) {
            return test_support::Reply(request.field("page") == "2"
                                           ? R"({"b":0,"t":"读取失败。"})"
                                           : R"({"b":1,"topitem":[{"seat":506,"id":6006,
                "itemid":28,"num":1,"name":"甲","job":1,"sex":1,"sc":20,"userid":1001}]})");
        });
    }
};

// After a failed turn the page asked for and the page shown differ. Seats and fee dialog keep to
// the shown page 1, while turning goes on from the asked page 2.
TEST_F(TopHallFailedPage, TheFeeDialogFollowsTheSeatShownAndTheNextTurnTheAskedPage) {
    press("按钮239");
    EXPECT_EQ(top_hall_panel().page(), 2) << "the page asked for";
    EXPECT_EQ(label("标签_行会页数14"), "1/5") << "the page shown";
    EXPECT_EQ(cell(6).seat_index(), 6);
    click(cell(6).copy_button());
    EXPECT_TRUE(main.control("图片框_修改手续费").visible());
    EXPECT_EQ(main.edit_box("编辑框_新名字2").text(), "20");
    // Seat 6 of the page shown; counted from the page asked for, it would be 14.
    EXPECT_EQ(top_hall_panel().price_seat(), 6);

    const std::size_t before = request_mark();
    press("按钮239");
    // The turn goes on to page 3 and does not ask for the failed page 2 again.
    EXPECT_EQ(sent_since(before), std::vector<std::string>{with_token("m=item&a=loadtop&page=3")});
}

} // namespace
