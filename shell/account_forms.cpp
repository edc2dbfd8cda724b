#include "shell/account_forms.h"

#include "core/check_value.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/message_box.h"
#include "core/startup.h"
#include "core/text_format.h"
#include "platform/handler_registry.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/zone_chooser.h"

#include <string>

namespace shell {
namespace {

constexpr const char* kPasswordsDiffer = "两次输入的密码不一致，请修改。";

std::int64_t setting_number(const char* key) {
    return text_to_whole(
        platform::read_profile_string(core::settings_file(), core::kSystemSection, key, "0"));
}

// Sends the request with the form's button disabled, so a second click
// cannot send it again meanwhile; on success the server's text is shown and
// the login page comes back.
void send_account_request(const platform::Window& window, const char* button_name,
                          const core::GameRequest& request) {
    const platform::Button button = window.button(button_name);
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(request.text());
    button.set_disabled(false);
    // The player may have closed the window while the request was out.
    if (answer.is_null() || !window.exists()) {
        return;
    }
    std::string text = answer.member("t").as_text();
    core::show_message_dialog(core::unescape_unicode_text(text), core::message_notice);
    show_login_page(window, 1);
}

} // namespace

void on_register_button(const platform::Window& window) {
    const std::string account = window.edit_box("编辑框4").text();
    const std::string password = window.edit_box("编辑框5").text();
    if (password != window.edit_box("编辑框6").text()) {
        core::show_message_dialog(kPasswordsDiffer, core::message_notice);
        return;
    }
    const std::int64_t t = setting_number("t");
    const std::int64_t stg = setting_number("stg");
    // The check value covers the texts as typed; the form encoding only
    // keeps the body's fields apart.
    const auto request = core::GameRequest("account", "register")
                             .typed("username", account)
                             .typed("password", password)
                             .typed("email", window.edit_box("编辑框3").text())
                             .field("val", core::make_check_value(account, password))
                             .field("t", t)
                             .field("stg", stg)
                             .field("server", static_cast<std::int64_t>(core::globals().configured_server));
    send_account_request(window, "按钮5", request);
}

void on_change_password_button(const platform::Window& window) {
    const std::string account = window.edit_box("编辑框10").text();
    const std::string old_password = window.edit_box("编辑框9").text();
    const std::string new_password = window.edit_box("编辑框8").text();
    const std::string confirmed = window.edit_box("编辑框7").text();
    if (confirmed != new_password) {
        core::show_message_dialog(kPasswordsDiffer, core::message_notice);
        return;
    }
    if (old_password == new_password) {
        core::show_message_dialog("请输入一个新的密码。", core::message_notice);
        return;
    }
    const auto request = core::GameRequest("account", "xiugai")
                             .typed("username", account)
                             .typed("password", old_password)
                             .typed("newpassword", confirmed)
                             .field("val", core::make_check_value(account, old_password));
    send_account_request(window, "按钮7", request);
}

void bind_account_form_handlers() {
    platform::bind_handler(kLoginWindow, "on_register_button",
                           [](const platform::Event& event) { on_register_button(event.window); });
    platform::bind_handler(kLoginWindow, "on_change_password_button",
                           [](const platform::Event& event) { on_change_password_button(event.window); });
}

} // namespace shell
