/*
 * Fills and drives a grid of 84 item cells and sends the player's actions on the chosen cell
 * onwards. Server records enter through put_item; a click goes through select_cell, which stores a
 * 1-based cell number both in the panel and in the shared tab state, and the later actions work on
 * that number, with 0 meaning no selection. Amounts are read back from the window's edit boxes at
 * the moment of the action, so what select_cell writes there is what a following sale or use takes
 * by default. setup has to run before the cells can draw on the grid.
 */
#include "items/bag_panel.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/items.h"
#include "core/sound_effect.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <limits>
#include <string>

namespace items {
namespace {

// A control of the main window; an empty handle when the window or the
// control is missing, whose writes do nothing.
std::string box_text(std::string_view name) {
    return platform::EditBox(core::main_window_control(name)).text();
}

int quantity_box() {
    return quantity_from_text(box_text("编辑框_数量"));
}

} // namespace

// A stack shows the quantity frame with its whole count selected; a single
// item shows the lock button captioned for what a click would do.
void show_selection_controls(const core::ItemCell& cell) {
    // The box is reset to 1 before the branch because using or selling reads it even while its
    // frame is hidden; a single item would otherwise take over the number left by an earlier
    // stack.
    const platform::Control quantity_frame = core::main_window_control("外形框9");
    const platform::EditBox quantity(core::main_window_control("编辑框_数量"));
    quantity.set_text("1");
    const platform::Button lock_button(core::main_window_control("按钮_加锁"));
    if (cell.count() > 1) {
        lock_button.set_visible(false);
        quantity_frame.set_visible(true);
        const std::string count = platform::int64_to_text(cell.count());
        quantity.set_text(count);
        quantity.focus();
        quantity.select(0, static_cast<int>(count.size()));
    } else {
        lock_button.set_caption(cell.is_locked() ? "解锁" : "加锁");
        lock_button.set_visible(true);
        quantity_frame.set_visible(false);
    }
}

// Clamps to the range 1 to the largest int, so callers always get a usable amount: "-5" gives 1,
// and "3000000000" gives 2147483647 instead of wrapping in the cast.
int quantity_from_text(std::string_view text) {
    const std::int64_t n = platform::truncate_to_int64(platform::text_to_double(text));
    if (n < 1) {
        return 1;
    }
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

BagPanel& bag_panel() {
    static BagPanel panel;
    return panel;
}

BagTabState& bag_tab_state() {
    static BagTabState state;
    return state;
}

void BagPanel::setup() {
    const platform::SpriteCanvas grid(core::main_window_control("动画框_背包"));
    int j = 0;
    for (int row = 1; row <= 7; ++row) {
        for (int column = 1; column <= 12; ++column) {
            // Cells are numbered row by row from 1, while the array counts from 0. Before scaling,
            // cell 1 sits at (5, 2) and cell 84, in row 7 and column 12, at (445, 212); the steps
            // of 40 and 35 leave gaps around each 36 by 33 cell.
            m_cells[static_cast<std::size_t>(j)].create(grid, j + 1, core::dpi_scale(40 * column - 35),
                                                        core::dpi_scale(35 * row - 33), core::dpi_scale(36),
                                                        core::dpi_scale(33));
            ++j;
        }
    }
    core::show_ui_background(grid, 83);
    core::show_ui_background(platform::SpriteCanvas(core::main_window_control("动画框_仓库")), 82);
    core::register_item_grid(grid);
}

void BagPanel::put_item(const core::JsonValue& record) {
    // Keeps the low 32 bits of the id, so 4294967301 becomes 5, and 4294967296 becomes 0 and is
    // dropped below.
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.member("id").as_int64()));
    // Without an id a record would match the first empty cell and leave it
    // counted as filled with nothing to show.
    if (id == 0) {
        return;
    }
    // The scan goes on past the first empty cell because the same id may sit further on: with cell
    // 3 empty and the id in cell 10, cell 10 is refreshed and no duplicate appears in cell 3. When
    // the grid is full and the id is new, the record is dropped.
    core::ItemCell* empty = nullptr;
    for (auto& cell : m_cells) {
        if (empty == nullptr && !cell.has_item()) {
            empty = &cell;
        }
        if (cell.item_id() == id) {
            cell.set_item(record);
            return;
        }
    }
    if (empty != nullptr) {
        empty->set_item(record);
    }
}

void BagPanel::clear() {
    for (auto& cell : m_cells) {
        cell.clear();
    }
}

// Passes the position to every cell without stopping at a hit, unlike right_click, which ends at
// the first cell that takes the click.
void BagPanel::hover(int x, int y) {
    for (auto& cell : m_cells) {
        cell.hover(x, y);
    }
}

void BagPanel::right_click(int x, int y) {
    for (auto& cell : m_cells) {
        if (cell.right_click(x, y)) {
            return;
        }
    }
}

void BagPanel::select_cell(int x, int y) {
    BagTabState& state = bag_tab_state();
    const platform::Control quantity_frame = core::main_window_control("外形框9");
    // The old selection is undone first, using the number in the tab state. The quantity frame has
    // to be hidden before the new cell is looked up, since a click that hits no cell returns
    // without touching the controls again.
    if (state.selected_bag_cell > 0) {
        if (quantity_frame.visible()) {
            quantity_frame.set_visible(false);
        }
        m_cells.at(static_cast<std::size_t>(state.selected_bag_cell - 1)).deselect();
        state.selected_bag_cell = 0;
    }
    core::ItemCell* hit = nullptr;
    int r = -1;
    for (auto& cell : m_cells) {
        // Any result from 0 up counts as a hit and becomes the new selection number; a negative
        // one means the point is outside this cell.
        r = cell.select_at(x, y, 0);
        if (r >= 0) {
            hit = &cell;
            break;
        }
    }
    if (hit == nullptr) {
        m_selection = 0;
        return;
    }
    m_selection = r;
    state.selected_bag_cell = r;
    show_selection_controls(*hit);
}

bool BagPanel::has_selected_item() const {
    // The range test comes first so that cell() is not asked for number 0 when nothing is
    // selected.
    return m_selection >= 1 && m_selection <= kCells && cell(m_selection).has_item();
}

void BagPanel::put_selected_into_forge() {
    if (has_selected_item()) {
        selected_cell().put_into_forge();
    }
}

void BagPanel::use_selected(int seat) {
    if (!has_selected_item()) {
        core::log_message("请先选中一个道具。", core::kHintChannel);
        return;
    }
    selected_cell().use(quantity_box(), seat, true);
}

void BagPanel::lock_selected(int flag) {
    if (!has_selected_item()) {
        core::log_message("请先选中一个道具。", core::kHintChannel);
        return;
    }
    selected_cell().lock(flag);
}

void BagPanel::put_selected_into_collection() {
    if (m_selection >= 1 && m_selection <= kCells) {
        selected_cell().put_into_collection();
    }
}

void BagPanel::smelt_all() {
    // The trailing "&" belongs to the action's text.
    const core::JsonValue answer = core::send_game_request("m=item&a=allsell&");
    // A null answer ends the action with no message and no sound.
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kInfoChannel);
    core::play_sound_effect(5);
}

void BagPanel::sell_selected() {
    if (!has_selected_item()) {
        return;
    }
    // The sale must come before set_selection(0), which forgets the cell number that the sale
    // needs.
    selected_cell().sell(quantity_box());
    set_selection(0);
    core::play_sound_effect(5);
}

void BagPanel::store_selected() {
    if (!has_selected_item()) {
        return;
    }
    selected_cell().move_to_warehouse(1, core::item_services().warehouse_panel.current_page());
    core::play_sound_effect(2);
}

void BagPanel::sort() {
    order_cells(m_cells);
}

void BagPanel::set_selection(int index) {
    // The old cell is deselected while m_selection still names it. Only the panel's own number
    // changes here; the one in the tab state stays until the next select_cell.
    if (m_selection >= 1 && m_selection <= kCells) {
        selected_cell().deselect();
    }
    m_selection = index;
    if (index == 0) {
        core::main_window_control("外形框9").set_visible(false);
    }
}

void BagPanel::open_consignment() {
    if (!has_selected_item()) {
        core::log_message("请先选中一个道具。", core::kInfoChannel);
        return;
    }
    const core::ItemCell& item = selected_cell();
    const core::JsonValue record = item.record();
    const core::JsonValue item_template = item.item_template();
    const std::int64_t held = record.member("num").as_int64();
    const std::string name = item_template.member("name").as_text();
    const platform::EditBox quantity(core::main_window_control("编辑框_赞助地址6"));
    std::string text;
    // Equipment is offered one at a time and captioned with its coefficient; anything else starts
    // with the whole held count, so a stack of 30 shows "(30)" and puts 30 in the box.
    if (item_template.member("aclass").as_text() == "装备") {
        quantity.set_text("1");
        text = name + "(+" + std::to_string(item.coefficient()) + ")";
    } else {
        text = name + "(" + std::to_string(held) + ")";
        quantity.set_text(std::to_string(held));
    }
    platform::Label(core::main_window_control("标签_姓名33")).set_caption("道具：" + text);
    core::main_window_control("图片框_寄售面板").set_visible(true);
}

void BagPanel::consign_selected() {
    if (!has_selected_item()) {
        core::log_message("请先选中一个道具。", core::kInfoChannel);
        return;
    }
    const core::JsonValue record = selected_cell().record();
    const double quantity = platform::text_to_double(box_text("编辑框_赞助地址6"));
    // The small tolerance absorbs floating-point error: with 5 held, 5 passes and 5.5 is refused.
    // Every refusal here returns with the panel still open, so the typed values can be corrected.
    if (quantity - record.member("num").as_double() > 0.0000001) {
        core::log_message("寄售数量必须小于道具数量。", core::kInfoChannel);
        return;
    }
    const double price = platform::text_to_double(box_text("编辑框_赞助地址8"));
    // The same tolerance applies to the price: 10000 passes, 9999.5 is refused.
    if (price - 10000 < -0.0000001) {
        core::log_message("寄售单价必须大于等于10000金币。", core::kInfoChannel);
        return;
    }
    const std::string password = box_text("编辑框_赞助地址7");
    if (password.find('+') != std::string::npos) {
        core::log_message("密码中不能含有+号。", core::kInfoChannel);
        return;
    }
    // The numbers go as the checks read them, and the password encoded: a
    // box text as typed could carry further fields into the request.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("sell", "sell")
                                    .field("id", record.member("id").as_int64())
                                    .field("num", platform::truncate_to_int64(quantity))
                                    .field("price", platform::truncate_to_int64(price))
                                    .typed("pass", password)
                                    .text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kInfoChannel);
    core::main_window_control("图片框_寄售面板").set_visible(false);
}

// Returns the record of the first cell that matches, in grid order, or a default value when none
// does.
core::JsonValue BagPanel::find_by_itemid(std::int64_t itemid) const {
    for (const auto& cell : m_cells) {
        const core::JsonValue record = cell.record();
        if (!record.is_null() && record.member("itemid").as_int64() == itemid) {
            return record;
        }
    }
    return {};
}

} // namespace items
