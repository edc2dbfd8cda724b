#pragma once
// The two account forms of the login window that do not enter the game:
// registering a new account (page "注册账号") and changing a password (page
// "修改密码"). Each sends one account request and shows the server's answer.

namespace platform {
class Window;
}

namespace shell {

// "申请新账号": both password boxes must match; the account, password and
// e-mail go to the server with the check value and the "t" and "stg"
// settings.
void on_register_button(const platform::Window& window);

// "修改密码": the new password twice, and not the old one.
void on_change_password_button(const platform::Window& window);

// Binds both on the LoginWindow.
void bind_account_form_handlers();

} // namespace shell
