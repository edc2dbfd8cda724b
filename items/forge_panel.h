#pragma once
// The forge (铁匠铺): a view of the bag page in which the player picks one of
// twelve server operations, puts copies of bag items into three material
// cells and runs the operation. Putting items in sends nothing and takes
// nothing out of the bag; only running the operation asks the server, whose
// answer refreshes the cells by item id.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace items {

// A forge mode, 1..12 (0 before the setup).
using ForgeMode = int;

struct ForgeModeInfo {
    ForgeMode mode;
    const char* button; // the mode button of "图片框9"
    const char* label;  // what "标签_锻造模式" says in the mode
    int background;     // ui package picture of the canvas
    const char* action; // "m=dj&a=" action of the operation
};

// The twelve modes in mode order.
const std::array<ForgeModeInfo, 12>& forge_modes();
// The mode of a mode button's name, 0 for any other name.
ForgeMode forge_mode_of_button(std::string_view button_name);

// The two caption lines under a filled material cell.
struct MaterialCaption {
    std::string name;
    std::string detail;
};
MaterialCaption material_caption_text(const core::JsonValue& record, const core::JsonValue& item_template);

// Black-iron ore a black-iron upgrade of coefficient c takes; 0 off the table.
int black_iron_count(std::int64_t c);

// The cost text of `mode` for a main material of refine coefficient c
// ("x1" + .. + "x5") and template; the caller writes the empty text when the
// main cell is empty.
std::string forge_cost_text(ForgeMode mode, std::int64_t c, const core::JsonValue& item_template);

// The request of `mode` with the instance ids of the three cells (0: empty).
std::string forge_request_text(ForgeMode mode, std::int32_t main, std::int32_t sub1, std::int32_t sub2);

class ForgePanel {
public:
    static constexpr int kCells = 3;
    static constexpr int kStatLines = 5;
    static constexpr int kHelpEntries = 20;

    // Creates the cells and labels on "动画框_锻造" and switches to mode 1.
    void setup();
    void show_help();
    // Runs the current mode on the server (its material tests first).
    void execute();
    // Empties material cell `slot` (1..3), or all three without one.
    void clear_slots(std::optional<int> slot = std::nullopt);
    // With a name both caption lines of the slot show the texts; without
    // one both hide.
    void set_slot_caption(int slot, std::optional<std::string_view> name, std::string_view detail = {});
    void right_click(int x, int y);
    void hover(int x, int y);
    // Offers a copy of a record to the forge; `slot` (1..3) names the cell.
    // False when the mode refuses the item.
    bool put_item(const core::JsonValue& record, std::optional<int> slot = std::nullopt);
    void show_cost();
    void set_mode(ForgeMode mode);
    void show_stat_lines(int flag);
    void show_refine_stats();

    ForgeMode mode() const { return m_mode; }
    const std::array<core::ItemCell, kCells>& material_cells() const { return m_cells; }
    const std::array<core::OutlinedLabel, kCells>& name_captions() const { return m_name_captions; }
    const std::array<core::OutlinedLabel, kCells>& detail_captions() const { return m_detail_captions; }
    const core::OutlinedLabel& cost_label() const { return m_cost_label; }
    const std::array<core::OutlinedLabel, kStatLines>& stat_lines() const { return m_stat_lines; }
    // Entry m (1..20) holds mode m's help text once fetched.
    const std::array<std::string, kHelpEntries + 1>& help_cache() const { return m_help_cache; }

private:
    void draw_background(int picture) const;
    // Writes the first failed material test of the mode; true when all pass.
    bool materials_ready() const;
    void refresh_from_answer(const core::JsonValue& items);

    ForgeMode m_mode = 0;
    std::array<core::ItemCell, kCells> m_cells;
    std::array<core::OutlinedLabel, kCells> m_name_captions;
    std::array<core::OutlinedLabel, kCells> m_detail_captions;
    core::OutlinedLabel m_cost_label;
    std::array<core::OutlinedLabel, kStatLines> m_stat_lines;
    // Index 0 unused, so that entry m is mode m's.
    std::array<std::string, kHelpEntries + 1> m_help_cache;
};

// The one forge of the run.
ForgePanel& forge_panel();

// 1 while page 0 of the main tab shows the forge frames instead of the
// character frames ("铁匠铺" sets it, "背包" clears it).
int forge_view_open();
void set_forge_view_open(int open);

// A fresh forge and view flag for a fresh start of the run.
void reset_forge_panel();

// Binds the forge's window handlers (mode buttons, run buttons, clear
// button, canvas pointer events, "铁匠铺") to the main window.
void bind_forge_handlers();

} // namespace items
