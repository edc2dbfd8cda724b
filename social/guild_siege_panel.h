#pragma once
// The guild siege, page 12 of the main window: who holds the castle
// Varnhold (guild, times, the city lord with avatar), worship of the lord
// and the sign-up for the siege, three lists in one column (the guilds
// signed up, the battle log with one battle's log on demand, the guild
// ranking from board 12) and the two reward boards. The "vhd" section of
// any answer fills the page.

#include "core/board_cache.h"
#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace social {

enum SiegeListMode : int { siege_signups = 1, siege_battle_log = 2, siege_ranking = 3 };

class SiegeListRow {
public:
    // Row ids 1-12 sign-ups, 101-112 battle log, 201-212 ranking; (x, y)
    // already scaled.
    void create(const platform::SpriteCanvas& canvas, int row_id, int x, int y);
    int hover(int x, int y);
    void deselect();
    // The row id when (x, y) lies in the row (its selection mark shown), -1
    // outside.
    int click(int x, int y);
    void show(std::int64_t number, const core::JsonValue& entry);
    void clear();

    std::int64_t battle_id() const { return m_battle_id; }
    bool hovered() const { return m_hovered; }
    int focus_mark() const { return m_focus_mark; }
    int selection_mark() const { return m_selection_mark; }
    const core::OutlinedLabel& index_label() const { return m_index_label; }
    const core::OutlinedLabel& first_label() const { return m_first_label; }
    const core::OutlinedLabel& second_label() const { return m_second_label; }
    const core::OutlinedLabel& vs_label() const { return m_vs_label; }

private:
    bool battle_row() const { return m_row_id >= 100 && m_row_id < 200; }

    platform::SpriteCanvas m_canvas;
    int m_selection_mark = 0;
    int m_focus_mark = 0;
    int m_row_id = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_hovered = false;
    core::OutlinedLabel m_index_label;
    core::OutlinedLabel m_first_label;
    core::OutlinedLabel m_second_label;
    core::OutlinedLabel m_vs_label;
    std::int64_t m_battle_id = 0;
};

class GuildSiegePanel {
public:
    static constexpr int kRows = 12;

    void setup();
    // Stores the lord's job and sex as flagged, then shows the avatar.
    void set_lord_avatar(std::int64_t job, bool set_job, std::int64_t sex, bool set_sex);
    void worship_lord();
    void open();
    void apply_for_siege();
    void load_guild_ranking();
    void show_ranking_page(std::int64_t first);
    // step 0: page 1 of the list; +1 and -1 a page on; any other: the page again.
    void load_battle_log(int step);
    void show_battle_log(const core::JsonValue& list);
    void show_battle_detail(const core::JsonValue& record);
    void request_battle_detail(std::int64_t id);
    void turn_page(int step);
    void load_signups(int step);
    void show_signups(const core::JsonValue& list);
    // An item list text into reward group 1 ("win") or 2 ("one").
    void show_rewards(std::string_view text, int group);
    void hover_rewards(int x, int y);
    void put_reward(const core::JsonValue& record, int group);
    void hover_signups(int x, int y);
    void hover_battle_log(int x, int y);
    void click_battle_log(int x, int y);
    void deselect_battle_log();
    // The buttons that switch the column's list.
    void toggle_siege_list();
    void show_ranking_list();
    // The "Varnhold" button: the level gate, then the page.
    void open_siege_page();

    int list_mode() const { return m_list_mode; }
    int signup_page() const { return m_signup_page; }
    int battle_log_page() const { return m_battle_log_page; }
    int ranking_page() const { return m_ranking_page; }
    int ranking_pages() const { return m_ranking_pages; }
    int battle_log_selection() const { return m_battle_log_selection; }
    const SiegeListRow& signup_row(int n) const { return m_signup_rows.at(row_of(n)); }
    const SiegeListRow& battle_log_row(int n) const { return m_battle_log_rows.at(row_of(n)); }
    const SiegeListRow& ranking_row(int n) const { return m_ranking_rows.at(row_of(n)); }
    const core::ItemCell& win_cell(int n) const { return m_win_cells.at(row_of(n)); }
    const core::ItemCell& one_cell(int n) const { return m_one_cells.at(row_of(n)); }

private:
    static std::size_t row_of(int n) { return static_cast<std::size_t>(n - 1); }
    // The shared road of the sign-up and battle-log pages.
    void load_list(int step, int& page, std::array<SiegeListRow, kRows>& rows, std::string_view action,
                   SiegeListMode mode);
    void show_list(const core::JsonValue& list, int page, std::array<SiegeListRow, kRows>& rows);

    std::array<SiegeListRow, kRows> m_signup_rows;
    std::array<core::ItemCell, 6> m_win_cells;
    std::array<core::ItemCell, 4> m_one_cells;
    int m_list_mode = siege_signups;
    std::array<SiegeListRow, kRows> m_battle_log_rows;
    std::array<SiegeListRow, kRows> m_ranking_rows;
    core::BoardCache m_ranking_cache;
    int m_battle_log_selection = 0;
    int m_signup_page = 0;
    int m_battle_log_page = 0;
    int m_ranking_page = 0;
    int m_ranking_pages = 0;
};

GuildSiegePanel& guild_siege_panel();

// The "vhd" section: each member stored into `siege_info`, then shown.
void apply_siege_section(const core::JsonValue& section);

// What the section keeps, and the avatar's job and sex.
const core::JsonValue& siege_info();
std::int64_t siege_lord_job();
std::int64_t siege_lord_sex();
// The ui picture the avatar shows, 0 before the first.
int siege_lord_picture();
bool siege_page_opened();

void reset_guild_siege_panel();
void bind_guild_siege_handlers();

} // namespace social
