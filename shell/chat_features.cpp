#include "shell/chat_features.h"

#include "core/chat_poll.h"
#include "shell/chat_view.h"
#include "shell/drop_statistics.h"
#include "shell/player_profile.h"
#include "shell/settings_page.h"

namespace shell {

void bind_chat_features() {
    bind_chat_view_handlers();
    bind_player_profile_handlers();
    bind_drop_statistics_handlers();
}

void add_chat_settings_hooks(SettingsPageHooks& hooks) {
    hooks.apply_chat_layout = [] { apply_chat_layout(); };
    hooks.poll_chat = [] { core::poll_chat(); };
}

} // namespace shell
