#pragma once
// The entered main window on the boss page of map 3, against the demo world,
// with a fixed local clock, seeded random draws, plain boxes recorded, and
// the battle timers and the scene's move ends raised through the handlers
// the window binds to them.

#include "tests/support/enter_road.h"

#include "platform/window.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class MapBattleRoad : public EnterRoadTest {
protected:
    MapBattleRoad(std::filesystem::path source_dir, std::filesystem::path binary_dir);
    void SetUp() override;
    void TearDown() override;

    // Logs in and shows the boss page of `map`.
    void enter(std::int64_t map = 3);
    void apply_user(const std::string& section) const;
    void click_main(const char* name) const;
    // One tick of a timer, or the end of a move on `动画框1`.
    void tick(const char* timer) const;
    void move_stopped(int object) const;
    // "yyyy-mm-dd hh:mm:ss" of a moment on the local clock.
    static std::string local_text(std::int64_t seconds);
    std::string label(const char* name) const;
    std::string caption(const char* button) const;
    int period(const char* timer) const;
    // The request bodies after entering, without "&md5=...".
    std::vector<std::string> game_bodies() const;

    static constexpr std::int64_t kNow = 1797249600; // the fixed local clock
    platform::Window main;
    std::vector<std::string> plain_boxes;
    std::size_t m_entered_requests = 0;
};

} // namespace test_support
