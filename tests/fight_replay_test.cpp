// The shared fight replay on the entered main window (demo world): the
// process lines and their log forms, the pace, quiet mode, the end with its
// sections, drop statistics and panel notice, and bars that belong to the
// fight that attached them. A recording panel stands under a fight kind.
#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "combat/hp_bar_sprite.h"
#include "combat/realm_panel.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "core/sound_effect.h"
#include "platform/controls.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "shell/drop_statistics.h"
#include "tests/support/answer_gate.h"
#include "tests/support/bound_event.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"
#include "tests/support/wait_until.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::wait_until;

using combat::fight_replay;
using combat::FightResult;

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

class FightReplayRoad : public test_support::MainWindowRoad {
protected:
    FightReplayRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        ASSERT_NO_FATAL_FAILURE(enter());
        for (const char* kind : {"幻境", "竞技场", "世界BOSS"}) {
            combat::set_fight_end_handler(kind, [this, kind](const FightResult& result) {
                told.push_back(result);
                told_kinds.emplace_back(kind);
            });
        }
        core::shell_services().drop_statistics.add_reward_text.set(
            [this](std::string_view text) { fed.emplace_back(text); });
    }
    void TearDown() override {
        combat::clear_fight_end_handlers();
        MainWindowRoad::TearDown();
    }

    // Names and HP as a panel sets them, then start.
    int begin(const char* kind, const std::string& answer, double own_hp = 250, double enemy_hp = 1000) {
        auto& replay = fight_replay();
        replay.set_kind(kind);
        replay.set_own_name("甲");
        replay.set_enemy_name("敌人");
        replay.set_own_hp(own_hp);
        replay.set_enemy_hp(enemy_hp);
        return replay.start(test_support::json(answer));
    }
    // Ticks until the replay ends; the number of ticks it took.
    static int run_to_end() {
        int ticks = 0;
        while (fight_replay().running() && ticks < 100) {
            fight_replay().step();
            ++ticks;
        }
        return ticks;
    }
    static std::string log() { return core::message_log_text(); }
    platform::SpriteCanvas canvas() const { return platform::SpriteCanvas(main.control("动画框_BOSS图片")); }
    std::string bar_text(const combat::HpBarSprite& bar) const {
        return canvas().object_state(bar.text_objects()[6])->text;
    }

    std::vector<FightResult> told;
    std::vector<std::string> told_kinds;
    std::vector<std::string> fed;
};

TEST_F(FightReplayRoad, EachProcessLineTakesItsForm) {
    struct Case {
        const char* line;
        const char* logged; // the end of the log after the line
        double own_hp;
        double enemy_hp;
    };
    const Case cases[] = {
        {"2|300", "<黄>敌人 <白>攻击<黄> <黄>甲<白> <白>造成<红> <绿>300<白> 点伤害。<br>", 0, 1000},
        {"1|0|\\\\u70c8\\\\u706b", "<黄><黄>甲<白> <白>攻击<黄> 敌人 <白>失败，<品4>烈火。<br>", 250, 1000},
        {"1|40.9|", "<黄><黄>甲<白> <白>攻击<黄> 敌人 <白>造成<红> <红>40<白> 点伤害，<品4>。<br>", 250, 960},
        {"1|120|x|5000", "<黄><黄>甲<白> <白>攻击<黄> 敌人 <白>造成<红> <红>120<白> 点伤害，<品4>x。<br>",
         250, 5000},
        {"2|30|y|0", "<白> 点伤害，<品4>y。<br>", 220, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(begin("幻境", std::string(R"({"b":1,"fight":{"result":1,"process":[")") + c.line + "\"]}}"),
                  1);
        fight_replay().step();
        const std::string text = log();
        EXPECT_EQ(text.substr(text.size() - std::string(c.logged).size()), c.logged);
        EXPECT_DOUBLE_EQ(fight_replay().own_hp(), c.own_hp);
        EXPECT_DOUBLE_EQ(fight_replay().enemy_hp(), c.enemy_hp);
        run_to_end();
    }
}

TEST_F(FightReplayRoad, FourLinesEndOnTheFifthTickAndTellThePanelOnce) {
    ASSERT_EQ(begin("幻境", R"({"b":1,"t":"获得<黄>金币×5","fight":{"result":1,
                 "process":["1|100","2|20","1|100","2|20"]}})"),
              1);
    EXPECT_EQ(main.timer("时钟_幻境").period(), 200);
    EXPECT_NE(log().find("<红>战斗开始：我方气血:<黄>(250)<红>，对方气血:<黄>(1000)"), std::string::npos);
    for (int tick = 1; tick <= 4; ++tick) {
        fight_replay().step();
        EXPECT_TRUE(fight_replay().running()) << tick;
    }
    EXPECT_TRUE(told.empty());
    fight_replay().step();
    EXPECT_FALSE(fight_replay().running());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], FightResult(1));
    EXPECT_NE(log().find("<黄>战斗结束<白>，我方气血(<蓝>210<白>)，敌人气血(<红>800<白>)。<br>"),
              std::string::npos);
    EXPECT_NE(log().find("战斗胜利！"), std::string::npos);
    EXPECT_EQ(fed, std::vector<std::string>{"获得<黄>金币×5"}) << "a realm fight feeds the drop statistics";
    // Later ticks change nothing.
    fight_replay().step();
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(FightReplayRoad, QuietModeWritesOneQuietLineAndStillMovesTheBars) {
    main.check_box("选择框_设置安静模式").set_checked(true);
    combat::HpBarSprite own;
    combat::HpBarSprite enemy;
    own.create(canvas(), 0, 0);
    enemy.create(canvas(), 0, 40);
    std::vector<int> sounds;
    core::set_sound_effect_listener([&sounds](int n) { sounds.push_back(n); });
    const std::size_t mark = log().size();
    fight_replay().attach_hp_bars(&own, &enemy);
    ASSERT_EQ(
        begin("幻境", R"({"b":1,"t":"奖励","fight":{"result":2,"process":["1|100","2|20","1|100","2|20"]}})"),
        1);
    for (int tick = 0; tick < 3; ++tick) {
        fight_replay().step();
    }
    EXPECT_EQ(bar_text(enemy), "800/1000");
    EXPECT_EQ(bar_text(own), "230/250");
    run_to_end();
    const std::string text = log().substr(mark);
    EXPECT_EQ(count_of(text, "静默战斗中，请耐心等待结果。"), 1);
    EXPECT_EQ(count_of(text, "点伤害"), 0);
    EXPECT_EQ(count_of(text, "<br>"), 5) << text; // start, quiet line, summary, result, "t"
    EXPECT_NE(text.find("战斗失败！"), std::string::npos);
    const int death = core::user_data().member("sex").as_int64() == 1 ? 9 : 13;
    EXPECT_EQ(sounds, std::vector<int>{death}) << "the death sound of a loss";
    core::set_sound_effect_listener({});
    // Refilled at the end.
    EXPECT_EQ(bar_text(own), "250/250");
    EXPECT_EQ(bar_text(enemy), "1000/1000");
}

TEST_F(FightReplayRoad, DropStatisticsHearOnlyTheirKinds) {
    ASSERT_EQ(begin("竞技场", R"({"b":1,"t":"战功+5","fight":{"result":1,"process":["1|1"]}})"), 1);
    run_to_end();
    EXPECT_TRUE(fed.empty());
    EXPECT_NE(log().find("战功+5"), std::string::npos);
    EXPECT_EQ(told_kinds, std::vector<std::string>{"竞技场"});
}

TEST_F(FightReplayRoad, AnAnswerWithoutAFightIsNoWin) {
    EXPECT_EQ(begin("幻境", R"({"b":1,"t":"今日次数已用完","user":{"pknum":7}})"), 0);
    EXPECT_FALSE(fight_replay().running());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::nullopt) << "not told 1, a win";
    EXPECT_EQ(log().find("战斗结束"), std::string::npos);
    EXPECT_EQ(log().find("战斗胜利"), std::string::npos);
    EXPECT_NE(log().find("今日次数已用完"), std::string::npos);
    EXPECT_EQ(main.label("标签_挑战次数").caption(), "挑战次数：7");

    // A fight without its process ends at once too, with its summary.
    told.clear();
    EXPECT_EQ(begin("幻境", R"({"b":1,"fight":{"result":0,"bname":"石魔","dhp":600}})"), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], FightResult(0));
    EXPECT_NE(log().find("我方气血(<蓝>250<白>)，石魔气血(<红>600<白>)。"), std::string::npos);
    EXPECT_NE(log().find("战斗结束，平局！"), std::string::npos);
}

TEST_F(FightReplayRoad, AFightWithoutBarsMovesNoneOfTheLastFightsBars) {
    combat::HpBarSprite own;
    combat::HpBarSprite enemy;
    own.create(canvas(), 0, 0);
    enemy.create(canvas(), 0, 40);
    fight_replay().attach_hp_bars(&own, &enemy);
    ASSERT_EQ(begin("世界BOSS", R"({"b":1,"fight":{"result":1,"process":["1|300","2|50"]}})"), 1);
    run_to_end();
    EXPECT_EQ(bar_text(own), "250/250");
    EXPECT_EQ(bar_text(enemy), "700/1000") << "the world boss's bar stays where the fight left it";

    ASSERT_EQ(begin("竞技场", R"({"b":1,"fight":{"result":2,"process":["1|300","2|200"]}})", 900, 400), 1);
    EXPECT_FALSE(fight_replay().bars_attached());
    run_to_end();
    EXPECT_EQ(bar_text(own), "250/250");
    EXPECT_EQ(bar_text(enemy), "700/1000");
}

TEST_F(FightReplayRoad, ASecondStartWhileAFightReplaysIsRefusedAndTheFirstGoesOnWhole) {
    combat::HpBarSprite own;
    combat::HpBarSprite enemy;
    own.create(canvas(), 0, 0);
    enemy.create(canvas(), 0, 40);
    fight_replay().attach_hp_bars(&own, &enemy);
    ASSERT_EQ(begin("幻境", R"({"b":1,"t":"第一场","user":{"pkwar":31},
        "fight":{"result":1,"process":["1|100","2|20"]}})"),
              1);
    fight_replay().step();

    // Another fight readied and started meanwhile changes nothing of it.
    combat::HpBarSprite other;
    other.create(canvas(), 0, 80);
    fight_replay().attach_hp_bars(&other, &other);
    const char* second = R"({"b":1,"t":"第二场","user":{"pkwar":32},"fight":{"result":2,"process":["2|1"]}})";
    EXPECT_EQ(begin("竞技场", second, 9, 9), -1);
    EXPECT_EQ(fight_replay().kind(), "幻境");
    EXPECT_DOUBLE_EQ(fight_replay().own_hp(), 250);
    EXPECT_DOUBLE_EQ(fight_replay().enemy_hp(), 900);
    EXPECT_EQ(fight_replay().line_index(), 1);
    EXPECT_EQ(log().find("第二场"), std::string::npos);

    // A panel's flag lowers on such a refusal; what the server counted
    // still applies.
    combat::FightFlag flag;
    flag.raise();
    EXPECT_FALSE(flag.start_replay("竞技场", test_support::json(second), 500));
    EXPECT_FALSE(flag.raised());
    EXPECT_NE(log().find("第二场"), std::string::npos);
    EXPECT_EQ(main.label("标签_累计战功").caption(), "累计战功：32");
    EXPECT_EQ(main.timer("时钟_幻境").period(), 200);

    fight_replay().step();
    EXPECT_EQ(bar_text(own), "230/250");
    EXPECT_EQ(run_to_end(), 1);
    EXPECT_EQ(told_kinds, std::vector<std::string>{"幻境"});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], FightResult(1));
    EXPECT_NE(log().find("我方气血(<蓝>230<白>)，敌人气血(<红>900<白>)。"), std::string::npos);
    EXPECT_NE(log().find("第一场"), std::string::npos);
    EXPECT_EQ(main.label("标签_累计战功").caption(), "累计战功：31");
    EXPECT_EQ(bar_text(own), "250/250");
    EXPECT_EQ(bar_text(enemy), "1000/1000");
}

TEST_F(FightReplayRoad, TheTimerPlaysTheFightAtItsPace) {
    ASSERT_EQ(begin("幻境", R"({"b":1,"fight":{"result":1,"process":["1|1","1|1"]}})"), 1);
    ASSERT_TRUE(wait_until([this] { return !told.empty(); }, 5000));
    EXPECT_EQ(told[0], FightResult(1));
    EXPECT_EQ(main.timer("时钟_幻境").period(), 200) << "never set back to 0";
}

// The same replay on the road a realm fight takes, with every handler and
// service the program registers.
class RealmFightRoad : public test_support::MainWindowRoad {
protected:
    RealmFightRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Entered with the fights' answers scripted before, the illusion realm's
    // next floor set.
    void enter_with_fight() {
        ASSERT_NO_FATAL_FAILURE(enter());
        core::character_services().apply_user_section(test_support::json(R"({"hj_lvl":30})"));
    }
    // The total the drop statistics hold for a reward name; empty when none.
    static std::string counted(const std::string& name) {
        return shell::text_between_markers(shell::drop_statistics().store(), "<黄>" + name + "<白>×<黄>/",
                                           "]");
    }
};

// The end of the fight applies its "data", whose "talk" polls the chat; the
// stand-in holds that poll while ticks of the replay's timer come, more of
// them than the fight has lines. The fight must still end once: each line and the
// end logged once, "t" counted once, the panel told once, so its automatic
// chain sends one next fight.
TEST_F(RealmFightRoad, AFightWhoseEndWaitsForTheChatEndsOnce) {
    const std::vector<std::string> lines = {"1|111", "2|22"};
    test_support::AnswerGate gate;
    // Polls before the fight (those of entering) are answered at once. The
    // flags are shared: the server's thread may answer after the test.
    const auto armed = std::make_shared<std::atomic<bool>>(false);
    const auto polled = std::make_shared<std::atomic<bool>>(false);
    server.on("m=user&a=talk",
              [armed, polled, held = gate.hold(R"({"b":1,"talk":[]})", std::chrono::seconds(30))](
                  const test_support::RecordedRequest& request) {
                  if (!*armed) {
                      return test_support::Reply(R"({"b":1})");
                  }
                  *polled = true;
                  return held(request);
              });
    server.on_action_once("hj", "fight", R"({"b":1,"t":"试炼币×5","data":{"talk":30},
        "fight":{"result":1,"process":["1|111","2|22"]}})");
    server.on_action_once("hj", "fight", R"({"b":1,"t":"今日次数已用完"})");
    ASSERT_NO_FATAL_FAILURE(enter_with_fight());
    main.check_box("选择框_允许广播").set_checked(true);
    main.check_box("选择框_设置自动BOSS幻境").set_checked(true);
    main.timer("时钟_推送").set_period(0);
    const std::size_t talks = sent("m=user&a=talk").size();
    const std::size_t mark = core::message_log_text().size();
    *armed = true;

    // While the poll is held, ticks of the replay's timer arrive through the
    // handler the window binds to it, more of them than the fight has lines;
    // then the poll is answered.
    int held_ticks = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (!*polled || gate.is_open()) {
            return;
        }
        EXPECT_TRUE(test_support::raise_bound_event(main, "时钟_幻境", platform::EventKind::periodic));
        if (++held_ticks > static_cast<int>(lines.size()) + 2) {
            gate.open();
        }
    });
    ticks.start(20);
    press("按钮_挑战幻境");
    ASSERT_TRUE(wait_until(
        [&] {
            return gate.is_open() && !combat::illusion_realm_panel().is_fighting() &&
                   !fight_replay().running();
        },
        60000));
    ticks.stop();

    const std::string all = core::message_log_text();
    const std::string text = all.substr(std::min(mark, all.size()));
    EXPECT_EQ(count_of(text, "<红>111<白> 点伤害"), 1) << text;
    EXPECT_EQ(count_of(text, "<绿>22<白> 点伤害"), 1) << text;
    EXPECT_EQ(count_of(text, "战斗胜利！"), 1) << text;
    EXPECT_EQ(count_of(text, "试炼币×5"), 1) << text;
    EXPECT_EQ(counted("试炼币"), "5");
    EXPECT_EQ(sent("m=user&a=talk").size(), talks + 1);
    EXPECT_EQ(combat::illusion_realm_panel().win_count(), 1);
    EXPECT_EQ(sent("m=hj&a=fight&").size(), 2u) << "the chain's next fight, once";
    EXPECT_NE(text.find("今日次数已用完"), std::string::npos);
}

// An answer refused because another fight replays is applied as the end of
// its own replay would apply it: its "t" reaches the drop statistics of the
// kinds that count there.
TEST_F(RealmFightRoad, ARefusedAnswerCountsItsRewardsAsItsReplayWould) {
    server.on_action_once("hj", "fight", R"({"b":1,"fight":{"result":1,"process":["1|1","1|1"]}})");
    ASSERT_NO_FATAL_FAILURE(enter_with_fight());
    press("按钮_挑战幻境");
    ASSERT_TRUE(fight_replay().running());
    struct Case {
        const char* kind;
        const char* reward;
        const char* counted;
    };
    const Case cases[] = {{"秘境", "灵石", "3"}, {"竞技场", "战旗", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string t = std::string(c.reward) + "×3";
        combat::FightFlag flag;
        flag.raise();
        EXPECT_FALSE(flag.start_replay(
            c.kind,
            test_support::json(R"({"b":1,"t":")" + t + R"(","fight":{"result":1,"process":["1|1"]}})"), 200));
        EXPECT_FALSE(flag.raised());
        EXPECT_EQ(count_of(core::message_log_text(), t), 1);
        EXPECT_EQ(counted(c.reward), c.counted);
    }
    EXPECT_EQ(fight_replay().kind(), "幻境");
}

} // namespace
