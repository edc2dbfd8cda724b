// Idle hunting on the entered main window: the start and stop requests, the
// state the answers' "guaji" sets, the hunting clock against the server's
// start time and the hours cap.
#include "combat/combat_globals.h"
#include "combat/map_battle_panel.h"
#include "core/core_data.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "tests/support/map_battle_road.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using combat::map_battle_panel;

class IdleHunting : public test_support::MapBattleRoad {
protected:
    IdleHunting() : MapBattleRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // A hunt on map 3 that began `elapsed` seconds before the fixed clock,
    // on a server clock equal to ours.
    std::string hunting_user(std::int64_t elapsed, const std::string& more = "") const {
        // `more` is put in right before the closing brace, so it has to begin with a comma.
        return R"({"severtime":")" + local_text(kNow) + R"(","guajitime":")" + local_text(kNow - elapsed) +
               R"(","guajimap":3,"guaji":1)" + more + "}";
    }
    std::uint32_t clock_colour() const { return main.label("标签_挂机时间").text_colour(); }
};

TEST_F(IdleHunting, StartSendsTheMapAndTheAnswerRunsTheClockStopEndsIt) {
    // Registered before the click that uses it. The answer says the hunt began 3600 seconds ago,
    // which is why the first tick below shows 01:00:01 and not 00:00:01.
    server.on_action_once("fight", "guaji", R"({"b":1,"t":"开始挂机","user":)" + hunting_user(3600) + "}");
    ASSERT_NO_FATAL_FAILURE(enter(3));
    click_main("按钮_开始挂机");
    EXPECT_EQ(game_bodies(), std::vector<std::string>{"m=fight&a=guaji&id=3"});
    EXPECT_NE(core::message_log_text().find("<黄>开始挂机！"), std::string::npos);
    EXPECT_EQ(map_battle_panel().battle_state(), 1);
    EXPECT_EQ(caption("按钮_开始挂机"), "结束挂机");
    EXPECT_FALSE(main.button("按钮_开始挂机").disabled());
    EXPECT_EQ(period("时钟_刷新挂机时间"), 1000);
    EXPECT_EQ(period("时钟_地图"), 1000);
    EXPECT_EQ(map_battle_panel().hero().state(), combat::HeroWalkerSprite::searching);
    // The names must come from the map table's entry for the hunted map, the same source the scene
    // spawns its figures from.
    const auto map = core::core_data_tables().map_table.element(3);
    EXPECT_EQ(map_battle_panel().monster_names(), combat::monster_names_of(map));
    ASSERT_FALSE(map_battle_panel().monster_names().empty());

    tick("时钟_刷新挂机时间");
    EXPECT_EQ(label("标签_挂机时间"), "挂机：01:00:01");
    tick("时钟_刷新挂机时间");
    EXPECT_EQ(label("标签_挂机时间"), "挂机：01:00:02");

    // A server clock ten minutes ahead counts them in; each "guaji" 1 counts again.
    apply_user(R"({"severtime":")" + local_text(kNow + 600) + R"(","guaji":1})");
    // This answer brings no start time, so the earlier one still holds: 3600 + 600 seconds make
    // 01:10:00, and this tick adds one. The two seconds ticked before are not carried over.
    tick("时钟_刷新挂机时间");
    EXPECT_EQ(label("标签_挂机时间"), "挂机：01:10:01");

    // The same button ends a running hunt, and the request to stop names no map.
    click_main("按钮_开始挂机");
    EXPECT_EQ(game_bodies().back(), "m=fight&a=guajioff");
    EXPECT_EQ(map_battle_panel().battle_state(), 0);
    EXPECT_EQ(label("标签_挂机时间"), "状态：空闲中");
    EXPECT_EQ(caption("按钮_开始挂机"), "开始挂机");
    EXPECT_EQ(period("时钟_刷新挂机时间"), 0);
    EXPECT_EQ(period("时钟_地图"), 0);
    EXPECT_EQ(map_battle_panel().hero().state(), combat::HeroWalkerSprite::resting);
    EXPECT_NE(core::message_log_text().find("<黄>挂机已结束"), std::string::npos);
}

TEST_F(IdleHunting, AFailedRequestLeavesTheStateAndAStartTimeThatIsNoDateCountsFromZero) {
    // A refusal carries no user section, so nothing may change: no state, caption or clock, and
    // the button must be usable again.
    server.on_action_once("fight", "guaji", R"({"b":0,"t":"等级不足"})");
    ASSERT_NO_FATAL_FAILURE(enter(3));
    click_main("按钮_开始挂机");
    EXPECT_EQ(map_battle_panel().battle_state(), 0);
    EXPECT_EQ(caption("按钮_开始挂机"), "开始挂机");
    EXPECT_EQ(period("时钟_刷新挂机时间"), 0);
    EXPECT_FALSE(main.button("按钮_开始挂机").disabled());

    // The empty start time cannot be read as a date; the count starts at 0 and the first tick
    // makes it 1.
    apply_user(R"({"guajitime":"","guajimap":3,"guaji":1})");
    tick("时钟_刷新挂机时间");
    EXPECT_EQ(label("标签_挂机时间"), "挂机：00:00:01");
}

TEST_F(IdleHunting, TheHoursCapShowsAFullHuntInChangingColoursUntilStopped) {
    // Used only by the click near the end of the test, which stops the hunt.
    server.on_action_once("fight", "guajioff", R"({"b":1,"t":"停了","user":{"guaji":0}})");
    ASSERT_NO_FATAL_FAILURE(enter(3));
    const std::set<std::uint32_t> colours = {0xFF, 0xFF00, 0xFF00FF, 0xFFFF00, 0xFFFF};
    struct Case {
        const char* what;
        const char* caps; // user sections applied after the hunt's, in order
        std::int64_t elapsed;
        const char* shown;
    };
    // Eight hours are 28800 seconds, and the tick adds one before the text is shown: 28798 gives
    // 07:59:59, while 28799 reaches the cap. Without a cap 90001 seconds show as one day and
    // 01:00:01. A cap of -3 is ignored, so the 8 sent before it stays.
    const Case cases[] = {
        {"one second short", R"({"vipguaji":8})", 28798, "挂机：07:59:59"},
        {"at the cap", R"({"vipguaji":8})", 28799, "挂机：已挂满8小时"},
        {"no cap", R"({"vipguaji":0})", 90000, "挂机：1天 01:00:01"},
        {"a negative cap keeps the cap", R"({"vipguaji":8}|{"vipguaji":-3})", 40000, "挂机：已挂满8小时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apply_user(hunting_user(c.elapsed));
        const std::string caps = c.caps;
        for (std::size_t start = 0; start < caps.size();) {
            // At the last section find() gives npos, which min() turns into the text's length;
            // start then moves past the end and the loop stops.
            const std::size_t end = std::min(caps.find('|', start), caps.size());
            apply_user(caps.substr(start, end - start));
            start = end + 1;
        }
        tick("时钟_刷新挂机时间");
        EXPECT_EQ(label("标签_挂机时间"), c.shown);
    }

    // Full: a colour of the five on every tick, drawn anew each time.
    std::set<std::uint32_t> seen;
    // The last case left the hunt over its cap, so these ticks keep showing the full text.
    for (int i = 0; i < 20; ++i) {
        tick("时钟_刷新挂机时间");
        EXPECT_TRUE(colours.contains(clock_colour())) << std::hex << clock_colour();
        seen.insert(clock_colour());
    }
    // Draws may repeat, so twenty ticks are asked for only three different colours, not all five.
    EXPECT_GE(seen.size(), 3u);

    // Stopping brings the clock's colour back, whatever the answer shows.
    for (int i = 0; i < 20 && clock_colour() == 0xFFFF; ++i) {
        tick("时钟_刷新挂机时间");
    }
    // 0xFFFF is both one of the five colours and the one stopping restores. Starting from another
    // colour makes sure the check after the click sees a real change.
    ASSERT_NE(clock_colour(), 0xFFFFu);
    click_main("按钮_开始挂机");
    EXPECT_EQ(clock_colour(), 0xFFFFu);
    EXPECT_EQ(label("标签_挂机时间"), "状态：空闲中");
}

TEST_F(IdleHunting, TheStartButtonDoesNothingDuringABossReplay) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    click_main("按钮_挑战BOSS");
    ASSERT_EQ(map_battle_panel().battle_state(), 2);
    // Counted after the boss request has gone out, so only a request from the start button would
    // raise the number.
    const std::size_t sent = game_bodies().size();
    click_main("按钮_开始挂机");
    EXPECT_EQ(game_bodies().size(), sent);
    EXPECT_EQ(map_battle_panel().battle_state(), 2);
    EXPECT_FALSE(main.button("按钮_开始挂机").disabled());
}

TEST_F(IdleHunting, TheDemoWorldStartsAndStopsAHuntOnTheShownMap) {
    ASSERT_NO_FATAL_FAILURE(enter(4));
    click_main("按钮_开始挂机");
    EXPECT_EQ(map_battle_panel().battle_state(), 1);
    EXPECT_EQ(map_battle_panel().hunting_map(), 4);
    tick("时钟_刷新挂机时间");
    EXPECT_EQ(label("标签_挂机时间"), "挂机：00:00:01");
    click_main("按钮_开始挂机");
    EXPECT_EQ(map_battle_panel().battle_state(), 0);
    // The extra parentheses keep the macro from taking the comma inside the braces as one between
    // its arguments.
    EXPECT_EQ(game_bodies(), (std::vector<std::string>{"m=fight&a=guaji&id=4", "m=fight&a=guajioff"}));
}

} // namespace
