// The recycle counter on the road the program takes: opened from its
// function button over the demo world, offers paged by 8 within a category,
// the "最大" count from the bag and sales sent as typed.
#include "core/main_tabs.h"
#include "core/services/items.h"
#include "economy/recycle_panel.h"
#include "platform/controls.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::recycle_panel;

// `count` offers of item 32 paying "type" 1, ids from 1; the page's share
// of them answers, with the count in "num".
std::string offers(int count, int page) {
    std::string list;
    // Page p covers ids (p - 1) * 8 + 1 to p * 8, cut at count: for 17 offers page 3 holds id 17
    // alone, with num 170. A page past the end gives an empty list.
    for (int i = (page - 1) * 8 + 1; i <= count && i <= page * 8; ++i) {
        // The comma depends on the list and not on i, since page 2 starts at id 9.
        list += (list.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(i) +
                R"(,"itemid":32,"type":1,"num":)" + std::to_string(10 * i) + "}";
    }
    return R"({"b":1,"num":)" + std::to_string(count) + R"(,"back":[)" + list + "]}";
}

class Recycle : public test_support::MainWindowRoad {
protected:
    Recycle() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static const economy::RecycleCell& cell(int n) { return recycle_panel().cell(n); }
    static int shown_cells() {
        int n = 0;
        for (int i = 1; i <= economy::RecyclePanel::kCells; ++i) {
            n += cell(i).sell_button().visible() ? 1 : 0;
        }
        return n;
    }
};

TEST_F(Recycle, TheFirstOpeningLoadsGoldPageOneAndLaterOnesOnlyShowThePage) {
    enter();
    press("按钮185");
    EXPECT_EQ(core::current_main_tab(), 29);
    press("按钮2");
    press("按钮185");
    EXPECT_EQ(core::current_main_tab(), 29);
    EXPECT_EQ(sent("m=back"), std::vector<std::string>{with_token("m=back&a=load&type=1&page=1")});
    EXPECT_EQ(label("标签_行会页数12"), "1/2");
    EXPECT_EQ(shown_cells(), 8);
    EXPECT_EQ(cell(1).name_label().text(), "金创药");
    EXPECT_EQ(cell(1).price_label().text(), "单价：50金币");
    EXPECT_EQ(cell(1).quantity_box().text(), "0");
    EXPECT_EQ(cell(1).item_cell().count(), 1);
}

TEST_F(Recycle, PagesOfEightWithinTheCategoryAndNothingPastEitherEnd) {
    server.on("a=load&type=4&page=1", offers(17, 1));
    server.on("a=load&type=4&page=2", offers(17, 2));
    server.on("a=load&type=4&page=3", offers(17, 3));
    enter();
    press("按钮185");
    // Drops the load made by opening the panel, so that the list checked below starts with type 4.
    server.clear_requests();
    press("按钮197"); // 声望, type 4
    EXPECT_EQ(label("标签_行会页数12"), "1/3");
    press("按钮191");
    press("按钮192");
    press("按钮192");
    EXPECT_EQ(label("标签_行会页数12"), "3/3");
    // 17 offers take three pages and leave 17 - 16 = 1 for the last, so the other seven cells
    // filled by page 2 must vanish.
    EXPECT_EQ(shown_cells(), 1);
    EXPECT_EQ(cell(1).offer_id(), 17);
    press("按钮192");
    press("按钮193"); // "-"
    // Of the six presses since the requests were cleared only three send: the category and two
    // steps forward. The presses at page 1 and page 3 that would leave the range add nothing, and
    // neither does the - button.
    EXPECT_EQ(sent("m=back"), (std::vector<std::string>{with_token("m=back&a=load&type=4&page=1"),
                                                        with_token("m=back&a=load&type=4&page=2"),
                                                        with_token("m=back&a=load&type=4&page=3")}));
    EXPECT_EQ(recycle_panel().page(), 3);
    EXPECT_FALSE(main.button("按钮192").disabled());
}

TEST_F(Recycle, ACategoryWithoutOffersStillAsksForTheNextPage) {
    server.on("a=load&type=8", R"({"b":1,"num":0,"back":[]})");
    server.on_once("a=load&type=7", R"({"b":0,"t":"没有回收"})");
    enter();
    press("按钮185");
    press("按钮196"); // a failed load empties the cells and keeps the label
    EXPECT_EQ(shown_cells(), 0);
    EXPECT_EQ(label("标签_行会页数12"), "1/2");
    press("按钮194");
    // No offers means 0 pages, while the page shown is still 1.
    EXPECT_EQ(label("标签_行会页数12"), "1/0");
    server.clear_requests();
    press("按钮192");
    // At 3/3 the forward button sends nothing, but 1/0 does not count as the last page, so page 2
    // is asked for.
    EXPECT_EQ(sent("m=back"), std::vector<std::string>{with_token("m=back&a=load&type=8&page=2")});
}

TEST_F(Recycle, MaxTakesTheBagsCountAndASaleSendsTheBoxAsTyped) {
    // The demo bag holds item 32 but not 999, which gives the max button one case of each.
    server.on("a=load&type=2", R"({"b":1,"num":2,"back":[{"id":71,"itemid":32,"type":2,"num":100},
                                                           {"id":72,"itemid":999,"type":2,"num":5}]})");
    enter();
    press("按钮185");
    press("按钮195");
    EXPECT_EQ(cell(1).price_label().text(), "单价：100元宝");
    click(cell(1).max_button());
    const std::int64_t held = core::item_services().bag_panel.find_by_itemid(32).member("num").as_int64();
    // A bag without the item would give 0, the text the box starts with, and the check below would
    // prove nothing.
    ASSERT_GT(held, 0);
    EXPECT_EQ(cell(1).quantity_box().text(), std::to_string(held));
    click(cell(2).max_button());
    EXPECT_EQ(cell(2).quantity_box().text(), "0") << "the bag holds none";

    server.clear_requests();
    // No input is checked before it is sent: letters and an empty box go out too. The & and = of
    // the last one are escaped, so it stays a single num value and adds no x.
    for (const char* typed : {"3", "abc", "", "1&x=2"}) {
        cell(1).quantity_box().set_text(typed);
        click(cell(1).sell_button());
        // The button has to be free again after each sale, as the next round clicks it once more.
        EXPECT_FALSE(cell(1).sell_button().disabled());
    }
    EXPECT_EQ(sent("m=back"), (std::vector<std::string>{with_token("m=back&a=sell&id=71&num=3"),
                                                        with_token("m=back&a=sell&id=71&num=abc"),
                                                        with_token("m=back&a=sell&id=71&num="),
                                                        with_token("m=back&a=sell&id=71&num=1%26x%3D2")}));
    EXPECT_TRUE(logged(0, "回收成功。"));
    EXPECT_EQ(cell(1).offer_id(), 71) << "the offers are not reloaded";
}

} // namespace
