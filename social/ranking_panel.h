#pragma once
// The leaderboards, page 5 of the main window: six server boards of
// players, each kept with its stamp so a switch asks only for what
// changed, shown 12 rows a page and paged locally. A row opens its
// player's profile, which stands beside the list on this page.

#include "core/board_cache.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <string>

namespace social {

// The value column of `board` (1 to 6) for one entry.
std::string ranking_value_text(int board, const core::JsonValue& entry);
// The job column: job 0 or less reads as job 1; a job past the three names
// shows nothing.
std::string ranking_job_text(std::int64_t job);

class RankingRow {
public:
    // (x, y): the row's top-left on the canvas, already scaled.
    void create(const platform::SpriteCanvas& canvas, int row_index, int x, int y);
    int hover(int x, int y);
    void deselect();
    // The row index when (x, y) lies in the row (its selection mark shown,
    // the player's profile asked for), -1 outside.
    int click(int x, int y, int selection);
    void show(std::int64_t number, const core::JsonValue& entry);
    void clear();

    std::int64_t player_id() const { return m_player_id; }
    bool hovered() const { return m_hovered; }
    int focus_mark() const { return m_focus_mark; }
    int selection_mark() const { return m_selection_mark; }
    const core::JsonValue& entry() const { return m_entry; }
    const core::OutlinedLabel& index_label() const { return m_index_label; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::OutlinedLabel& level_label() const { return m_level_label; }
    const core::OutlinedLabel& id_label() const { return m_id_label; }
    const core::OutlinedLabel& job_label() const { return m_job_label; }
    const core::OutlinedLabel& value_label() const { return m_value_label; }

private:
    platform::SpriteCanvas m_canvas;
    int m_selection_mark = 0;
    int m_focus_mark = 0;
    int m_row_index = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_hovered = false;
    core::JsonValue m_entry;
    core::OutlinedLabel m_index_label;
    core::OutlinedLabel m_name_label;
    core::OutlinedLabel m_level_label;
    core::OutlinedLabel m_job_label;
    core::OutlinedLabel m_value_label;
    core::OutlinedLabel m_id_label;
    std::int64_t m_player_id = 0;
};

class RankingPanel {
public:
    static constexpr int kRows = 12;
    static constexpr int kBoards = 6;

    void setup();
    // board 1 to 6; 0 or less: the current one.
    void load_board(int board);
    void previous_page();
    void next_page();
    void show_page(std::int64_t first);
    void hover_rows(int x, int y);
    void click_rows(int x, int y);
    void deselect_rows();
    int current_board() const { return m_board; }
    // The leaderboard button: the level gate, then the page on the current
    // board.
    void open_page();

    int page() const { return m_page; }
    int pages() const { return m_pages; }
    int selected_row() const { return m_selected_row; }
    const RankingRow& row(int n) const { return m_rows.at(row_of(n)); }
    const core::BoardCache& board_cache(int board) const { return m_board_caches.at(row_of(board)); }

private:
    static std::size_t row_of(int n) { return static_cast<std::size_t>(n - 1); }
    const core::JsonValue& kept_list() const { return board_cache(m_board).list; }

    std::array<RankingRow, kRows> m_rows;
    int m_selected_row = 0;
    std::array<core::BoardCache, kBoards> m_board_caches;
    int m_page = 1;
    int m_pages = 0;
    int m_board = 1;
};

RankingPanel& ranking_panel();
// A fresh page, and the run's first load opening a profile again.
void reset_ranking_panel();
// 1 once a board load opened the profile of its first entry.
int ranking_first_profile_shown();
// The row of the last click that hit one.
int ranking_selection();
void bind_ranking_handlers();

} // namespace social
