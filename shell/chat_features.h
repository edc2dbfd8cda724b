#pragma once
// One place to hook the chat, the player profile and the drop statistics
// into the main window: the handlers its definition names, the profile
// opener of the board rows and cards, and the settings page's hooks.

namespace shell {

struct SettingsPageHooks;

// Binds the handlers of the chat controls, the poll timer, the profile
// panel and the statistics frame, and registers the profile opener.
void bind_chat_features();

// Fills the settings page's chat-layout and poll hooks; the caller sets the
// other hooks and hands the whole set to `set_settings_page_hooks`.
void add_chat_settings_hooks(SettingsPageHooks& hooks);

} // namespace shell
