#pragma once
// The title page, page 18 of the main window: every title of the core table
// "title" as 12 drawn rows a page on "动画框_行会列表1". Titles are earned
// one after the other: only the row of the title after the player's current
// one has an enabled claim button, and a claim asks for the next title
// without naming it.

#include "character/drawn_list.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>

namespace character {

class TitleRow {
public:
    static constexpr int kCells = 9;

    // The row's claim button (a copy of "按钮_申请加入4"), focus marker and
    // 9 cells at (x, y), already scaled.
    void title_row_create(const platform::SpriteCanvas& canvas, int row, int x, int y);
    // 1 while the point lies in the row's 730 x 30 area.
    int title_row_hover(int x, int y);
    // The cells, and the claim button enabled only for the next title.
    void title_row_fill(const core::JsonValue& entry);
    void title_row_clear();

    int row() const { return m_row; }
    int focus_marker() const { return m_focus.marker(); }
    bool hovered() const { return m_focus.hovered(); }
    const core::OutlinedLabel& cell(int c) const { return m_cells.at(static_cast<std::size_t>(c - 1)); }
    const platform::Button& claim_button() const { return m_claim_button; }

private:
    platform::SpriteCanvas m_canvas;
    RowFocus m_focus;
    int m_row = 0;
    int m_x = 0;
    int m_y = 0;
    std::array<core::OutlinedLabel, kCells> m_cells;
    platform::Button m_claim_button;
};

class TitlePanel {
public:
    static constexpr int kRows = 12;

    // Once while entering the game: the list's ground and the 12 rows.
    void title_create_rows();
    int title_hover(int x, int y);
    // Asks for the next title; true when an answer came (the page is then
    // redrawn).
    bool claim_title();
    void title_turn_page(int delta);
    void title_show_page(std::int64_t n);

    std::int64_t page() const { return m_page; }
    const TitleRow& row(int n) const { return m_rows.at(static_cast<std::size_t>(n - 1)); }

private:
    std::array<TitleRow, kRows> m_rows;
    std::int64_t m_page = 0;
};

TitlePanel& title_panel();
void reset_titles();

void bind_title_handlers();

} // namespace character
