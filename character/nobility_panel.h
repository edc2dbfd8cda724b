#pragma once
// The nobility page, page 32 of the main window: the server's nobility
// board (board 22) as 12 drawn rows a page on "动画框_爵位列表", the
// player's own rank with a popup of its bonuses, the donation total and a
// donation of ingots. Ranks and their bonuses are the core table "jue"; the
// server decides who holds which rank.

#include "character/drawn_list.h"
#include "core/board_cache.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>

namespace character {

class NobilityRow {
public:
    static constexpr int kCells = 12;

    // Builds the row's two markers and 12 cells at (x, y), already scaled.
    void create(const platform::SpriteCanvas& canvas, int row, int x, int y);
    // 1 while the point lies in the row's 730 x 30 hover area; shows or
    // hides the focus marker as the pointer comes and goes.
    int on_mouse_move(int x, int y);
    void hide_selection();
    // The row number when the point lies in the 538 x 25 click area (the
    // selection marker shows and the player's profile opens), else -1.
    int on_click(int x, int y, int current);
    // Writes the cells from a rank of the table and a board entry; returns
    // the rank's "id".
    std::int64_t fill(const core::JsonValue& rank, const core::JsonValue& entry);
    // Empties the cells and forgets the player, so a click opens nothing.
    void clear();

    int row() const { return m_row; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int focus_marker() const { return m_focus.marker(); }
    int selection_marker() const { return m_selection_marker; }
    bool hovered() const { return m_focus.hovered(); }
    std::int64_t user_id() const { return m_user_id; }
    const core::OutlinedLabel& cell(int c) const { return m_cells.at(static_cast<std::size_t>(c - 1)); }

private:
    platform::SpriteCanvas m_canvas;
    int m_selection_marker = 0;
    RowFocus m_focus;
    int m_row = 0;
    int m_x = 0;
    int m_y = 0;
    std::array<core::OutlinedLabel, kCells> m_cells;
    std::int64_t m_user_id = 0;
};

class NobilityPanel {
public:
    static constexpr int kRows = 12;

    // Once while entering the game: the list's ground and the 12 rows.
    void setup();
    // The board with the stamp last received, then the altar's own rank and
    // donation total; draws nothing.
    void load();
    int on_mouse_move(int x, int y);
    void on_click(int x, int y);
    // Hides every selection marker.
    void clear();
    void turn_page(int delta);
    void show_page(std::int64_t n);

    int selected_row() const { return m_selected_row; }
    std::int64_t page() const { return m_page; }
    const core::BoardCache& board() const { return m_board; }
    const NobilityRow& row(int n) const { return m_rows.at(static_cast<std::size_t>(n - 1)); }

private:
    int m_selected_row = 0;
    std::array<NobilityRow, kRows> m_rows;
    std::int64_t m_page = 0;
    core::BoardCache m_board;
};

NobilityPanel& nobility_panel();
// The row a click selected last (0: none); page turns and reloads keep it.
int& selected_nobility_row();
void reset_nobility();

// The popup of the own rank's bonuses (a release on "标签_爵位我的").
void show_my_nobility();
// "捐献": ingots for nobility, after a confirmation.
void donate_for_nobility();

void bind_nobility_handlers();

} // namespace character
