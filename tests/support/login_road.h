#pragma once
// The login window on its own against the stand-in server: a fresh program
// directory and run state, the window opened as the shell opens it, message
// boxes answered and their texts recorded, and entering the game recorded
// instead of run.

#include "core/json_value.h"
#include "platform/http_client.h"
#include "platform/window.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace test_support {

class LoginRoadTest : public ::testing::Test {
protected:
    LoginRoadTest();
    ~LoginRoadTest() override;
    void SetUp() override;
    void TearDown() override;

    // Opens the LoginWindow through the shell and keeps it in `window`.
    platform::Window open_window();
    // Clicks a control the way the player does (through its widget).
    static void click(const platform::Control& control);
    void click(std::string_view name) const;
    // Clicks a button whose handler ends the program, so the exit hook
    // throws: the click arrives as the button's clicked signal. Through
    // QAbstractButton::click the exception would cross frames of the widget
    // library, which is built without unwinding clean-ups, and the QPointer
    // guards there would keep their hold on the button for good (a leak).
    static void click_ending_the_program(const platform::Control& control);
    // Types both texts and clicks "登录".
    void log_in(std::string_view account, std::string_view password) const;
    // A JSON text parsed into a value (GBK).
    static core::JsonValue parse(std::string_view text);
    // The raw "pz.ini" bytes, or empty.
    std::string settings_text() const;
    std::string setting(std::string_view section, std::string_view key) const;

    StandInServer server;
    TempProgramDir dir;
    platform::Window window;
    // Message boxes (text shown) and notices of failed requests, in order.
    std::vector<std::string> notices;
    // Answers handed over to enter the game.
    std::vector<core::JsonValue> entered;
    // Confirmation boxes are cancelled unless this is set.
    bool confirm_boxes = false;
    // Typed into an input box before it is answered, when not empty.
    std::string box_input;

private:
    std::unique_ptr<QTimer> m_box_watch;
    std::optional<QuickHttp> m_quick_http;
};

} // namespace test_support
