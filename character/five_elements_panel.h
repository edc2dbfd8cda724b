#pragma once
// Five-element cultivation (main page 25): five rows of the skills whose
// definitions sit on seats 9 to 13, each with its level, experience bar,
// bonus and material, a radar chart of the five levels, and the clock of
// the time cultivated. The server decides every result; the rows change
// only through "skill" answer sections.

#include "core/drawn_progress_bar.h"
#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace character {

// The bonus of a row at a level: one per level below 10, then a tenth of
// each level (rounded down).
std::int64_t five_elements_bonus(std::int64_t lvl);
// The radar's polygon for five levels around (cx, cy) with radius r at the
// highest level.
std::vector<std::pair<int, int>> five_elements_radar(const std::array<std::int64_t, 5>& levels, int cx,
                                                     int cy, int r);

class FiveElementsPanel {
public:
    static constexpr int kRows = 5;

    void create();
    void fill_material_cells();
    void hover(int x, int y);
    void draw_radar();
    void load(const core::JsonValue& list);
    // Seconds since the stored "xldate", on the server's clock.
    void start_clock();
    void clock_tick();
    void inject(int row);
    void upgrade(int row);

    std::int64_t level(int row) const { return m_levels[index(row)]; }
    std::int64_t skill_id(int row) const { return m_skill_ids[index(row)]; }
    std::int64_t cultivation_seconds() const { return m_seconds; }
    const core::OutlinedLabel& name_label(int row) const { return m_names[index(row)]; }
    const core::OutlinedLabel& experience_label(int row) const { return m_experience[index(row)]; }
    const core::OutlinedLabel& bonus_label(int row) const { return m_bonuses[index(row)]; }
    const core::DrawnProgressBar& bar(int row) const { return m_bars[index(row)]; }
    core::DrawnProgressBar& bar(int row) { return m_bars[index(row)]; }
    const core::ItemCell& material_cell(int row) const { return m_cells[index(row)]; }
    const platform::SpriteCanvas& canvas() const { return m_canvas; }

private:
    static std::size_t index(int row) { return static_cast<std::size_t>(row - 1); }
    void send_row_action(const char* action, int row);

    std::array<core::OutlinedLabel, kRows> m_names;
    std::array<core::OutlinedLabel, kRows> m_experience;
    std::array<core::OutlinedLabel, kRows> m_bonuses;
    platform::SpriteCanvas m_canvas;
    std::array<core::DrawnProgressBar, kRows> m_bars;
    std::array<core::ItemCell, kRows> m_cells;
    std::array<std::int64_t, kRows> m_levels{};
    std::array<std::int64_t, kRows> m_skill_ids{};
    std::int64_t m_seconds = 0;
};

FiveElementsPanel& five_elements_panel();
// `按钮147`: starts or refreshes cultivation.
void start_cultivation();

// A fresh panel (a new run, a test).
void reset_five_elements();
void bind_five_elements_handlers();

} // namespace character
