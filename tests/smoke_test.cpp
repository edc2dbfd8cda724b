// The headless smoke test: the program's own registration and start, every
// window definition built, the road into the game against the demo world
// with every panel registered so far set up, and every main page shown.

#include "core/game_entry.h"
#include "core/global_objects.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/startup.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/registration.h"
#include "tests/support/enter_road.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

class Smoke : public test_support::EnterRoadTest {
protected:
    Smoke() : EnterRoadTest(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}
    void TearDown() override {
        core::free_extra_globals();
        core::free_globals();
        core::set_login_window_opener({});
        EnterRoadTest::TearDown();
    }
};

TEST_F(Smoke, EveryWindowAndPanelIsBuiltOnTheRoadIntoTheGame) {
    serve_demo_world();
    // As the program starts: registration, the globals, then start-up with
    // the server named on the command line.
    shell::register_with_core();
    core::init_globals();
    core::init_extra_globals();
    ASSERT_EQ(core::startup({server.base_url()}), 0);
    window = platform::find_window(shell::kLoginWindow);
    ASSERT_TRUE(window.exists());

    std::set<std::string> built;
    for (const auto& w : platform::loaded_windows()) {
        built.insert(w.definition());
    }
    log_in_and_choose_role();

    const auto main = platform::find_window(shell::kMainWindow);
    ASSERT_TRUE(main.exists());
    for (const auto& w : platform::loaded_windows()) {
        built.insert(w.definition());
    }
    // A notice builds the message box (answered by the fixture).
    core::show_message_dialog("冒烟测试", core::message_notice);
    EXPECT_EQ(notices.back(), "冒烟测试");
    built.insert("MessageBoxWindow");
    EXPECT_EQ(built,
              (std::set<std::string>{"LoginWindow", "MainWindow", "BubbleWindow", "MessageBoxWindow"}));
    EXPECT_TRUE(core::item_tooltip_a().window().exists());
    EXPECT_TRUE(core::item_tooltip_b().window().exists());

    EXPECT_FALSE(platform::find_window(shell::kLoginWindow).exists());
    EXPECT_TRUE(main.visible());
    EXPECT_EQ(main.caption(), "Quarvel(一区 - 甲[1001])");
    EXPECT_EQ(notices.size(), 1U) << "no failure on the way: " << notices.front();
    RecordProperty("registered_entry_steps", core::registered_entry_steps());

    for (int page = 0; page < core::main_page_count; ++page) {
        core::show_main_tab(page);
        EXPECT_EQ(core::current_main_tab(), page);
    }
    EXPECT_TRUE(main.exists());
}

} // namespace
