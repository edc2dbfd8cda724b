#include "economy/registration.h"

#include "core/game_entry.h"
#include "core/global_objects.h"
#include "economy/mail_panel.h"
#include "economy/market_panel.h"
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

    reset_market();
    core::register_global_owner({"market_panel", reset_market, reset_market});
    core::register_entry_step(core::PanelSetup::market, [] { market_panel().setup(); });
    bind_market_handlers();

    reset_mail();
    core::register_global_owner({"mail_panel", reset_mail, reset_mail});
    core::register_entry_step(core::PanelSetup::mail, [] { mail_panel().setup(); });
    bind_mail_handlers();
}

} // namespace economy
