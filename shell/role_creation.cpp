/*
 * Runs the page where a new role is put together and sends it to the server. The picture buttons
 * form two radio groups: a click handler keeps the clicked button pressed, then the setter
 * releases its rivals and stores the choice in login_state. The create handler reads the choice
 * from there, adds the typed name and passes a successful answer to hand_over_to_game. The
 * pictures are set separately, through a call that returns at once for a window already served.
 */
#include "shell/role_creation.h"

#include "core/choice_picture.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "platform/handler_registry.h"
#include "platform/window.h"
#include "shell/login_window.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace shell {
namespace {

// Position 0 belongs to job 1, and in the next array to sex 1. The order must match these numbers,
// because they are what is sent to the server.
constexpr std::array<const char*, 3> kJobButtons = {"图形按钮1", "图形按钮2", "图形按钮3"};
constexpr std::array<const char*, 2> kSexButtons = {"图形按钮4", "图形按钮5"};

void press_again_when_released(const platform::Window& window, const char* name) {
    const auto button = window.picture_button(name);
    // A click on a pressed button releases it. Pressing it again keeps one button of the group
    // down.
    if (!button.pressed()) {
        button.set_pressed(true);
    }
}

} // namespace

void set_new_role_job(const platform::Window& window, int job) {
    // Without this test a job such as 0 would release all three buttons, since none of them equals
    // it.
    if (job >= 1 && job <= 3) {
        for (int other = 1; other <= 3; ++other) {
            if (other != job) {
                window.picture_button(kJobButtons[static_cast<std::size_t>(other - 1)]).set_pressed(false);
            }
        }
    }
    login_state().new_role_job = job;
}

void set_new_role_sex(const platform::Window& window, int sex) {
    // Only the rival is released: sex 1 releases "图形按钮5", any other value "图形按钮4".
    window.picture_button(sex == 1 ? kSexButtons[1] : kSexButtons[0]).set_pressed(false);
    login_state().new_role_sex = sex;
}

void on_job_button(const platform::Window& window, int job) {
    // The job indexes the array unchecked, so it must be 1 to 3; the bound handlers pass no other
    // value.
    press_again_when_released(window, kJobButtons[static_cast<std::size_t>(job - 1)]);
    set_new_role_job(window, job);
}

void on_sex_button(const platform::Window& window, int sex) {
    // The same holds here for 1 and 2.
    press_again_when_released(window, kSexButtons[static_cast<std::size_t>(sex - 1)]);
    set_new_role_sex(window, sex);
}

void on_create_role_button(const platform::Window& window) {
    auto& g = core::globals();
    const auto create = window.button("按钮9");
    // Stays disabled while the request runs. A failed request enables it again, so the player can
    // retry with the name and choices still in place.
    create.set_disabled(true);
    // The token goes in as its own field as well; send_game_request adds it
    // once more, and the server reads either.
    const auto request = core::GameRequest("login", "reg")
                             .field("md5", g.session_token)
                             .typed("name", window.edit_box("编辑框11").text())
                             .field("job", static_cast<std::int64_t>(login_state().new_role_job))
                             .field("sex", static_cast<std::int64_t>(login_state().new_role_sex));
    const auto answer = core::send_game_request(request.text());
    if (answer.is_null()) {
        create.set_disabled(false);
        return;
    }
    const auto token = answer.member("md5");
    // An answer without "md5" leaves the current token in use.
    if (!token.is_null()) {
        g.session_token = token.as_text();
    }
    // Just above the button; on the other roads the bar stays at the foot.
    window.progress_bar("进度条1").set_top(core::dpi_scale(280));
    hand_over_to_game(answer);
    // Nothing happens when the game was entered: the window is gone.
    create.set_disabled(false);
}

void set_role_creation_pictures(const platform::Window& window) {
    static const std::array<const char*, 5> glyphs = {"战", "法", "道", "男", "女"};
    static const std::array<const char*, 5> names = {"图形按钮1", "图形按钮2", "图形按钮3", "图形按钮4",
                                                     "图形按钮5"};
    // Drawn once per run, and only when a role is created: most starts
    // never show the page, and drawing them costs the login window's start.
    static std::uint64_t pictured_window = 0;
    // Only the latest window is remembered. A new window's buttons are fresh and need their
    // pictures set again.
    if (window.instance() == pictured_window) {
        return;
    }
    pictured_window = window.instance();
    static std::array<std::pair<std::string, std::string>, 5> pictures;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An empty entry means this pair has not been drawn yet; a later window reuses the pairs
        // already drawn.
        if (pictures[i].first.empty()) {
            // The third job button is designed two pixels wider.
            const int width = i == 2 ? 46 : 44;
            pictures[i] = {core::choice_picture(glyphs[i], width, false),
                           core::choice_picture(glyphs[i], width, true)};
        }
        const auto button = window.picture_button(names[i]);
        button.set_picture(pictures[i].first, false);
        button.set_picture(pictures[i].second, true);
    }
}

void bind_role_creation_handlers() {
    using platform::Event;
    // The number is captured by value because the loop variable is gone when the click arrives.
    // The names run from "on_job_button_1" to "on_job_button_3".
    for (int job = 1; job <= 3; ++job) {
        platform::bind_handler(kLoginWindow, "on_job_button_" + std::to_string(job),
                               [job](const Event& event) { on_job_button(event.window, job); });
    }
    for (int sex = 1; sex <= 2; ++sex) {
        platform::bind_handler(kLoginWindow, "on_sex_button_" + std::to_string(sex),
                               [sex](const Event& event) { on_sex_button(event.window, sex); });
    }
    platform::bind_handler(kLoginWindow, "on_create_role_button",
                           [](const Event& event) { on_create_role_button(event.window); });
}

} // namespace shell
