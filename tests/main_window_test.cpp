// The main window shell: creation, the refused close, the tray, the panel
// animation timer and the permanent-zone requests.
#include "core/fight_state.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/economy.h"
#include "platform/desktop.h"
#include "platform/tray_icon.h"
#include "shell/main_window.h"
#include "tests/support/main_window_fixture.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using test_support::ProgramEnded;

// Opens the main window from the fixture and works it through the shell's handlers, window events
// and raised tray events. Battle state and user data reach the shell through services whose
// handlers read fixture members on each call, so a test can change them while the window stays
// open. Results are read back from the log text, the beep count, the tray state, the recorded
// requests and the message box texts. An end of the program arrives as a ProgramEnded exception,
// which lets a test go on after it.
constexpr const char* kIdleRefusal = "<红>当前状态未挂机，请挂机后或在设置中关闭空闲警告再试。";

// Position and size compare as one value, and a mismatch prints in one piece through operator<<,
// for example "7,5 175x270".
struct Place {
    int left, top, width, height;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << p.left << "," << p.top << " " << p.width << "x" << p.height;
}

Place place_of(const platform::Control& control) {
    return {control.left(), control.top(), control.width(), control.height()};
}

class MainWindow : public test_support::MainWindowFixture {
protected:
    // The handler holds this and reads the member when called, so it must not be called once the
    // fixture is gone.
    void set_battle_state(int state) {
        m_battle_state = state;
        core::combat_services().map_battle_panel.battle_state.set([this] { return m_battle_state; });
    }
    // The text must be valid JSON, since the parse result goes straight into m_user. The handler
    // hands out a copy of m_user as it is at the time of the call.
    void set_user(const char* json) {
        bool ok = false;
        std::string error;
        m_user = core::JsonCodec().parse(json, ok, error);
        core::character_services().user_data.set([this] { return m_user; });
    }

    int m_battle_state = shell::battle_idle;
    core::JsonValue m_user;
};

TEST_F(MainWindow, CreationScalesAndPlacesTheSharedFrames) {
    struct Case {
        int dpi;
        const char* control;
        Place expected;
    };
    // The 150 rows are the 100 rows times 1.5 with the fraction dropped: frame 15 goes from 7,5
    // 175x270 to 10,7 262x405, as 10.5, 7.5 and 262.5 lose their half.
    const Case cases[] = {
        {100, "外形框15", {7, 5, 175, 270}},
        {100, "外形框18", {5, 261, 178, 209}},
        {100, "图片框_转生界面", {387, 151, 252, 223}},
        {100, "外形框_帮助弹窗", {265, 180, 470, 320}},
        {100, "图片框_修改手续费", {370, 256, 330, 80}},
        {100, "外形框74", {6, 1, 176, 256}},
        {150, "外形框15", {10, 7, 262, 405}},
        {150, "外形框45", {0, 0, 724, 492}},
        {150, "动画框_Varnhold战役", {726, 4, 390, 649}},
    };
    for (const auto& c : cases) {
        open_main_window(c.dpi);
        EXPECT_EQ(place_of(m_window.control(c.control)), c.expected) << c.control << " at " << c.dpi;
        // The window is destroyed so that the next case creates it anew at its own scale.
        m_window.destroy();
    }
}

TEST_F(MainWindow, CreationSetsCaptionHeroChoiceAndTips) {
    int resets = 0;
    // The handler has to be in place before the window opens, because the reset is made during
    // creation.
    core::character_services().hero_slots_panel.reset_new_hero_choice.set([&] { ++resets; });
    open_main_window();
    EXPECT_EQ(m_window.caption(), "Quarvel");
    EXPECT_EQ(resets, 1);
    const auto tips = m_window.balloon_tip("汽球提示框1");
    EXPECT_EQ(tips.tip(m_window.control("按钮7")), "<font color=red>右键点击升10级</font>");
    EXPECT_EQ(tips.tip(m_window.control("按钮154")), "<font color=red>右键刷新红包</font>");
    // Creation alone leaves the window hidden; showing it is a separate step.
    EXPECT_FALSE(m_window.visible());
}

TEST_F(MainWindow, LogBoxShowsEveryLineOnceCreated) {
    // Logged while no window exists yet, so the box can only show this line if it takes over the
    // earlier log when it is created.
    core::log_message("进入游戏前", 7);
    open_main_window();
    core::log_message("挂机开始", 7);
    const std::string shown = m_window.rich_text_box("超级编辑框_全部").plain_text();
    EXPECT_NE(shown.find("进入游戏前"), std::string::npos) << shown;
    EXPECT_NE(shown.find("挂机开始"), std::string::npos) << shown;
}

// The log keeps its own bound: a line far longer than the box's other texts
// may be shows whole, as the log holds it.
TEST_F(MainWindow, LogBoxShowsALongLineAsTheLogKeepsIt) {
    open_main_window();
    const std::string line(60'000, 'a');
    core::log_message(line, 7);
    const std::string shown = m_window.rich_text_box("超级编辑框_全部").plain_text();
    // The search needs all 60,000 characters in one unbroken run, so a cut or an inserted line
    // break would fail it.
    EXPECT_NE(shown.find(line), std::string::npos);
    EXPECT_EQ(shown.find("……（共"), std::string::npos);
}

TEST_F(MainWindow, DarkTextBoxesKeepScrollBarsThatStandOutFromTheirGround) {
    open_main_window();
    for (const char* name : {"超级编辑框_全部", "超级编辑框_聊天", "超级编辑框_统计"}) {
        auto* box = qobject_cast<QAbstractScrollArea*>(m_window.control(name).widget());
        ASSERT_NE(box, nullptr) << name;
        // The ground is the colour the viewport paints itself with, read through its own
        // background role. QColor lightness runs from 0 to 255, so on a black ground both bar
        // colours need a lightness of at least 100.
        const QColor ground = box->viewport()->palette().color(box->viewport()->backgroundRole());
        const QPalette bar = box->verticalScrollBar()->palette();
        for (auto role : {QPalette::Button, QPalette::Window}) {
            EXPECT_GE(std::abs(bar.color(role).lightness() - ground.lightness()), 100)
                << name << " role " << role;
        }
    }
}

TEST_F(MainWindow, CloseIsRefusedWhileTheIdleWarningIsOnAndTheHeroIsNotHunting) {
    struct Case {
        bool warning;
        int battle;
        bool ends;
    };
    // Closing is refused only when the warning is on and the state is not hunting. A map boss
    // fight counts as not hunting, and with the warning off the state plays no part.
    const Case cases[] = {
        {true, shell::battle_idle, false},           {true, shell::battle_map_boss_fight, false},
        {true, shell::battle_hunting, true},         {false, shell::battle_idle, true},
        {false, shell::battle_map_boss_fight, true},
    };
    open_main_window();
    for (const auto& c : cases) {
        // One window serves all five cases, so log and beeps are cleared to keep one case's
        // refusal from counting in the next.
        core::reset_message_log();
        m_beeps = 0;
        set_battle_state(c.battle);
        m_window.check_box("选择框_设置空闲警告").set_checked(c.warning);
        platform::set_tray_available_for_tests(true);
        shell::update_tray_tooltip();

        bool ended = false;
        // A refusal returns false, while an accepted close never returns here: it leaves the call
        // as ProgramEnded with code 0.
        try {
            EXPECT_FALSE(shell::on_main_window_close_query());
        } catch (const ProgramEnded& end) {
            ended = true;
            EXPECT_EQ(end.code, 0);
        }
        const std::string what = std::to_string(c.warning) + "/" + std::to_string(c.battle);
        EXPECT_EQ(ended, c.ends) << what;
        EXPECT_EQ(log_text().find(kIdleRefusal) != std::string::npos, !c.ends) << what;
        EXPECT_EQ(m_beeps, c.ends ? 0 : 1) << what;
        // The icon stays while the program runs on and has to be gone once it ends.
        EXPECT_EQ(platform::tray_icon_shown(), !c.ends) << what;
    }
}

TEST_F(MainWindow, ClosingTheWindowItselfIsRefusedEveryTime) {
    open_main_window();
    m_window.set_visible(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // QWidget::close sends a close event, so the refusal is tested on the way from the window
        // itself and not by calling the handler. The second round shows that the first refusal
        // left it working; each attempt beeps once.
        m_window.own_control().widget()->close();
        EXPECT_TRUE(m_window.exists());
        EXPECT_TRUE(m_window.visible());
    }
    EXPECT_EQ(m_beeps, 2);
}

TEST_F(MainWindow, IconifyingHidesToTheTrayOnlyWhenAskedAndATrayExists) {
    struct Case {
        bool tray_option;
        bool tray_exists;
        bool hidden;
    };
    // Both the option and a tray are needed. Without a tray the window must stay visible, or there
    // would be no icon to bring it back with.
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    set_user(R"({"name":"甲","id":1001})");
    open_main_window();
    for (const auto& c : cases) {
        platform::set_tray_available_for_tests(c.tray_exists);
        // Each round starts from a visible window in its normal state, so that a window hidden by
        // the round before does not pass for a result of this one.
        m_window.set_visible(true);
        m_window.set_state(platform::WindowState::normal);
        m_window.check_box("选择框_设置小图标").set_checked(c.tray_option);
        m_window.set_state(platform::WindowState::iconified);
        // Called directly, so the check does not depend on when a position event would arrive.
        shell::on_main_window_position_changed();

        EXPECT_EQ(!m_window.visible(), c.hidden) << c.tray_option << c.tray_exists;
        // The second round follows one that ended with the icon up, so it also shows that the icon
        // goes when the option is off.
        EXPECT_EQ(platform::tray_icon_shown(), c.hidden) << c.tray_option << c.tray_exists;
    }
}

TEST_F(MainWindow, TrayClicksBringTheWindowBackOnlyForTheLeftButton) {
    set_user(R"({"name":"甲","id":1001})");
    platform::set_tray_available_for_tests(true);
    open_main_window();
    m_window.set_visible(true);
    m_window.check_box("选择框_设置小图标").set_checked(true);
    m_window.set_state(platform::WindowState::iconified);
    shell::on_main_window_position_changed();
    ASSERT_FALSE(m_window.visible());
    EXPECT_EQ(platform::tray_icon_tooltip(), "Quarvel(一区)\r\n角色名：甲\r\nID：1001");

    for (const int kind : {platform::tray_double_clicked, platform::tray_context_menu}) {
        platform::raise_tray_event(m_window, kind);
        EXPECT_FALSE(m_window.visible()) << kind;
        EXPECT_FALSE(m_window.always_on_top()) << kind;
    }

    // The user changes while the window is hidden. The new name in the last check proves that the
    // left click refreshes the tooltip, and the icon stays up although the window is back.
    set_user(R"({"name":"乙","id":2002})");
    platform::raise_tray_event(m_window, platform::tray_left_released);
    EXPECT_TRUE(m_window.visible());
    EXPECT_EQ(m_window.state(), platform::WindowState::normal);
    // Bringing the window to the front must not leave it pinned above other windows.
    EXPECT_FALSE(m_window.always_on_top());
    EXPECT_TRUE(platform::tray_icon_shown());
    EXPECT_EQ(platform::tray_icon_tooltip(), "Quarvel(一区)\r\n角色名：乙\r\nID：2002");
}

TEST_F(MainWindow, AnimationTimerStepsOnlyTheCurrentPagesPanel) {
    std::map<int, int> steps;
    // Every page with an animated figure; each panel counts its own steps.
    auto& combat = core::combat_services();
    // Pointers to services of one type let a single loop install the counters, although the
    // altar's service belongs to the economy services and the others to combat.
    const std::pair<core::Service<void()>*, int> animations[] = {
        {&combat.map_battle_panel.tick_boss_picture, core::main_page_map_boss},
        {&combat.illusion_realm_panel.animate, core::main_page_illusion_realm},
        {&combat.escort_panel.animate, core::main_page_escort},
        {&combat.boss_home_panel.animate, core::main_page_boss_home},
        {&combat.world_boss_panel.animate, core::main_page_world_boss},
        {&combat.secret_realm_panel.animate, core::main_page_secret_realm},
        {&core::economy_services().altar_panel.animate_boss, core::main_page_altar},
    };
    for (const auto& [service, page] : animations) {
        // Each handler has its own copy of the page number but refers to the steps of this test
        // body, so it may only run while the test does.
        service->set([&steps, page = page] { ++steps[page]; });
    }
    open_main_window();

    core::show_main_tab(core::main_page_altar);
    shell::on_panel_animation_timer();
    core::show_main_tab(core::main_page_settings);
    shell::on_panel_animation_timer();
    // A panel gets its key in the map with its first step, so comparing the whole map also rules
    // out a step by any other panel, and the settings page adds none.
    EXPECT_EQ(steps, (std::map<int, int>{{core::main_page_altar, 1}}));

    // The window's own 200 ms timer drives it.
    steps.clear();
    core::show_main_tab(core::main_page_world_boss);
    // Three periods of 200 ms fit into 700 ms; asking for two steps leaves room for a late tick.
    platform::wait_processing_events(700);
    EXPECT_GE(steps[core::main_page_world_boss], 2);
    EXPECT_EQ(steps.size(), 1u);
}

TEST_F(MainWindow, PermanentZoneRequests) {
    m_server.on_action("login", "goarea", R"({"b":1,"t":"转区成功"})");
    m_server.on_action("login", "goareahelp", R"({"b":1,"t":""})");
    open_main_window();

    // A refused question must stop the transfer before any request goes out.
    answer_boxes_with_ok(false);
    shell::transfer_to_permanent_zone();
    EXPECT_EQ(m_server.request_count(), 0u);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], "确定转区到永久区？");

    answer_boxes_with_ok(true);
    shell::transfer_to_permanent_zone();
    ASSERT_EQ(m_server.request_count(), 1u);
    EXPECT_EQ(m_server.last().gbk_body(), "m=login&a=goarea");
    EXPECT_NE(log_text().find("转区成功"), std::string::npos);
    EXPECT_FALSE(m_window.button("按钮245").disabled());

    core::reset_message_log();
    shell::show_permanent_zone_help();
    EXPECT_EQ(m_server.last().gbk_body(), "m=login&a=goareahelp");
    // The help answer has an empty "t", so nothing may be logged. The log was reset just before,
    // or the transfer's line would still be there.
    EXPECT_EQ(log_text(), "");
    // Two boxes in all, one for each transfer call: the help request asks no question.
    EXPECT_EQ(box_texts().size(), 2u);
}

} // namespace
