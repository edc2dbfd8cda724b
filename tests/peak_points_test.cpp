// Peak points and renaming on the entered main window: the ten spend
// buttons of the peak box by click and right click, the box's toggle, and
// the rename box with its refusals and the typed name sent intact.
#include "core/fight_state.h"
#include "core/services/combat.h"
#include "platform/controls.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

// Tests run against the entered main window inherited from the road fixture. Each one presses
// controls by name, then compares the request bodies the server recorded and the state the window
// shows.
class PeakPoints : public test_support::MainWindowRoad {
protected:
    PeakPoints() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Delivers only the release, with no press before it, at a point 5 pixels in from the button's
    // left and top edges.
    void right_release(const std::string& name) const { pointer_up(name, 5, 5, Qt::RightButton); }
};

TEST_F(PeakPoints, EachButtonSpendsItsAttributeAndAmountAndARightReleaseAHundredTimesMore) {
    enter("peak");
    ASSERT_TRUE(main.button("按钮_巅峰").visible()) << "ten rebirths make a peak character";
    EXPECT_EQ(label("标签_属性_幸运值4"), "巅峰点：1280");
    struct Case {
        const char* button;
        bool right;
        const char* body;
    };
    // Buttons 5 to 9 spend 1 point on types 1 to 5, and buttons 10 to 14 spend 10 on the same
    // types in the same order. A right release multiplies the amount by 100: button 13 is type 4,
    // so 10 becomes num=1000.
    const Case cases[] = {
        {"按钮_职业5", false, "m=user&a=wo&type=1&num=1"},
        {"按钮_职业9", false, "m=user&a=wo&type=5&num=1"},
        {"按钮_职业7", true, "m=user&a=wo&type=3&num=100"},
        {"按钮_职业10", false, "m=user&a=wo&type=1&num=10"},
        {"按钮_职业12", true, "m=user&a=wo&type=3&num=1000"},
        {"按钮_职业14", false, "m=user&a=wo&type=5&num=10"},
        {"按钮_职业13", true, "m=user&a=wo&type=4&num=1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared for each case, so the exact comparison below also fails on a second request or
        // one left from the case before.
        server.clear_requests();
        if (c.right) {
            right_release(c.button);
        } else {
            press(c.button);
        }
        EXPECT_EQ(sent("m=user&a=wo"), std::vector<std::string>{with_token(c.body)});
        EXPECT_FALSE(main.button(c.button).disabled());
    }
    EXPECT_TRUE(logged(0, "<绿>巅峰属性已提升。"));
}

TEST_F(PeakPoints, WhileOneButtonWaitsTheOthersStillSendTheirOwnRequests) {
    // The first spend is slow; the second button is pressed once that request
    // has reached the server, however late a busy machine runs the watcher.
    std::atomic<int> arrived{0};
    server.on_action("user", "wo", [&](const test_support::RecordedRequest&) {
        return ++arrived == 1 ? Reply::slow(R"({"b":1,"t":"一"})", std::chrono::milliseconds(400))
                              : Reply(R"({"b":1,"t":"二"})");
    });
    enter("peak");
    // Drops whatever entering sent, leaving just the two spends to compare.
    server.clear_requests();
    std::vector<bool> disabled;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The timer fires while the outer press is still waiting for its 400 ms answer. Filling
        // the vector before the nested press keeps later ticks from pressing again. If no tick
        // catches the wait, the vector stays empty and the comparison below fails.
        if (arrived == 1 && disabled.empty()) {
            disabled = {main.button("按钮_职业5").disabled(), main.button("按钮_职业6").disabled()};
            press("按钮_职业6");
        }
    });
    watch.start();
    press("按钮_职业5");
    watch.stop();
    EXPECT_EQ(disabled, (std::vector<bool>{true, false}));
    EXPECT_EQ(sent("m=user&a=wo"), (std::vector<std::string>{with_token("m=user&a=wo&type=1&num=1"),
                                                             with_token("m=user&a=wo&type=2&num=1")}));
    EXPECT_FALSE(main.button("按钮_职业5").disabled());
}

TEST_F(PeakPoints, AFailedSpendLogsNothingAndFreesTheButton) {
    // A "b" of 0 is the refusal here, where the successful answers above carry 1.
    server.on_action_once("user", "wo", R"({"b":0,"t":"巅峰点不足"})");
    enter("peak");
    press("按钮_职业8");
    EXPECT_FALSE(logged(0, "<绿>巅峰属性已提升。"));
    EXPECT_FALSE(main.button("按钮_职业8").disabled());
}

TEST_F(PeakPoints, ThePeakButtonOpensAndClosesTheBox) {
    enter("peak");
    const platform::Control box = main.control("外形框74");
    ASSERT_FALSE(box.visible());
    press("按钮_巅峰");
    EXPECT_TRUE(box.visible());
    press("按钮_巅峰");
    EXPECT_FALSE(box.visible());
}

TEST_F(PeakPoints, RenameSendsTheNameAsTypedAndRefusesAnEmptyOneOrAFight) {
    enter();
    const platform::EditBox box = main.edit_box("编辑框_新名字");
    bool fighting = false;
    // The callback reads the local by reference, so changing the flag later switches the answer
    // without setting it again.
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });

    box.set_text("");
    press("按钮141");
    EXPECT_TRUE(logged(8, "<黄>请输入一个名字！"));

    // With a name filled in, the fight is the only reason left to refuse.
    box.set_text("新名");
    fighting = true;
    press("按钮141");
    EXPECT_TRUE(logged(8, "<黄>战斗结束后再点！"));
    fighting = false;
    // Covers both refusals above: each must stop before a request is sent.
    EXPECT_TRUE(sent("m=user&a=newname").empty());

    // Idle hunting is no fight: the rename goes out.
    core::combat_services().map_battle_panel.set_battle_state(1);
    ASSERT_FALSE(core::is_fight_running());
    // Both characters separate fields in a form body. Unescaped, the server would read name=a and
    // a further field b=c, so they must go out as %26 and %3D.
    box.set_text("a&b=c");
    press("按钮141");
    // Put back because the services are reached through a global function, not owned by this test.
    core::combat_services().map_battle_panel.set_battle_state(0);
    EXPECT_EQ(sent("m=user&a=newname"),
              std::vector<std::string>{with_token("m=user&a=newname&name=a%26b%3Dc")});
    EXPECT_EQ(label("标签_姓名"), "a&b=c") << "the answer's user section renames the character";
    EXPECT_TRUE(logged(8, "<黄>改名成功！"));
    EXPECT_EQ(box.text(), "a&b=c");
    EXPECT_FALSE(main.button("按钮141").disabled());
}

TEST_F(PeakPoints, ARefusedRenameChangesNothing) {
    enter();
    main.edit_box("编辑框_新名字").set_text("乙");
    press("按钮141");
    // One recorded request proves the name passed the window's own checks, so it is the server's
    // answer that leaves the label unchanged.
    ASSERT_EQ(sent("m=user&a=newname").size(), 1U);
    EXPECT_EQ(label("标签_姓名"), "甲");
    EXPECT_FALSE(logged(8, "<黄>"));
    EXPECT_FALSE(main.button("按钮141").disabled());
}

} // namespace
