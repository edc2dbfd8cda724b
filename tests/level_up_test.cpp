// Level-up, rebirth and tribulation on the entered main window: what `按钮7`
// does by its caption and by a right click, the texts of both panels, the
// requests their confirm buttons send and what the answers do.
#include "character/level_up.h"
#include "core/game_request.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/combat.h"
#include "core/sound_effect.h"
#include "platform/window.h"
#include "tests/support/answer_gate.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

// Records sounds and requests from the moment the window stands, so a test can compare whole lists
// without allowing for what the entry caused.
class LevelUp : public test_support::MainWindowRoad {
protected:
    LevelUp() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Rules added before this call answer ahead of the demo world.
    void enter() {
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        record_sounds();
        // Must follow the entry: the tests compare bodies() with complete lists, and the entry's
        // own requests would be in them.
        server.clear_requests();
    }

    // Takes bare JSON members without braces and sends them down the path of a real answer, so
    // captions and labels update as they would in play. A call names only the members it wants to
    // change.
    void apply_user(const std::string& members) {
        core::apply_answer_sections(parse(R"({"b":1,"user":{)" + members + "}}"));
    }

    void right_click(const char* name) const { pointer_up(name, 5, 5, Qt::RightButton); }

    bool shown(const char* name) const { return main.control(name).visible(); }
    // Searches the whole log, old lines included. A test that needs a new line notes the log's
    // length first and searches from there.
    static bool logged(const std::string& line) {
        return core::message_log_text().find(line) != std::string::npos;
    }
};

TEST_F(LevelUp, ButtonDoesWhatItsCaptionSaysAndARightClickAlwaysAsksForTen) {
    enter();
    ASSERT_EQ(main.button("按钮7").caption(), "转生") << "the demo role stands at a rebirth's cap";

    // The caption offers a rebirth, yet the right click asks for ten levels and leaves the rebirth
    // panel closed.
    right_click("按钮7");
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=lvup&num=10&md5=tok"});
    EXPECT_FALSE(shown("图片框_转生界面"));
    EXPECT_EQ(sounds, std::vector<int>{14});
    EXPECT_TRUE(logged(core::channel_prefix(7) + "<黄>升级成功！经验已用于升级。<br>"));
    EXPECT_FALSE(main.button("按钮7").disabled());

    server.clear_requests();
    click(main.button("按钮7"));
    EXPECT_TRUE(bodies().empty()) << "a rebirth opens its panel first";
    EXPECT_TRUE(shown("图片框_转生界面"));
    click(main.button("按钮107"));
    EXPECT_FALSE(shown("图片框_转生界面"));

    // Level 500 with these values is a tribulation's cap. One level more, below, makes the same
    // button an ordinary level-up, which a left click sends with num=1.
    apply_user(R"("met":10,"lvl":500,"dj":0)");
    ASSERT_EQ(main.button("按钮7").caption(), "渡劫");
    click(main.button("按钮7"));
    EXPECT_TRUE(bodies().empty());
    EXPECT_TRUE(shown("图片框_渡劫界面"));
    click(main.button("按钮171"));
    EXPECT_FALSE(shown("图片框_渡劫界面"));

    apply_user(R"("lvl":501)");
    ASSERT_EQ(main.button("按钮7").caption(), "升级");
    click(main.button("按钮7"));
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=lvup&num=1&md5=tok"});
}

TEST_F(LevelUp, RefusedDuringAFightAndSilentAfterAFailedAnswer) {
    // Waits for the first level-up request that is really sent. The right click during the fight
    // sends none, so this refusal goes to the direct call further down.
    server.on_action_once("user", "lvup", Reply(R"({"b":0,"t":"经验不足"})"));
    enter();
    int state = 2;
    // The state is captured by reference, so assigning to it later changes what the panel reports
    // without setting the source again. State 2 counts as a fight, state 1 does not.
    core::combat_services().map_battle_panel.battle_state.set([&] { return state; });
    right_click("按钮7");
    EXPECT_TRUE(bodies().empty());
    EXPECT_TRUE(logged(core::channel_prefix(7) + "战斗结束后再点。<br>"));

    state = 1; // idle hunting is no fight
    const std::string before = core::message_log_text();
    character::level_up(1);
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=lvup&num=1&md5=tok"});
    EXPECT_TRUE(sounds.empty()) << "no sound after a refusal";
    // Looks for the channel's prefix with nothing behind it, which is what an empty line would
    // leave, and only in the part written after the refused request.
    EXPECT_EQ(core::message_log_text().find(core::channel_prefix(7) + "<br>", before.size()),
              std::string::npos);
}

TEST_F(LevelUp, RebirthPanelTexts) {
    enter();
    struct Case {
        int met;
        const char* from_to;
        const char* item;
        const char* level;
        const char* gold;
        const char* kept;
    };
    // The rows follow the rebirth count: the level asked is 60 + 20 × met (0 gives 60, 4 gives
    // 140, 9 gives 240), the level kept is 40 below that, and the gold is 50 million for each
    // rebirth up to the new one, grouped by four digits. The ninth names its target in words and
    // asks for 10 items, not 100.
    const Case cases[] = {
        {0, "转生级别：0转 → 1转", "需求道具：1转证明×10", "要求等级：60级", "需求金币：5000,0000",
         "保留属性：20级属性"},
        {4, "转生级别：4转 → 5转", "需求道具：5转证明×50", "要求等级：140级", "需求金币：2,5000,0000",
         "保留属性：100级属性"},
        {9, "转生级别：9转 → 巅峰", "需求道具：巅峰证明×10", "要求等级：240级", "需求金币：5,0000,0000",
         "保留属性：200级属性"},
    };
    const std::vector<std::string> tips = {"转生后可以穿戴相对应的装备", "转生后等级将会变成1级",
                                           "转生后人物能力值将大幅提升", "转生后可以重置满级被动技能等级"};
    for (const Case& c : cases) {
        apply_user("\"met\":" + std::to_string(c.met));
        // The panel stays open from one case to the next, so showing it again has to rewrite its
        // texts.
        character::show_rebirth_panel();
        EXPECT_EQ(label("标签_姓名40"), c.from_to);
        EXPECT_EQ(label("标签_姓名41"), c.item);
        EXPECT_EQ(label("标签_姓名44"), c.level);
        EXPECT_EQ(label("标签_姓名43"), c.gold);
        EXPECT_EQ(label("标签_姓名39"), c.kept);
        // One of four tips is shown; which one is not fixed, so any of them passes.
        EXPECT_NE(std::find(tips.begin(), tips.end(), label("标签_姓名42")), tips.end());
        EXPECT_TRUE(shown("图片框_转生界面"));
    }
}

TEST_F(LevelUp, BothPanelsStandAboveThePageTextsWhileShown) {
    enter();
    // The temporary bag's notice crosses both panels and was made after them.
    apply_user(R"("item102":"临时背包里有3件")");
    const platform::Control notice = main.control("标签_临时背包提示");
    ASSERT_TRUE(notice.visible());
    const struct {
        const char* panel;
        void (*show)();
    } cases[] = {{"图片框_转生界面", character::show_rebirth_panel},
                 {"图片框_渡劫界面", character::show_tribulation_panel}};
    for (const auto& c : cases) {
        c.show();
        // Tests the middle of the notice, where the panel can be on top only if showing it also
        // raised it.
        EXPECT_TRUE(covers(main.control(c.panel), notice, notice.width() / 2, notice.height() / 2))
            << c.panel;
        // Hidden again so that the next panel is judged without this one in the way.
        main.control(c.panel).set_visible(false);
    }
}

TEST_F(LevelUp, RebirthAnswerClosesThePanelAndAnEmptyMessageLogsNothing) {
    server.on_action_once("user", "metup", Reply(R"({"b":0,"t":"金币不足"})"));
    // Rules for the same action are used up in the order they were added: the first click is
    // refused, the second succeeds, and the third reaches the demo world.
    server.on_action_once("user", "metup", Reply(R"({"b":1,"t":"","user":{"met":5}})"));
    enter();
    character::show_rebirth_panel();

    click(main.button("按钮108"));
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=metup&md5=tok"});
    EXPECT_TRUE(shown("图片框_转生界面")) << "a refusal leaves the panel open";
    EXPECT_FALSE(main.button("按钮108").disabled());

    const std::string before = core::message_log_text();
    click(main.button("按钮108"));
    EXPECT_FALSE(shown("图片框_转生界面"));
    EXPECT_EQ(core::message_log_text(), before) << "no line for an empty message";
    // The 5 comes from the answer's "met"; the level was not in the answer and keeps its value.
    EXPECT_EQ(label("标签_等级"), "等级：5转120级") << "the answer's user section was applied";

    // The demo world's answer, logged on the information channel.
    character::show_rebirth_panel();
    click(main.button("按钮108"));
    EXPECT_TRUE(logged(core::channel_prefix(0) + "<黄>恭喜你转生成功，已达到4转！<br>"));
    EXPECT_TRUE(sounds.empty());
}

TEST_F(LevelUp, TribulationPanelTexts) {
    enter();
    struct Case {
        const char* members;
        const char* effect;
        const char* level;
        const char* material;
    };
    // With dj tribulations passed, the next asks for level 500 + 100 × dj, lifts the cap by 100
    // and costs 100 × (dj + 1) proofs: dj 10 gives 1500, 1600 and 1100. The eleventh proof is
    // written 一十一, with the leading 一.
    const Case cases[] = {
        {R"("met":10,"lvl":500,"dj":0)", "渡劫效果：突破到600级", "要求等级：500级",
         "需要材料：渡劫证明(一)×100"},
        {R"("met":10,"lvl":600,"dj":1)", "渡劫效果：突破到700级", "要求等级：600级",
         "需要材料：渡劫证明(二)×200"},
        {R"("met":12,"lvl":1500,"dj":10)", "渡劫效果：突破到1600级", "要求等级：1500级",
         "需要材料：渡劫证明(一十一)×1100"},
    };
    for (const Case& c : cases) {
        apply_user(c.members);
        character::show_tribulation_panel();
        EXPECT_EQ(label("标签_姓名75"), c.effect);
        EXPECT_EQ(label("标签_姓名79"), c.level);
        EXPECT_EQ(label("标签_姓名78"), c.material);
        EXPECT_EQ(label("标签_姓名76"), "渡劫成功：突破等级上限(成功率30%)");
        EXPECT_EQ(label("标签_姓名20"), "渡劫失败：等级降低1级");
        EXPECT_EQ(label("标签_姓名77"), "巅峰矿石：50000个");
        EXPECT_TRUE(shown("图片框_渡劫界面"));
    }
}

TEST_F(LevelUp, TribulationOutcomesPlayTheirSoundsAndCloseThePanel) {
    struct Case {
        const char* answer;
        bool charm;
        const char* body;
        std::vector<int> sounds;
        bool closed;
    };
    // Outcome 1 plays sound 3 and outcome 2 plays sound 6, also when it arrives as a string; 0 is
    // silent. The last row has outcome 1 in a refused answer: no sound, and the panel stays open.
    const Case cases[] = {
        {R"({"b":1,"t":"成功","s":1})", true, "m=user&a=djup&hsf=1&md5=tok", {3}, true},
        {R"({"b":1,"t":"失败","s":"2"})", false, "m=user&a=djup&hsf=&md5=tok", {6}, true},
        {R"({"b":1,"t":"","s":0})", false, "m=user&a=djup&hsf=&md5=tok", {}, true},
        {R"({"b":0,"t":"材料不足","s":1})", false, "m=user&a=djup&hsf=&md5=tok", {}, false},
    };
    // All answers are queued before the entry, one for each click, so the loop below must go
    // through the cases in the same order.
    for (const Case& c : cases) {
        server.on_action_once("user", "djup", Reply(c.answer));
    }
    enter();
    apply_user(R"("met":10,"lvl":500,"dj":0)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        sounds.clear();
        server.clear_requests();
        character::show_tribulation_panel();
        // Set in every case, for and against: ticked sends hsf=1, unticked sends the member with
        // an empty value.
        main.check_box("选择框_渡劫护身符").set_checked(c.charm);
        const std::string before = core::message_log_text();
        click(main.button("按钮216"));
        EXPECT_EQ(bodies(), std::vector<std::string>{c.body});
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(shown("图片框_渡劫界面"), !c.closed);
        if (c.closed) {
            // Logged even when empty.
            const std::string t = parse(c.answer).member("t").as_text();
            EXPECT_NE(core::message_log_text().find(core::channel_prefix(7) + t + "<br>", before.size()),
                      std::string::npos);
        }
    }
}

TEST_F(LevelUp, TribulationButtonWaitsForItsAnswer) {
    // The answer waits until the second click has been made.
    test_support::AnswerGate gate;
    // The answer is held back until the gate opens, which keeps the first click's request pending
    // for as long as the test needs.
    server.on_once("m=user&a=djup", gate.hold(R"({"b":1,"t":"成功","s":1})"));
    enter();
    apply_user(R"("met":10,"lvl":500,"dj":0)");
    character::show_tribulation_panel();
    std::vector<bool> disabled_meanwhile;
    // Owns the timer's callback: if the test ends early, the callback goes with this object. It is
    // declared after the gate and the vector, so it is destroyed before them.
    QObject timer_guard;
    QTimer::singleShot(150, &timer_guard, [&] {
        disabled_meanwhile.push_back(main.button("按钮216").disabled());
        click(main.button("按钮216"));
        gate.open();
    });
    // Returns only when the answer is in. The timer fires inside this wait, makes the second click
    // and then opens the gate; without that the wait would not get its answer.
    click(main.button("按钮216"));
    // Exactly one entry also proves that the timer did fire during the wait.
    EXPECT_EQ(disabled_meanwhile, std::vector<bool>{true});
    EXPECT_EQ(bodies().size(), 1U) << "a second click during the wait sends nothing";
    EXPECT_FALSE(main.button("按钮216").disabled());
}

} // namespace
