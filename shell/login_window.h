#pragma once
// The LoginWindow: the road into the game on one header-less page container
// (account login, registration, password change, role creation, zone and
// role choice, the progress of entering the game), and the account login.

#include <functional>
#include <string>

namespace platform {
class Window;
}
namespace core {
class JsonValue;
}

namespace shell {

inline constexpr const char* kLoginWindow = "LoginWindow";

// "pz.ini" section of the remembered login.
inline constexpr const char* kRememberSection = "记录名";
// The service name remembered passwords are kept under in the secret store.
inline constexpr const char* kPasswordService = "quarvel-login";

// The state of the road into the game for one run.
struct LoginState {
    // Set by the first login click of a run, before the updater copies.
    bool updater_files_copied = false;
    // The job and sex picked on the role-creation page.
    int new_role_job = 0;
    int new_role_sex = 0;
    // The player has been told once that passwords are not remembered.
    bool no_secret_store_told = false;
};
LoginState& login_state();

// A fresh run: login state, zone and role choosers (tests).
void reset_login_state();

// Binds the login window's handlers and loads it (not modal, no owner).
void open_login_window();
void bind_login_window_handlers();

// The window's created event.
void on_login_window_created(const platform::Window& window);

// Pages 1 login, 2 registration, 3 password change, 4 role creation, 5 zone
// choice, 6 role choice; any other number only shows the title label.
void show_login_page(const platform::Window& window, int n);

void on_remember_account_toggled(const platform::Window& window);
void on_login_music_toggled(const platform::Window& window);
// Enter starts a login while the login button is enabled.
void on_password_key_pressed(const platform::Window& window, int key);
void on_login_button(const platform::Window& window);

// Seconds from 1970-01-01 00:00 (mode 1) or 08:00 (any other mode) to the
// local wall-clock time, as decimal text.
std::string unix_time_text(int mode);

// Entering the game once a zone or role answer allows it; its owner
// registers here. Without one the login window stays as it is.
using EnterGameHook = std::function<void(const core::JsonValue& answer)>;
void set_enter_game_hook(EnterGameHook hook);
// Runs the registered hook with the answer that enters the game.
void hand_over_to_game(const core::JsonValue& answer);

// The update check the login window runs once on a start without launcher;
// its owner registers here.
void set_update_check_hook(std::function<void()> hook);

} // namespace shell
