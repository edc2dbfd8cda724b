/*
 * Prepares a run in which a test can load the main window and end the program without ending the
 * test process. SetUp replaces the exit, beep and tray behaviour, resets the shared state, then
 * registers the window forms and installs the packages the window draws from. The test calls
 * open_main_window itself, and TearDown destroys the windows before it takes back the hooks and
 * state they use. An exit surfaces as a thrown ProgramEnded with the exit code.
 */
#include "tests/support/main_window_fixture.h"

#include "core/game_request.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/service.h"
#include "core/window_forms.h"
#include "platform/desktop.h"
#include "platform/lifetime.h"
#include "platform/tray_icon.h"
#include "shell/main_window.h"
#include "shell/settings_page.h"
#include "tests/support/numbered_ui_package.h"

#include <QCoreApplication>

namespace test_support {

MainWindowFixture::MainWindowFixture() = default;
MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::SetUp() {
    m_quick_http.emplace(500);
    platform::set_exit_when_last_window_destroyed(false);
    platform::set_exit_hook([](int code) { throw ProgramEnded{code}; });
    platform::set_beep_hook([this] { ++m_beeps; });
    platform::set_tray_available_for_tests(false);

    core::reset_globals();
    core::reset_game_request_state();
    core::reset_message_log();
    core::reset_services();
    shell::reset_main_window_state();
    shell::reset_settings_page_state();
    auto& g = core::globals();
    g.base_url = m_server.base_url();
    g.game_caption = "Quarvel";
    g.area_name = "一区";
    g.dpi_percent = 100;
    // The window is looked up at each call, so the answer is false before it is loaded and again
    // after it is destroyed.
    core::set_game_request_hooks({[] { return platform::find_window(shell::kMainWindow).exists(); }, {}, {}});
    // If this fails, SetUp returns and gtest skips the test body but still runs TearDown, which
    // copes with an empty `m_boxes`.
    ASSERT_TRUE(core::register_window_forms());
    // The window's created handler draws pictures of the ui package.
    install_numbered_ui_package(m_dir);
    m_boxes.emplace();
}

void MainWindowFixture::TearDown() {
    m_boxes.reset();
    for (const auto& window : platform::loaded_windows()) {
        window.destroy();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::set_tray_available_for_tests(std::nullopt);
    platform::set_beep_hook({});
    platform::set_exit_hook(nullptr);
    platform::reset_lifetime_for_tests();
    core::reset_services();
    shell::reset_main_window_state();
    shell::reset_settings_page_state();
    core::reset_game_request_state();
    core::reset_message_log();
    core::reset_globals();
    // Pairs with install_numbered_ui_package, which leaves clearing the table to its caller.
    core::clear_resource_packages();
    m_quick_http.reset();
}

platform::Window MainWindowFixture::open_main_window(int dpi_percent) {
    // The scale is set before loading because the created handler already runs during the load.
    core::globals().dpi_percent = dpi_percent;
    m_window = shell::load_main_window();
    EXPECT_TRUE(m_window.exists());
    return m_window;
}

std::string MainWindowFixture::log_text() {
    return core::message_log_text();
}

} // namespace test_support
