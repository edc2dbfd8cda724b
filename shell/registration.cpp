/*
 * Connects the shell's features to core: entering the game, opening the login window, the update
 * check, server discovery, chat and the settings page.
 */
#include "shell/registration.h"

#include "core/server_discovery.h"
#include "core/startup.h"
#include "core/update_check.h"
#include "shell/chat_features.h"
#include "shell/enter_game.h"
#include "shell/login_window.h"
#include "shell/settings_page.h"

namespace shell {

void register_with_core() {
    register_enter_game();
    core::set_login_window_opener([] { open_login_window(); });
    set_update_check_hook([] { core::check_for_updates(); });
    core::register_server_discovery();

    bind_chat_features();
    // Filled first, as set_settings_page_hooks replaces the whole stored set.
    SettingsPageHooks settings_hooks;
    add_chat_settings_hooks(settings_hooks);
    set_settings_page_hooks(std::move(settings_hooks));
}

} // namespace shell
