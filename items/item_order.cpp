#include "items/item_order.h"

#include "core/main_tabs.h"
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/window.h"

#include <optional>
#include <utility>

namespace items {

OrderKeys OrderKeys::of(const core::JsonValue& item_template, const core::JsonValue& record) {
    OrderKeys keys;
    keys.has_template = !item_template.is_null();
    const std::string aclass = item_template.member("aclass").as_text();
    keys.equipment = aclass == "装备";
    keys.item = aclass == "道具";
    keys.lvl = item_template.member("lvl").as_int64();
    keys.met = item_template.member("met").as_int64();
    keys.pirce = item_template.member("pirce").as_int64();
    keys.itemid = record.member("itemid").as_int64();
    // Unsigned, so the wrap of a 32-bit sum is defined whatever the values.
    std::uint64_t sum = 0;
    for (const char* key : {"x1", "x2", "x3", "x4", "x5", "x6"}) {
        sum += static_cast<std::uint64_t>(record.member(key).as_int64());
    }
    keys.bonus_sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
    return keys;
}

bool equipment_sorted_by_bonus_sum() {
    const platform::Window window = platform::find_window(core::kMainWindowName);
    constexpr std::string_view box = "选择框_设置整理装备";
    return window.has_control(box) && window.check_box(box).checked();
}

std::array<core::JsonValue, kGridCells> order_cells(std::array<core::ItemCell, kGridCells>& cells) {
    platform::set_wait_cursor(true);
    struct Entry {
        core::JsonValue record;
        OrderKeys keys;
    };
    std::array<Entry, kGridCells> entries;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const core::JsonValue item_template = cells[i].item_template();
        entries[i].record = cells[i].record();
        entries[i].keys = OrderKeys::of(item_template, entries[i].record);
    }
    // Nothing runs between two comparisons, so the box reads the same for
    // the whole pass: it is read once, when equipment first meets equipment.
    std::optional<bool> by_sum;
    const auto by_bonus_sum = [&by_sum] {
        if (!by_sum) {
            by_sum = equipment_sorted_by_bonus_sum();
        }
        return *by_sum;
    };
    // Every pair once, the entry at l against the one now at j: with the
    // union of tests for items, this order of visits is the tie-break.
    for (std::size_t j = 0; j < entries.size(); ++j) {
        for (std::size_t l = j + 1; l < entries.size(); ++l) {
            if (exchanges(entries[j].keys, entries[l].keys, by_bonus_sum)) {
                std::swap(entries[j], entries[l]);
            }
        }
    }
    std::array<core::JsonValue, kGridCells> records;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (entries[i].record.is_null()) {
            cells[i].clear();
        } else {
            cells[i].set_item(entries[i].record);
            records[i] = std::move(entries[i].record);
        }
    }
    // The pointer comes back when the order is done.
    platform::set_wait_cursor(false);
    return records;
}

} // namespace items
