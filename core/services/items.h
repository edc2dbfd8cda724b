#pragma once
// What the item subsystem (items/) offers the rest of the client: the "item"
// section, the item list loader, the clears of the re-login and the bag and
// forge state that the page switch reads. items/ sets these at start.

#include "core/json_value.h"
#include "core/services/service.h"

#include <cstdint>
#include <string>

namespace core {

struct ItemServices {
    ItemServices();

    // The answer's "item" section: every record placed by its seat.
    Service<void(const JsonValue& section)> apply_item_section;
    // One item list from the server (type: 3 worn, 1 bag, 2 a warehouse page,
    // 4 gems; page: the warehouse page, 0 when none); true when an answer was
    // applied. Until the item panels register, the list is requested and its
    // sections applied.
    Service<bool(int type, int page)> load_item_list;

    struct BagPanel {
        // Selects bag cell n (0: none) and hides the count frame for 0.
        Service<void(int cell)> set_selection;
        // Places one record of seat 101.
        Service<void(const JsonValue& record)> put_item;
        Service<void()> clear;
        // The record of the first bag cell holding that item number; an empty
        // record when none does.
        Service<JsonValue(std::int64_t itemid)> find_by_itemid;
        Service<void()> consign_selected;
        // Uses the selected bag item (seat: the gem row to inlay into, 0 for
        // none; gems may be used from the bag).
        Service<void(int seat)> use_selected;
    } bag_panel;

    struct WarehousePanel {
        // Places one record on warehouse page 1..5.
        Service<void(const JsonValue& record, int page)> put_item;
        Service<void()> clear_all;
        // Selects cell n of the shown page (0: none).
        Service<void(int cell)> set_selection;
        // The page on show (1..5), where the bag stores into.
        Service<int()> current_page;
        // Shows page 1..5, loading its list the first time.
        Service<void(int page)> show_warehouse;
        // The bag tab's shared buttons while the warehouse grid is shown.
        Service<void()> use_selected;
        Service<void()> sell_selected;
        Service<void()> move_selected_to_bag;
        Service<void(int flag)> lock_selected;
    } warehouse_panel;

    struct EquipmentDoll {
        // Places one worn record (seats 1-60).
        Service<void(const JsonValue& record)> put_item;
        Service<void()> clear;
        // Redraws the doll's name line with the guild and the player's role in it.
        Service<void()> show_name_and_guild_title;
        // Doll slots 1..13: whether one holds no item (every slot until the
        // doll registers) and the worn item's tooltip text.
        Service<bool(int slot)> slot_is_empty;
        Service<std::string(int slot)> slot_tooltip_text;
    } equipment_doll;

    struct GemSeatPanel {
        // Empties seats 1..count; a count of 0 or less empties all of them.
        Service<void(int count)> clear;
        // Places one gem record (seats 301-400).
        Service<void(const JsonValue& record)> put_gem;
        // How many seats the rebirth count opens.
        Service<void(std::int64_t met)> set_open_seats;
    } gem_seat_panel;

    struct ForgePanel {
        // one false: every material cell, their captions and the cost; one
        // true: only cell `slot` (and the cost when it is 1).
        Service<void(int slot, bool one)> clear_slots;
        // Copies a bag record into material cell `slot` (0: the first free
        // one; `explicit_slot` false); true when it was placed.
        Service<bool(const JsonValue& record, int slot, bool explicit_slot)> put_item;
    } forge_panel;

    // True while the bag page shows the forge instead of the character frames.
    Service<bool()> forge_view_open;

    // The colour-tag tooltip text of an item (style 1 the player's own items);
    // core's builder answers unless a panel needs another.
    Service<std::string(const JsonValue& item_template, const JsonValue& record, int style)>
        build_item_tooltip;
};

ItemServices& item_services();

} // namespace core
