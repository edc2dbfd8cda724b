#pragma once
// The game window's own handlers: its creation, the refused close, hiding
// to the notification area and back, the panel animation timer and the two
// permanent-zone requests of the character page.

#include <functional>
#include <string>

namespace platform {
class Window;
}
namespace core {
class JsonValue;
}

namespace shell {

inline constexpr const char* kMainWindow = "MainWindow";

// The idle-hunting state of the map battle panel (core::battle_state).
enum BattleState : int { battle_idle = 0, battle_hunting = 1, battle_map_boss_fight = 2 };

// The "pz.ini" section of the player's options: the account name as typed
// when the game was entered.
const std::string& account_settings_section();
void set_account_settings_section(std::string section);

// Binds the handlers of the window and its settings page.
void bind_main_window_handlers();
// Binds the handlers and loads the window (hidden, not modal, no owner);
// its created event has run when this returns.
platform::Window load_main_window();

void on_main_window_created(const platform::Window& window);
// Refuses while the idle warning is ticked and the hero is not hunting;
// otherwise ends the program (it never answers true).
bool on_main_window_close_query();
void on_main_window_position_changed();
void on_tray_icon_event(int kind);
void update_tray_tooltip();
// The caption "name(zone - role[id])" from the role's record, and the tray
// tip when the window is in the tray.
void refresh_caption_and_tray();
void on_panel_animation_timer();
void transfer_to_permanent_zone();
void show_permanent_zone_help();

// The tray's 16 x 16 picture (BMP bytes).
const std::string& tray_picture();

// Forgets the section (tests).
void reset_main_window_state();

} // namespace shell
