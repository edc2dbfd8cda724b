#include "tests/support/enter_road.h"

#include "app/subsystems.h"
#include "core/chat_poll.h"
#include "core/core_data.h"
#include "core/game_entry.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/resource_pack.h"
#include "core/server_data.h"
#include "core/services/service.h"
#include "platform/handler_registry.h"
#include "platform/lifetime.h"
#include "shell/enter_game.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/role_chooser.h"
#include "shell/settings_page.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

namespace test_support {

EnterRoadTest::EnterRoadTest(std::filesystem::path source_dir, std::filesystem::path binary_dir)
    : m_source_dir(std::move(source_dir)), m_binary_dir(std::move(binary_dir)) {}

void EnterRoadTest::SetUp() {
    LoginRoadTest::SetUp();
    // Run again inside one test, the directory already has its link.
    if (!std::filesystem::exists(dir.path() / "data")) {
        std::error_code ec;
        std::filesystem::create_directory_symlink(m_binary_dir / "bin" / "data", dir.path() / "data", ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    platform::set_exit_hook([](int code) { throw ProgramEnd{code}; });
    core::reset_game_entry();
    core::clear_resource_packages();
    core::reset_core_data_tables();
    core::reset_server_data();
    core::reset_services();
    core::reset_chat_poll_state();
    shell::reset_main_window_state();
    shell::reset_settings_page_state();
    core::globals().game_caption = "Quarvel";
    // Entering and the feature panels are wired as the program wires them.
    app::register_subsystems();
    world.set_fixed_token(kDemoToken);
}

void EnterRoadTest::TearDown() {
    LoginRoadTest::TearDown();
    platform::unbind_all_handlers(shell::kMainWindow);
    platform::unbind_all_handlers(core::kBubbleWindow);
    platform::set_exit_hook(nullptr);
    platform::reset_lifetime_for_tests();
    core::reset_game_entry();
    core::clear_resource_packages();
    core::reset_core_data_tables();
    core::reset_server_data();
    core::reset_services();
    core::reset_chat_poll_state();
    core::clear_item_grids();
    shell::reset_main_window_state();
    shell::reset_settings_page_state();
}

void EnterRoadTest::serve_demo_world() {
    std::string error;
    ASSERT_TRUE(world.load(m_source_dir / "tools" / "demo_world", error)) << error;
    world.install(server);
}

void EnterRoadTest::log_in_and_choose_role(std::string_view account) {
    if (!window.exists()) {
        open_window();
    }
    log_in(account, "demo");
    ASSERT_EQ(window.page_container("选择夹1").current_page(), 6) << "the role page";
    const auto& roles = shell::role_chooser().role_buttons();
    ASSERT_FALSE(roles.empty());
    click(roles.front());
}

std::vector<std::string> EnterRoadTest::bodies() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) {
        if (request.path() == "/game/do.php") {
            out.push_back(request.gbk_body());
        }
    }
    return out;
}

std::size_t EnterRoadTest::request_mark() const {
    return bodies().size();
}

std::vector<std::string> EnterRoadTest::bodies_since(std::size_t mark) const {
    auto all = bodies();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())));
    return all;
}

std::vector<std::string> EnterRoadTest::bodies_after(std::string_view marker) const {
    const auto all = bodies();
    std::vector<std::string> out;
    bool seen = false;
    for (const auto& body : all) {
        if (seen) {
            out.push_back(body);
        } else if (body.starts_with(marker)) {
            seen = true;
        }
    }
    return out;
}

} // namespace test_support
