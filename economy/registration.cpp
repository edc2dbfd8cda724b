/*
 * Connects the economy panels to core in one call. For a panel with state of its own the pattern
 * is: reset it, register that reset as a global owner, register its setup() as an entry step, then
 * bind its window handlers. The lambdas look the panel up through its accessor when they run, so
 * nothing here holds a pointer to a panel. The altar and red envelope panels also hand functions
 * to core's economy services.
 */
#include "economy/registration.h"

#include "core/game_entry.h"
#include "core/global_objects.h"
#include "core/services/economy.h"
#include "economy/altar_panel.h"
#include "economy/gift_packs.h"
#include "economy/mail_panel.h"
#include "economy/market_panel.h"
#include "economy/promotion_page.h"
#include "economy/recycle_panel.h"
#include "economy/red_envelope_panel.h"
#include "economy/shop_panel.h"
#include "economy/top_hall_panel.h"
#include "economy/treasure_hunt_panel.h"
#include "economy/welfare_page.h"

namespace economy {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.

    // A fresh shop for a fresh start, and again whenever the globals are built.
    reset_shop();
    core::register_global_owner({"shop_panel", reset_shop, reset_shop});
    // This stores the step and makes no controls yet. The reset above has already run, so setup()
    // later starts from a panel in its default state.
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

    reset_recycle();
    core::register_global_owner({"recycle_panel", reset_recycle, reset_recycle});
    core::register_entry_step(core::PanelSetup::recycle, [] { recycle_panel().setup(); });
    bind_recycle_handlers();

    reset_altar();
    core::register_global_owner({"altar_panel", reset_altar, reset_altar});
    core::register_entry_step(core::PanelSetup::altar, [] { altar_panel().setup(); });
    auto& altar = core::economy_services().altar_panel;
    altar.load.set([] { altar_panel().load(); });
    altar.animate_boss.set([] { altar_panel().animate_boss(); });
    // Unlike load and animate_boss, this function takes arguments and returns the panel's result,
    // so its signature has to stay in line with the service's.
    altar.bar_maximum.set(
        [](std::int64_t value, bool store) { return altar_panel().bar_maximum(value, store); });
    bind_altar_handlers();

    reset_treasure_hunt();
    core::register_global_owner({"treasure_panel", reset_treasure_hunt, reset_treasure_hunt});
    core::register_entry_step(core::PanelSetup::treasure_hunt, [] { treasure_panel().setup(); });
    bind_treasure_hunt_handlers();

    reset_top_hall();
    core::register_global_owner({"top_hall_panel", reset_top_hall, reset_top_hall});
    core::register_entry_step(core::LateSetup::top_hall, [] { top_hall_panel().setup(); });
    bind_top_hall_handlers();

    // No reset and no global owner here: RedEnvelopePanel has no fields that could be left over
    // from an earlier start.
    core::register_entry_step(core::PanelSetup::red_envelope, [] { red_envelope_panel().setup(); });
    core::economy_services().red_envelope_panel.show.set(
        [](const core::JsonValue& envelope) { red_envelope_panel().show(envelope); });
    bind_red_envelope_handlers();

    // The welfare page's widgets come after the shop's.
    reset_gift_packs();
    core::register_global_owner({"gift_packs", reset_gift_packs, reset_gift_packs});
    // One step makes both calls, which fixes their order: the button faces are set after the tab
    // has been initialised.
    core::register_entry_step(core::ClosingSetup::welfare, [] {
        gift_packs().init_welfare_tab();
        set_welfare_button_faces();
    });
    bind_gift_pack_handlers();
    bind_welfare_handlers();
    bind_promotion_handlers();
}

} // namespace economy
