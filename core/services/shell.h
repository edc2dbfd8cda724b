#pragma once
// What the login and main window shell (shell/) offers the feature panels:
// the drop statistics feed, the player profile, the refresh of the caption
// and tray tip and the loot filter on the settings page. shell/ sets these
// at start.

#include "core/json_value.h"
#include "core/services/service.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

struct PlayerProfileRequest {
    std::int64_t id = 0; // a role id, when by_id
    bool by_id = false;
    std::string name; // a role name (GBK), when by_name
    bool by_name = false;
    std::string placement; // empty, or "左" from the chat
};

struct ShellServices {
    struct DropStatistics {
        // Adds the rewards named in a reward text to the running statistics.
        Service<void(std::string_view text)> add_reward_text;
    } drop_statistics;

    Service<void(const PlayerProfileRequest& request)> show_player_profile;

    // Rewrites the main window's caption and the tray tip from the role's record.
    Service<void()> refresh_caption_and_tray;
};

ShellServices& shell_services();

inline void show_player_profile_by_id(std::int64_t id) {
    shell_services().show_player_profile({id, true, {}, false, {}});
}

} // namespace core
