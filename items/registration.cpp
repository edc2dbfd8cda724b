/*
 * Connects the item panels to core: it fills core's service slots with small forwarding functions,
 * registers the setup of each panel as an entry step and binds the window handlers. A call from
 * core goes through a slot to the accessor of the panel and on to its method; the item section
 * reaches the grids by these same slots. Each panel is reset before its handlers are bound, and
 * its setup runs only when core takes the entry step.
 */
#include "items/registration.h"

#include "core/game_entry.h"
#include "core/global_objects.h"
#include "core/services/items.h"
#include "items/bag_panel.h"
#include "items/bag_tab.h"
#include "items/equipment_doll.h"
#include "items/forge_panel.h"
#include "items/gem_seat_panel.h"
#include "items/item_section.h"
#include "items/warehouse_panel.h"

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
    // The forwarding functions capture nothing and ask the accessor at each call, so they hold no
    // reference of their own to a panel.
    doll.put_item.set([](const core::JsonValue& record) { equipment_doll().put_item(record); });
    doll.clear.set([] { equipment_doll().clear(); });
    doll.show_name_and_guild_title.set([] { equipment_doll().show_name_and_guild_title(); });
    doll.slot_is_empty.set([](int n) { return equipment_doll().slot_is_empty(n); });
    doll.slot_tooltip_text.set([](int n) { return equipment_doll().slot_tooltip_text(n); });
    bind_equipment_doll_handlers();

    reset_forge_panel();
    core::register_entry_step(core::PanelSetup::forge, [] { forge_panel().setup(); });
    // The view flag is an int; only the value 1 counts as open.
    services.forge_view_open.set([] { return forge_view_open() == 1; });
    // Slot and flag together stand for an optional slot: (2, true) empties cell 2, while (2,
    // false) ignores the 2 and empties all three.
    services.forge_panel.clear_slots.set(
        [](int slot, bool one) { forge_panel().clear_slots(one ? std::optional<int>(slot) : std::nullopt); });
    // The flag works as in clear_slots: without it the number is dropped and the forge is offered
    // the record with no cell named. The result goes back to the caller, false meaning the mode
    // refused the item.
    services.forge_panel.put_item.set([](const core::JsonValue& record, int slot, bool explicit_slot) {
        return forge_panel().put_item(record, explicit_slot ? std::optional<int>(slot) : std::nullopt);
    });
    bind_forge_handlers();

    // A fresh bag for a fresh start, and again whenever the globals are built.
    const auto fresh_bag = [] {
        // Assigns into the existing object, so its address stays the same. The tab state is
        // renewed with it, so that no state of the old bag outlives its cells.
        bag_panel() = BagPanel{};
        bag_tab_state() = BagTabState{};
    };
    fresh_bag();
    // The same function is given twice, so whichever of the two core calls, the result is a fresh
    // bag.
    core::register_global_owner({"bag_panel", fresh_bag, fresh_bag});
    core::register_entry_step(core::PanelSetup::bag, [] { bag_panel().setup(); });
    services.bag_panel.put_item.set([](const core::JsonValue& record) { bag_panel().put_item(record); });
    services.bag_panel.clear.set([] { bag_panel().clear(); });
    services.bag_panel.set_selection.set([](int cell) { bag_panel().set_selection(cell); });
    services.bag_panel.find_by_itemid.set(
        [](std::int64_t itemid) { return bag_panel().find_by_itemid(itemid); });
    services.bag_panel.consign_selected.set([] { bag_panel().consign_selected(); });
    services.bag_panel.use_selected.set([](int seat) { bag_panel().use_selected(seat); });
    bind_bag_tab_handlers();

    const auto fresh_warehouse = [] {
        warehouse_panel() = WarehousePanel{};
        warehouse_state() = WarehouseState{};
    };
    fresh_warehouse();
    core::register_global_owner({"warehouse_panel", fresh_warehouse, fresh_warehouse});
    core::register_entry_step(core::PanelSetup::warehouse, [] { warehouse_panel().setup(); });
    auto& warehouse = services.warehouse_panel;
    // The page comes from the caller; for a record of the item section it is the place of its seat
    // code.
    warehouse.put_item.set(
        [](const core::JsonValue& record, int page) { warehouse_panel().put_item(record, page); });
    warehouse.clear_all.set([] { warehouse_panel().clear_all(); });
    warehouse.set_selection.set([](int cell) { warehouse_panel().set_selection(cell); });
    warehouse.current_page.set([] { return warehouse_panel().current_page(); });
    warehouse.show_warehouse.set(show_warehouse);
    warehouse.use_selected.set([] { warehouse_panel().use_selected(); });
    warehouse.sell_selected.set([] { warehouse_panel().sell_selected(); });
    warehouse.move_selected_to_bag.set([] { warehouse_panel().move_selected_to_bag(); });
    warehouse.lock_selected.set([](int flag) { warehouse_panel().lock_selected(flag); });
    bind_warehouse_handlers();

    const auto fresh_gems = [] {
        gem_seat_panel() = GemSeatPanel{};
        // The loaded flag must fall together with the seats: if it stayed true, open_gem_page
        // would skip the load and show a page without its gems.
        gem_page_state() = GemPageState{};
    };
    fresh_gems();
    core::register_global_owner({"gem_seat_panel", fresh_gems, fresh_gems});
    core::register_entry_step(core::PanelSetup::gem_seats, [] { gem_seat_panel().setup(); });
    auto& gems = services.gem_seat_panel;
    gems.clear.set([](int count) { gem_seat_panel().clear(count); });
    gems.put_gem.set([](const core::JsonValue& record) { gem_seat_panel().put_gem(record); });
    // Useful only after the gem setup step, which locks every seat again and so would undo an
    // earlier opening.
    gems.set_open_seats.set([](std::int64_t met) { gem_seat_panel().set_open_seats(met); });
    bind_gem_seat_handlers();
}

} // namespace items
