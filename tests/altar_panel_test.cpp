// The altar on the road the program takes: the level gate, the altar record
// into the progress labels, bars, balloon and boss, donations with the
// multiplier as typed, the boards, the boss animation and the nobility
// page's labels.
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "economy/altar_panel.h"
#include "platform/controls.h"
#include "shell/main_window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::altar_panel;

// Plays the altar through the main window against a scripted server: a test enters, presses
// controls by name, then compares the requests sent with the labels, bars and log lines that the
// answers left. 按钮158 opens the altar page, so the tests of donations, boards and boss frames
// press it first. Answers meant for particular donations must be queued before the presses that
// use them up.
class Altar : public test_support::MainWindowRoad {
protected:
    Altar() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static void apply_user(const std::string& members) {
        // The braces are added here, so callers pass bare members such as "met":0,"lvl":9.
        core::character_services().apply_user_section(test_support::json("{" + members + "}"));
    }
    int bar(const char* name) const { return main.progress_bar(name).value(); }
    std::string balloon() const {
        return platform::BalloonTip(main.control("汽球提示框1")).tip(main.control("透明标签_祭坛我的进度"));
    }
    // The altar records of the next donations' answers, ahead of the demo's.
    void donations_answer_with(const std::vector<std::string>& records) {
        for (const std::string& jt : records) {
            // The record is pasted in unquoted and becomes a nested object, so each one must be
            // valid JSON itself. Each serves one donation, in the order given.
            server.on_action_once("jt", "give", R"({"b":1,"t":"","jt":)" + jt + "}");
        }
    }
};

TEST_F(Altar, TheLevelGateHoldsOnlyHeroesWithoutRebirthBelowTen) {
    enter();
    struct Case {
        const char* user;
        bool opens;
    };
    for (const Case& c : {Case{R"("met":0,"lvl":9)", false}, Case{R"("met":1,"lvl":1)", true},
                          Case{R"("met":0,"lvl":10)", true}}) {
        SCOPED_TRACE(c.user);
        // Leaving the altar and dropping the old requests makes each case stand alone; otherwise
        // the tab and the counts left by a case that opened the page would carry over into the
        // next.
        core::show_main_tab(0);
        server.clear_requests();
        apply_user(c.user);
        press("按钮158");
        EXPECT_EQ(core::current_main_tab() == 27, c.opens);
        EXPECT_EQ(sent("m=jt&a=load").size(), c.opens ? 1U : 0U);
        EXPECT_EQ(sent("m=phb").size(), c.opens ? 2U : 0U);
    }
    EXPECT_TRUE(logged(7, "10级后才允许查看祭坛。"));
}

TEST_F(Altar, TheRecordDrivesTheProgressTheBalloonAndTheBoss) {
    donations_answer_with({R"({"jt_exp":50,"jt_aexp":200,"user_exp":12345,"user_buy":12000})",
                           R"({"jt_exp":200})", R"({"jt_exp":10,"jt_aexp":0})"});
    enter();
    press("按钮158");
    press("按钮160");
    EXPECT_EQ(label("透明标签_经验4"), "50/200");
    // 50 of 200 is 25 percent. The hero's own bar below drops the fraction: 345 of 1000 is 34.5
    // percent and shows as 34.
    EXPECT_EQ(bar("进度条2"), 25);
    EXPECT_EQ(altar_panel().boss_number(), 36);
    EXPECT_EQ(label("透明标签_祭坛我的进度"), "345/1000");
    EXPECT_EQ(bar("进度条4"), 34);
    // The total is grouped by four digits, not three, so 12345 reads 1,2345.
    EXPECT_EQ(balloon(),
              "<font color=yellow>当前捐赠：345</font><br><br><font color=yellow>累计捐赠：1,2345");

    press("按钮160");
    // The second record has no jt_aexp, so the goal of 200 from the first still counts and the bar
    // is full.
    EXPECT_EQ(label("透明标签_经验4"), "200/200");
    EXPECT_EQ(bar("进度条2"), 100);
    EXPECT_EQ(altar_panel().boss_number(), 37);
    EXPECT_EQ(label("透明标签_祭坛我的进度"), "345/1000") << "kept from the first record";

    press("按钮160");
    EXPECT_EQ(bar("进度条2"), 0) << "no goal: an empty bar";
    EXPECT_EQ(altar_panel().boss_number(), 37);
}

TEST_F(Altar, DonationsSendTheMultiplierAsTyped) {
    enter();
    press("按钮158");
    server.clear_requests();
    const platform::EditBox box = main.edit_box("编辑框_捐赠倍率");
    struct Case {
        const char* button;
        const char* typed;
        const char* body;
    };
    // The text goes out unchecked but percent-encoded: an empty box sends an empty num, and the &
    // and = in "2&id=9" become %26 and %3D, so they stay inside num instead of starting a second
    // id.
    for (const Case& c :
         {Case{"按钮160", "5", "m=jt&a=give&id=1&num=5"}, Case{"按钮175", "", "m=jt&a=give&id=7&num="},
          Case{"按钮165", "2&id=9", "m=jt&a=give&id=6&num=2%26id%3D9"}}) {
        box.set_text(c.typed);
        press(c.button);
        // Requests pile up over the loop, so only the last one belongs to this press.
        EXPECT_EQ(sent("m=jt&a=give").back(), with_token(c.body));
        EXPECT_FALSE(main.button(c.button).disabled());
    }
    EXPECT_TRUE(logged(7, "捐献成功，祭坛进度增加。"));
}

TEST_F(Altar, TheActionsSendTheirRequestsAndTheBoardsFillRowsAndCells) {
    enter();
    press("按钮158");
    // Comparing whole lists also fixes the order: type 18 is asked for before type 17.
    EXPECT_EQ(sent("m=phb"), (std::vector<std::string>{with_token("m=phb&a=phb&time=&type=18"),
                                                       with_token("m=phb&a=phb&time=&type=17")}));
    EXPECT_EQ(altar_panel().row(1).name_label().text(), "乙（5转150级）");
    EXPECT_EQ(altar_panel().row(1).value_label().text(), "880进度");
    EXPECT_EQ(altar_panel().bar_maximum(0, false), 880);
    EXPECT_TRUE(altar_panel().cell(36).has_item());
    // Without this the load sent on opening the page would also match m=jt below.
    server.clear_requests();
    press("按钮159");
    press("按钮174");
    press("按钮167");
    EXPECT_EQ(sent("m=jt"), (std::vector<std::string>{with_token("m=jt&a=getcz"), with_token("m=jt&a=buy"),
                                                      with_token("m=jt&a=getczbl")}));
    EXPECT_EQ(label("透明标签_祭坛我的进度"), "0/1000") << "the exchange answer's record";
    EXPECT_FALSE(main.button("按钮167").disabled());
}

TEST_F(Altar, TheBossFramesTurnWhileTheAltarPageShows) {
    enter();
    press("按钮158");
    // The window's own animation timer may already have turned a frame while the page loaded.
    int expected = economy::altar_boss_frame();
    ASSERT_GE(expected, 0);
    ASSERT_LE(expected, 4);
    for (int i = 0; i < 5; ++i) {
        shell::on_panel_animation_timer();
        // Frames run 1 to 4 and start over, with 0 only before the first turn: 0 gives 1, 3 gives
        // 4, 4 gives 1. Five ticks therefore pass the wrap from any start.
        expected = expected % 4 + 1;
        EXPECT_EQ(economy::altar_boss_frame(), expected) << "tick " << i;
    }
}

TEST_F(Altar, TheNobilityPageGetsItsRankAndTotalFromTheAltar) {
    enter();
    press("按钮_神兵图鉴1");
    // The nobility page sends the altar's own load request, once, and its labels are filled
    // without the altar page being opened.
    EXPECT_EQ(sent("m=jt&a=load").size(), 1U);
    EXPECT_EQ(label("标签_爵位累计捐献"), "52000");
    EXPECT_EQ(label("标签_爵位我的"), "男爵");
    // The label shows the rank's name, while its tag holds the rank as a number in text.
    EXPECT_EQ(main.control("标签_爵位我的").tag(), "2");
}

} // namespace
