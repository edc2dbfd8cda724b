#include "character/registration.h"

#include "core/services/character.h"

namespace character {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.

    // Until the hero slots land, the current hero's job is the record's own.
    core::character_services().hero_slots_panel.get_hero_job.set(
        [] { return static_cast<int>(core::user_data().member("job").as_int64()); });
}

} // namespace character
