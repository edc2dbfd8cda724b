#pragma once
// The settings page (page 6 of the main window): its check boxes and edit
// boxes are the player's options themselves. They are read from the
// account's section of "pz.ini" when the game is entered and written back on
// "保存设置"; the loot filter is kept by the server.

#include <functional>
#include <string>
#include <string_view>

namespace core {
class JsonValue;
}

namespace shell {

// Neighbouring features the page calls; each registers at start, and an
// absent call is skipped. The skin and boss-key calls default to the
// shell's own skins and hot keys.
struct SettingsPageHooks {
    std::function<void()> apply_chat_layout;
    std::function<void(int skin)> set_skin_radio_buttons;
    std::function<int()> skin_index;
    std::function<void()> poll_chat;
    // Registers the boss key named in the box ("F10键"); the hot-key id, 0
    // when the key has no code or the desktop refuses it.
    std::function<int(const std::string& key_name)> register_boss_key;
    std::function<void(int id)> unregister_hot_key;
};
void set_settings_page_hooks(SettingsPageHooks hooks);

// The id of the registered boss key, 0 for none.
int boss_hot_key_id();

void bind_settings_page_handlers();

void open_settings_page();
void load_account_settings(std::string_view section);
void on_save_settings_button();
void save_account_settings(std::string_view section);

// Forgets the hooks and the boss key id (tests).
void reset_settings_page_state();

} // namespace shell
