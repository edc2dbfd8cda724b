/*
 * Brings the entered main window to a map's boss page and lets a test move the battle on step by
 * step. The local clock is fixed and the random source seeded, so that times and draws repeat from
 * run to run, and timer ticks and move ends are raised by calling the bound handlers. `enter`
 * stores the window and counts the requests made so far, which game_bodies later leaves out.
 */
#include "tests/support/map_battle_road.h"

#include "combat/map_battle_panel.h"
#include "core/server_time.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/random_source.h"
#include "shell/main_window.h"
#include "tests/support/bound_event.h"
#include "tests/support/json_text.h"

#include <ctime>
#include <gtest/gtest.h>
#include <utility>

namespace test_support {

MapBattleRoad::MapBattleRoad(std::filesystem::path source_dir, std::filesystem::path binary_dir)
    : EnterRoadTest(std::move(source_dir), std::move(binary_dir)) {}

void MapBattleRoad::SetUp() {
    EnterRoadTest::SetUp();
    core::set_local_clock([] { return kNow; });
    // Seeding follows the base's SetUp, so draws made during that cannot shift the sequence a test
    // sees.
    platform::seed_random(29);
    platform::set_plain_message_box_hook(
        [this](const std::string&, const std::string& text) { plain_boxes.push_back(text); });
}

void MapBattleRoad::TearDown() {
    // A test may end before `enter` has found the window, and then there are no timers to stop.
    if (main.exists()) {
        // No tick of this test's timers reaches the next one.
        main.timer("时钟_刷新挂机时间").set_period(0);
        main.timer("时钟_地图").set_period(0);
    }
    EnterRoadTest::TearDown();
    core::set_local_clock(nullptr);
    platform::set_plain_message_box_hook(nullptr);
}

void MapBattleRoad::enter(std::int64_t map) {
    serve_demo_world();
    log_in_and_choose_role();
    main = platform::find_window(shell::kMainWindow);
    ASSERT_TRUE(main.exists());
    combat::map_battle_panel().show_map_boss(map);
    // Counted after the boss page is shown, so requests sent during that call are left out too.
    // With 12 bodies by now, game_bodies starts at index 12.
    m_entered_requests = bodies().size();
}

void MapBattleRoad::apply_user(const std::string& section) const {
    core::character_services().apply_user_section(json(section));
}

void MapBattleRoad::click_main(const char* name) const {
    click(main.control(name));
}

void MapBattleRoad::tick(const char* timer) const {
    // The test fails with the timer's name when the event could not be raised.
    ASSERT_TRUE(raise_bound_event(main, timer, platform::EventKind::periodic)) << timer;
}

void MapBattleRoad::move_stopped(int object) const {
    ASSERT_TRUE(raise_bound_event(main, "动画框1", platform::EventKind::move_finished, object));
}

// localtime_r follows the time zone of the process, so the text depends on the machine's setting.
// The 19 characters and the closing null fit in the 32 bytes.
std::string MapBattleRoad::local_text(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string MapBattleRoad::label(const char* name) const {
    return main.label(name).caption();
}

std::string MapBattleRoad::caption(const char* button) const {
    return main.button(button).caption();
}

int MapBattleRoad::period(const char* timer) const {
    return main.timer(timer).period();
}

std::vector<std::string> MapBattleRoad::game_bodies() const {
    const auto all = bodies();
    std::vector<std::string> out;
    for (std::size_t i = m_entered_requests; i < all.size(); ++i) {
        const std::string& body = all[i];
        // The chat poll runs on its own timer.
        if (body.starts_with("m=user&a=talk")) {
            continue;
        }
        // "m=a&md5=1" becomes "m=a". Without a token, find gives npos and substr keeps the whole
        // body.
        out.push_back(body.substr(0, body.find("&md5=")));
    }
    return out;
}

} // namespace test_support
