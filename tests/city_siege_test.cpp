// The city page on the entered main window against the demo world (with
// scripted answers where a case needs them): pages of 8 cards over the city
// table, the lords from the city load with its stamp, the own city's claim,
// attacks replayed and the lords reloaded only after a win, and the avatar
// corner that opens the lord's profile and nobody's on an empty card.
#include "combat/city_siege_panel.h"
#include "core/core_data.h"
#include "core/fight_state.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::wait_until;

using combat::city_siege_panel;
using combat::CityCard;

// Tests call enter() themselves instead of relying on SetUp, so that scripted answers and the
// display scale can be in place before the window is entered. Until then canvas is not bound to
// the city page.
class CityRoad : public test_support::MainWindowRoad {
protected:
    CityRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // The scale is set before the base class enters, so the page is built with it. The
    // fatal-failure check leaves only this function, which is why callers wrap enter() in the same
    // macro.
    void enter(int percent = 100) {
        core::globals().dpi_percent = percent;
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        canvas = platform::SpriteCanvas(main.control("动画框_城池"));
    }
    // Cards count from 1 here and from 0 in the panel, so n must be 1 to kCityCards. The result is
    // a reference, so a test that keeps it sees later changes of the card.
    static const CityCard& card(int n) { return city_siege_panel().cards()[static_cast<std::size_t>(n - 1)]; }
    bool shown(const CityCard& c) const { return canvas.object_visible(c.background_object()); }
    std::string page_label() const { return main.label("标签_行会页数10").caption(); }
    // The city table of `cities` cities, the given ones repeated.
    static void set_city_count(int cities, const core::JsonValue& demo) {
        core::JsonValue table = test_support::json("[]");
        for (int n = 1; n <= cities; ++n) {
            // Elements count from 1. With eight demo cities, n = 9 gives (9 - 1) % 8 + 1 = 1, the
            // first city again; the new id keeps the repeated city distinct.
            core::JsonValue city = demo.element((n - 1) % demo.count() + 1);
            city.set_member("id", core::JsonCodec::make_int64(n));
            table.append(city);
        }
        core::core_data_tables().city_table = table;
    }

    platform::SpriteCanvas canvas;
};

TEST_F(CityRoad, TheEntryShowsThePageAndTheLordsOfTheLoad) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // Set up while entering: page 1 of the eight demo cities, no lords yet.
    EXPECT_EQ(page_label(), "1/1");
    EXPECT_EQ(card(1).owner_name(), "");
    // Entering fills the cards from the local table alone; the lords are asked for only when the
    // page is opened.
    EXPECT_EQ(sent("m=city&a=load").size(), 0U);

    click(main.button("按钮4"));
    EXPECT_EQ(main.page_container("选择夹1").current_page(), 20);
    // The stamp is still empty at the first load. The one that comes with the answer is kept and
    // sent with the next load.
    EXPECT_EQ(sent("m=city&a=load&time=&").size(), 1U);
    EXPECT_EQ(city_siege_panel().load_stamp(), "20261214");

    const core::JsonValue first = core::core_data_tables().city_table.element(1);
    // The city's "type" is a position in the item table, and the condition line shows that item's
    // name with the city's "num" behind it.
    const std::string condition =
        core::core_data_tables()
            .item_table.element(static_cast<std::int32_t>(first.member("type").as_int64()))
            .member("name")
            .as_text();
    EXPECT_EQ(card(1).text_lines()[0].text(), "城池：" + first.member("name").as_text());
    EXPECT_EQ(card(1).text_lines()[1].text(), "条件：" + condition + "×" + first.member("num").as_text());
    EXPECT_EQ(card(1).text_lines()[1].text_colour(), 0xFF00u);
    // rfind with start 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(card(1).text_lines()[2].text().rfind("产出：", 0), 0u);
    EXPECT_NE(card(1).text_lines()[2].text().find("/小时"), std::string::npos);
    // The tag carries the city id, which the attack and claim requests send.
    EXPECT_EQ(card(1).action_button().tag(), first.member("id").as_text());

    struct Lord {
        int card;
        const char* name;
        int avatar; // 0: none shown
        const char* caption;
    };
    // Card 3 is the player's own city and offers the claim. Card 6 has the same avatar 47 but
    // still offers the attack, so the picture does not decide ownership. Cards 4 and 5 both show
    // no avatar, one with a lord and one without.
    const Lord lords[] = {
        {1, "乙", 44, "攻占城池"},    {2, "丙", 45, "攻占城池"}, {3, "甲", 47, "领取资源"},
        {4, "无名客", 0, "攻占城池"}, {5, "", 0, "攻占城池"},    {6, "霸刀无双", 47, "攻占城池"},
    };
    for (const Lord& lord : lords) {
        SCOPED_TRACE(lord.card);
        const CityCard& c = card(lord.card);
        EXPECT_EQ(c.owner_label().text(), lord.name);
        EXPECT_EQ(c.avatar_picture(), lord.avatar);
        EXPECT_EQ(canvas.object_visible(c.avatar_object()), lord.avatar != 0);
        EXPECT_EQ(c.action_button().caption(), lord.caption);
        EXPECT_TRUE(c.action_button().visible());
    }
    EXPECT_EQ(card(1).date_label().text(), "2026-12-10");
}

TEST_F(CityRoad, TheCardTextsGrowWithTheDisplayScale) {
    ASSERT_NO_FATAL_FAILURE(enter(150));
    click(main.button("按钮4"));
    for (const core::OutlinedLabel& line : card(1).text_lines()) {
        // An empty line might have no copies, and the loop below would then check nothing.
        ASSERT_FALSE(line.text().empty());
        // Every copy of the text, the outline's included.
        for (const int copy : line.copies()) {
            const auto state = canvas.object_state(copy);
            ASSERT_TRUE(state.has_value());
            // 9 * 150 / 100 is 13.5, and the fraction is dropped.
            EXPECT_EQ(state->font.size, 13) << line.text() << ": 9 at 100 %";
        }
    }
}

TEST_F(CityRoad, CitiesArePagedByEightAndEmptyCardsForgetTheirLord) {
    ASSERT_NO_FATAL_FAILURE(enter());
    click(main.button("按钮4"));
    ASSERT_EQ(card(2).owner_name(), "丙");
    // Copied before the loop, since set_city_count overwrites the table this comes from.
    const core::JsonValue demo = core::core_data_tables().city_table.copy();

    struct Paging {
        int cities;
        const char* first_page;
        const char* last_page;
        int shown_on_last; // cards showing a city on the last page
    };
    // The page count is the number of cities divided by 8, rounded up: 9 and 16 both give two
    // pages, with 1 and 8 cards used on the last. No cities give "0/0" rather than an empty first
    // page.
    const Paging cases[] = {
        {9, "1/2", "2/2", 1}, {16, "1/2", "2/2", 8}, {8, "1/1", "1/1", 8}, {0, "0/0", "0/0", 0}};
    for (const Paging& c : cases) {
        SCOPED_TRACE(c.cities);
        set_city_count(c.cities, demo);
        city_siege_panel().show_page(1);
        EXPECT_EQ(page_label(), c.first_page);
        click(main.button("按钮112")); // before the first page: the same page
        EXPECT_EQ(page_label(), c.first_page);
        // With two pages the first click moves to the last one and the second must stay there;
        // with one page or none, both clicks stay.
        click(main.button("按钮113"));
        click(main.button("按钮113")); // past the last page: the same page
        EXPECT_EQ(page_label(), c.last_page);
        for (int n = 1; n <= combat::kCityCards; ++n) {
            EXPECT_EQ(shown(card(n)), n <= c.shown_on_last) << n;
            EXPECT_EQ(card(n).action_button().visible(), n <= c.shown_on_last) << n;
        }
    }

    // Page 2 of nine cities: city 9 on card 1, the lord of city 2 gone with
    // its card, so its hidden corner opens nobody.
    set_city_count(9, demo);
    city_siege_panel().show_page(2);
    EXPECT_EQ(card(1).action_button().tag(), "9");
    EXPECT_EQ(card(2).owner_name(), "");
    EXPECT_TRUE(card(2).state().is_null());
    // The result tells only whether a corner was hit: 1 for a point inside it, even on an empty
    // card, and kCityCards when no corner takes the click, as 200 units to the right.
    EXPECT_EQ(city_siege_panel().cards_click(card(2).x() + 1, card(2).y() + 1), 1);
    EXPECT_EQ(city_siege_panel().cards_click(card(2).x() + 200, card(2).y() + 1), combat::kCityCards);
    // Lets a queued look-up run before the count, so that zero means none was asked for.
    QCoreApplication::processEvents();
    EXPECT_EQ(sent("m=user&a=look").size(), 0U);
}

TEST_F(CityRoad, TheLoadKeepsItsStampAndTakesOnlyStatesOfKnownCities) {
    // The four answers are used up in this order, one for each click on the page button below.
    server.on_action_once("city", "load", R"({"b":1,"time":"s1","city":[
        {"cityid":2,"name":"先","job":1,"sex":1,"userid":71},
        {"cityid":2,"name":"后","job":2,"sex":1,"userid":72},
        {"cityid":0,"name":"零","job":1,"sex":1},
        {"cityid":-1,"name":"负","job":1,"sex":1},
        {"cityid":9,"name":"外","job":1,"sex":1},
        {"cityid":5,"name":"五","job":3,"sex":2,"userid":75}]})");
    server.on_action_once("city", "load", R"({"b":1,"time":"s2"})");
    server.on_action_once("city", "load", R"({"b":0,"t":"服务器忙"})");
    server.on_action_once("city", "load", R"({"b":1,"city":[{"cityid":5,"name":"新五","job":1,"sex":1}]})");
    ASSERT_NO_FATAL_FAILURE(enter());

    click(main.button("按钮4"));
    EXPECT_EQ(sent("m=city&a=load&time=&").size(), 1U);
    EXPECT_EQ(card(2).owner_name(), "后") << "a later record replaces an earlier one";
    EXPECT_EQ(card(5).owner_name(), "五");
    // States are kept for cities without a lord too, as null, so only the others are counted:
    // cities 2 and 5.
    int lords = 0;
    for (const core::JsonValue& state : city_siege_panel().city_states()) {
        lords += state.is_null() ? 0 : 1;
    }
    EXPECT_EQ(lords, 2) << "cityid 0, negative and beyond the table are dropped";

    // "time" alone: the stamp only.
    click(main.button("按钮4"));
    EXPECT_EQ(sent("m=city&a=load&time=s1&").size(), 1U);
    EXPECT_EQ(city_siege_panel().load_stamp(), "s2");
    EXPECT_EQ(card(2).owner_name(), "后");

    // A failed load changes nothing.
    click(main.button("按钮4"));
    EXPECT_EQ(sent("m=city&a=load&time=s2&").size(), 1U);
    EXPECT_EQ(card(5).owner_name(), "五");

    // A new list: a city it does not name has no lord afterwards.
    click(main.button("按钮4"));
    // Two requests now carry s2, the failed load and this one, so the failure did not disturb the
    // stamp. This answer has no "time", and the old stamp stays.
    EXPECT_EQ(sent("m=city&a=load&time=s2&").size(), 2U);
    EXPECT_EQ(card(5).owner_name(), "新五");
    EXPECT_EQ(card(2).owner_name(), "");
    EXPECT_EQ(card(2).action_button().caption(), "攻占城池");
    EXPECT_EQ(city_siege_panel().load_stamp(), "s2");
}

TEST_F(CityRoad, TheOwnCityClaimsItsProduceWithoutAReload) {
    ASSERT_NO_FATAL_FAILURE(enter());
    click(main.button("按钮4"));
    const CityCard& own = card(3);
    ASSERT_EQ(own.action_button().caption(), "领取资源");
    // Counted before the claim, so the comparison below shows that claiming sends no further load.
    const std::size_t loads = sent("m=city&a=load").size();
    click(own.action_button());
    EXPECT_EQ(sent("m=city&a=get&id=" + own.action_button().tag() + "&").size(), 1U);
    EXPECT_EQ(sent("m=city&a=pk").size(), 0U);
    EXPECT_EQ(sent("m=city&a=load").size(), loads);
    // The button must be usable again once the claim is answered.
    EXPECT_FALSE(own.action_button().disabled());
    EXPECT_NE(core::message_log_text().find("领取城池资源成功。"), std::string::npos);
}

// `replays` says whether the answer holds a fight to play back, `reloads` whether the lords are
// loaded again afterwards, which only result 1 causes.
struct AttackCase {
    const char* name;
    const char* answer;
    bool replays;
    bool reloads;
};

// CityRoad is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class CityAttack : public CityRoad, public ::testing::WithParamInterface<AttackCase> {};

TEST_P(CityAttack, IsReplayedAtItsPaceAndOnlyAWinReloadsTheLords) {
    server.on_action_once("city", "pk", GetParam().answer);
    ASSERT_NO_FATAL_FAILURE(enter());
    click(main.button("按钮4"));
    // Opening the page has already loaded the lords once, so the reload is measured against this
    // count.
    const std::size_t loads = sent("m=city&a=load").size();

    click(card(1).action_button());
    EXPECT_EQ(sent("m=city&a=pk&id=" + card(1).action_button().tag() + "&").size(), 1U);
    if (GetParam().replays) {
        EXPECT_TRUE(city_siege_panel().is_fighting());
        EXPECT_TRUE(core::is_fight_running());
        EXPECT_EQ(main.timer("时钟_幻境").period(), 500);
        // A second attack during the replay gets just the log message; the count of pk requests
        // stays at 1.
        click(card(2).action_button());
        EXPECT_NE(core::message_log_text().find("<黄>战斗结束后再点！"), std::string::npos);
        EXPECT_EQ(sent("m=city&a=pk").size(), 1U);
    }
    // The replay runs on the timer, so its end has to be waited for. Without a fight the condition
    // is true at once.
    ASSERT_TRUE(wait_until([] { return !city_siege_panel().is_fighting(); }, 4000));
    EXPECT_EQ(sent("m=city&a=load").size(), loads + (GetParam().reloads ? 1U : 0U));
    if (GetParam().reloads) {
        EXPECT_EQ(sent("m=city&a=load&time=20261214&").size(), 1U) << "the kept stamp goes back";
    }
}

// The name function turns each row's name into the test's suffix. GoogleTest accepts only letters,
// digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Results, CityAttack,
    ::testing::Values(AttackCase{"win", R"({"b":1,"fight":{"result":1,"process":["1|10","2|5"]}})", true,
                                 true},
                      AttackCase{"loss", R"({"b":1,"fight":{"result":2,"process":["2|50"]}})", true, false},
                      AttackCase{"draw", R"({"b":1,"fight":{"result":0,"process":["1|1"]}})", true, false},
                      AttackCase{"no_fight", R"({"b":1,"t":"城主不在"})", false, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CityRoad, TheAvatarCornerOpensTheLordsProfile) {
    ASSERT_NO_FATAL_FAILURE(enter());
    click(main.button("按钮4"));
    // The city without a lord asks for nobody.
    EXPECT_EQ(city_siege_panel().cards_click(card(5).x() + 1, card(5).y() + 1), 1);
    // Strict edges: the corner's own border is outside.
    EXPECT_EQ(city_siege_panel().cards_click(card(1).x(), card(1).y() + 1), combat::kCityCards);
    EXPECT_EQ(city_siege_panel().cards_click(card(1).x() + 1, card(1).y() + 1), 1);
    // The request may go out after cards_click has returned, so it is waited for.
    ASSERT_TRUE(wait_until([this] { return !sent("m=user&a=look").empty(); }, 3000));
    EXPECT_EQ(sent("m=user&a=look&id=1002&").size(), 1U);
    // One look-up in total: neither the card without a lord nor the click on the border has sent
    // one.
    EXPECT_EQ(sent("m=user&a=look").size(), 1U);
}

} // namespace
