#include "core/player_profile_hook.h"

#include <utility>

namespace core {
namespace {

PlayerProfileOpener& opener() {
    static PlayerProfileOpener registered;
    return registered;
}

} // namespace

void set_player_profile_opener(PlayerProfileOpener function) {
    opener() = std::move(function);
}

void open_player_profile(const PlayerProfileRequest& request) {
    // A copy: the opener may register another while it runs.
    const PlayerProfileOpener current = opener();
    if (current) {
        current(request);
    }
}

} // namespace core
