#pragma once
// The way into the player profile panel for everything that names a player
// (board rows, cards, list rows, the chat). The panel lives in a feature
// folder that core cannot include, so its owner registers the opener here at
// start; until then a request does nothing.

#include <cstdint>
#include <functional>
#include <string>

namespace core {

struct PlayerProfileRequest {
    std::int64_t id = 0; // a role id, when by_id
    bool by_id = false;
    std::string name; // a role name (GBK), when by_name
    bool by_name = false;
    std::string placement; // empty, or "左" from the chat
};

using PlayerProfileOpener = std::function<void(const PlayerProfileRequest& request)>;

// An empty function unregisters.
void set_player_profile_opener(PlayerProfileOpener opener);

// Hands the request to the registered opener.
void open_player_profile(const PlayerProfileRequest& request);

inline void open_player_profile_by_id(std::int64_t id) {
    open_player_profile({id, true, {}, false, {}});
}

} // namespace core
