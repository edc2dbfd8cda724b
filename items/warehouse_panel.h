#pragma once
// The warehouse: five pages of 84 item records, one page at a time on the
// grid "动画框_仓库", which takes the bag grid's place on the bag tab. Each
// page is loaded the first time it is opened and then kept up to date by
// the item section (seats 201-205), shown or not. The player selects a cell
// and acts on it with the bag tab's shared buttons.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "items/item_order.h"

#include <array>

namespace items {

class WarehousePanel {
public:
    static constexpr int kCells = kGridCells;
    static constexpr int kPages = 5;

    // Creates the cells on the main window's grid; page 1 is the page on
    // show, nothing is drawn.
    void setup();
    int current_page() const { return m_page; }
    // Draws page p (1..5) and disables its button; the page already on show
    // is left as it is.
    void show_page(int p);
    // Places one record of page p (1..5).
    void put_item(const core::JsonValue& record, int p);
    // Empties every cell and every page; the page on show stays.
    void clear_all();
    void hover(int x, int y);
    void right_click(int x, int y);
    // A left click on the grid; an empty cell counts as no hit.
    void select_cell(int x, int y);

    void put_selected_into_forge();
    void use_selected();
    void lock_selected(int flag);
    // The one-click smelt request, answered under 「信息」.
    void sell_all();
    void sell_selected();
    void put_selected_into_collection();
    void move_selected_to_bag();
    // Orders the page on show and keeps that order in its records.
    void tidy_page();
    void set_selection(int index);

    int selection() const { return m_selection; }
    // Cell 1..84.
    const core::ItemCell& cell(int index) const { return m_cells.at(static_cast<std::size_t>(index - 1)); }
    // The record at position k (1..84) of page p (1..5); null when empty.
    const core::JsonValue& entry(int p, int k) const;

private:
    bool has_selected_item() const;
    core::ItemCell& selected_cell() { return m_cells.at(static_cast<std::size_t>(m_selection - 1)); }

    std::array<core::ItemCell, kCells> m_cells;
    std::array<std::array<core::JsonValue, kCells>, kPages> m_pages;
    int m_page = 1;
    int m_selection = 0;
};

WarehousePanel& warehouse_panel();

// The warehouse's state beside the panel.
struct WarehouseState {
    // Set once page p's list has been asked for (and not failed).
    std::array<bool, WarehousePanel::kPages> pages_loaded{};
    // The cell whose selection mark the next left click removes.
    int selected_warehouse_cell = 0;
};
WarehouseState& warehouse_state();

// Opens page p: loads its list the first time, then shows it.
void show_warehouse(int p);

// Binds the page buttons' and the grid's handlers.
void bind_warehouse_handlers();

} // namespace items
