// The treasure wheel on the road the program takes, its timer driven tick
// by tick: the spin's periods and steps, the stop on the drawn prize, the
// draw's answer applied only at the end, refusals while busy and the
// automatic repeat.
#include "core/main_tabs.h"
#include "core/sound_effect.h"
#include "economy/treasure_hunt_panel.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "tests/support/answer_gate.h"
#include "tests/support/bound_event.h"
#include "tests/support/main_window_road.h"

#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::treasure_panel;
using economy::treasure_spin_state;
using test_support::Reply;

// A draw answer: the prize at `id`, with a user section the spin's end
// applies.
std::string draw(int id) {
    return R"({"b":1,"t":"<绿>寻到宝物","id":)" + std::to_string(id) + R"(,"user":{"gold":4321}})";
}

class Wheel : public test_support::MainWindowRoad {
protected:
    Wheel() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void open() {
        enter();
        press("按钮_行会按钮2");
        record_sounds();
    }
    int period() const { return main.timer("时钟_寻宝").period(); }
    void tick() const {
        ASSERT_TRUE(test_support::raise_bound_event(main, "时钟_寻宝", platform::EventKind::periodic));
    }
    // Ticks until the spin ends; the steps the highlight took.
    int spin_to_end(std::vector<int>* periods = nullptr) {
        int steps = 0;
        while (treasure_panel().busy() && steps < 200) {
            tick();
            ++steps;
            if (periods != nullptr) {
                periods->push_back(period());
            }
        }
        return steps;
    }
};

TEST_F(Wheel, OpeningShowsTheRingTheHelpAndTheBoard) {
    open();
    EXPECT_EQ(core::current_main_tab(), 24);
    EXPECT_EQ(sent("m=db&a=load"), std::vector<std::string>{with_token("m=db&a=load")});
    EXPECT_EQ(sent("m=phb"), std::vector<std::string>{with_token("m=phb&a=phb&time=&type=16")});
    EXPECT_EQ(sent("m=user&a=help&id=52").size(), 1U);
    EXPECT_TRUE(treasure_panel().prize(1).has_item());
    EXPECT_TRUE(treasure_panel().prize(26).has_item());
    EXPECT_TRUE(treasure_panel().board_cell(1).has_item());
    press("按钮_行会按钮2");
    EXPECT_EQ(sent("m=user&a=help&id=52").size(), 1U) << "the help text is fetched once";
}

TEST_F(Wheel, TheSpinSpeedsUpSlowsDownAndStopsOnTheDrawnPrizeBeforeApplyingTheAnswer) {
    server.on_action_once("db", "go", draw(18));
    open();
    press("按钮_寻宝_开始寻宝");
    EXPECT_TRUE(treasure_panel().busy());
    EXPECT_EQ(period(), 100) << "the first tick only starts the spin";
    EXPECT_EQ(treasure_spin_state().current_cell, 0);

    tick();
    EXPECT_EQ(treasure_spin_state().previous_cell, 1);
    EXPECT_EQ(treasure_spin_state().current_cell, 1) << "the first step of a run lands on 1";
    EXPECT_EQ(period(), 81);
    const std::string gold_before = label("标签_属性_元宝");

    std::vector<int> periods{81};
    const int steps = 1 + spin_to_end(&periods);
    // 38 fast steps, then 100, 180 and 200 ms: position 18 is step 44, the
    // sixth slow one.
    EXPECT_EQ(steps, 44);
    const std::vector<int> fast = {81, 80, 78, 76, 75, 73, 71, 70, 68, 66, 65, 63, 61,
                                   60, 58, 56, 55, 53, 51, 50, 48, 46, 45, 43, 41, 40,
                                   38, 36, 35, 33, 31, 30, 28, 26, 25, 23, 21, 20};
    ASSERT_EQ(periods.size(), 44U);
    EXPECT_EQ(std::vector<int>(periods.begin(), periods.begin() + 38), fast);
    EXPECT_EQ(std::vector<int>(periods.begin() + 38, periods.begin() + 43),
              (std::vector<int>{100, 180, 200, 200, 200}));
    EXPECT_EQ(periods.back(), 0) << "the timer stops at the end";
    EXPECT_EQ(treasure_spin_state().current_cell, 18);
    EXPECT_EQ(sounds.size(), 44U);
    EXPECT_EQ(sounds.front(), 19);

    // The answer took effect only now.
    EXPECT_NE(label("标签_属性_元宝"), gold_before);
    EXPECT_EQ(label("标签_属性_元宝"), "元宝：4321");
    EXPECT_TRUE(logged(0, "<绿>寻到宝物"));
    EXPECT_FALSE(treasure_panel().busy());
}

TEST_F(Wheel, ATargetPassedEarlyIsReachedOnTheNextRound) {
    server.on_action_once("db", "go", draw(5));
    server.on_action_once("db", "go", draw(5));
    open();
    press("按钮_寻宝_开始寻宝");
    EXPECT_EQ(spin_to_end(), 57) << "past 44 the next arrival on 5 is step 57";
    EXPECT_EQ(treasure_spin_state().current_cell, 5);
    press("按钮_寻宝_开始寻宝");
    spin_to_end();
    EXPECT_EQ(treasure_spin_state().current_cell, 5) << "the next spin starts where the last stopped";
}

TEST_F(Wheel, PressesWhileADrawIsUnderWayAreRefused) {
    // The answer waits until the second press has been made.
    test_support::AnswerGate gate;
    server.on_once("m=db&a=go", gate.hold(draw(3)));
    open();
    server.clear_requests();
    QObject guard;
    QTimer::singleShot(150, &guard, [&] {
        press("按钮_寻宝_开始寻宝");
        gate.open();
    });
    press("按钮_寻宝_开始寻宝");
    EXPECT_EQ(sent("m=db&a=go").size(), 1U) << "one paid draw";
    press("按钮_寻宝_开始寻宝");
    EXPECT_EQ(sent("m=db&a=go").size(), 1U) << "the spin runs";
    EXPECT_TRUE(logged(0, "正在寻宝中，请稍后再点。"));
}

TEST_F(Wheel, ADrawOutsideTheRingEndsAtOnceAndAFailedDrawLeavesItIdle) {
    server.on_action_once("db", "go", draw(0));
    server.on_action_once("db", "go", R"({"b":0,"t":"元宝不足"})");
    open();
    press("按钮_寻宝_开始寻宝");
    EXPECT_FALSE(treasure_panel().busy());
    EXPECT_EQ(period(), 0);
    EXPECT_EQ(label("标签_属性_元宝"), "元宝：4321") << "the answer is applied at once";
    press("按钮_寻宝_开始寻宝");
    EXPECT_FALSE(treasure_panel().busy());
    EXPECT_EQ(period(), 0);
}

TEST_F(Wheel, TheAutomaticBoxDrawsAgainHalfASecondLaterQuietlyUntilADrawFails) {
    server.on_action_once("db", "go", draw(18));
    server.on_action_once("db", "go", draw(19));
    server.on_action_once("db", "go", R"({"b":0,"t":"元宝不足"})");
    open();
    main.check_box("选择框_设置自动BOSS幻境4").set_checked(true);
    server.clear_requests();
    press("按钮_寻宝_开始寻宝");
    const auto started = std::chrono::steady_clock::now();
    // The first spin stops on 18 after 44 steps, the next one, from 18,
    // reaches 19 at its 53rd; then the third draw fails.
    EXPECT_EQ(spin_to_end(), 44 + 53);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_EQ(sent("m=db&a=go").size(), 3U);
    EXPECT_FALSE(treasure_panel().busy());
    EXPECT_EQ(period(), 0);
    EXPECT_TRUE(sounds.empty());
}

} // namespace
