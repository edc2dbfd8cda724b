#pragma once
// The altar, page 27 of the main window: the server-wide donations towards
// the altar's goal with its boss figure (a second boss once the goal is
// reached), the player's own progress out of 1000, seven donations with a
// multiplier, the top 10 donors (board 18) and 36 reward items (board 17),
// and three actions of the altar. Its data also fill the nobility page's
// own rank and donation total.

#include "core/board_cache.h"
#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/ranking_row_sprite.h"
#include "core/resource_pack.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>

namespace economy {

class AltarPanel {
public:
    static constexpr int kCells = 36;
    static constexpr int kRows = 10;
    static constexpr std::int64_t kCalmBoss = 36;
    static constexpr std::int64_t kRisenBoss = 37;

    // Once while entering the game.
    void setup();
    // Donation 1 to 7 with the multiplier typed in "编辑框_捐赠倍率".
    void donate(int id);
    std::int64_t bar_maximum(std::int64_t value, bool store);
    void load();
    // An altar record: each member present replaces the stored value.
    void fill(const core::JsonValue& jt);
    void load_rank_board();
    void load_reward_board();
    void reset_realm();
    void exchange_reset();
    void claim_yesterday();
    void clear_cells();
    void cells_hover(int x, int y);
    void put_cell_item(const core::JsonValue& record);
    void choose_boss(std::int64_t monster);
    void animate_boss();
    void board_click(int x, int y);

    std::int64_t boss_number() const { return m_boss_number; }
    int boss_sprite() const { return m_boss_sprite; }
    std::int32_t jt_exp() const { return m_jt_exp; }
    std::int32_t jt_aexp() const { return m_jt_aexp; }
    std::int32_t user_exp() const { return m_user_exp; }
    std::int32_t user_buy() const { return m_user_buy; }
    const core::ItemCell& cell(int n) const { return m_cells.at(static_cast<std::size_t>(n - 1)); }
    const core::RankingRowSprite& row(int n) const { return m_rows.at(static_cast<std::size_t>(n - 1)); }
    const core::BoardCache& board(int n) const { return m_boards.at(static_cast<std::size_t>(n - 1)); }

private:
    platform::SpriteCanvas m_rank_canvas;
    platform::SpriteCanvas m_boss_canvas;
    platform::SpriteCanvas m_cell_canvas;
    std::array<core::PackImage, 4> m_boss_frames;
    int m_boss_sprite = 0;
    std::array<core::ItemCell, kCells> m_cells;
    std::array<core::RankingRowSprite, kRows> m_rows;
    std::int64_t m_bar_maximum = 0;
    // 1: the top 10 (board 18), 2: the rewards (board 17).
    std::array<core::BoardCache, 2> m_boards;
    std::int64_t m_boss_number = 0;
    std::int32_t m_jt_exp = 0;
    std::int32_t m_jt_aexp = 0;
    std::int32_t m_user_exp = 0;
    std::int32_t m_user_buy = 0;
};

AltarPanel& altar_panel();
// The boss frame shown, 1 to 4 (0 before the first tick).
int& altar_boss_frame();
void reset_altar();

void bind_altar_handlers();

} // namespace economy
