#pragma once
// The welfare page's item rewards: the first-charge reward (five cells on
// "动画框14" with its claim button) and the limited gift packs (five rows of
// five cells on "动画框15", each with a buy button, a title and a full-price
// line). Built once when the game is entered, then only refilled.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace economy {

class GiftPacks {
public:
    static constexpr int kCells = 5;
    static constexpr int kRows = 5;

    // The cells, the pack rows and the page pictures; once, after the shop.
    void init_welfare_tab();
    // 1 load the first-charge reward, 2 claim it, 3 load the packs, 4 buy
    // pack `id` (after a confirmation).
    void welfare_shop_action(int type, std::int64_t id = 0);
    // Group 1 the first-charge cells, 2 to 6 the pack rows; others ignored.
    void parse_gift_item_list(std::string_view text, int group);
    void put_gift_item(const core::JsonValue& record, int group);
    void show_limited_pack_list(const core::JsonValue& packs);
    void show_limited_pack(int row, const core::JsonValue& pack);
    void clear_limited_pack(int row);
    void gift_cells_hover(int x, int y);
    void limited_pack_cells_hover(int x, int y);

    const core::ItemCell& first_charge_cell(int n) const { return m_first_charge.at(index(n)); }
    const core::ItemCell& pack_cell(int row, int column) const {
        return m_pack_cells.at(index(row)).at(index(column));
    }
    const platform::Button& pack_button(int row) const { return m_pack_buttons.at(index(row)); }
    const core::OutlinedLabel& pack_title(int row) const { return m_pack_titles.at(index(row)); }
    const core::OutlinedLabel& pack_price(int row) const { return m_pack_prices.at(index(row)); }
    const core::JsonValue& limited_pack_list() const { return m_limited_pack_list; }

private:
    static std::size_t index(int n) { return static_cast<std::size_t>(n - 1); }
    void layout_limited_packs();

    std::array<core::ItemCell, kCells> m_first_charge;
    std::array<std::array<core::ItemCell, kCells>, kRows> m_pack_cells;
    std::array<platform::Button, kRows> m_pack_buttons;
    std::array<core::OutlinedLabel, kRows> m_pack_titles;
    std::array<core::OutlinedLabel, kRows> m_pack_prices;
    core::JsonValue m_limited_pack_list;
};

GiftPacks& gift_packs();
void reset_gift_packs();
void bind_gift_pack_handlers();

} // namespace economy
