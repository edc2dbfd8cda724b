#pragma once
// The boss home (main page 15): every boss of the core data's boss table in
// a list of 12 a page; a chosen boss shows its figure, HP bar and stats and
// is fought, the fight replayed with both HP bars. "自动" fights again at
// the end of each replay while challenges are left, up to a typed limit.
// A board of 36 cells shows the boss home's rewards.

#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "combat/list_row.h"
#include "combat/realm_scene.h"
#include "core/board_cache.h"
#include "core/json_value.h"

#include <array>
#include <cstdint>

namespace combat {

inline constexpr int kBossRows = 12;

class BossListRow : public ListRow {
public:
    void create(const platform::SpriteCanvas& canvas, int row_index, int x, int y);
    // The row index when (x, y) lies in the row (its boss is shown, an
    // empty row is selected alone), else -1; refused while the page fights.
    int click(int x, int y) const;
    void set_boss(std::int64_t position, const core::JsonValue& entry);
    void clear();

    std::int64_t boss_id() const { return m_boss_id; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::OutlinedLabel& level_label() const { return m_level_label; }

private:
    core::OutlinedLabel m_name_label;
    core::OutlinedLabel m_level_label;
    std::int64_t m_boss_id = 0;
};

class BossHomePanel : public RealmScene {
public:
    void setup();
    // The entry button: the level gate, the page, the first opening, the
    // reward board.
    void open_page();
    void set_boss_hp(double hp);
    int rows_mouse_move(int x, int y);
    int rows_click(int x, int y);
    void deselect_rows();
    void load_top_list();
    void reset_challenge_count();
    // The fight and, with "自动", the fights that follow it, run as one loop.
    void fight();
    void on_fight_end(const FightResult& result);
    void open();
    void previous_page();
    void next_page();
    void show_page(std::int64_t first);
    void show_boss_info(std::int64_t boss);
    void animate();
    bool is_fighting() const { return m_fight.raised(); }
    // The challenge button.
    void on_challenge_click();

    const std::array<BossListRow, kBossRows>& rows() const { return m_rows; }
    int selected_row() const { return m_selected_row; }
    std::int64_t selected_boss() const { return m_selected_boss; }
    std::int64_t page() const { return m_page; }
    std::int64_t page_count() const { return m_page_count; }
    std::int64_t challenge_count() const { return m_challenge_count; }
    double boss_hp() const { return m_enemy_hp; }
    const core::BoardCache& board() const { return m_board; }

private:
    std::array<BossListRow, kBossRows> m_rows;
    int m_selected_row = 0;
    core::BoardCache m_board;
    std::int64_t m_selected_boss = 0;
    FightFlag m_fight;
    std::int64_t m_page = 0;
    std::int64_t m_page_count = 0;
    std::int64_t m_challenge_count = 0;
    // Set while the replay starts; a fight end heard then asks the running
    // loop for the next fight instead of nesting another.
    bool m_in_start = false;
    bool m_again = false;
};

BossHomePanel& boss_home_panel();
// `boss_frame_counter`: the boss frame shown last, 1 to 4 (0 at start).
int& boss_frame_counter();
// `boss_home_opened`: true once the page has been opened in this run.
bool boss_home_opened();
void reset_boss_home_panel();

void bind_boss_home_handlers();

} // namespace combat
