// The cart escort on the entered main window against the demo world (with
// scripted answers where a case needs them) and a fixed local clock: the
// entry's gate and loads, the own cart's countdown in server time, the cart
// on the scene (types, the robbed mark), the list of running carts and its
// pages, robberies replayed with both bars, and the row's profile corner.
#include "combat/escort_panel.h"
#include "combat/fight_replay.h"
#include "core/fight_state.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "tests/support/answer_gate.h"
#include "tests/support/json_text.h"
#include "tests/support/map_battle_road.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

using combat::escort_panel;
using combat::EscortListRow;
using test_support::wait_until;

// Fixture for the escort cases. A test scripts any special answers first, then calls enter_game()
// and, where it needs the page, open_escort(), since opening the page already sends requests that
// would use up the demo world's answers instead.
class EscortRoad : public test_support::MapBattleRoad {
protected:
    EscortRoad() : MapBattleRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Both this and open_escort() use fatal assertions, which leave only the helper itself, so
    // callers wrap them in ASSERT_NO_FATAL_FAILURE to stop the test too. The zero offset makes
    // server time equal the fixed local clock; a countdown case sets its own lead afterwards.
    void enter_game() {
        serve_demo_world();
        log_in_and_choose_role();
        main = platform::find_window(shell::kMainWindow);
        ASSERT_TRUE(main.exists());
        core::globals().server_clock_offset = 0;
    }
    void open_escort() {
        click(main.button("按钮65"));
        ASSERT_EQ(main.page_container("选择夹1").current_page(), 13);
    }
    // Counts request bodies that begin with the prefix, so the closing & matters: "m=yb&a=get&"
    // leaves out "m=yb&a=geti&" and "m=yb&a=getitem&", while a bare "m=yb&a=get" would count all
    // three.
    int count(std::string_view prefix) const {
        int n = 0;
        for (const std::string& body : bodies()) {
            n += body.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    // Rows are numbered from 1 as on the page, so n must be at least 1; 0 would wrap to a huge
    // index. The reference is into the panel's own rows and shows whatever page is loaded at the
    // time.
    static const EscortListRow& row(int n) { return escort_panel().rows()[static_cast<std::size_t>(n - 1)]; }
    static std::string counter() { return escort_panel().counter().shown_text(); }
    // An own cart record started `seconds_ago` local seconds before the clock.
    static std::string own_cart(std::int64_t seconds_ago, int type = 2) {
        // A larger seconds_ago gives an earlier start and a negative one a start in the future.
        // The name 甲 makes the cart the player's own; records under 乙 start no countdown.
        return R"({"id":9,"userid":1001,"username":"甲","type":)" + std::to_string(type) +
               R"(,"state":1,"date":")" + local_text(kNow - seconds_ago) + R"("})";
    }
};

TEST_F(EscortRoad, TheEntryIsGatedAndLoadsTheListOnlyTheFirstTime) {
    ASSERT_NO_FATAL_FAILURE(enter_game());
    // Level 9 is the last refused level and 10 the first admitted one, so the two sections test
    // both sides of the limit. The short prefix below covers every escort action, which proves
    // that the refused click asked for nothing at all.
    core::character_services().apply_user_section(test_support::json(R"({"met":0,"lvl":9})"));
    click(main.button("按钮65"));
    EXPECT_NE(core::message_log_text().find("押镖10级后开放。"), std::string::npos);
    EXPECT_EQ(count("m=yb&a="), 0);

    core::character_services().apply_user_section(test_support::json(R"({"met":0,"lvl":10})"));
    ASSERT_NO_FATAL_FAILURE(open_escort());
    EXPECT_EQ(count("m=yb&a=geti&"), 1);
    EXPECT_EQ(count("m=phb&a=phb&time=&type=10&"), 1);
    EXPECT_EQ(count("m=yb&a=get&page=1&"), 1);
    EXPECT_TRUE(escort_panel().reward_cells()[0].has_item());
    EXPECT_EQ(main.button("按钮_开始押镖").caption(), "领取奖励") << "the demo role has a cart";

    // Opening the page again repeats the state and the ranking requests but not the list, so a
    // stale list is renewed only by paging, starting, claiming or robbing.
    ASSERT_NO_FATAL_FAILURE(open_escort());
    EXPECT_EQ(count("m=yb&a=geti&"), 2);
    EXPECT_EQ(count("m=phb&a=phb"), 2);
    EXPECT_EQ(count("m=yb&a=get&"), 1) << "the list loads once in a run";
}

// One start of the own cart. The time elapsed is seconds_ago plus the server's lead, out of a run
// of 100 seconds.
struct Countdown {
    const char* name;
    std::int64_t seconds_ago; // local seconds before the clock
    double offset;            // the server's lead
    const char* after_a_tick;
    // False when the first tick already finds the cart arrived and stops the timer.
    bool still_running;
};

class EscortCountdown : public EscortRoad, public ::testing::WithParamInterface<Countdown> {};

// With a start 25 seconds ago and a lead of 5, 30 seconds have passed and 70 remain, so the first
// tick shows 69. The counter counts down by ticks from there, and the timer's period of 0 marks
// the end.
TEST_P(EscortCountdown, CountsTheOwnCartsHundredSecondsInServerTime) {
    ASSERT_NO_FATAL_FAILURE(enter_game());
    core::globals().server_clock_offset = GetParam().offset;
    escort_panel().show_cart(test_support::json(own_cart(GetParam().seconds_ago)));
    EXPECT_EQ(period("时钟_押镖计次"), 1000);
    EXPECT_EQ(counter(), "0") << "redrawn only by the first tick";
    // State 2 is a cart on its way and 1 a standing one; it is 2 at once, even for a cart that
    // arrived long ago, until a tick settles it.
    EXPECT_EQ(escort_panel().cart_state(), 2);
    tick("时钟_押镖计次");
    EXPECT_EQ(counter(), GetParam().after_a_tick);
    EXPECT_EQ(period("时钟_押镖计次") > 0, GetParam().still_running);
    // No countdown exceeds 100 ticks, so the bound of 120 is never reached by a working one and
    // turns an endless one into failed expectations instead of a hang.
    for (int i = 0; i < 120 && period("时钟_押镖计次") > 0; ++i) {
        tick("时钟_押镖计次");
    }
    EXPECT_EQ(counter(), "0");
    EXPECT_EQ(escort_panel().cart_state(), 1) << "the cart stands once it arrived";
}

// The edges of the range: a start 30 seconds ahead in server time (60 ahead less the lead of 30)
// is held at the full 100 and shows 99, not 129; 5000 seconds ago gives 0, not a negative number;
// and a lead of 0.9 loses its fraction, so 10 seconds have passed and 89 is shown.
INSTANTIATE_TEST_SUITE_P(Starts, EscortCountdown,
                         ::testing::Values(Countdown{"thirty_seconds_in_server_time", 25, 5.0, "69", true},
                                           Countdown{"arrived", 100, 0.0, "0", false},
                                           Countdown{"long_arrived", 5000, 0.0, "0", false},
                                           Countdown{"in_the_future", -60, 30.0, "99", true},
                                           Countdown{"fraction_of_a_lead", 10, 0.9, "89", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// An unreadable date must neither stop the countdown nor count as long past: the full 100 seconds
// remain, and the first tick makes them 99.
TEST_F(EscortRoad, AStartThatIsNoDateCountsFromNow) {
    ASSERT_NO_FATAL_FAILURE(enter_game());
    escort_panel().show_cart(test_support::json(R"({"username":"甲","type":1,"date":"昨天"})"));
    tick("时钟_押镖计次");
    EXPECT_EQ(counter(), "99");
}

// Types outside 1 to 3 are drawn as the nearest one, 0 as 1 and 7 as 3. The robbed mark needs both
// state 0 and a robber's name; the last two records each lack one of these.
TEST_F(EscortRoad, TheSceneShowsTheCartsTypeOwnerAndRobbedMark) {
    ASSERT_NO_FATAL_FAILURE(enter_game());
    struct Cart {
        const char* record;
        int type;
        const char* name;
        std::uint32_t colour;
        const char* mark;
    };
    const Cart carts[] = {
        {R"({"username":"乙","type":0,"state":1})", 1, "乙的[普通镖车]", 0xFFFFFF, ""},
        {R"({"username":"乙","type":7,"state":0,"djname":"丙"})", 3, "乙的[超级镖车]", 0xFF00FF,
         "☆被丙劫镖☆"},
        {R"({"username":"乙","type":2,"state":0,"djname":""})", 2, "乙的[高级镖车]", 0xFFFF, ""},
        {R"({"username":"乙","type":2,"state":1,"djname":"丙"})", 2, "乙的[高级镖车]", 0xFFFF, ""},
    };
    // The records go through the same panel one after another, so the third also proves that the
    // mark left by the second is emptied.
    for (const Cart& c : carts) {
        SCOPED_TRACE(c.record);
        escort_panel().show_cart(test_support::json(c.record));
        EXPECT_EQ(escort_panel().cart_type(), c.type);
        EXPECT_EQ(escort_panel().frame_cart_type(), c.type);
        EXPECT_EQ(escort_panel().cart_name_label().text(), c.name);
        EXPECT_EQ(escort_panel().cart_name_label().text_colour(), c.colour);
        EXPECT_EQ(escort_panel().robbed_label().text(), c.mark);
        if (*c.mark != 0) {
            EXPECT_EQ(escort_panel().robbed_label().text_colour(), c.colour);
        }
    }
    // Another player's cart starts no countdown.
    EXPECT_EQ(period("时钟_押镖计次"), 0);
}

TEST_F(EscortRoad, NoCartShowsFullBarsAndTheStartButton) {
    // Scripted for one request only: opening the page finds no cart, while the state load after
    // the start gets the demo world's answer, which has one. That is why the button then changes
    // to 领取奖励.
    server.on_action_once("yb", "geti", R"({"b":1,"user":{"zhp":4321}})");
    ASSERT_NO_FATAL_FAILURE(enter_game());
    ASSERT_NO_FATAL_FAILURE(open_escort());
    EXPECT_EQ(main.button("按钮_开始押镖").caption(), "开始押镖");
    EXPECT_EQ(escort_panel().own_hp(), 4321);
    EXPECT_EQ(escort_panel().cart_hp(), 4321);
    EXPECT_EQ(counter(), "0");
    EXPECT_EQ(escort_panel().cart_state(), 1);

    // Starting sends the escort, then the state and the list again.
    click(main.button("按钮_开始押镖"));
    EXPECT_EQ(count("m=yb&a=yb&"), 1);
    EXPECT_EQ(count("m=yb&a=geti&"), 2);
    EXPECT_EQ(count("m=yb&a=get&"), 2);
    EXPECT_EQ(main.button("按钮_开始押镖").caption(), "领取奖励");
    EXPECT_FALSE(main.button("按钮_开始押镖").disabled());

    // Claiming logs its text and empties the cart's labels.
    click(main.button("按钮_开始押镖"));
    EXPECT_EQ(count("m=yb&a=getitem&"), 1);
    EXPECT_NE(core::message_log_text().find("押镖完成"), std::string::npos);
    EXPECT_EQ(escort_panel().cart_name_label().text(), "");
    EXPECT_EQ(escort_panel().robbed_label().text(), "");
    // The list has now loaded three times: on opening, after the start and after the claim.
    EXPECT_EQ(count("m=yb&a=get&"), 3);
}

TEST_F(EscortRoad, TheListShowsPagesOfTwelveAndStepsBackWhenRefused) {
    // Refuses page 3 a single time, so the later click to the same page gets the demo world's own
    // answer, an empty but successful page. The two must differ: a refusal steps the number back,
    // an empty page keeps it.
    server.on_once("m=yb&a=get&page=3", R"({"b":0,"t":"没有更多镖车"})");
    ASSERT_NO_FATAL_FAILURE(enter_game());
    ASSERT_NO_FATAL_FAILURE(open_escort());
    EXPECT_EQ(main.label("标签_行会页数4").caption(), "1");
    for (int n = 1; n <= combat::kEscortRows; ++n) {
        SCOPED_TRACE(n);
        // State 1 is a cart that can still be robbed; the button's caption and its disabled state
        // must both follow from it.
        const bool robbable = row(n).record().member("state").as_int64() == 1;
        EXPECT_TRUE(row(n).rob_button().visible());
        EXPECT_EQ(row(n).rob_button().disabled(), !robbable);
        EXPECT_EQ(row(n).rob_button().caption(), robbable ? "劫镖" : "已劫镖");
        // The tag carries the cart's id, which a click on the button sends as the id of the
        // robbery.
        EXPECT_EQ(row(n).rob_button().tag(), row(n).record().member("id").as_text());
    }
    click(main.button("按钮67"));
    EXPECT_EQ(main.label("标签_行会页数4").caption(), "2");
    // Numbers run on across pages: row 3 of page 2 is 12 + 3 = 15.
    EXPECT_EQ(row(3).number_label().text(), "15");
    EXPECT_FALSE(row(5).rob_button().visible()) << "the demo's second page holds four carts";

    click(main.button("按钮67")); // refused: back to page 2, every row empty
    EXPECT_EQ(count("m=yb&a=get&page=3&"), 1);
    EXPECT_EQ(main.label("标签_行会页数4").caption(), "2");
    EXPECT_EQ(escort_panel().list_page(), 2);
    for (int n = 1; n <= combat::kEscortRows; ++n) {
        EXPECT_FALSE(row(n).rob_button().visible()) << n;
        EXPECT_EQ(row(n).name_label().text(), "") << n;
    }
    click(main.button("按钮67")); // an empty page: shown as it is
    EXPECT_EQ(main.label("标签_行会页数4").caption(), "3");
    EXPECT_FALSE(row(1).rob_button().visible());

    // Two clicks lead from page 3 to page 1; the other two must leave it there without asking for
    // a page 0.
    for (int i = 0; i < 4; ++i) {
        click(main.button("按钮66"));
    }
    EXPECT_EQ(main.label("标签_行会页数4").caption(), "1");
    EXPECT_EQ(count("m=yb&a=get&page=0"), 0);
}

TEST_F(EscortRoad, ARowOfAnotherTypeShowsTheBareOwnerInWhite) {
    // The list keeps an unknown type as it came, 9 here, unlike the scene, which would draw such a
    // cart as type 3.
    server.on_action_once("yb", "get", R"({"b":1,"yb":[{"id":5,"username":"乙","type":9,"state":1}]})");
    ASSERT_NO_FATAL_FAILURE(enter_game());
    ASSERT_NO_FATAL_FAILURE(open_escort());
    EXPECT_EQ(row(1).name_label().text(), "乙");
    EXPECT_EQ(row(1).name_label().text_colour(), 0xFFFFFFu);
    EXPECT_EQ(row(1).cart_type(), 9);
}

TEST_F(EscortRoad, ARobberyIsReplayedWithBothBarsAndReloadsTheList) {
    ASSERT_NO_FATAL_FAILURE(enter_game());
    ASSERT_NO_FATAL_FAILURE(open_escort());
    // Taken after opening, so that only the reload caused by the robbery is counted below.
    const int lists = count("m=yb&a=get&");
    click(row(1).rob_button());
    EXPECT_EQ(count("m=yb&a=pk&id=" + row(1).rob_button().tag() + "&"), 1);
    EXPECT_TRUE(escort_panel().is_fighting());
    EXPECT_TRUE(combat::fight_replay().bars_attached());
    EXPECT_EQ(combat::fight_replay().enemy_name(), "镖师");
    EXPECT_EQ(main.timer("时钟_幻境").period(), 200);
    // The list reloads while the fight still replays, not at its end.
    EXPECT_EQ(count("m=yb&a=get&"), lists + 1);
    EXPECT_EQ(escort_panel().cart_name_label().text(), "孤狼的[普通镖车]") << "the robbed cart on the scene";

    // While it replays: robbing, 我的镖车 and the state load are refused.
    click(row(2).rob_button());
    click(main.button("按钮_开始押镖1"));
    escort_panel().load_state();
    // Both counts stand where they were before the refused calls: one robbery, and the one state
    // load from opening the page.
    EXPECT_EQ(count("m=yb&a=pk"), 1);
    EXPECT_EQ(count("m=yb&a=geti&"), 1);
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
    ASSERT_TRUE(wait_until([] { return !escort_panel().is_fighting(); }, 5000));
    EXPECT_FALSE(core::is_fight_running());
}

TEST_F(EscortRoad, ARobberyWithoutFightLinesOrIdSendsOrReloadsNothing) {
    // A success that brings a cart but no fight: no replay may start, the busy flag must fall and
    // the list is not reloaded.
    server.on_action_once("yb", "pk", R"({"b":1,"t":"镖车已到达","ybone":{"username":"乙","type":1}})");
    ASSERT_NO_FATAL_FAILURE(enter_game());
    ASSERT_NO_FATAL_FAILURE(open_escort());
    const int lists = count("m=yb&a=get&");
    // An id of 0 or below is dropped before any request is made.
    escort_panel().rob(0);
    escort_panel().rob(-4);
    EXPECT_EQ(count("m=yb&a=pk"), 0);
    click(row(1).rob_button());
    EXPECT_EQ(count("m=yb&a=pk"), 1);
    EXPECT_FALSE(escort_panel().is_fighting());
    EXPECT_EQ(count("m=yb&a=get&"), lists);
    EXPECT_FALSE(row(1).rob_button().disabled()) << "the row's cart decides again";
}

TEST_F(EscortRoad, ASecondClickWhileTheRobberyIsAskedForSendsNothing) {
    // The answer waits until the second click has been made.
    test_support::AnswerGate gate;
    // Set for every robbery request, not just one, so a wrongly sent second request would be
    // answered as well and show up in the count.
    server.on("m=yb&a=pk", gate.hold(R"({"b":1,"ybone":{"username":"乙","type":1}})"));
    ASSERT_NO_FATAL_FAILURE(enter_game());
    ASSERT_NO_FATAL_FAILURE(open_escort());
    const platform::Button button = row(1).rob_button();
    QObject guard; // the timer must not outlive the gate it opens
    // The first click does not return until its answer comes, so the second has to be made from a
    // timer while events are processed. The gate opens only after it; opened earlier, the first
    // request could finish and the second click would be a legitimate new robbery.
    QTimer::singleShot(150, &guard, [&gate, button] {
        click(button);
        gate.open();
    });
    click(button); // the second click arrives while this one waits
    EXPECT_EQ(count("m=yb&a=pk"), 1);
}

TEST_F(EscortRoad, ARowOpensItsOwnersProfileAndAnEmptyRowNobodys) {
    ASSERT_NO_FATAL_FAILURE(enter_game());
    ASSERT_NO_FATAL_FAILURE(open_escort());
    const std::int64_t owner = row(2).record().member("userid").as_int64();
    EXPECT_EQ(escort_panel().rows_click(row(2).x() + 1, row(2).y() + 35), 1) << "the box runs 40 down";
    // The profile request may go out after the click has returned, so it is waited for.
    ASSERT_TRUE(wait_until([this] { return count("m=user&a=look") > 0; }, 3000));
    EXPECT_EQ(count("m=user&a=look&id=" + std::to_string(owner) + "&"), 1);

    click(main.button("按钮67"));
    // Page 2 holds four carts, so row 9 is empty. The click still returns 1, as on a filled row;
    // only the missing request tells the two apart.
    EXPECT_EQ(escort_panel().rows_click(row(9).x() + 1, row(9).y() + 1), 1);
    // Gives a request that was queued by the click the chance to go out before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("m=user&a=look"), 1) << "an empty row opens nobody";
}

} // namespace
