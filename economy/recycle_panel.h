#pragma once
// The recycle counter, page 29 of the main window: the server's standing
// offers to buy items back, by the currency they pay in, 8 a page on
// "动画框_回收". Each offer shows its item, name and unit price with a
// quantity box, "最大" (the count the bag holds) and "回  收".

#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>

namespace economy {

class RecycleCell {
public:
    // The cell's ground, item cell, labels and copies at (x, y), already
    // scaled; every copy's tag is the index.
    void create(const platform::SpriteCanvas& canvas, int index, int x, int y);
    void fill(const core::JsonValue& offer);
    // Hides and empties what the cell shows; the offer stays.
    void clear();
    void clear_item();
    void sell();
    void hover_item(int x, int y);
    // The quantity box gets the count of the offer's item in the bag.
    void set_max();

    std::int64_t offer_id() const { return m_offer_id; }
    const core::JsonValue& offer() const { return m_offer; }
    const core::ItemCell& item_cell() const { return m_item_cell; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::OutlinedLabel& price_label() const { return m_price_label; }
    const platform::Button& sell_button() const { return m_sell_button; }
    const platform::Button& max_button() const { return m_max_button; }
    const platform::EditBox& quantity_box() const { return m_quantity_box; }
    int background() const { return m_background; }

private:
    int m_index = 0;
    int m_x = 0;
    int m_y = 0;
    platform::SpriteCanvas m_canvas;
    int m_background = 0;
    core::ItemCell m_item_cell;
    core::OutlinedLabel m_name_label;
    core::OutlinedLabel m_price_label;
    platform::Button m_sell_button;
    core::JsonValue m_offer;
    std::int64_t m_offer_id = 0;
    platform::Button m_max_button;
    platform::EditBox m_quantity_box;
};

class RecyclePanel {
public:
    static constexpr int kCells = 8;

    // Once while entering the game.
    void setup();
    // category -1: nothing; 0: the category shown (1 before any). step 0
    // shows page 1, else the page that far from the one shown.
    void load_page(std::int64_t category, int step);
    void hover(int x, int y);
    // Cells 1 to 8; others are ignored.
    void sell(int index);
    void set_max(int index);

    std::int64_t page() const { return m_page; }
    std::int64_t offer_count() const { return m_offer_count; }
    std::int64_t page_count() const { return m_page_count; }
    std::int64_t category() const { return m_category; }
    const RecycleCell& cell(int index) const { return m_cells.at(static_cast<std::size_t>(index - 1)); }

private:
    RecycleCell* cell_at(int index);

    std::int64_t m_page = 0;
    std::int64_t m_offer_count = 0;
    std::int64_t m_page_count = 0;
    std::array<RecycleCell, kCells> m_cells;
    std::int64_t m_category = 0;
};

RecyclePanel& recycle_panel();
// Set by the first opening of the page in a run.
bool& recycle_opened();
void reset_recycle();

void bind_recycle_handlers();

} // namespace economy
