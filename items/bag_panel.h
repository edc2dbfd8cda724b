#pragma once
// The bag: 84 item cells in 7 rows of 12 on the bag tab's grid
// "动画框_背包". The server owns its contents; they arrive only as item
// records of seat 101. The player selects one cell and acts on it with the
// tab's buttons; every change waits for the server's answer.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "items/item_order.h"

#include <array>
#include <cstdint>

namespace items {

class BagPanel {
public:
    static constexpr int kCells = kGridCells;

    // Creates the cells on the main window's grid and sets the backgrounds
    // of the bag and warehouse grids. Once, while entering the game.
    void setup();
    // Places one record of seat 101: into the cell showing its id, else into
    // the lowest empty cell; a full bag drops it.
    void put_item(const core::JsonValue& record);
    void clear();
    void hover(int x, int y);
    void right_click(int x, int y);
    // A left click on the grid.
    void select_cell(int x, int y);

    void put_selected_into_forge();
    // seat: the gem row to inlay into, 0 for a plain use.
    void use_selected(int seat);
    void lock_selected(int flag);
    void put_selected_into_collection();
    // The one-click smelt request (after its confirmations).
    void smelt_all();
    void sell_selected();
    // Into the warehouse page on show.
    void store_selected();
    // Orders the 84 cells on the client alone (the "整理" buttons).
    void sort();
    // Drops the current selection's mark and selects `index` (0: none,
    // which also hides the quantity frame).
    void set_selection(int index);
    void open_consignment();
    void consign_selected();
    // A copy of the record of the first cell holding that item number; null
    // when none does.
    core::JsonValue find_by_itemid(std::int64_t itemid) const;

    int selection() const { return m_selection; }
    // Cell 1..84.
    const core::ItemCell& cell(int index) const { return m_cells.at(static_cast<std::size_t>(index - 1)); }

private:
    core::ItemCell& selected_cell() { return m_cells.at(static_cast<std::size_t>(m_selection - 1)); }
    bool has_selected_item() const;

    std::array<core::ItemCell, kCells> m_cells;
    int m_selection = 0;
};

// The one bag of the program; reset to its start state by the global build.
BagPanel& bag_panel();

// The bag tab's own state beside the panel.
struct BagTabState {
    // The cell whose selection mark the next left click removes.
    int selected_bag_cell = 0;
    // Milliseconds since start of the last counted "一键熔炼" click, and the
    // quick clicks counted so far.
    std::int64_t smelt_click_time = 0;
    int smelt_click_count = 0;
    // Set the first time the toggle shows the warehouse grid.
    bool warehouse_opened = false;
};
BagTabState& bag_tab_state();

// The count an action takes from the quantity box text: its number value
// truncated toward zero, at least 1.
int quantity_from_text(std::string_view text);

// The tab's controls for a newly selected cell of the bag or warehouse grid.
void show_selection_controls(const core::ItemCell& cell);

} // namespace items
