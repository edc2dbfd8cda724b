// The shop on the road the program takes: entered through the demo world
// with every folder registered, the player opens the shop from the top bar,
// switches tabs and pages, sets counts and buys; the requests, the slots and
// the labels show what happened.
#include "core/display_scale.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "economy/shop_panel.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::shop_panel;

// The demo catalogue: 20 offers of "元宝", the last of them (id 120, item
// 47) shown first.
constexpr const char* kDemoFirstOffer = "120";

// Every test in this group starts inside the game, so it only presses controls and reads slots.
// Derived fixtures change what the server offers by overriding script().
class ShopRoad : public test_support::MainWindowRoad {
protected:
    ShopRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        // Runs before enter(), so scripted answers are registered before the entry begins. The
        // call reaches a derived override because SetUp runs after construction; from the
        // constructor it would not.
        script();
        ASSERT_NO_FATAL_FAILURE(enter());
    }
    // Answers that come before the demo world's.
    virtual void script() {}

    static const economy::ShopSlot& slot(int n) { return shop_panel().slot(n); }

    // A slot counts only when it holds a quantity and also shows its buy button, so a half-cleared
    // slot is left out. Slots are numbered from 1 to kSlots inclusive.
    static int filled_slots() {
        int n = 0;
        for (int i = 1; i <= economy::ShopPanel::kSlots; ++i) {
            n += slot(i).quantity() != 0 && slot(i).buy_button().visible() ? 1 : 0;
        }
        return n;
    }
};

TEST_F(ShopRoad, OpeningSendsTheStampOfTheLastCatalogueAndShowsTheFirstTab) {
    press("按钮106");
    press("按钮106");
    // The first request has an empty stamp because no catalogue has arrived yet; the second
    // repeats the stamp that came with the first answer.
    const std::vector<std::string> expected = {with_token("m=shop&a=load&time="),
                                               with_token("m=shop&a=load&time=20261214")};
    EXPECT_EQ(sent("m=shop&a=load"), expected);
    EXPECT_EQ(core::current_main_tab(), 4);
    // The second answer carries no catalogue: the kept one shows again.
    EXPECT_EQ(shop_panel().category(), 1);
    // 20 offers at 18 a page make 2 pages; the first is full and the second would hold the
    // remaining 2.
    EXPECT_EQ(label("标签_商店页数"), "1/2");
    EXPECT_EQ(filled_slots(), 18);
    EXPECT_EQ(slot(1).entry().member("id").as_text(), kDemoFirstOffer);
    EXPECT_EQ(label("标签_姓名74"), "元宝：1200");
    EXPECT_EQ(slot(1).price_label().caption(), "200");

    press("按钮_金币商店1");
    EXPECT_EQ(label("标签_姓名74"), "金币：88888");
    EXPECT_EQ(label("标签_商店页数"), "1/1");
    EXPECT_EQ(filled_slots(), 6);

    // The pack of the 灵符 tab is built from its entry.
    press("按钮_金币商店2");
    EXPECT_EQ(label("标签_姓名74"), "灵符：66");
    const auto& pack = slot(1);
    EXPECT_EQ(pack.entry().member("itemid").as_int64(), 0);
    EXPECT_EQ(pack.name().text(), "新手礼包");
    EXPECT_NE(pack.item_template().member("present").as_text().find("<br><黄>金创药<白>×<黄>10<br>"),
              std::string::npos);
}

class ShopCatalogue : public ShopRoad {
protected:
    // Offers 1 to 19 share state 1, one more than a page of 18. States 5, 0 and 6 get one offer
    // each to test the edges of the range. Offer 71 is written after 70 because tabs run from the
    // last offer back, which puts the unknown item in slot 1.
    void script() override {
        std::string shop;
        for (int i = 1; i <= 19; ++i) {
            shop += R"({"id":)" + std::to_string(i) + R"(,"itemid":32,"state":1,"type":2,"num":5},)";
        }
        shop += R"({"id":50,"itemid":33,"state":5,"type":2,"num":5},)";
        shop += R"({"id":60,"itemid":33,"state":0,"type":2,"num":5},)";
        shop += R"({"id":61,"itemid":33,"state":6,"type":2,"num":5},)";
        // A second tab: an item the table lacks, then a known one.
        shop += R"({"id":70,"itemid":33,"state":2,"type":1,"num":7},)";
        shop += R"({"id":71,"itemid":999999,"state":2,"type":1,"num":9},)";
        // A pack whose entry names no picture.
        shop += R"({"id":80,"itemid":0,"state":4,"type":103,"num":1,"name":"空包"})";
        server.on_action_once("shop", "load", R"({"b":1,"time":"s1","shop":[)" + shop + "]}");
    }
};

TEST_F(ShopCatalogue, TabsArePagedBy18AndOnlyStatesOneToFourAreShown) {
    press("按钮106");
    EXPECT_EQ(shop_panel().state_list(1).count(), 19);
    EXPECT_EQ(shop_panel().state_list(5).count(), 1) << "kept, shown by no tab";
    EXPECT_EQ(shop_panel().state_list(0).count(), 0) << "states 0 and 6 are dropped";
    EXPECT_EQ(slot(1).entry().member("id").as_int64(), 19) << "each tab runs from the server's last offer";
    EXPECT_EQ(label("标签_商店页数"), "1/2");

    press("按钮23");
    EXPECT_EQ(label("标签_商店页数"), "2/2");
    EXPECT_EQ(filled_slots(), 1);
    EXPECT_EQ(slot(1).entry().member("id").as_int64(), 1);
    EXPECT_FALSE(slot(2).plus_button().visible());
    press("按钮23");
    EXPECT_EQ(shop_panel().page(), 2) << "past the last page nothing changes";
    press("按钮22");
    EXPECT_EQ(label("标签_商店页数"), "1/2");

    // A tab without offers: "1/0", and a step forward redraws nothing.
    press("按钮_金币商店3");
    EXPECT_EQ(label("标签_商店页数"), "1/0");
    EXPECT_EQ(filled_slots(), 0);
    press("按钮23");
    // With a page count of 0 the step forward leaves page() at 0 while the label keeps its old
    // text, so the two differ here until a step back sets the page to 1.
    EXPECT_EQ(shop_panel().page(), 0);
    EXPECT_EQ(label("标签_商店页数"), "1/0");
    press("按钮22");
    EXPECT_EQ(shop_panel().page(), 1);
}

TEST_F(ShopCatalogue, AnOfferOfAnUnknownItemClearsItsSlotInsteadOfKeepingTheOldOne) {
    press("按钮106");
    // These two checks prove that slot 1 was filled before the switch; without them the check for
    // an empty slot could pass on a slot that was never drawn.
    ASSERT_EQ(slot(1).quantity(), 1);
    ASSERT_EQ(slot(1).entry().member("id").as_int64(), 19);
    press("按钮_金币商店1");
    // Slot 1 held offer 19 of the first tab; the unknown item must not
    // leave that drawing under a buy button for offer 71.
    EXPECT_EQ(slot(1).quantity(), 0);
    EXPECT_FALSE(slot(1).buy_button().visible());
    // Offer 70 stays in slot 2: an offer that cannot be drawn still uses up its place, and the
    // later ones do not move up.
    EXPECT_EQ(slot(2).entry().member("id").as_int64(), 70);
    EXPECT_EQ(label("标签_商店页数"), "1/1");

    // The number in a tab button's name is not the state it shows: button 1 showed state 2, and
    // button 2 shows state 4, where the pack with id 80 is.
    press("按钮_金币商店2");
    EXPECT_EQ(slot(1).quantity(), 0) << "shown without a picture it would end the program";
    EXPECT_FALSE(slot(1).buy_button().visible());
}

class BulkyShopCatalogue : public ShopRoad {
protected:
    void script() override {
        std::string shop;
        for (int state = 0; state <= 6; ++state) {
            shop += (state == 0 ? "" : ",") + std::string(R"({"id":)") + std::to_string(100 + state) +
                    R"(,"itemid":32,"state":)" + std::to_string(state) +
                    R"(,"type":2,"num":5,"tag":{"x":1}})";
        }
        server.on_action_once("shop", "load",
                              test_support::bulky_answer(R"("time":"s1","shop":[)" + shop + "]"));
    }
};

// The offers are kept until the next catalogue: each keeps its own bytes,
// not the answer it came in.
TEST_F(BulkyShopCatalogue, KeptOffersHoldNoPartOfTheAnswer) {
    press("按钮106");
    for (int state = 1; state <= 5; ++state) {
        SCOPED_TRACE(state);
        const core::JsonValue kept = shop_panel().state_list(state);
        ASSERT_EQ(kept.count(), 1);
        EXPECT_EQ(kept.element(1).member("id").as_int64(), 100 + state);
        // One offer is about 65 bytes of text, so the limit leaves ample slack for a copy but
        // fails an entry that still holds on to a large answer.
        EXPECT_LT(kept.retained_bytes(), 2048u);
    }
    EXPECT_EQ(slot(1).entry().member("id").as_int64(), 101);
    EXPECT_LT(slot(1).entry().retained_bytes(), 2048u);
}

TEST_F(ShopRoad, PlusAndMinusKeepTheCountBetweenOneAndTheCap) {
    press("按钮106");
    struct Case {
        const char* typed;
        const char* button;
        const char* result;
    };
    // The typed text is cut to a whole number, changed by one, then brought into 1 to 999999. So
    // 2.7 gives 2 and then 3 or 1; 1000000 minus 1 is 999999; abc counts as 0, and its minus step
    // of -1 becomes 1; -5 plus 1 is -4 and also becomes 1.
    const Case cases[] = {
        {"2.7", "+", "3"},         {"2.7", "-", "1"}, {"1000000", "+", "999999"}, {"1000000", "-", "999999"},
        {"999998", "+", "999999"}, {"abc", "+", "1"}, {"abc", "-", "1"},          {"-5", "+", "1"},
    };
    const auto& s = slot(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.button);
        s.quantity_box().set_text(c.typed);
        // The string_view makes this compare characters; two const char pointers would compare
        // addresses.
        click(std::string_view(c.button) == "+" ? s.plus_button() : s.minus_button());
        EXPECT_EQ(s.quantity_box().text(), c.result);
        EXPECT_EQ(std::to_string(s.quantity()), c.result);
    }
}

TEST_F(ShopRoad, AConfirmedPurchaseSendsItsBodyAndTheAnswerUpdatesTheBalance) {
    press("按钮106");
    confirm_boxes = true;
    const auto& s = slot(1);
    s.quantity_box().set_text("2");
    click(s.buy_button());
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0], "确认要购买2个么？");
    EXPECT_EQ(sent("m=shop&a=shop"), std::vector<std::string>{with_token(std::string("m=shop&a=shop&id=") +
                                                                         kDemoFirstOffer + "&num=2")});
    // Two pieces at 200 cost 400, and 1200 less 400 leaves 800. Nothing waits here, so the answer
    // has to be applied by the time click() returns.
    EXPECT_EQ(label("标签_姓名74"), "元宝：800");
    EXPECT_NE(core::message_log_text().find("购买成功：黄金宝箱×2，花费元宝400。"), std::string::npos);
    EXPECT_FALSE(s.buy_button().disabled()) << "the copy is usable again once the answer is applied";

    // Cancelled: nothing goes out, the label is still redrawn.
    confirm_boxes = false;
    // The placeholder makes the redraw visible: the label already read 800, so without it the last
    // check would pass even if nothing was drawn.
    main.label("标签_姓名74").set_caption("?");
    click(s.buy_button());
    EXPECT_EQ(sent("m=shop&a=shop").size(), 1U);
    EXPECT_EQ(label("标签_姓名74"), "元宝：800");
}

TEST_F(ShopRoad, TheTypedCountGoesOutUncheckedButAsOneValue) {
    press("按钮106");
    confirm_boxes = true;
    const auto& s = slot(1);
    // The second text would split the form body into num=1 and x=2 if it went out raw. Encoded, &
    // becomes %26 and = becomes %3D, and the server reads back the text as typed.
    for (const char* typed : {"abc", "1&x=2"}) {
        s.quantity_box().set_text(typed);
        click(s.buy_button());
        EXPECT_EQ(server.last().field("num"), typed);
    }
    const auto bodies = sent("m=shop&a=shop");
    ASSERT_EQ(bodies.size(), 2U);
    EXPECT_EQ(bodies[0], with_token(std::string("m=shop&a=shop&id=") + kDemoFirstOffer + "&num=abc"));
    EXPECT_EQ(bodies[1], with_token(std::string("m=shop&a=shop&id=") + kDemoFirstOffer + "&num=1%26x%3D2"));
    EXPECT_FALSE(server.last().field("x")) << "no field was added";
}

TEST_F(ShopRoad, TheIconShowsTheOfferTooltipEndingWithItsPrice) {
    press("按钮106");
    const platform::SpriteCanvas canvas(main.control("动画框_商店"));
    QWidget* widget = canvas.widget();
    ASSERT_NE(widget, nullptr);
    // The real cursor is moved along with the event, so code that asks for the cursor position and
    // code that reads the event see the same point.
    const auto move = [widget](int x, int y) {
        const QPointF at(x, y);
        QCursor::setPos(widget->mapToGlobal(QPoint(x, y)));
        QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    const auto& s = slot(5);
    const int x = s.origin_x() + core::dpi_scale(30);
    const int y = s.origin_y() + core::dpi_scale(25);
    move(x, y);
    const auto& bubble = core::item_tooltip_a();
    ASSERT_FALSE(bubble.parked());
    EXPECT_TRUE(s.tooltip_shown());
    const std::string text = bubble.text_box().plain_text();
    const std::string price = "价格：" + std::to_string(s.piece_price());
    ASSERT_GE(text.size(), price.size());
    // Trailing line breaks and spaces are skipped first, then as many bytes as the price line has
    // are compared. Sizes are UTF-8 bytes, not characters, on both sides.
    EXPECT_EQ(text.substr(text.find_last_not_of("\r\n ") + 1 - price.size(), price.size()), price);
    const auto [left, top] = s.tooltip_position();
    EXPECT_EQ(bubble.window().left(), left);
    EXPECT_EQ(bubble.window().top(), top);

    move(x + core::dpi_scale(40), y);
    EXPECT_TRUE(bubble.parked());
    EXPECT_FALSE(s.tooltip_shown());
}

} // namespace
