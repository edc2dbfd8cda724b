#pragma once
// The guild page: the list of all guilds (page 10 of the main window) for a
// player without a guild, and the own guild (page 11) with its tabs for
// members, applicants, warehouse, info, log, skills and digging. One object
// owns the rows of all these pages, applies the "hh" section to their
// labels and sends every guild action through one dispatcher.

#include "core/board_cache.h"
#include "core/item_cell.h"
#include "core/json_value.h"
#include "social/guild_rows.h"

#include <array>
#include <cstdint>
#include <string>

namespace social {

enum GuildListKind : int { guild_list = 1, member_list = 2, applicant_list = 3 };

class GuildPanel {
public:
    static constexpr int kRows = 12;
    static constexpr int kWarehouseCells = 104;

    // Builds the rows and canvases of every guild page; once, while entering.
    void setup();
    void create_warehouse_cells();
    void create_skill_cards();
    void create_member_rows();
    void create_applicant_rows();
    // One guild action (1-16, 18-21, 99) with its one text argument; true
    // when an answer was applied.
    bool command(int action, const std::string& text);
    // 1 the own guild, 2 its skills, 3 the first log page, 4 the members,
    // 5 the applicants, 6 the warehouse. True when an answer was applied.
    bool load(int what);
    std::int64_t supplies(std::int64_t value, bool set);
    int list_type(int value, bool set);
    void refresh();
    void apply_role_buttons();
    void select_tab(int tab);
    void open_guild_page();

    void load_guild_list();
    void set_members(const core::JsonValue& list);
    void set_applicants(const core::JsonValue& list);
    void show_page(int list, std::int64_t first);
    void previous_page();
    void next_page();
    void hover_rows(int x, int y);
    void click_rows(int x, int y);
    void clear_row_selection();

    // The warehouse: 104 cells of seat-101 records.
    void put_warehouse_item(const core::JsonValue& record);
    void clear_warehouse();
    void hover_warehouse(int x, int y);
    void click_warehouse(int x, int y);
    // The two blocks of eight guild skill cards.
    void set_skills(const core::JsonValue& list);
    // One second of the digging clock.
    void dig_clock_tick();
    // One page of the guild log into its box.
    void show_log(const core::JsonValue& list);

    int current_list() const { return m_current_list; }
    int current_tab() const { return m_current_tab; }
    int page(int list) const { return m_page.at(index_of(list)); }
    int pages(int list) const { return m_pages.at(index_of(list)); }
    std::int64_t selected_member_id() const { return m_selected_member_id; }
    std::int64_t selected_item_id() const { return m_selected_item_id; }
    std::int32_t dig_seconds() const { return m_dig_seconds; }
    const core::BoardCache& guild_list_cache() const { return m_guild_list_cache; }
    const core::JsonValue& members() const { return m_members; }
    const core::JsonValue& applicants() const { return m_applicants; }
    const GuildListRow& list_row(int n) const { return m_list_rows.at(row_of(n)); }
    const GuildMemberRow& member_row(int n) const { return m_member_rows.at(row_of(n)); }
    const GuildMemberRow& applicant_row(int n) const { return m_applicant_rows.at(row_of(n)); }
    bool help_loaded() const { return m_help_loaded; }
    int selected_cell() const { return m_selected_cell; }
    const core::ItemCell& warehouse_cell(int n) const { return m_warehouse_cells.at(row_of(n)); }
    // The name shown by the row of the selected member or applicant.
    const std::string& selected_member_name() const { return m_selected_member_name; }

    // The digging clock's count goes back to 0 (a stop).
    void reset_dig_seconds() { m_dig_seconds = 0; }

private:
    static std::size_t index_of(int list) { return static_cast<std::size_t>(list - 1); }
    static std::size_t row_of(int n) { return static_cast<std::size_t>(n - 1); }
    void redraw_page(int list);
    const core::JsonValue& list_of(int list) const;
    void forget_selection();

    std::array<GuildListRow, kRows> m_list_rows;
    int m_current_list = guild_list;
    std::array<int, 3> m_page{1, 1, 1};
    std::array<int, 3> m_pages{0, 0, 0};
    std::array<GuildMemberRow, kRows> m_member_rows;
    std::array<GuildMemberRow, kRows> m_applicant_rows;
    core::JsonValue m_members;
    core::JsonValue m_applicants;
    core::BoardCache m_guild_list_cache;
    std::int64_t m_selected_member_id = 0;
    std::string m_selected_member_name;
    std::int64_t m_total_supplies = 0;
    int m_current_tab = 4;
    std::array<core::ItemCell, kWarehouseCells> m_warehouse_cells;
    int m_selected_cell = 0;
    std::int64_t m_selected_item_id = 0;
    std::int32_t m_dig_seconds = 0;
    bool m_help_loaded = false;
};

GuildPanel& guild_panel();

// The "hh" section's "item" list: its seat-101 records into the warehouse.
void apply_guild_items(const core::JsonValue& list);

// The player's digging skill, one level up (module "user").
void upgrade_digging_skill();

// The "hh" section: each key of the guild record stored, then the labels
// it feeds rebuilt from the stored values.
void apply_guild_section(const core::JsonValue& section);

// The panel and the guild record back to their start state.
void reset_guild_panel();

void bind_guild_handlers();

} // namespace social
