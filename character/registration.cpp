#include "character/registration.h"

#include "character/character_panel.h"
#include "character/level_up.h"
#include "character/user_record.h"
#include "character/user_section.h"
#include "core/services/character.h"

#include <algorithm>
#include <limits>

namespace character {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.
    auto& services = core::character_services();
    // A fresh record for a fresh start.
    reset_user_record();
    services.apply_user_section.set(apply_user_section);
    services.user_data.set([] { return user_record(); });
    services.show_member_rank.set([](std::int64_t vip) {
        show_member_rank(static_cast<int>(
            std::clamp<std::int64_t>(vip, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    });

    // Until the hero slots land, the current hero's job is the record's own.
    services.hero_slots_panel.get_hero_job.set([] { return static_cast<int>(stored_int("job")); });

    bind_level_up_handlers();
}

} // namespace character
