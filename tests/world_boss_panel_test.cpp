// The world boss on the entered main window: the level gate, the load with
// its stamp, the challenge with its one retry per click while "自动" is
// ticked, the repeat limit and the count the challenge button empties.
#include "combat/fight_replay.h"
#include "combat/legend_tower_panel.h"
#include "combat/world_boss_panel.h"
#include "core/fight_state.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "tests/support/map_battle_road.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using combat::world_boss_panel;

// A "b" of 0 marks a refused request, here a fight that did not take place.
constexpr const char* kFailed = R"({"b":0,"t":"不行"})";

// The fight has an empty "process", so its replay has no steps to show and ends on the first tick.
// The level and the hit points differ from those in the load answer, so a test can tell which
// answer reached the panel.
std::string fight_answer(int result) {
    return R"({"b":1,"t":"打完了","boss_lvl":12,"boss_hp":90000,"fight":{"process":[],"result":)" +
           std::to_string(result) + "}}";
}

class WorldBoss : public test_support::MapBattleRoad {
protected:
    WorldBoss() : MapBattleRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    std::size_t boss_fights() const {
        std::size_t n = 0;
        for (const std::string& body : game_bodies()) {
            // The whole body must match, so the load and ranking requests are left out of the
            // count.
            n += body == "m=boss&a=fight" ? 1 : 0;
        }
        return n;
    }
};

TEST_F(WorldBoss, TheLevelGateAndTheFirstLoad) {
    // The answer has to be queued before the click that asks for it.
    server.on_action_once("boss", "load",
                          R"({"b":1,"time":"55","boss_lvl":7,"boss_hp":80000,"boss_zhp":40000,"phb":[]})");
    ASSERT_NO_FATAL_FAILURE(enter());
    apply_user(R"({"met":0,"lvl":29})");
    click_main("按钮_世界BOSS");
    // At level 29 the click sends nothing at all, not even the ranking request.
    EXPECT_TRUE(game_bodies().empty());
    apply_user(R"({"lvl":30})");
    click_main("按钮_世界BOSS");
    const auto bodies = game_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The first load has no stamp yet and sends "time" empty. The stamp "55" from the answer is
    // kept on the load board, as checked at the end.
    EXPECT_EQ(bodies[0], "m=boss&a=load&time=");
    EXPECT_EQ(bodies[1], "m=phb&a=phb&time=&type=14");
    auto& panel = world_boss_panel();
    EXPECT_EQ(panel.boss_level(), 7);
    EXPECT_EQ(panel.counter().shown_text(), "7");
    // "boss_hp" fills the maximum and "boss_zhp" the current value, so 80000 and 40000 show a bar
    // that is half full.
    EXPECT_EQ(panel.enemy_hp_bar().max(), 80000);
    EXPECT_EQ(panel.enemy_hp_bar().current(), 40000);
    EXPECT_EQ(panel.load_board().stamp, "55");
}

TEST_F(WorldBoss, TwoFailedFightsAfterOneClickRetryOnceAndStayBusyMeanwhile) {
    // Two refusals are queued, one for the click and one for its retry. A second retry would raise
    // the count above 2.
    server.on_action_once("boss", "fight", kFailed);
    server.on_action_once("boss", "fight", kFailed);
    ASSERT_NO_FATAL_FAILURE(enter());
    main.check_box("选择框_设置自动BOSS1").set_checked(true);

    // Samples taken while the one retry waits.
    std::vector<bool> busy;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // The tag says that the retry has been used up, and a count of 1 says that it has not been
        // sent yet. Together they pick out the wait between the two requests.
        if (main.check_box("选择框_设置自动BOSS1").tag() == "已经使用" && boss_fights() == 1) {
            busy.push_back(core::is_fight_running());
        }
    });
    sampler.start(50);
    // The sampler can fire only while this call processes events, so the whole wait and the retry
    // pass inside it.
    click_main("按钮_开始押镖3");
    sampler.stop();
    EXPECT_EQ(boss_fights(), 2u);
    // Without a sample the loop below would pass without checking anything.
    ASSERT_FALSE(busy.empty());
    for (const bool b : busy) {
        EXPECT_TRUE(b);
    }
    EXPECT_FALSE(world_boss_panel().is_fighting());
    EXPECT_FALSE(main.button("按钮_开始押镖3").disabled());
}

TEST_F(WorldBoss, TheLimitUnticksTheBoxAndAClickEmptiesTheCount) {
    for (int i = 0; i < 3; ++i) {
        server.on_action_once("boss", "fight", fight_answer(1));
    }
    ASSERT_NO_FATAL_FAILURE(enter());
    main.check_box("选择框_设置自动BOSS1").set_checked(true);
    main.edit_box("编辑框_世界boss挑战次数").set_text("3");
    click_main("按钮_开始押镖3");
    // One click starts the whole series. Each tick ends one replay and the next fight starts from
    // it, so a fight is running before each of the three ticks and none after the last.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(core::is_fight_running());
        tick("时钟_幻境");
    }
    EXPECT_EQ(boss_fights(), 3u);
    EXPECT_EQ(label("标签_世界boss挑战次数"), "已挑战3次");
    EXPECT_FALSE(main.check_box("选择框_设置自动BOSS1").checked());
    EXPECT_FALSE(world_boss_panel().is_fighting());
    EXPECT_EQ(world_boss_panel().boss_level(), 12);
    EXPECT_EQ(world_boss_panel().enemy_hp_bar().max(), 90000);

    // The box is now unticked and the count still stands at 3. This click clears both the label
    // and the stored count.
    click_main("按钮_开始押镖3");
    EXPECT_EQ(label("标签_世界boss挑战次数"), "");
    EXPECT_EQ(world_boss_panel().challenge_count(), 0);
}

TEST_F(WorldBoss, AnAnswerWithoutAFightLeavesTheBossBarsOutOfLaterFights) {
    // The request succeeds but brings no "fight". The panel must end its busy state and let go of
    // the bars, yet still take the boss level and log the text.
    server.on_action_once("boss", "fight", R"({"b":1,"t":"BOSS已被击杀","boss_lvl":12,"boss_hp":90000})");
    server.on_action_once("cst", "pk",
                          R"({"b":1,"fight":{"result":1,"ahp":70,"bhp":50,"process":["1|10"]}})");
    ASSERT_NO_FATAL_FAILURE(enter());
    click_main("按钮_开始押镖3");
    EXPECT_FALSE(world_boss_panel().is_fighting());
    EXPECT_FALSE(combat::fight_replay().bars_attached());
    EXPECT_NE(core::message_log_text().find("BOSS已被击杀"), std::string::npos);
    EXPECT_EQ(world_boss_panel().boss_level(), 12);

    // Reads the text that the bar's canvas currently holds for one of its text objects, so a
    // redraw by a foreign replay would show up as a changed string.
    const auto bar_text = [](const combat::HpBarSprite& bar) {
        return bar.canvas().object_state(bar.text_objects()[6])->text;
    };
    const std::string own = bar_text(world_boss_panel().own_hp_bar());
    const std::string boss = bar_text(world_boss_panel().enemy_hp_bar());

    // A tower fight replays without bars: the boss page's stay as they were.
    click_main("按钮5");
    click_main("按钮229");
    const platform::Button card = combat::legend_tower_panel().cards()[0].challenge_button();
    ASSERT_TRUE(card.visible());
    click(card);
    ASSERT_TRUE(combat::legend_tower_panel().is_fighting());
    // The limit of 10 ticks turns a replay that never ends into a failed check instead of a
    // hanging test.
    for (int ticks = 0; ticks < 10 && combat::fight_replay().running(); ++ticks) {
        tick("时钟_幻境");
    }
    EXPECT_FALSE(combat::legend_tower_panel().is_fighting());
    EXPECT_EQ(bar_text(world_boss_panel().own_hp_bar()), own);
    EXPECT_EQ(bar_text(world_boss_panel().enemy_hp_bar()), boss);
}

} // namespace
