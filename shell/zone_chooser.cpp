/*
 * Sorts the server's zones into groups by their class, shows one group at a time and logs in to
 * the zone picked. build_zone_buttons keeps the list and creates the buttons; show_zone_group then
 * refills the same zone buttons whenever another group is selected. A group button's tag is a
 * position from 1, a zone button's tag the area number, and the click handlers parse them back.
 * enter_zone sends the login and lets the answer's text decide between role creation, role choice
 * and the game.
 */
#include "shell/zone_chooser.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/message_box.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/role_chooser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell {
namespace {

constexpr const char* kServerInfoError = "获取服务器信息出错，请稍后再试！";

} // namespace

// The fraction is cut toward zero: 3.9 gives 3 and -3.9 gives -3.
std::int64_t text_to_whole(const std::string& text) {
    const double value = std::trunc(platform::text_to_double(text));
    // Outside the 64-bit range (or not a number) the conversion would be undefined.
    if (!(value > -9.2e18 && value < 9.2e18)) {
        // A NaN ends up here too, as it fails both comparisons. The handlers of group and role
        // buttons ignore 0, which is below their first position.
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

ZoneChooser& zone_chooser() {
    static ZoneChooser chooser;
    return chooser;
}

void ZoneChooser::build_zone_buttons(const platform::Window& window, const core::JsonValue& zones) {
    // A second login in the same run builds a new set; the copies of the
    // earlier list must not stay clickable beside it.
    for (const auto& button : m_group_buttons) {
        button.set_visible(false);
    }
    for (const auto& button : m_zone_buttons) {
        button.set_visible(false);
    }
    m_zones = zones.copy();
    m_group_names.clear();
    m_group_buttons.clear();
    for (std::int32_t i = 1; i <= m_zones.count(); ++i) {
        const std::string name = m_zones.element(i).member("class").as_text();
        // Each class is added once, at its first appearance, so zones of the classes A, B, A give
        // the groups A, B in that order.
        if (std::find(m_group_names.begin(), m_group_names.end(), name) == m_group_names.end()) {
            m_group_names.push_back(name);
        }
    }

    const auto group_template = window.button("按钮11");
    for (std::size_t j = 1; j <= m_group_names.size(); ++j) {
        const auto button = platform::copy_control(group_template);
        // Before scaling the tops are 13, 51, 89 and so on.
        button.set_top(core::dpi_scale(38 * static_cast<int>(j)) + core::dpi_scale(-25));
        button.set_caption(m_group_names[j - 1]);
        button.set_tag(platform::int64_to_text(static_cast<std::int64_t>(j)));
        button.set_visible(true);
        m_group_buttons.push_back(button);
    }
    const auto zone_template = window.button("按钮10");
    // Overwriting a slot drops the handle of its earlier button, which is why those buttons had to
    // be hidden beforehand.
    for (auto& button : m_zone_buttons) {
        button = platform::copy_control(zone_template);
    }
    // The last group is shown first. With no zones this is 0, for which show_zone_group hides all
    // the buttons.
    m_selected_group = static_cast<int>(m_group_names.size());
    show_zone_group();
}

void ZoneChooser::show_zone_group() {
    std::vector<core::JsonValue> shown;
    if (m_selected_group >= 1 && m_selected_group <= static_cast<int>(m_group_names.size())) {
        const std::string& name = m_group_names[static_cast<std::size_t>(m_selected_group - 1)];
        // Stops once there is a zone for each button; further zones of the group are not shown.
        for (std::int32_t i = 1; i <= m_zones.count() && shown.size() < kZoneButtons; ++i) {
            auto zone = m_zones.element(i);
            if (zone.member("class").as_text() == name) {
                shown.push_back(std::move(zone));
            }
        }
    }
    for (int k = 1; k <= kZoneButtons; ++k) {
        const auto& button = m_zone_buttons[static_cast<std::size_t>(k - 1)];
        if (k > static_cast<int>(shown.size())) {
            // Slots beyond the group's zones are hidden, so changing from five zones to two leaves
            // nothing of the former group in slots 3 to 5.
            button.set_visible(false);
            continue;
        }
        const auto& zone = shown[static_cast<std::size_t>(k - 1)];
        button.set_top(core::dpi_scale(36 * k) + core::dpi_scale(-17));
        button.set_caption(zone.member("name").as_text());
        // Holds the area itself, so a click needs no look-up in the list.
        button.set_tag(zone.member("area").as_text());
        button.set_visible(true);
    }
}

void ZoneChooser::select_zone_group(int group) {
    if (group < 1 || group > static_cast<int>(m_group_names.size())) {
        return;
    }
    m_selected_group = group;
    show_zone_group();
}

void ZoneChooser::choose_zone(const platform::Window& window, std::int64_t area) {
    enter_zone(window, area);
}

void enter_zone(const platform::Window& window, std::int64_t area) {
    auto& g = core::globals();
    const auto pages = window.page_container("选择夹1");
    pages.set_disabled(true);
    // Stored before the answer is known, because enter_with_role sends the same area again once a
    // role is picked.
    g.area_number = platform::int64_to_text(area);

    // The token goes in as its own field as well; send_game_request adds it
    // once more, and the server reads either.
    const auto request =
        core::GameRequest("login", "login").field("area", area).field("md5", g.session_token);
    const auto answer = core::send_game_request(request.text());
    if (!answer.is_null()) {
        // Stored before the branches, since the role requests that may follow send this token.
        g.session_token = answer.member("md5").as_text();
        const std::string text = answer.member("t").as_text();
        // The two texts must match exactly. Any other text, an empty one included, counts as
        // entering the game.
        if (text == "请创建角色") {
            show_login_page(window, 4);
        } else if (text == "选择角色") {
            const auto roles = answer.member("role");
            // The buttons are built by counting and indexing the list, so anything but an array
            // ends in a message and the page does not change.
            if (roles.type() != core::json_array) {
                core::show_message_dialog(kServerInfoError, core::message_notice);
            } else {
                role_chooser().build_role_buttons(window, roles);
                show_login_page(window, 6);
            }
        } else {
            hand_over_to_game(answer);
        }
    }
    // Reached after a failed request as well, so the player can choose again.
    pages.set_disabled(false);
}

void on_zone_group_button(const platform::Window&) {
    const auto whole = text_to_whole(platform::event_source().tag());
    // Checked before the cast to int; select_zone_group then compares the position with the number
    // of groups.
    if (whole >= 1 && whole <= std::numeric_limits<int>::max()) {
        zone_chooser().select_zone_group(static_cast<int>(whole));
    }
}

void on_zone_button(const platform::Window& window) {
    zone_chooser().choose_zone(window, text_to_whole(platform::event_source().tag()));
}

} // namespace shell
