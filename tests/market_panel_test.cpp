// The consignment market on the road the program takes: entered through
// the demo world with every folder registered, the player opens the market
// from the function buttons, pages, searches, looks at own listings, buys,
// takes down and collects; the requests, the rows and the buy panel show
// what happened.
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_time.h"
#include "core/services/combat.h"
#include "economy/market_panel.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::market_panel;

// The demo world's server clock reads 2026-12-14 12:00:00 in the user
// section; its listings end that many seconds later.
constexpr std::int64_t kDemoServerNow = 1797220800;

// Enters the demo world with a fixed local clock and gives the tests short ways to press, type and
// read. Tests that need other answers derive from it and override script().
class MarketRoad : public test_support::MainWindowRoad {
protected:
    MarketRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // The order matters: the clock and the scripted answers must be in place before enter(), which
    // already talks to the server. A fatal failure here makes the test framework skip the test
    // body, while TearDown still runs.
    void SetUp() override {
        MainWindowRoad::SetUp();
        // A clock that stands still, so the time left reads exactly.
        core::set_local_clock([] { return std::int64_t{1797000000}; });
        script();
        ASSERT_NO_FATAL_FAILURE(enter());
    }
    // The fixed clock is set outside the fixture, so it is taken out here, or later tests would go
    // on reading the frozen time.
    void TearDown() override {
        core::set_local_clock(nullptr);
        MainWindowRoad::TearDown();
    }
    // Answers that come before the demo world's.
    virtual void script() {}

    // Setting the text also sets off the box's change handling: in the buy panel the total follows
    // without a further press.
    void type(std::string_view box, std::string_view text) const { main.edit_box(box).set_text(text); }
    static const economy::MarketListingRow& row(int n) { return market_panel().row(n); }
    // Builds the whole expected body, so tests compare the order and encoding of the fields too,
    // not just their values.
    static std::string show(const std::string& fields) { return with_token("m=sell&a=show&" + fields); }

    // Gives an empty string when nothing matches, so a comparison fails plainly instead of calling
    // back() on an empty vector.
    std::string last_sent(std::string_view prefix) const {
        const auto all = sent(prefix);
        return all.empty() ? std::string() : all.back();
    }
    // Counts by the visible row button. The listing id would not do, because a cleared row keeps
    // its old one.
    static int filled_rows() {
        int n = 0;
        for (int i = 1; i <= economy::MarketPanel::kRows; ++i) {
            n += row(i).row_button().visible() ? 1 : 0;
        }
        return n;
    }
    static bool shows(const economy::MarketListingRow& r, int object) {
        return r.cell().canvas().object_visible(object);
    }
    static bool logged(const std::string& text) {
        return core::message_log_text().find(text) != std::string::npos;
    }
};

TEST_F(MarketRoad, OpeningAsksForEverythingOnPageOneAndFillsTheRows) {
    press("按钮82");
    // The comparison is with a list of one, so opening the market must ask exactly once.
    EXPECT_EQ(sent("m=sell&a=show"),
              std::vector<std::string>{show("page=1&class=0&pass=0&item=0&name=&user=")});
    EXPECT_EQ(core::current_main_tab(), 17);
    // Eight rows fit on a page, so nine listings need two pages and the ninth waits on the second.
    EXPECT_EQ(label("标签_行会页数8"), "1/2") << "9 listings";
    EXPECT_EQ(filled_rows(), 8);

    const auto& sword = row(1);
    EXPECT_EQ(sword.listing_id(), 9001);
    EXPECT_EQ(sword.name_label().text(), "精钢剑");
    // The list groups digits by four: 1500000 reads 150,0000. The buy panel shows the same price
    // without grouping.
    EXPECT_EQ(sword.price_label().text(), "150,0000");
    EXPECT_EQ(sword.seller_label().text(), "乙");
    EXPECT_EQ(sword.server_label().text(), "") << "a listing of the own server";
    EXPECT_EQ(sword.detail_label().text(), "系数：6");
    EXPECT_EQ(sword.detail_label().text_colour(), 0x808080U);
    EXPECT_EQ(sword.row_button().caption(), "购  买");
    EXPECT_FALSE(shows(sword, sword.lock_object()));

    EXPECT_EQ(row(2).detail_label().text(), "数量：50");
    EXPECT_TRUE(shows(row(2), row(2).lock_object())) << "behind a password";
    EXPECT_EQ(row(3).server_label().text(), "s205") << "another server's listing";

    // The time left runs on the server's clock: the demo's listings end 2
    // hours, 1 day 3 hours and 30 minutes after its "severtime"; one has ended.
    EXPECT_EQ(sword.remaining_label().text(), "02:00:00");
    EXPECT_EQ(row(2).remaining_label().text(), "1天 03:00:00");
    EXPECT_EQ(row(3).remaining_label().text(), "00:30:00");
    // A listing past its end stops at zero and does not show a negative time.
    EXPECT_EQ(row(7).remaining_label().text(), "00:00:00");
}

TEST_F(MarketRoad, OwnListingsOfferTakeDownOrCollect) {
    press("按钮82");
    struct Case {
        int row;
        const char* button;
        const char* detail;
        std::uint32_t colour;
        bool sold_out;
    };
    // The button depends on the owner and on sales: another seller's row offers buying, an own
    // unsold one taking down, and an own one with sales collecting. Once something is sold, the
    // sold count replaces the coefficient or stock in the detail text, in another colour.
    const Case cases[] = {
        {4, "下  架", "系数：4", 0x808080, false},  // equipment, nothing sold
        {5, "领  取", "售出：20", 255, true},       // all sold: the mark shows
        {6, "领  取", "售出：2", 255, false},       // some sold
        {8, "购  买", "数量：10", 0x808080, false}, // another seller's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto& r = row(c.row);
        EXPECT_EQ(r.row_button().caption(), c.button);
        EXPECT_EQ(r.detail_label().text(), c.detail);
        EXPECT_EQ(r.detail_label().text_colour(), c.colour);
        EXPECT_EQ(shows(r, r.sold_out_object()), c.sold_out);
    }

    // Taking down keeps the page of the own listings; collecting goes back
    // to their first page.
    click(row(4).row_button());
    EXPECT_EQ(last_sent("m=sell&a=down"), with_token("m=sell&a=down&id=9004"));
    EXPECT_TRUE(logged("下架成功，道具已回到背包。"));
    // The list was showing all sellers before; the reload after taking down asks for the own role
    // name, here 甲 in percent-encoded UTF-8.
    EXPECT_EQ(last_sent("m=sell&a=show"), show("page=1&class=0&pass=0&item=0&name=&user=%E7%94%B2"));
    EXPECT_EQ(label("标签_行会页数8"), "1/1");
    ASSERT_EQ(filled_rows(), 3);
    // The reload has moved this listing from row 5 to row 2. The id is checked first because the
    // click acts on whatever listing the row now holds.
    ASSERT_EQ(row(2).listing_id(), 9005);
    click(row(2).row_button());
    EXPECT_EQ(last_sent("m=sell&a=lq"), with_token("m=sell&a=lq&id=9005"));
    EXPECT_EQ(label("标签_属性_金币"), "金币：388888") << "the answer's sections";
    // Both the row's button and the one for the own listings must be usable again after the
    // request and the reload.
    EXPECT_FALSE(row(2).row_button().disabled());
    EXPECT_FALSE(main.button("按钮95").disabled());
}

TEST_F(MarketRoad, PagingIsBoundedByThePageCount) {
    press("按钮82");
    press("按钮93");
    EXPECT_EQ(last_sent("m=sell&a=show"), show("page=2&class=0&pass=0&item=0&name=&user="));
    EXPECT_EQ(label("标签_行会页数8"), "2/2");
    EXPECT_EQ(filled_rows(), 1);
    EXPECT_EQ(row(1).listing_id(), 9009);
    // The last page fills one row only. The others are emptied to the eye, but their ids stay, so
    // an id alone does not prove that a row is filled.
    EXPECT_EQ(row(2).listing_id(), 9002) << "a cleared row keeps its listing id";
    EXPECT_TRUE(row(2).name_label().text().empty());

    // On the last page the next button stays at 2 and does not ask for a page 3.
    press("按钮93");
    EXPECT_EQ(last_sent("m=sell&a=show"), show("page=2&class=0&pass=0&item=0&name=&user="))
        << "the last page";
    // A typed page is cut to a whole number and held between 1 and the page count: -3 gives 1, 2.9
    // gives 2, 99 gives 2, and text that is no number gives 1.
    for (const auto& [typed, page] :
         {std::pair{"-3", "1"}, std::pair{"2.9", "2"}, std::pair{"99", "2"}, std::pair{"abc", "1"}}) {
        type("编辑框_市场跳转", typed);
        press("按钮_交易跳转");
        EXPECT_EQ(last_sent("m=sell&a=show"),
                  show(std::string("page=") + page + "&class=0&pass=0&item=0&name=&user="))
            << typed;
    }
    // A category starts again from page 1, the hidden listings filtered
    // once the box is ticked.
    main.check_box("选择框_设置自动BOSS幻境2").set_checked(true);
    press("按钮91");
    EXPECT_EQ(last_sent("m=sell&a=show"), show("page=1&class=7&pass=1&item=0&name=&user="));
    EXPECT_FALSE(main.button("按钮91").disabled());
}

class MarketWithoutResults : public MarketRoad {
protected:
    // Registered for every show request, not just once, so each reload in these tests comes back
    // empty as well.
    void script() override {
        server.on_action("sell", "show", R"({"b":1,"t":"没有找到寄售。","num":0,"page":1,"jy":[]})");
    }
};

TEST_F(MarketWithoutResults, NoResultsShowOneOfNoneAndTheNextPageIsStillAsked) {
    press("按钮82");
    // The page count comes out as 0 while the current page stays 1.
    EXPECT_EQ(label("标签_行会页数8"), "1/0");
    EXPECT_EQ(filled_rows(), 0);
    EXPECT_TRUE(logged("没有找到寄售。"));
    // With a page count of 0 the upper bound does not apply, so page 2 is asked for, unlike on the
    // last page of a filled list.
    press("按钮93");
    EXPECT_EQ(last_sent("m=sell&a=show"), show("page=2&class=0&pass=0&item=0&name=&user="));
}

TEST_F(MarketRoad, SearchSendsTheItemNumberTheNameAndTheSellerAsTyped) {
    press("按钮82");
    struct Case {
        const char* name;
        const char* seller;
        const char* item;
    };
    // The typed name is looked up among the item templates: an exact match sends that template's
    // number, otherwise 0 goes out. The name itself is sent in both cases.
    const Case cases[] = {
        {"金创药", "", "32"}, // the first template of that exact name
        {"无此物", "乙", "0"},
        {"", "", "0"},
        {"a&b=1", "50%", "0"},
    };
    // Pressed before the searches so that the class check below means something: whatever this
    // button chose, a search sends class 0.
    press("按钮86");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        type("编辑框_赞助地址3", c.name);
        type("编辑框_赞助地址2", c.seller);
        press("按钮94");
        EXPECT_EQ(server.last().field("name"), c.name);
        EXPECT_EQ(server.last().field("user"), c.seller);
        EXPECT_EQ(server.last().field("item"), c.item);
        EXPECT_EQ(server.last().field("class"), "0");
        // Sent unencoded, the name a&b=1 would split and bring in a field b of its own.
        EXPECT_EQ(server.last().field("b"), std::nullopt) << "nothing was added";
    }
    // The raw body shows the encoding: & becomes %26, = becomes %3D and % becomes %25.
    EXPECT_EQ(last_sent("m=sell&a=show"), show("page=1&class=0&pass=0&item=0&name=a%26b%3D1&user=50%25"));

    // "我的寄售" keeps the last search's name beside the own role name; a
    // category drops the seller and the item number but keeps the name.
    type("编辑框_赞助地址3", "金创药");
    press("按钮94");
    // The last search sent item 32. The own listings reset that to 0 and put the role name in the
    // seller field, while the name stays.
    press("按钮95");
    EXPECT_EQ(server.last().field("name"), "金创药");
    EXPECT_EQ(server.last().field("user"), "甲");
    EXPECT_EQ(server.last().field("item"), "0");
    press("按钮85");
    EXPECT_EQ(server.last().field("name"), "金创药");
    EXPECT_EQ(server.last().field("user"), "");
    EXPECT_EQ(server.last().field("class"), "1");
}

TEST_F(MarketRoad, TheBuyPanelShowsTheListingAndAPurchaseReloads) {
    press("按钮82");
    // The same handle is asked again after each step, so it follows the panel as it opens and
    // closes.
    const platform::Control panel = main.control("图片框_购买面板");
    ASSERT_FALSE(panel.visible());

    // Equipment: one piece, its coefficient in the item text.
    click(row(1).row_button());
    ASSERT_TRUE(panel.visible());
    EXPECT_EQ(main.edit_box("编辑框_赞助地址5").text(), "1");
    EXPECT_EQ(label("标签_姓名32"), "道具：精钢剑(+6)");
    EXPECT_EQ(label("标签_姓名27"), "寄售人：乙");
    EXPECT_EQ(label("标签_姓名28"), "价格：1500000 × 1 = 1500000");
    EXPECT_EQ(label("标签_姓名30"), "时长：02:00:00");
    EXPECT_TRUE(sent("m=sell&a=buy").empty()) << "opening buys nothing";

    // A stack opens with its full count; the total follows the typed count.
    click(row(2).row_button());
    // The brackets hold the count for a stack, but the coefficient with a plus sign for equipment.
    EXPECT_EQ(label("标签_姓名32"), "道具：金创药(50)");
    EXPECT_EQ(main.edit_box("编辑框_赞助地址5").text(), "50");
    EXPECT_EQ(label("标签_姓名28"), "价格：12000 × 50 = 600000");
    // The count is cut to a whole number, and text that is no number counts as 0. For 1e30 the
    // count is capped at 9000000000000000000, and since 12000 times that exceeds a signed 64-bit
    // integer, the total stops at the largest one, 9223372036854775807.
    for (const auto& [typed, total] :
         {std::pair{"7", "价格：12000 × 7 = 84000"}, std::pair{"2.9", "价格：12000 × 2 = 24000"},
          std::pair{"abc", "价格：12000 × 0 = 0"},
          std::pair{"1e30", "价格：12000 × 9000000000000000000 = 9223372036854775807"}}) {
        type("编辑框_赞助地址5", typed);
        EXPECT_EQ(label("标签_姓名28"), total) << typed;
    }

    // The wrong password: the server refuses, the panel stays.
    type("编辑框_赞助地址5", "abc");
    press("按钮97");
    // A count of 0 and an empty password are sent as they are; the refusal is the server's, and
    // the panel stays open so that the player can correct the entry.
    EXPECT_EQ(last_sent("m=sell&a=buy"), with_token("m=sell&a=buy&id=9002&num=0&pass="));
    EXPECT_TRUE(panel.visible());
    type("编辑框_赞助地址5", "3");
    type("编辑框_赞助地址4", "123");
    const std::size_t shows_before = sent("m=sell&a=show").size();
    press("按钮97");
    EXPECT_EQ(last_sent("m=sell&a=buy"), with_token("m=sell&a=buy&id=9002&num=3&pass=123"));
    EXPECT_FALSE(panel.visible());
    // Counted against the number from before the purchase, because the reload repeats an earlier
    // request and its text alone would prove nothing.
    EXPECT_EQ(sent("m=sell&a=show").size(), shows_before + 1) << "the list is loaded again";
    EXPECT_TRUE(logged("购买成功，花费金币36000。"));

    // Typed before the panel opens, which shows that opening leaves the password box alone while
    // it sets the count back, here from 3 to 1.
    type("编辑框_赞助地址4", "1&x=2");
    click(row(1).row_button());
    press("按钮97");
    EXPECT_EQ(last_sent("m=sell&a=buy"), with_token("m=sell&a=buy&id=9001&num=1&pass=1%26x%3D2"))
        << "one value, whatever it holds";

    click(row(1).row_button());
    press("按钮98");
    EXPECT_FALSE(panel.visible());
}

TEST_F(MarketRoad, RowButtonsWaitForTheFightAndForTheirOwnRequest) {
    press("按钮82");
    const std::size_t before = bodies().size();
    bool fighting = true;
    // The lambda reads the local flag by reference, so the fight can be ended further down by
    // changing the flag, without setting the service again.
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });
    click(row(4).row_button());
    click(row(1).row_button());
    // Neither taking down nor opening the buy panel gets through during a fight; both clicks end
    // in the log line.
    EXPECT_EQ(bodies().size(), before);
    EXPECT_TRUE(logged("战斗结束后再点。"));
    EXPECT_FALSE(main.control("图片框_购买面板").visible());

    // The clicked copy is disabled while its request runs, not the template.
    fighting = false;
    // Both flags start at the opposite of what is expected, so the checks fail if the timer
    // callback does not run.
    bool copy_disabled = false;
    bool template_disabled = true;
    // The callback runs once events are processed, which happens inside the click while it waits
    // for its answer. That is the moment when the copy is disabled; after click() returns it is
    // already free again.
    QTimer::singleShot(0, [&] {
        copy_disabled = row(4).row_button().disabled();
        template_disabled = main.button("按钮_购买").disabled();
    });
    click(row(4).row_button());
    EXPECT_EQ(last_sent("m=sell&a=down"), with_token("m=sell&a=down&id=9004"));
    EXPECT_TRUE(copy_disabled);
    EXPECT_FALSE(template_disabled);
    EXPECT_FALSE(row(4).row_button().disabled());
}

TEST_F(MarketWithoutResults, RowsNeverFilledAndAnEmptyBuyTagSendNothing) {
    press("按钮82");
    core::reset_message_log();
    const std::size_t before = bodies().size();
    // Called directly, because the buttons of unfilled rows are hidden and cannot be clicked.
    market_panel().take_down(1);
    market_panel().collect(2);
    // No listing was opened in the buy panel, so it has no id to send and refuses like the two
    // calls above.
    press("按钮97");
    EXPECT_EQ(bodies().size(), before);
    const std::string line = core::channel_prefix(0) + "交易编号发生错误，请刷新列表。<br>";
    std::string three;
    for (int i = 0; i < 3; ++i) {
        three += line;
    }
    // The whole log is compared, so each of the three attempts must leave exactly one line and
    // nothing else; that is why the log was emptied after opening.
    EXPECT_EQ(core::message_log_text(), three);
}

TEST_F(MarketRoad, ReListingAndCollectingAllShowTheOwnListingsAgain) {
    press("按钮82");
    press("按钮221");
    EXPECT_EQ(last_sent("m=sell&a=uptime"), with_token("m=sell&a=uptime"));
    // The last request is no longer the re-listing itself but the reload that follows it, filtered
    // by the own role name.
    EXPECT_EQ(server.last().field("user"), "甲") << "then the own listings";
    press("按钮102");
    EXPECT_EQ(last_sent("m=sell&a=lqall"), with_token("m=sell&a=lqall"));
    // The gold label already shows the amount from the answer, without a separate request by the
    // test.
    EXPECT_EQ(label("标签_属性_金币"), "金币：448888");
    EXPECT_EQ(server.last().field("page"), "1");
}

} // namespace
