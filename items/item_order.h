#pragma once
// The "整理" order of an 84-cell grid (the bag, or the warehouse page on
// show): done on the client alone, nothing is sent. Items come before
// equipment and empty cells sink to the end; among items a higher level,
// rebirth or price moves forward, and equipment goes by item number or, with
// the setting ticked, by its bonus sum.

#include "core/item_cell.h"
#include "core/json_value.h"

#include <array>
#include <cstdint>

namespace items {

inline constexpr int kGridCells = 84;

// What the exchange rule reads of one position, taken from the copies of a
// cell's template and record.
struct OrderKeys {
    bool has_template = false;
    bool equipment = false; // "aclass" 装备
    bool item = false;      // "aclass" 道具
    std::int64_t lvl = 0;
    std::int64_t met = 0;
    std::int64_t pirce = 0;
    std::int64_t itemid = 0;
    // "x1" to "x6" added as a signed 32-bit number (wrapping like one).
    std::int32_t bonus_sum = 0;

    static OrderKeys of(const core::JsonValue& item_template, const core::JsonValue& record);
};

// Whether the entry at l moves in front of the one at j (j before l).
// `by_bonus_sum` is asked only when both are equipment.
template <class BySum> bool exchanges(const OrderKeys& j, const OrderKeys& l, BySum by_bonus_sum) {
    if (!l.has_template) {
        return false;
    }
    if (!j.has_template) {
        return true;
    }
    if (!l.equipment && j.equipment) {
        return true;
    }
    if (l.item) {
        return l.lvl > j.lvl || l.met > j.met || l.pirce > j.pirce;
    }
    if (j.equipment) {
        return by_bonus_sum() ? l.bonus_sum > j.bonus_sum : j.itemid > l.itemid;
    }
    return false;
}

// Orders the cells in place and returns the record of each position after
// it (null where the cell is now empty). The mouse pointer waits meanwhile.
std::array<core::JsonValue, kGridCells> order_cells(std::array<core::ItemCell, kGridCells>& cells);

// The settings page's "整理装备以系数排序" box.
bool equipment_sorted_by_bonus_sum();

} // namespace items
