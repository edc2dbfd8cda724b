// The map-boss fight on the entered main window: the challenge, its replay
// on the battle clock into the bars and the fight log, the finish that
// applies the kept answer, the automatic repeat, the guards and the sweep.
#include "combat/combat_globals.h"
#include "combat/map_battle_panel.h"
#include "core/message_log.h"
#include "core/sound_effect.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "tests/support/map_battle_road.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using combat::map_battle_panel;

// The process text is pasted into the JSON array as it stands, so callers pass items already
// quoted and separated by commas, such as "1|100","2|150". A result of 1 ends in the victory line
// and 2 in the defeat line. The default user section carries the challenge count that the button
// shows after the finish.
std::string fight_answer(const std::string& process, int result = 1,
                         const std::string& user = R"({"mapboss":"1"})") {
    return R"({"b":1,"t":"打完了","user":)" + user + R"(,"fight":{"process":[)" + process + R"(],"result":)" +
           std::to_string(result) + "}}";
}

// Each test enters the map, clicks the challenge and then drives the replay through the hunting
// clock, by direct ticks or by the event loop. The battle states seen here are 0 for idle, 1 for
// hunting and 2 for a running replay.
class MapBossFight : public test_support::MapBattleRoad {
protected:
    MapBossFight() : MapBattleRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // This refers to the live global list, so its size and contents change with each tick; copy
    // the size first when comparing before and after.
    static const std::vector<std::string>& log_lines() { return combat::combat_globals().battle_log_lines; }
    // Looks for a part of a line, since the lines carry markup and other text around it. A line
    // already pushed out of the kept five is not found.
    bool log_has(const std::string& text) const {
        for (const std::string& line : log_lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // The limit keeps a replay that does not end from hanging the test; the state check after the
    // call then fails instead. A fight needs one tick more than it has process lines, so the limit
    // must stay above that.
    void tick_until_idle(int most = 20) {
        for (int i = 0; i < most && map_battle_panel().battle_state() == 2; ++i) {
            tick("时钟_刷新挂机时间");
        }
    }
};

TEST_F(MapBossFight, ThreeLinesReplayOnePerTickAndTheAnswerWaitsForTheFourth) {
    server.on_action_once("fight", "fight", fight_answer(R"("1|100","2|150","1|50")"));
    ASSERT_NO_FATAL_FAILURE(enter(3));
    auto& panel = map_battle_panel();
    // The 3 here matters for the finish: the queued answer says 1, which a plain countdown from 3
    // would not give, so the later caption can only come from the answer.
    ASSERT_EQ(caption("按钮_挑战BOSS"), "挑战BOSS(剩3)次");
    click_main("按钮_挑战BOSS");
    EXPECT_EQ(game_bodies(), std::vector<std::string>{"m=fight&a=fight&id=3"});
    // The button is free again once the request is answered, although the replay still runs. A
    // second challenge is held back by the battle state, not by a disabled button.
    EXPECT_FALSE(main.button("按钮_挑战BOSS").disabled());
    EXPECT_EQ(panel.battle_state(), 2);
    EXPECT_EQ(label("标签_挂机时间"), "状态：挑战BOSS中");
    EXPECT_EQ(period("时钟_刷新挂机时间"), 500);
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_NE(log_lines()[0].find("BOSS遭遇战开始："), std::string::npos);

    // Read before the first tick, because the bar's current value falls during the replay and the
    // expected values are worked out from the full one.
    const double boss_max = panel.boss_hp_bar().max();
    const std::string hero = "<黄>" + panel.hero_name() + "<白>";
    // The number before the bar in a process item names the striker: 1 is the hero hitting the
    // boss, 2 the boss hitting the hero. Damage dealt is marked red and damage taken green.
    const std::string lines[] = {
        hero + " 攻击 " + panel.boss_title() + " 造成 <头><红>100<尾><白> 点伤害。",
        panel.boss_title() + " 攻击 " + hero + " 造成 <头><绿>150<尾><白> 点伤害。",
        hero + " 攻击 " + panel.boss_title() + " 造成 <头><红>50<尾><白> 点伤害。",
    };
    for (int i = 0; i < 3; ++i) {
        tick("时钟_刷新挂机时间");
        // The opening line plus one for each tick so far: after the first tick (i = 0) there are
        // two.
        ASSERT_EQ(log_lines().size(), static_cast<std::size_t>(i + 2));
        EXPECT_NE(log_lines().back().find(lines[i]), std::string::npos) << log_lines().back();
        EXPECT_EQ(caption("按钮_挑战BOSS"), "挑战BOSS(剩3)次") << "nothing of the answer yet";
    }
    // The hero's two hits add up, 100 + 50 = 150, while the boss landed a single 150, which leaves
    // the hero 3200 - 150 = 3050.
    EXPECT_EQ(panel.boss_hp_bar().current(), boss_max - 150);
    EXPECT_EQ(panel.hero_hp(), 3200 - 150);
    EXPECT_EQ(panel.hero().hp_bar().current(), 3050);
    EXPECT_EQ(panel.battle_state(), 2);

    // No process line is left for this tick, so it ends the replay: the state goes back to idle,
    // the clock stops and the kept answer is applied.
    tick("时钟_刷新挂机时间");
    EXPECT_EQ(panel.battle_state(), 0);
    EXPECT_EQ(caption("按钮_挑战BOSS"), "挑战BOSS(剩1)次");
    EXPECT_EQ(period("时钟_刷新挂机时间"), 0);
    EXPECT_EQ(label("标签_挂机时间"), "状态：空闲中");
    // The bar's maximum is a double, and std::to_string would print it with six decimals, hence
    // the cast to a whole number.
    const std::string summary = "我方气血(<蓝>3050<白>)，" + panel.boss_title() + "气血(<红>" +
                                std::to_string(static_cast<long long>(boss_max - 150)) + "<白>)。";
    // The finish adds two lines, the summary and the verdict, which makes 1 + 3 + 2 = 6 in all,
    // one more than the log keeps.
    EXPECT_TRUE(log_has("战斗结束，" + summary));
    EXPECT_TRUE(log_has("战斗胜利！"));
    // Five lines are kept: the opening line has gone.
    EXPECT_EQ(log_lines().size(), 5u);
    EXPECT_FALSE(log_has("BOSS遭遇战开始："));
    const std::string log = core::message_log_text();
    EXPECT_LT(log.find(summary), log.find("打完了"));
    // After the summary has used the reduced values, both bars are filled up again for the next
    // fight.
    EXPECT_EQ(panel.boss_hp_bar().current(), boss_max);
    EXPECT_EQ(panel.hero().hp_bar().current(), 3200);
    EXPECT_NE(main.rich_text_box("超级编辑框2").plain_text().find("战斗胜利！"), std::string::npos);
}

TEST_F(MapBossFight, TheClockPacesTheReplayHalfASecondPerLine) {
    server.on_action_once("fight", "fight", fight_answer(R"("1|100","2|150","1|50")"));
    ASSERT_NO_FATAL_FAILURE(enter(3));
    click_main("按钮_挑战BOSS");
    QElapsedTimer clock;
    clock.start();
    // A busy machine only makes ticks later: four ticks take at least about
    // four periods, and the lines come in order, one per tick.
    std::vector<std::size_t> counts;
    // The replay runs on the real timer here, so events must be processed for it to advance; the
    // ten seconds only stop a replay that hangs.
    while (map_battle_panel().battle_state() == 2 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Only changes of the line count are noted, so the list holds the steps of the log and not
        // one entry for every pass of the loop.
        if (counts.empty() || counts.back() != log_lines().size()) {
            counts.push_back(log_lines().size());
        }
    }
    const qint64 took = clock.elapsed();
    ASSERT_EQ(map_battle_panel().battle_state(), 0);
    // Four periods of 500 ms make 2000. The bound is lower because the stopwatch starts after the
    // click, when the first period is already running.
    EXPECT_GE(took, 1800);
    EXPECT_EQ(counts.front(), 1u);
    for (std::size_t i = 1; i < counts.size(); ++i) {
        EXPECT_LE(counts[i], counts[i - 1] + 2) << "a line per tick, two at the finish";
    }
}

TEST_F(MapBossFight, AHeroHitBelowZeroShowsZeroAndALossSoundsByTheHerosSex) {
    for (int i = 0; i < 3; ++i) {
        // One answer is queued for each case below. The hit of 150 exceeds the 100 health set
        // there, and the bare "1" is an item without damage.
        server.on_action_once("fight", "fight", fight_answer(R"("2|150","1")", 2));
    }
    ASSERT_NO_FATAL_FAILURE(enter(3));
    std::vector<int> sounds;
    core::set_sound_effect_listener([&](int n) { sounds.push_back(n); });
    // General sound stays on for all the cases, so the silence of the first one is due to the
    // death sound box alone.
    main.check_box("选择框_设置音效").set_checked(true);
    struct Case {
        bool death_sound;
        int sex;
        std::vector<int> heard;
    };
    const Case cases[] = {{false, 2, {}}, {true, 2, {13}}, {true, 1, {9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sex);
        sounds.clear();
        main.check_box("选择框_设置死亡音效").set_checked(c.death_sound);
        // The health is set anew for each case, since the fight before left the hero at zero. 100
        // - 150 would be -50, and both the number and the bar must stop at 0.
        apply_user(R"({"zhp":100,"sex":)" + std::to_string(c.sex) + "}");
        click_main("按钮_挑战BOSS");
        tick("时钟_刷新挂机时间");
        EXPECT_EQ(map_battle_panel().hero_hp(), 0);
        EXPECT_EQ(map_battle_panel().hero().hp_bar().current(), 0);
        // Checks the text drawn on the canvas as well, since the bar's stored value alone would
        // not show what the player reads.
        const platform::SpriteCanvas scene(main.control("动画框1"));
        EXPECT_EQ(scene.object_state(map_battle_panel().hero().hp_bar().text_objects()[6])->text, "0/100");
        // A line without damage passes its tick without a line.
        const std::size_t lines = combat::combat_globals().battle_log_lines.size();
        tick("时钟_刷新挂机时间");
        EXPECT_EQ(combat::combat_globals().battle_log_lines.size(), lines);
        // Two items have been played, so the third tick is the finish, where the defeat line and
        // the sound come.
        tick("时钟_刷新挂机时间");
        ASSERT_EQ(map_battle_panel().battle_state(), 0);
        EXPECT_TRUE(log_has("战斗失败！"));
        EXPECT_EQ(sounds, c.heard);
    }
    // The listener writes into the local vector by reference, so it is removed before that vector
    // goes out of scope.
    core::set_sound_effect_listener(nullptr);
}

TEST_F(MapBossFight, TheTickedBoxChallengesAgainUntilAnAnswerLacksTheFight) {
    // The answers are used up in this order, one for each challenge; the third has no fight
    // section and so breaks the chain.
    server.on_action_once("fight", "fight", fight_answer(R"("1|10")"));
    server.on_action_once("fight", "fight", fight_answer(R"("1|20")"));
    server.on_action_once("fight", "fight", R"({"b":1,"t":"次数不足"})");
    ASSERT_NO_FATAL_FAILURE(enter(3));
    main.check_box("选择框_设置自动BOSS").set_checked(true);
    click_main("按钮_挑战BOSS");
    tick("时钟_刷新挂机时间");
    // This tick finishes the first fight and sends the next challenge in the same step, so the
    // state is already 2 again and the panel holds the second answer's lines.
    tick("时钟_刷新挂机时间");
    EXPECT_EQ(map_battle_panel().battle_state(), 2) << "the next challenge follows the finish";
    EXPECT_EQ(map_battle_panel().boss_fight_lines(), std::vector<std::string>{"1|20"});
    tick("时钟_刷新挂机时间");
    tick("时钟_刷新挂机时间");
    EXPECT_EQ(map_battle_panel().battle_state(), 0);
    EXPECT_EQ(plain_boxes, std::vector<std::string>{"获取战斗数据出错！"});
    // Exactly three requests: the failed answer shows its message box and is not followed by a
    // fourth challenge, though the box is still ticked.
    EXPECT_EQ(game_bodies(), std::vector<std::string>(3, "m=fight&a=fight&id=3"));
}

TEST_F(MapBossFight, AFightWhileHuntingEndsAsTheAnswersGuajiSays) {
    struct Case {
        const char* user;
        int state;
        const char* button;
        int clock;
    };
    // The third answer leaves guaji out and counts as not hunting, even though the user data
    // applied just before the fight said 1.
    const Case cases[] = {
        {R"({"mapboss":"1","guaji":1})", 1, "结束挂机", 1000},
        {R"({"mapboss":"1","guaji":0})", 0, "开始挂机", 0},
        {R"({"mapboss":"1"})", 0, "开始挂机", 0},
    };
    for (const Case& c : cases) {
        server.on_action_once("fight", "fight", fight_answer(R"("1|10")", 1, c.user));
    }
    ASSERT_NO_FATAL_FAILURE(enter(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Puts the player back into hunting for each round, since the round before may have ended
        // idle.
        apply_user(R"({"guajitime":")" + local_text(kNow) + R"(","guajimap":3,"guaji":1})");
        ASSERT_EQ(map_battle_panel().battle_state(), 1);
        click_main("按钮_挑战BOSS");
        ASSERT_EQ(map_battle_panel().battle_state(), 2) << "hunting does not block a challenge";
        EXPECT_EQ(period("时钟_地图"), 1000) << "the scene keeps moving";
        tick_until_idle();
        EXPECT_EQ(map_battle_panel().battle_state(), c.state);
        EXPECT_EQ(caption("按钮_开始挂机"), c.button);
        EXPECT_EQ(period("时钟_刷新挂机时间"), c.clock);
        // The map clock shares the expected period: it runs on at 1000 when hunting resumes and
        // stops with it at 0.
        EXPECT_EQ(period("时钟_地图"), c.clock);
    }
}

TEST_F(MapBossFight, GuardsAndSweepCounts) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    // A second challenge during the replay, a sweep while not idle.
    click_main("按钮_挑战BOSS");
    ASSERT_EQ(map_battle_panel().battle_state(), 2);
    click_main("按钮_挑战BOSS");
    EXPECT_NE(core::message_log_text().find("<黄>战斗结束后再点！"), std::string::npos);
    click_main("按钮37");
    EXPECT_NE(core::message_log_text().find("<黄>当前状态不允许挑战BOSS！"), std::string::npos);
    // Only the first challenge went out; both refused clicks end in a log line without a request.
    EXPECT_EQ(game_bodies().size(), 1u);
    // The sweep is refused in any state but idle, so the replay has to end before the typed counts
    // can be tried.
    tick_until_idle();

    struct Case {
        const char* typed;
        std::optional<std::string> sent;
    };
    // A typed count is cut to a whole number, 2.9 to 2, and whatever does not come to at least 1
    // is refused before sending.
    const Case cases[] = {
        {"0", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-4", std::nullopt},
        {"2.9", "m=fight&a=bosssd&id=3&num=2"},
        {"10", "m=fight&a=bosssd&id=3&num=10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied for each case, so a message found below cannot stem from the case before.
        core::reset_message_log();
        const std::size_t before = game_bodies().size();
        main.edit_box("编辑框_扫荡次数").set_text(c.typed);
        click_main("按钮37");
        const auto after = game_bodies();
        if (c.sent) {
            ASSERT_EQ(after.size(), before + 1);
            EXPECT_EQ(after.back(), *c.sent);
            EXPECT_NE(core::message_log_text().find("扫荡完成"), std::string::npos);
            // The first sweep leaves 0 on the button, yet the next case still sends its 10: the
            // client does not hold the typed count against the challenges left.
            EXPECT_EQ(caption("按钮_挑战BOSS"), "挑战BOSS(剩0)次");
        } else {
            EXPECT_EQ(after.size(), before);
            EXPECT_NE(core::message_log_text().find("输入的扫荡次数错误！"), std::string::npos);
        }
        // Holds on both ways out, after an answered request and after a refused count.
        EXPECT_FALSE(main.button("按钮37").disabled());
    }
}

// No answer is queued, so the demo world's own applies: seven lines, hence eight ticks, well
// within the limit of tick_until_idle.
TEST_F(MapBossFight, TheDemoWorldFightReplaysAndFinishes) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    click_main("按钮_挑战BOSS");
    ASSERT_EQ(map_battle_panel().battle_state(), 2);
    EXPECT_EQ(map_battle_panel().boss_fight_lines().size(), 7u);
    tick_until_idle();
    EXPECT_EQ(map_battle_panel().battle_state(), 0);
    EXPECT_EQ(caption("按钮_挑战BOSS"), "挑战BOSS(剩2)次");
    EXPECT_TRUE(log_has("战斗胜利！"));
}

} // namespace
