#pragma once
// The main window entered through the demo world, with what a test of a
// page does most: pressing controls by name, reading labels and the log,
// the requests sent, the pointer over a control as the player moves it, and
// the sound effects played.

#include "platform/window.h"
#include "tests/support/enter_road.h"

#include <Qt>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class MainWindowRoad : public EnterRoadTest {
protected:
    using EnterRoadTest::EnterRoadTest;
    void TearDown() override;

    // Serves the demo world (after the rules added before this call) and
    // enters the game as `account`.
    void enter(std::string_view account = "demo");

    void press(std::string_view name) const;
    std::string label(std::string_view name) const;
    // The request bodies that start with `prefix`, in order.
    std::vector<std::string> sent(std::string_view prefix) const;
    static std::string with_token(const std::string& body);
    // True when the message log holds `line` on that channel.
    static bool logged(int channel, std::string_view line);

    // The pointer over control `name`, in its pixels.
    void pointer_move(std::string_view name, int x, int y) const;
    void pointer_release(std::string_view name, int x, int y, Qt::MouseButton button = Qt::LeftButton) const;
    // A button let go over control `name` with no press before it: what
    // the release handlers of canvases and buttons act on.
    void pointer_up(std::string_view name, int x, int y, Qt::MouseButton button = Qt::LeftButton) const;

    // True when what the page draws (and is clicked) at point (x, y) of
    // control `under` belongs to control `over`: the stacking of controls.
    static bool covers(const platform::Control& over, const platform::Control& under, int x, int y);

    // Turns the sound effects on and records every effect played into
    // `sounds`.
    void record_sounds();

    platform::Window main;
    std::vector<int> sounds;
};

} // namespace test_support
