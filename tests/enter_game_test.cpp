// Entering the game end to end against the demo world: the progress bar, the
// six loads, the login window going while the program lives, the main
// window's caption, the phases of the panel setups, and the re-login.

#include "core/check_value.h"
#include "core/fight_state.h"
#include "core/game_entry.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "platform/shared_picture.h"
#include "platform/tray_icon.h"
#include "platform/window.h"
#include "shell/enter_game.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/role_chooser.h"
#include "shell/settings_page.h"
#include "tests/support/enter_road.h"
#include "tests/support/page_program_watch.h"
#include "tests/support/wait_until.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

// Base fixture for the entering tests. A test first adds its own server rules, then calls
// serve_demo_world(), then logs in; the step list below stays empty unless the test asks for it
// before logging in.
class EnterGame : public test_support::EnterRoadTest {
protected:
    EnterGame() : EnterRoadTest(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Records every slot of every phase as it runs, with the login window's
    // progress bar as it stands then.
    void record_every_step() {
        // Builds one recorder per slot. The name is copied into the closure, while `this` is held
        // by pointer, so the closures may run only while the fixture lives. The windows are looked
        // up afresh on each run, which lets a late step see that the login window is gone instead
        // of relying on a handle taken earlier.
        const auto record = [this](std::string name) {
            return [this, name] {
                const auto login = platform::find_window(shell::kLoginWindow);
                const auto bar = login.progress_bar("进度条1");
                steps.push_back({name, login.exists(), bar.value(), bar.maximum(), bar.visible(),
                                 platform::find_window(shell::kMainWindow).visible()});
            };
        };
        auto& character = core::character_services();
        // This slot passes an argument, so the plain recorder is wrapped. The recorder is built
        // once in the capture; the demo role arrives here with rank 0.
        character.show_member_rank.set([step = record("member_rank")](std::int64_t vip) {
            EXPECT_EQ(vip, 0);
            step();
        });
        // Runs over the enum up to its `count`, so a newly added setup is recorded without a
        // change here. Names count from 1: enumerator 0 is "panel1".
        for (int i = 0; i < static_cast<int>(core::PanelSetup::count); ++i) {
            core::register_entry_step(static_cast<core::PanelSetup>(i),
                                      record("panel" + std::to_string(i + 1)));
        }
        for (int i = 0; i < static_cast<int>(core::LateSetup::count); ++i) {
            core::register_entry_step(static_cast<core::LateSetup>(i),
                                      record("late" + std::to_string(i + 1)));
        }
        // These two steps have no setup enum of their own; they are service slots of the hero
        // panel, and they run between the late and the closing setups.
        character.hero_slots_panel.refresh_hero_avatar.set(record("shown1"));
        character.hero_slots_panel.refresh_hero_slot_buttons.set(record("shown2"));
        for (int i = 0; i < static_cast<int>(core::ClosingSetup::count); ++i) {
            core::register_entry_step(static_cast<core::ClosingSetup>(i),
                                      record("closing" + std::to_string(i + 1)));
        }
    }

    // A snapshot taken at the moment a step runs. Once the login window is gone, the bar fields
    // hold only the defaults of a missing control, so login_exists has to be read first.
    struct Step {
        std::string name;
        bool login_exists;
        int bar_value;
        int bar_maximum;
        bool bar_visible;
        bool main_visible;
    };
    // In running order. After a full entry, index 0 is member_rank, 1 to 29 the panels, 30 to 33
    // the late setups, 34 and 35 the shown steps, 36 and 37 the closing ones.
    std::vector<Step> steps;
};

// The token goes last and unchanged, which fits requests sent under the demo session. After an
// answer that brings a new key, the expected value has to be worked out differently.
std::string with_token(const std::string& body) {
    return body + "&md5=" + test_support::kDemoToken;
}

TEST_F(EnterGame, ChoosingARoleLoadsEverythingAndShowsTheMainWindow) {
    // The recorders must be in place before the role is chosen, because all phases run inside
    // log_in_and_choose_role().
    record_every_step();
    std::vector<int> battle_states;
    core::combat_services().map_battle_panel.set_battle_state.set(
        [&](int state) { battle_states.push_back(state); });
    serve_demo_world();
    log_in_and_choose_role();

    // The six loads, in order, right after the role request; the entering
    // answer announces the chat poll's period, and the first poll follows.
    const auto loads = bodies_after("m=login&a=login&area=1&user=1001");
    // The whole list is compared, so an extra, missing or swapped request fails the test. The
    // check value of the first load is computed from the demo token in both places, and the first
    // poll sends an empty date.
    const std::vector<std::string> expected = {
        with_token("m=user&a=load&val=" +
                   test_support::expected_check_value(test_support::kDemoToken, test_support::kDemoToken)),
        with_token("m=skill&a=skill"),
        with_token("m=item&a=loaditem&type=3&ku=0"),
        with_token("m=item&a=loaditem&type=1&ku=0"),
        with_token("m=hh&a=loadone"),
        with_token("m=skill&a=wx"),
        with_token("m=user&a=talk&date="),
    };
    EXPECT_EQ(loads, expected);

    // The login window is gone; the program goes on with the main window.
    EXPECT_FALSE(platform::find_window(shell::kLoginWindow).exists());
    // The fixture's own handle was taken while the login window was open, so this also checks that
    // an old handle notices the destruction, not just a new lookup.
    EXPECT_FALSE(window.exists());
    const auto main = platform::find_window(shell::kMainWindow);
    ASSERT_TRUE(main.exists());
    EXPECT_TRUE(main.visible());
    // The caption is built from the zone's name, the role's name and the role's id in brackets.
    EXPECT_EQ(main.caption(), "Quarvel(一区 - 甲[1001])");
    EXPECT_EQ(shell::account_settings_section(), "demo");
    EXPECT_TRUE(core::item_tooltip_a().window().exists());
    EXPECT_TRUE(core::item_tooltip_b().window().exists());
    EXPECT_NE(core::item_tooltip_a().window(), core::item_tooltip_b().window());
    EXPECT_EQ(core::job_names()[1], "法师");
    // Exactly one call is expected. A resumed hunt would add a second entry to the list, even if
    // it passed the same state again.
    EXPECT_EQ(battle_states, std::vector<int>{0})
        << "the user section passes the idle state; the demo role is not hunting, so nothing resumes";
    // The streamed part is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(notices.empty()) << notices.front();
    // The entering answer is applied last: its announcement is in the log.
    EXPECT_NE(core::message_log_text().find("欢迎来到 Quarvel 演示世界"), std::string::npos);
    EXPECT_EQ(main.timer("时钟_推送").period(), 10000) << "the poll runs on from entering";

    // The phases in their order, with the bar as it stood.
    ASSERT_EQ(steps.size(), 1U + 29U + 4U + 2U + 2U);
    EXPECT_EQ(steps[0].name, "member_rank");
    EXPECT_EQ(steps[0].bar_value, 10);
    EXPECT_EQ(steps[0].bar_maximum, shell::kEntryProgressMaximum);
    EXPECT_TRUE(steps[0].bar_visible);
    EXPECT_FALSE(steps[0].main_visible) << "the main window stays hidden while it is set up";
    // Setup k finds the bar at 10 (k = 1, 2), then at 10 + k - 1.
    for (int k = 1; k <= 29; ++k) {
        const auto& step = steps[static_cast<std::size_t>(k)];
        EXPECT_EQ(step.name, "panel" + std::to_string(k));
        // Traced: setups 1 and 2 both find 10, setup 3 finds 12 and setup 29 finds 38. No setup
        // sees 11, so the first two need a case of their own.
        EXPECT_EQ(step.bar_value, k <= 2 ? 10 : 9 + k) << step.name;
        EXPECT_TRUE(step.login_exists);
        EXPECT_FALSE(step.main_visible);
    }
    // Indexes 30 to 33 are the four late setups. They run after the loads but before the windows
    // change places, so the login window must still exist.
    for (int k = 30; k < 34; ++k) {
        EXPECT_EQ(steps[static_cast<std::size_t>(k)].bar_value, 45) << "the loads fill the bar";
        EXPECT_TRUE(steps[static_cast<std::size_t>(k)].login_exists);
    }
    // From index 34 on the exchange is done: the login window is destroyed and the main window
    // visible before the first of these steps runs.
    for (std::size_t k = 34; k < steps.size(); ++k) {
        EXPECT_FALSE(steps[k].login_exists) << steps[k].name;
        EXPECT_TRUE(steps[k].main_visible) << steps[k].name;
    }
    // Checking the first and the last name of the tail pins where the shown steps begin and that
    // the closing setups end the list.
    EXPECT_EQ(steps[34].name, "shown1");
    EXPECT_EQ(steps[37].name, "closing2");
}

// The help page's program starts once the game is entered and the client
// is idle, not while entering waits for its answers: its start-up would
// take the processor entering needs.
TEST_F(EnterGame, TheHelpPagesProgramStartsOnceTheGameIsEntered) {
    serve_demo_world();
    // Holds the largest number of page programs seen at any sample, so one that starts and ends
    // again while entering still counts if a sample catches it.
    std::size_t while_entering = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&while_entering] {
        while_entering = std::max(while_entering, test_support::page_programs().size());
    });
    // The timer fires only when events are processed, so it samples during the waits inside
    // entering, which is just when an early start would happen.
    watch.start(5);
    log_in_and_choose_role();
    watch.stop();
    // One more sample after the timer stops, for a program started between the last tick and the
    // return from entering.
    while_entering = std::max(while_entering, test_support::page_programs().size());
    ASSERT_TRUE(platform::find_window(shell::kMainWindow).visible());
    EXPECT_EQ(while_entering, 0U);
    // The start comes later from the idle client, so the test has to keep processing events until
    // it happens instead of checking once.
    EXPECT_TRUE(test_support::wait_until([] { return test_support::page_programs().size() == 1; }, 20'000))
        << "started once entering is over";
}

TEST_F(EnterGame, OnlyTheShownPageHoldsDecodedPictures) {
    serve_demo_world();
    // Recently used decodings are kept for a while even if nothing shows them. Dropping them first
    // makes the baseline count only pictures in use.
    platform::drop_recent_picture_decodings();
    const std::size_t before = platform::live_picture_decodings();
    log_in_and_choose_role();
    const auto main = platform::find_window(shell::kMainWindow);
    ASSERT_TRUE(main.visible());
    QWidget* widget = main.own_control().widget();
    // Counts the decodings still in use beyond the baseline. The drop must come before the count,
    // or pictures of a page already left would be included.
    const auto held = [before] {
        platform::drop_recent_picture_decodings();
        return platform::live_picture_decodings() - before;
    };
    // grab() paints the widget at once, so the shown page decodes its pictures here without
    // waiting for a paint event.
    widget->grab();
    const std::size_t entered = held();
    EXPECT_GT(entered, 0U) << "the bag page is drawn";

    // Every page drawn once; each holds its pictures only while shown.
    int pages_with_other_pictures = 0;
    // Draws each page from 1 up, then goes back to the bag page and returns what is held there. It
    // also counts the pages whose holding differs from the one at entering, which shows that the
    // visits really changed what was decoded.
    const auto visit_every_page_and_return = [&] {
        for (int page = 1; page < core::main_page_count; ++page) {
            core::show_main_tab(page);
            widget->grab();
            pages_with_other_pictures += held() != entered ? 1 : 0;
        }
        core::show_main_tab(core::main_page_bag);
        widget->grab();
        return held();
    };
    const std::size_t back = visit_every_page_and_return();
    EXPECT_GT(pages_with_other_pictures, 0) << "pages not shown at entering decode when first drawn";
    // At entering the page may also hold what a pop-up shown since covers.
    EXPECT_GT(back, 0U);
    EXPECT_LE(back, entered) << "the pages left behind let theirs go";
    // Equality is the point here: if a visited page kept even one picture, the second round would
    // end higher than the first.
    EXPECT_EQ(visit_every_page_and_return(), back) << "a second round holds no more";
}

TEST_F(EnterGame, ProgramLivesOnAndWritesToTheDestroyedLoginWindowDoNothing) {
    serve_demo_world();
    // Opened explicitly so that the handles below are taken while the login window exists;
    // entering then destroys the window they point to.
    open_window();
    const auto pages = window.page_container("选择夹1");
    const auto create = window.button("按钮9");
    const auto bar = window.progress_bar("进度条1");
    // As in the running program: destroying the last window would end it.
    platform::set_exit_when_last_window_destroyed(true);
    // In these tests the end of the program arrives as an exception. The main window must
    // therefore exist before the login window is destroyed, or the exit rule set above would fire
    // here.
    EXPECT_NO_THROW(log_in_and_choose_role()) << "the program must live on";
    // The setting belongs to the platform and not to this fixture, so it is put back before
    // anything else can destroy a last window.
    platform::set_exit_when_last_window_destroyed(false);
    ASSERT_FALSE(window.exists());

    // Setup code may still hold login controls after the exchange. Writes through such handles
    // must be dropped silently, and the reads below must give neutral values: false, an empty text
    // and 0.
    pages.set_disabled(false);
    create.set_disabled(false);
    create.set_caption("x");
    bar.set_value(3);
    window.set_caption("x");
    EXPECT_FALSE(pages.exists());
    EXPECT_EQ(create.caption(), "");
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(platform::find_window(shell::kMainWindow).visible());
}

TEST_F(EnterGame, EmptyTokenRefusesAndLeavesTheLoginWindow) {
    serve_demo_world();
    open_window();
    // Cleared after the window is open and right before the direct call, so the token check inside
    // enter_game is what the test reaches.
    core::globals().session_token.clear();
    shell::enter_game({});
    EXPECT_EQ(notices, std::vector<std::string>{"进入游戏时发生错误，请联系管理员。"});
    EXPECT_TRUE(window.exists());
    EXPECT_FALSE(window.progress_bar("进度条1").visible());
    EXPECT_FALSE(platform::find_window(shell::kMainWindow).exists());
    // The refusal comes before the first load, so no request may have gone out.
    EXPECT_TRUE(bodies().empty());
}

TEST_F(EnterGame, ZoneAnswerWithoutTokenShowsTheRolesButCannotEnter) {
    // Rules added before the demo world answer ahead of it. This answer lists a role but carries
    // no token, so the role buttons appear and the failure shows only when one is chosen.
    server.on_action("login", "login", Reply(R"({"b":1,"t":"选择角色","role":[{"id":1001,"name":"甲"}]})"));
    serve_demo_world();
    log_in_and_choose_role();
    // The same notice as for a token cleared by hand: both cases end in the same refusal.
    EXPECT_EQ(notices, std::vector<std::string>{"进入游戏时发生错误，请联系管理员。"});
    EXPECT_TRUE(window.exists());
    EXPECT_FALSE(window.page_container("选择夹1").disabled()) << "the player may choose again";
    EXPECT_FALSE(platform::find_window(shell::kMainWindow).exists());
}

TEST_F(EnterGame, HuntingRoleResumesOnceTheWindowShows) {
    // `guaji` is the JSON text of the field; `resumed` lists the states expected after the main
    // window shows, and is empty when no hunt was running.
    struct Case {
        const char* guaji;
        std::vector<int> resumed;
    };
    std::string guaji;
    // The rule captures the string by reference and reads it at each request, so one rule serves
    // all three rounds.
    server.on_action("user", "load", [&guaji](const test_support::RecordedRequest&) {
        return Reply(R"({"b":1,"t":"","user":{"id":7,"name":"乙","guaji":)" + guaji + "}}");
    });
    serve_demo_world();
    for (const Case& c : {Case{"1", {1}}, Case{"0", {}}, Case{"2", {2}}}) {
        SCOPED_TRACE(c.guaji);
        // A fresh run against the same server.
        TearDown();
        // Restarts the client by hand inside one test. The handler below must be set again in
        // every round because it captures that round's local `calls`.
        SetUp();
        guaji = c.guaji;
        std::vector<std::pair<int, bool>> calls;
        core::combat_services().map_battle_panel.set_battle_state.set([&](int state) {
            // Notes whether the main window was visible at the time of the call; this flag is all
            // that tells the first pass from the resume, since both carry the same state.
            calls.emplace_back(state, platform::find_window(shell::kMainWindow).visible());
        });
        log_in_and_choose_role();
        // The user section passes the state once while the window is
        // hidden; entering resumes a running hunt after it is shown.
        std::vector<int> passed;
        std::vector<int> resumed;
        // Splits the calls by that flag. For "1" they are (1, hidden) and (1, shown), giving {1}
        // and {1}; for "0" there is only (0, hidden), so nothing is resumed.
        for (const auto& [state, shown] : calls) {
            (shown ? resumed : passed).push_back(state);
        }
        EXPECT_EQ(passed, std::vector<int>{std::stoi(c.guaji)});
        EXPECT_EQ(resumed, c.resumed);
        // The role chooser offered 甲 with id 1001, but the user section says 乙 with id 7. The
        // caption must follow the loaded record, not the chosen button.
        EXPECT_EQ(platform::find_window(shell::kMainWindow).caption(), "Quarvel(一区 - 乙[7])");
    }
}

TEST_F(EnterGame, FailedLoadsAreReportedAndEnteringGoesOn) {
    // Two kinds of failure: a well-formed answer that refuses with a text, and an HTTP error
    // without one. Neither may stop the loads after it.
    server.on_action("skill", "skill", Reply(R"({"b":0,"t":"技能读取失败"})"));
    server.on_action("hh", "loadone", Reply::error(500));
    serve_demo_world();
    log_in_and_choose_role();
    EXPECT_FALSE(platform::find_window(shell::kLoginWindow).exists());
    EXPECT_TRUE(platform::find_window(shell::kMainWindow).visible());
    // Eleven requests in all. No recorders are registered here, so the panels' own requests are
    // counted along with the loads, and both failed loads count because they were sent.
    EXPECT_EQ(bodies_after("m=login&a=login&area=1&user=").size(), 1U + 2U + 6U + 1U + 1U)
        << "the forge's help, the first achievement category, six loads, the top hall's first page and "
           "the chat poll";
    ASSERT_FALSE(notices.empty());
    // The skill load runs before the hh load, so its refusal is the first notice and carries the
    // server's own text.
    EXPECT_EQ(notices.front(), "技能读取失败");
}

TEST_F(EnterGame, TrayTipNamesTheEnteredRole) {
    // Makes the tray count as present whatever the desktop running the test offers; passing
    // nullopt at the end takes this override away again.
    platform::set_tray_available_for_tests(true);
    serve_demo_world();
    log_in_and_choose_role();
    shell::update_tray_tooltip();
    EXPECT_EQ(platform::tray_icon_tooltip(), "Quarvel(一区)\r\n角色名：甲\r\nID：1001");
    platform::set_tray_available_for_tests(std::nullopt);
}

TEST_F(EnterGame, UserSectionKeyBecomesTheSessionTokenOfLaterRequests) {
    // A user section may bring a new session key. It arrives in the first load, so the second load
    // is the earliest request that can show the change.
    server.on_action("user", "load", Reply(R"({"b":1,"t":"","user":{"id":1001,"name":"甲","key":"k9"}})"));
    serve_demo_world();
    log_in_and_choose_role();
    const auto loads = bodies_after("m=user&a=load&val=");
    ASSERT_FALSE(loads.empty());
    // The requests now carry the check value computed from "k9", not the raw key and not the demo
    // token, so with_token() cannot build this expectation.
    EXPECT_EQ(loads.front(), "m=skill&a=skill&md5=" + test_support::expected_check_value("k9", "k9"));
    EXPECT_EQ(core::user_data().member("key").type(), core::json_null) << "the key is not kept in the record";
    EXPECT_EQ(core::user_data().member("name").as_text(), "甲");
}

TEST_F(EnterGame, BrokenCoreDataShowsItsNoticeInTheMessageBoxAndEnds) {
    // A program directory whose packages are whole but whose core data is not.
    const auto data = dir.path() / "data";
    // The fixture's data directory is a symbolic link to the real packages. Its target is read
    // before the link goes, since the packages are linked one by one from there.
    const auto packages = std::filesystem::read_symlink(data);
    // Removes the link only; the packages it points to stay.
    std::filesystem::remove(data);
    std::filesystem::create_directory(data);
    for (const auto& entry : std::filesystem::directory_iterator(packages)) {
        // data.dll must not be linked: the write below would go through the link and overwrite the
        // real package. Left out, the write creates a plain file in the test's own directory.
        if (entry.path().filename() != "data.dll") {
            std::filesystem::create_symlink(entry.path(), data / entry.path().filename());
        }
    }
    dir.write("/data/data.dll", "not json");
    serve_demo_world();
    open_window();
    log_in("demo", "demo");
    const auto& roles = shell::role_chooser().role_buttons();
    ASSERT_FALSE(roles.empty());
    // The notice is followed by the end of the program, which the test sees as this exception
    // instead of losing the test process.
    EXPECT_THROW(click_ending_the_program(roles.front()), test_support::ProgramEnd);
    EXPECT_EQ(notices, std::vector<std::string>{"解析核心数据出错！"});
    EXPECT_EQ(bodies_after("m=login&a=login&area=1&user=1001"), std::vector<std::string>{})
        << "nothing is loaded after the notice";
    // remove_all deletes the links inside without following them, so the real packages are
    // untouched.
    std::filesystem::remove_all(data);
}

// The loot filter saved on the settings page is the server's to keep: the
// next login (or the re-login button) shows it again.
TEST_F(EnterGame, TheSavedLootFilterComesBackAtTheNextLogin) {
    serve_demo_world();
    log_in_and_choose_role();
    auto main = platform::find_window(shell::kMainWindow);
    // Sets one filter, a box and its number. `main` is captured by reference because the handle is
    // replaced after the second login, and the lambdas must then work on the new window.
    const auto set = [&main](const char* box, bool on, const char* number, const char* value) {
        main.check_box(box).set_checked(on);
        main.edit_box(number).set_text(value);
    };
    set("选择框_设置过滤系数", false, "编辑框_设置系数", "7");
    set("选择框_设置过滤幸运", true, "编辑框_设置幸运", "5");
    set("选择框_设置过滤附加", true, "编辑框_设置附加", "1.5");
    // The first filter is saved switched off with 7 in its field. It comes back as "0", so the
    // number of a filter that is off does not survive; the two that are on keep theirs.
    shell::on_save_settings_button();
    // Turns every box round and changes every number, so the check after the re-login cannot pass
    // on values left over on the page.
    const auto forget = [&] {
        set("选择框_设置过滤系数", true, "编辑框_设置系数", "9");
        set("选择框_设置过滤幸运", false, "编辑框_设置幸运", "");
        set("选择框_设置过滤附加", false, "编辑框_设置附加", "");
    };
    const auto expect_saved = [&main] {
        EXPECT_FALSE(main.check_box("选择框_设置过滤系数").checked());
        EXPECT_EQ(main.edit_box("编辑框_设置系数").text(), "0");
        EXPECT_TRUE(main.check_box("选择框_设置过滤幸运").checked());
        EXPECT_EQ(main.edit_box("编辑框_设置幸运").text(), "5");
        EXPECT_TRUE(main.check_box("选择框_设置过滤附加").checked());
        EXPECT_EQ(main.edit_box("编辑框_设置附加").text(), "1.5");
    };
    forget();
    shell::on_relogin_button();
    expect_saved();

    // A new run of the client: the same account logs in again.
    main.destroy();
    // The server keeps running with what it saved, while the page is built anew, so the values can
    // only come from the login.
    log_in_and_choose_role();
    main = platform::find_window(shell::kMainWindow);
    ASSERT_TRUE(main.exists());
    expect_saved();
}

// Tests of the re-login button. The server's answers depend on `ku` and `failing`, both read at
// each request, so a test may change them after entering.
class Relogin : public EnterGame {
protected:
    // Enters with a user record whose "ku" is `ku`, item lists that fail
    // while `failing` says so, then forgets the requests and the log.
    void enter() {
        server.on_action("user", "load", [this](const test_support::RecordedRequest&) {
            return Reply(R"({"b":1,"t":"","user":{"id":1001,"name":"甲","guaji":0,"ku":)" + ku + "}}");
        });
        server.on_action("item", "loaditem", [this](const test_support::RecordedRequest& request) {
            // An empty std::function throws when called, so it is tested first; unset means that
            // every list succeeds.
            if (failing && failing(request)) {
                return Reply(R"({"b":0,"t":"读取失败"})");
            }
            return Reply(R"({"b":1,"t":"","item":[]})");
        });
        serve_demo_world();
        log_in_and_choose_role();
        ASSERT_TRUE(platform::find_window(shell::kMainWindow).visible());
        // Entering has sent requests and written to the log too. Clearing both leaves only what
        // the re-login itself does for the tests to compare.
        server.clear_requests();
        core::reset_message_log();
    }
    void click_relogin() {
        const auto button = platform::find_window(shell::kMainWindow).button("按钮30");
        ASSERT_TRUE(button.exists());
        click(button);
    }
    // The expected requests in order. Warehouse pages come as type 2 with the page in `ku`,
    // counted from 1; with 3 pages the list has 3 + 3 + 3 = 9 entries.
    static std::vector<std::string> relogin_bodies(int last_warehouse_page) {
        std::vector<std::string> out = {
            with_token("m=user&a=load&val=" + test_support::expected_check_value(test_support::kDemoToken,
                                                                                 test_support::kDemoToken)),
            with_token("m=item&a=loaditem&type=3&ku=0"),
            with_token("m=item&a=loaditem&type=1&ku=0"),
        };
        for (int page = 1; page <= last_warehouse_page; ++page) {
            out.push_back(with_token("m=item&a=loaditem&type=2&ku=" + std::to_string(page)));
        }
        out.push_back(with_token("m=skill&a=skill"));
        out.push_back(with_token("m=item&a=loaditem&type=4&ku=0"));
        out.push_back(with_token("m=hh&a=loadone"));
        return out;
    }

    // JSON text, put into the user record without quotes, so it must be a valid JSON number such
    // as "-3".
    std::string ku = "0";
    std::function<bool(const test_support::RecordedRequest&)> failing;
};

TEST_F(Relogin, LoadsWarehousePagesUpToKuPlusOneAtMostFive) {
    struct Case {
        const char* ku;
        int last_page;
    };
    bool entered_once = false;
    // The last page is ku + 1 held between 1 and 5: 2 gives 3, 7 would give 8 and stops at 5, and
    // -3 would give -2 and still loads page 1.
    for (const Case& c : {Case{"0", 1}, Case{"2", 3}, Case{"4", 5}, Case{"7", 5}, Case{"-3", 1}}) {
        SCOPED_TRACE(c.ku);
        ku = c.ku;
        std::vector<std::string> clears;
        // Registered anew in each round because the handlers write to that round's own `clears`.
        // The list also fixes the order in which the panels are emptied.
        const auto register_clears = [&] {
            auto& items = core::item_services();
            items.equipment_doll.clear.set([&] { clears.push_back("doll"); });
            items.bag_panel.clear.set([&] { clears.push_back("bag"); });
            items.warehouse_panel.clear_all.set([&] { clears.push_back("warehouse"); });
            // Only a call with a count of 0 or less is noted as "gems"; a positive count gets
            // another label and fails the comparison.
            items.gem_seat_panel.clear.set(
                [&](int count) { clears.push_back(count <= 0 ? "gems" : "some gems"); });
        };
        register_clears();
        // One entry; each re-login reads the "ku" of the record it loads itself.
        if (!entered_once) {
            enter();
            entered_once = true;
        }
        click_relogin();
        EXPECT_EQ(bodies(), relogin_bodies(c.last_page));
        EXPECT_EQ(clears, (std::vector<std::string>{"doll", "bag", "warehouse", "gems"}));
        const std::string log = core::message_log_text();
        // Each search starts where the previous line was found, so the lines must appear in this
        // order. A missing line leaves the position alone, and the rest are still checked.
        std::size_t at = 0;
        for (const char* line : {"正在登录,不要任何操作稍等", "登录完成20%", "登录完成40%", "登录完成60%",
                                 "登录完成80%", "登录完成90%", "登录完成100%", "重新登录成功！"}) {
            const auto found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_FALSE(platform::find_window(shell::kMainWindow).button("按钮30").disabled());
        server.clear_requests();
        core::reset_message_log();
    }
}

TEST_F(Relogin, FailedLoadsAreNamedInsteadOfSuccess) {
    ku = "1";
    enter();
    // Set only after entering, so the first lists load normally. It fails type 1 and warehouse
    // page 2, which the log must name as the bag and the second page.
    failing = [](const test_support::RecordedRequest& request) {
        return request.field("type") == "1" || (request.field("type") == "2" && request.field("ku") == "2");
    };
    click_relogin();
    const std::string log = core::message_log_text();
    EXPECT_EQ(log.find("重新登录成功！"), std::string::npos);
    EXPECT_NE(log.find("重新登录未完成：背包、仓库第2页未能载入"), std::string::npos) << log;
    // ku 1 asks for pages 1 and 2, so eight requests are expected, including those that follow the
    // failed ones.
    EXPECT_EQ(bodies(), relogin_bodies(2)) << "every step still runs";
    EXPECT_FALSE(platform::find_window(shell::kMainWindow).button("按钮30").disabled());
}

TEST_F(Relogin, RefusedWhileAFightReplays) {
    enter();
    // Replaces the reader of the battle state, so the re-login meets a fight without one being
    // played.
    core::combat_services().map_battle_panel.battle_state.set([] { return 2; });
    click_relogin();
    // The refusal must come before the first request; a reload begun during the replay would
    // already show here.
    EXPECT_TRUE(bodies().empty());
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
}

} // namespace
