#include "items/registration.h"

#include "core/game_entry.h"
#include "core/services/items.h"
#include "items/equipment_doll.h"
#include "items/forge_panel.h"
#include "items/item_section.h"

#include <optional>

namespace items {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.
    auto& services = core::item_services();
    services.apply_item_section.set(apply_item_section);

    reset_equipment_doll();
    core::register_entry_step(core::PanelSetup::equipment_doll, [] { equipment_doll().setup(); });
    auto& doll = services.equipment_doll;
    doll.put_item.set([](const core::JsonValue& record) { equipment_doll().put_item(record); });
    doll.clear.set([] { equipment_doll().clear(); });
    doll.show_name_and_guild_title.set([] { equipment_doll().show_name_and_guild_title(); });
    doll.slot_is_empty.set([](int n) { return equipment_doll().slot_is_empty(n); });
    doll.slot_tooltip_text.set([](int n) { return equipment_doll().slot_tooltip_text(n); });
    bind_equipment_doll_handlers();

    reset_forge_panel();
    core::register_entry_step(core::PanelSetup::forge, [] { forge_panel().setup(); });
    services.forge_view_open.set([] { return forge_view_open() == 1; });
    services.forge_panel.clear_slots.set(
        [](int slot, bool one) { forge_panel().clear_slots(one ? std::optional<int>(slot) : std::nullopt); });
    services.forge_panel.put_item.set([](const core::JsonValue& record, int slot, bool explicit_slot) {
        return forge_panel().put_item(record, explicit_slot ? std::optional<int>(slot) : std::nullopt);
    });
    bind_forge_handlers();
}

} // namespace items
