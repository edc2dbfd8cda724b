#pragma once
// Entering the game: the last step of the login road hands its answer here.
// The resource packages, the core data and the main window are loaded and
// every panel is set up while the login window's progress bar fills; the
// role's data is loaded, the login window goes and the main window shows.
// Also the loaders entering shares with the re-login button of the main
// window, and that button.

namespace core {
class JsonValue;
}

namespace shell {

// The progress bar's full position.
inline constexpr int kEntryProgressMaximum = 45;

// Enters the game with the answer of the login step that allows it. Refuses
// with a message, leaving the login window as it is, while no session
// token is held.
void enter_game(const core::JsonValue& answer);

// The role's record ("m=user&a=load"); its sections are applied. True when
// an answer was applied.
bool load_user_data();
// The role's skills ("m=skill&a=skill"); sections applied, message logged.
bool load_skills();
// The five elements ("m=skill&a=wx"); sections applied, message logged.
bool load_five_elements();

// Clicked handler of "按钮30" ("重新登录") of the main window: reloads the
// role's data, items, skills, gems and guild with the current token.
void on_relogin_button();

// Wires entering into the login road and binds the main window's re-login
// button (at start, before the login window opens).
void register_enter_game();

} // namespace shell
