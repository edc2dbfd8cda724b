#include "economy/registration.h"

#include "core/game_entry.h"
#include "core/global_objects.h"
#include "economy/shop_panel.h"

namespace economy {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.

    // A fresh shop for a fresh start, and again whenever the globals are built.
    reset_shop();
    core::register_global_owner({"shop_panel", reset_shop, reset_shop});
    core::register_entry_step(core::ClosingSetup::shop, [] { shop_panel().setup(); });
    bind_shop_handlers();
}

} // namespace economy
