#pragma once
// The treasure wheel, page 24 of the main window: a ring of 26 prizes on
// "动画框_寻宝背景" and a highlight that runs along it, speeds up, slows
// down and stops on the prize the server drew; only then does the draw's
// answer take effect. A check box repeats the draw without the step sound.
// Beside the ring: the help text and a reward board of 36 items (board 16).

#include "core/board_cache.h"
#include "core/item_cell.h"
#include "core/json_value.h"

#include <array>
#include <cstdint>
#include <string>

namespace economy {

// The spin's state between two ticks of "时钟_寻宝".
struct TreasureSpinState {
    // Countdown in thousandths of the nominal length; 100 per step.
    std::int64_t remaining = 0;
    // The timer period, ms.
    std::int64_t period = 0;
    std::int64_t slow_steps = 0;
    int previous_cell = 0;
    // The highlighted ring position; the next spin starts from it.
    int current_cell = 0;
};

class TreasureHuntPanel {
public:
    static constexpr int kRing = 26;
    static constexpr int kBoardCells = 36;

    // Once while entering the game.
    void setup();
    // The help text (once a run) and the prizes of the ring.
    void load();
    void parse_prizes();
    void prizes_hover(int x, int y);
    // One paid draw, then the spin.
    void go();
    void tick();
    void stop_timer();
    void mark_cell(int position);
    void unmark_cell(int position);
    void board_hover(int x, int y);
    void load_board();
    void clear_board();
    void put_board_item(const core::JsonValue& record);

    bool busy() const { return m_busy; }
    int target() const { return m_target; }
    const std::string& prize_text() const { return m_prize_text; }
    const core::ItemCell& prize(int position) const {
        return m_prize_cells.at(static_cast<std::size_t>(position - 1));
    }
    const core::ItemCell& board_cell(int n) const {
        return m_board_cells.at(static_cast<std::size_t>(n - 1));
    }

private:
    void end_spin();

    std::array<core::ItemCell, kRing> m_prize_cells;
    std::string m_prize_text;
    bool m_busy = false;
    int m_target = 0;
    std::int64_t m_spin_seconds = 0;
    core::JsonValue m_draw_answer;
    std::array<core::ItemCell, kBoardCells> m_board_cells;
    core::BoardCache m_board;
    bool m_help_loaded = false;
};

TreasureHuntPanel& treasure_panel();
TreasureSpinState& treasure_spin_state();
void reset_treasure_hunt();

void bind_treasure_hunt_handlers();

} // namespace economy
