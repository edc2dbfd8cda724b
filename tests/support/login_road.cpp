/*
 * Puts the program's shared state and hooks into a known condition for a login test and clears
 * them afterwards. A repeating timer looks for open message boxes, stores their text in `notices`
 * and presses a button, so a box that waits for the player does not stop the test. Notices of
 * requests arrive in the same list through the request hooks, and answers that would enter the
 * game are added to `entered`. A test opens the window first, because clicking by name and logging
 * in act on the stored `window`.
 */
#include "tests/support/login_road.h"

#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/message_log.h"
#include "core/startup.h"
#include "core/window_forms.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/handler_registry.h"
#include "platform/profile.h"
#include "platform/secret_store.h"
#include "platform/sound.h"
#include "shell/login_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

namespace test_support {

// Defined here because QTimer is only forward declared in the header, and destroying the
// unique_ptr that holds it needs the full type.
LoginRoadTest::LoginRoadTest() = default;
LoginRoadTest::~LoginRoadTest() = default;

void LoginRoadTest::SetUp() {
    platform::set_exit_when_last_window_destroyed(false);
    m_quick_http.emplace(2000);

    // The resets come before the assignments to the globals below, which they would otherwise
    // undo.
    core::reset_globals();
    core::reset_game_request_state();
    core::reset_message_log();
    shell::reset_login_state();
    auto& g = core::globals();
    g.dpi_percent = 100;
    g.base_url = server.base_url();
    g.game_caption = "测试";
    g.configured_server = 3;
    core::set_game_request_hooks({
        [] { return false; },
        [this](const std::string& text, const std::string&) { notices.push_back(text); },
        {},
    });
    shell::set_enter_game_hook([this](const core::JsonValue& answer) { entered.push_back(answer); });

    // Answers every message box and records its text: a notice with its
    // button, a confirmation with cancel (OK while `confirm_boxes` is set).
    m_box_watch = std::make_unique<QTimer>();
    // The timer fires only while an event loop runs, including one that a box runs while it waits.
    m_box_watch->setInterval(5);
    QObject::connect(m_box_watch.get(), &QTimer::timeout, [this] {
        for (const auto& box : platform::loaded_windows()) {
            if (box.definition() == "MessageBoxWindow") {
                notices.push_back(box.rich_text_box("超级编辑框_信息").plain_text());
                // The text goes in before the button is pressed, so that the box's handler finds
                // it.
                if (const auto input = box.edit_box("编辑框_信息框输入");
                    input.visible() && !box_input.empty()) {
                    input.set_text(box_input);
                }
                // A visible `按钮_确定` marks a confirmation. `按钮_提示确定` therefore serves twice: as the
                // only button of a notice and as the cancel of a confirmation.
                const bool confirmation = box.button("按钮_确定").visible();
                click(box.button(confirmation && confirm_boxes ? "按钮_确定" : "按钮_提示确定"));
                return;
            }
        }
    });
    m_box_watch->start();
}

void LoginRoadTest::TearDown() {
    // The watch ends first, so that no tick meets a window while it is being destroyed.
    m_box_watch.reset();
    for (const auto& w : platform::loaded_windows()) {
        w.destroy();
    }
    // Widgets set for deferred deletion go away only when this event is delivered. It is sent now,
    // so they are gone before the handlers and state below are taken away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::unbind_all_handlers(shell::kLoginWindow);
    platform::unbind_all_handlers("MessageBoxWindow");
    platform::stop_music();
    platform::set_secret_store(nullptr);
    // The hook from SetUp captures this fixture and must not outlive it.
    shell::set_enter_game_hook({});
    shell::set_update_check_hook({});
    shell::reset_login_state();
    core::reset_game_request_state();
    core::reset_message_log();
    core::reset_globals();
    m_quick_http.reset();
}

platform::Window LoginRoadTest::open_window() {
    shell::open_login_window();
    window = platform::find_window(shell::kLoginWindow);
    EXPECT_TRUE(window.exists());
    return window;
}

// QAbstractButton::click does nothing on a disabled button, so such a click passes here without a
// failure; a control that is no button fails the assertion.
void LoginRoadTest::click(const platform::Control& control) {
    auto* button = qobject_cast<QAbstractButton*>(control.widget());
    ASSERT_NE(button, nullptr) << control.name();
    button->click();
}

void LoginRoadTest::click_ending_the_program(const platform::Control& control) {
    auto* button = qobject_cast<QAbstractButton*>(control.widget());
    ASSERT_NE(button, nullptr) << control.name();
    // Emitting the signal directly skips the button's own check, so the enabled state is asserted
    // first.
    ASSERT_TRUE(button->isEnabled()) << control.name();
    emit button->clicked(button->isChecked());
}

void LoginRoadTest::click(std::string_view name) const {
    click(window.control(name));
}

void LoginRoadTest::log_in(std::string_view account, std::string_view password) const {
    window.edit_box("编辑框1").set_text(account);
    window.edit_box("编辑框2").set_text(password);
    click("按钮1");
}

core::JsonValue LoginRoadTest::parse(std::string_view text) {
    bool ok = false;
    std::string error;
    auto value = core::JsonCodec().parse(text, ok, error);
    EXPECT_TRUE(ok) << error;
    return value;
}

std::string LoginRoadTest::settings_text() const {
    // A file that cannot be read gives the same empty text as an empty file.
    return platform::read_whole_file(core::settings_file()).value_or(std::string());
}

std::string LoginRoadTest::setting(std::string_view section, std::string_view key) const {
    // The fallback text lets a test tell a missing key from an empty value.
    return platform::read_profile_string(core::settings_file(), section, key, "<none>");
}

} // namespace test_support
