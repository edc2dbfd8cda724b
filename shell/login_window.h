#pragma once

namespace platform {
class Window;
}

namespace shell {

inline constexpr const char* kLoginWindow = "LoginWindow";

// Binds the login window's handlers and loads it (not modal, no owner).
void open_login_window();

// The login window's created event: scale, caption, the display-scale hint.
void on_login_window_created(const platform::Window& window);

} // namespace shell
