/*
 * Turns the role list of a zone answer into clickable buttons and logs in with the role picked.
 * build_role_buttons keeps the list and tags each button with its position from 1; on_role_button
 * reads that tag back, choose_role finds the role's id at that position, and enter_with_role sends
 * the id with the area number and session token held in the globals. The buttons and the kept list
 * belong together and are replaced together.
 */
#include "shell/role_chooser.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/zone_chooser.h"

#include <cmath>
#include <limits>

namespace shell {

RoleChooser& role_chooser() {
    static RoleChooser chooser;
    return chooser;
}

// For met 10 the number itself is left out: met 10 with lvl 5 ends in "(巅峰5级)", met 3 with lvl 80
// in "(3转80级)".
std::string role_button_caption(const core::JsonValue& role) {
    const std::string name = role.member("name").as_text();
    const std::int64_t met = role.member("met").as_int64();
    const std::string level = platform::int64_to_text(role.member("lvl").as_int64());
    if (met == 10) {
        return name + "(巅峰" + level + "级)";
    }
    return name + "(" + platform::int64_to_text(met) + "转" + level + "级)";
}

void RoleChooser::build_role_buttons(const platform::Window& window, const core::JsonValue& roles) {
    // Buttons of an earlier zone answer must not stay clickable beside these.
    for (const auto& button : m_role_buttons) {
        button.set_visible(false);
    }
    m_role_buttons.clear();
    m_roles = roles.copy();
    const int n = m_roles.count();
    // Centres the block of buttons on the page.
    const int base = core::dpi_scale(static_cast<int>(std::trunc((350.0 - 38.0 * n) / 2.0 - 40.0)));
    const auto role_template = window.button("按钮_选择角色");
    for (int i = 1; i <= n; ++i) {
        const auto button = platform::copy_control(role_template);
        // Before scaling, three roles give a base of (350 - 114) / 2 - 40 = 78, so the tops are
        // 116, 154 and 192.
        button.set_top(core::dpi_scale(38 * i) + base);
        button.set_caption(role_button_caption(m_roles.element(i)));
        button.set_tag(platform::int64_to_text(i));
        button.set_visible(true);
        m_role_buttons.push_back(button);
    }
}

void RoleChooser::choose_role(const platform::Window& window, int i) {
    if (i < 1 || i > m_roles.count()) {
        return;
    }
    enter_with_role(window, m_roles.element(i).member("id").as_int64());
}

void enter_with_role(const platform::Window& window, std::int64_t id) {
    auto& g = core::globals();
    const auto pages = window.page_container("选择夹1");
    pages.set_disabled(true);
    const auto request = core::GameRequest("login", "login")
                             .field("area", platform::text_to_int64(g.area_number))
                             .field("user", id)
                             .field("md5", g.session_token);
    const auto answer = core::send_game_request(request.text());
    if (!answer.is_null()) {
        // The token from the answer replaces the one just sent; a null answer leaves the old one
        // in use.
        g.session_token = answer.member("md5").as_text();
        hand_over_to_game(answer);
    }
    pages.set_disabled(false);
}

void on_role_button(const platform::Window& window) {
    const auto whole = text_to_whole(platform::event_source().tag());
    // Checked before the cast, which could turn a larger number into some other valid position.
    if (whole >= 1 && whole <= std::numeric_limits<int>::max()) {
        role_chooser().choose_role(window, static_cast<int>(whole));
    }
}

} // namespace shell
