/*
 * Holds the item records of all warehouse pages and mirrors the page on show into one shared grid
 * of cells. Records enter through put_item, which updates the stored page and, if that page is on
 * show, the cell at the same index; show_page redraws the cells from the stored records. A left
 * click sets the 1-based selection that the button actions read later. setup creates the cells, so
 * it comes before drawing or clicking. show_warehouse requests a page's list once before turning
 * to it, and bind_warehouse_handlers connects the window's events to all this.
 */
#include "items/warehouse_panel.h"

#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/items.h"
#include "core/sound_effect.h"
#include "items/bag_panel.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <string>
#include <string_view>

namespace items {
namespace {

// The page buttons of "外形框81", page 1 first.
constexpr std::string_view kPageButtons[] = {"按钮172", "按钮_存取6", "按钮_存取7", "按钮_存取8",
                                             "按钮_存取5"};

// A window without the check box counts as not allowed; has_control is tested first so that
// check_box is not asked for a control that is absent.
bool use_allowed() {
    const platform::Window window = platform::find_window(core::kMainWindowName);
    constexpr std::string_view box = "选择框_设置使用仓库";
    return window.has_control(box) && window.check_box(box).checked();
}

// Guards the p - 1 used as an index into m_pages, kPageButtons and pages_loaded.
bool valid_page(int p) {
    return p >= 1 && p <= WarehousePanel::kPages;
}

// Ids compare as the cells compare them.
std::int32_t id_of(const core::JsonValue& record) {
    // Only the low 32 bits count: 4294967295 becomes -1, and 4294967296 becomes 0, which put_item
    // treats as no id.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(record.member("id").as_int64()));
}

int quantity_box() {
    return quantity_from_text(platform::EditBox(core::main_window_control("编辑框_数量")).text());
}

} // namespace

WarehousePanel& warehouse_panel() {
    static WarehousePanel panel;
    return panel;
}

WarehouseState& warehouse_state() {
    static WarehouseState state;
    return state;
}

void WarehousePanel::setup() {
    const platform::SpriteCanvas grid(core::main_window_control("动画框_仓库"));
    // Cells are numbered row by row and get the ids 101 to 184; select_cell takes the 100 off
    // again. The first cell lies at 5, 2 and the last at 445, 212 before scaling. Steps of 40 and
    // 35 with a size of 36 by 33 leave gaps of 4 and 2.
    int j = 0;
    for (int row = 1; row <= 7; ++row) {
        for (int column = 1; column <= 12; ++column) {
            m_cells[static_cast<std::size_t>(j)].create(grid, 100 + j + 1, core::dpi_scale(40 * column - 35),
                                                        core::dpi_scale(35 * row - 33), core::dpi_scale(36),
                                                        core::dpi_scale(33));
            ++j;
        }
    }
    core::register_item_grid(grid);
    m_page = 1;
}

// Both indexes go through at(), so a p or k of 0, or one past the end, throws std::out_of_range.
const core::JsonValue& WarehousePanel::entry(int p, int k) const {
    return m_pages.at(static_cast<std::size_t>(p - 1)).at(static_cast<std::size_t>(k - 1));
}

void WarehousePanel::show_page(int p) {
    // The page on show needs no redraw, because put_item keeps its cells up to date. An invalid
    // page changes nothing.
    if (p == m_page || !valid_page(p)) {
        return;
    }
    m_page = p;
    // All the buttons are enabled first, so the previous page's button works again and just the
    // new page's is disabled.
    for (const auto name : kPageButtons) {
        core::main_window_control(name).set_disabled(false);
    }
    core::main_window_control(kPageButtons[p - 1]).set_disabled(true);
    const auto& page = m_pages[static_cast<std::size_t>(p - 1)];
    for (std::size_t k = 0; k < m_cells.size(); ++k) {
        if (page[k].is_null()) {
            m_cells[k].clear();
        } else {
            m_cells[k].set_item(page[k]);
        }
    }
}

void WarehousePanel::put_item(const core::JsonValue& record, int p) {
    const std::int32_t id = id_of(record);
    // Without an id a record would take an empty place and draw nothing.
    if (id == 0 || !valid_page(p)) {
        return;
    }
    auto& page = m_pages[static_cast<std::size_t>(p - 1)];
    const bool on_show = p == m_page;
    // Only a negative count removes an item; a count of 0 is merged or added like any other.
    const bool removal = record.member("num").as_int64() < 0;
    // page.size() stands for "no empty place found"; the loop replaces it with the first empty
    // index only.
    std::size_t empty = page.size();
    bool matched = false;
    for (std::size_t k = 0; k < page.size(); ++k) {
        if (empty == page.size() && page[k].is_null()) {
            empty = k;
        }
        // There is no break after a match, so every record with this id on the page is updated or
        // removed. With ids 7, none, 9, an update for 9 merges into the third place, while a new
        // id 12 goes into the second once the loop has ended.
        if (page[k].is_null() || id_of(page[k]) != id) {
            continue;
        }
        matched = true;
        if (removal) {
            page[k] = core::JsonValue();
            if (on_show) {
                m_cells[k].clear();
            }
        } else {
            // Merged as the cell merges: an update that carries only the
            // count keeps the item number the page is drawn from later.
            core::merge_item_record(page[k], record);
            if (on_show) {
                m_cells[k].set_item(record);
            }
        }
    }
    // A removal that matches nothing must not be stored as an item, and a new record for a full
    // page is dropped.
    if (matched || removal || empty == page.size()) {
        return;
    }
    page[empty] = record.copy();
    if (on_show) {
        m_cells[empty].set_item(record);
    }
}

// The selection and pages_loaded are not touched. While a page's flag stays set, show_warehouse
// does not request that page again.
void WarehousePanel::clear_all() {
    for (auto& cell : m_cells) {
        cell.clear();
    }
    for (auto& page : m_pages) {
        page.fill(core::JsonValue());
    }
}

void WarehousePanel::hover(int x, int y) {
    for (auto& cell : m_cells) {
        cell.hover(x, y);
    }
}

// Stops at the first cell that takes the click. Unlike use_selected, it gives no hint when use is
// not allowed.
void WarehousePanel::right_click(int x, int y) {
    if (!use_allowed()) {
        return;
    }
    for (auto& cell : m_cells) {
        if (cell.right_click(x, y)) {
            return;
        }
    }
}

void WarehousePanel::select_cell(int x, int y) {
    WarehouseState& state = warehouse_state();
    const platform::Control quantity_frame = core::main_window_control("外形框9");
    // The old mark goes before the new click is tested, so a click that hits nothing still clears
    // it. The stored cell is 1-based, and 0 means none.
    if (state.selected_warehouse_cell > 0) {
        if (quantity_frame.visible()) {
            quantity_frame.set_visible(false);
        }
        m_cells.at(static_cast<std::size_t>(state.selected_warehouse_cell - 1)).deselect();
        state.selected_warehouse_cell = 0;
    }
    core::ItemCell* hit = nullptr;
    int r = -1;
    for (auto& cell : m_cells) {
        // Taking 100 off turns a cell's id into its 1-based position: 105 becomes 5. A negative
        // result is a miss.
        r = cell.select_at(x, y, 0) - 100;
        if (r >= 0) {
            hit = &cell;
            break;
        }
    }
    if (hit == nullptr) {
        m_selection = 0;
        return;
    }
    // Both hold the same position here, but set_selection changes m_selection alone;
    // selected_warehouse_cell remembers which mark the next click removes.
    m_selection = r;
    state.selected_warehouse_cell = r;
    show_selection_controls(*hit);
}

// The range is tested first because cell() throws for 0, the value for no selection.
bool WarehousePanel::has_selected_item() const {
    return m_selection >= 1 && m_selection <= kCells && cell(m_selection).has_item();
}

void WarehousePanel::put_selected_into_forge() {
    if (has_selected_item()) {
        selected_cell().put_into_forge();
    }
}

// The quantity is read from the edit box at the moment of use, not when the cell was selected.
void WarehousePanel::use_selected() {
    if (!use_allowed()) {
        core::log_message("仓库物品无法直接使用！", core::kHintChannel);
        return;
    }
    if (has_selected_item()) {
        selected_cell().use(quantity_box(), 0, false);
    }
}

void WarehousePanel::lock_selected(int flag) {
    if (!has_selected_item()) {
        core::log_message("请先选中一个道具。", core::kHintChannel);
        return;
    }
    selected_cell().lock(flag);
}

// Works without a selection. A null answer ends it silently; otherwise the answer's sections are
// applied before its text is logged.
void WarehousePanel::sell_all() {
    const core::JsonValue answer = core::send_game_request("m=item&a=allsell&");
    if (!answer.is_null()) {
        core::apply_answer_sections(answer);
        core::log_message(answer.member("t").as_text(), core::kInfoChannel);
    }
}

void WarehousePanel::sell_selected() {
    if (!use_allowed()) {
        core::log_message("仓库物品无法卖出！", core::kHintChannel);
        return;
    }
    if (!has_selected_item()) {
        return;
    }
    selected_cell().sell(quantity_box());
    core::play_sound_effect(5);
}

void WarehousePanel::put_selected_into_collection() {
    if (m_selection >= 1 && m_selection <= kCells) {
        selected_cell().put_into_collection();
    }
}

void WarehousePanel::move_selected_to_bag() {
    if (!has_selected_item()) {
        return;
    }
    // The cells are shared by all pages, so the page on show is passed along with the call.
    selected_cell().move_to_warehouse(2, m_page);
    core::play_sound_effect(2);
}

// put_item uses one index for both the stored records and the cells. Without storing the new
// order, a later update would reach the wrong cell, and reopening the page would bring the old
// order back.
void WarehousePanel::tidy_page() {
    auto records = order_cells(m_cells);
    m_pages[static_cast<std::size_t>(m_page - 1)] = std::move(records);
}

void WarehousePanel::set_selection(int index) {
    // The old cell is deselected before m_selection changes, since selected_cell() reads it. The
    // new index is stored unchecked and its cell is not marked here; the actions test the range
    // themselves.
    if (m_selection >= 1 && m_selection <= kCells) {
        selected_cell().deselect();
    }
    m_selection = index;
    if (index == 0) {
        core::main_window_control("外形框9").set_visible(false);
    }
}

void show_warehouse(int p) {
    if (!valid_page(p)) {
        return;
    }
    bool& loaded = warehouse_state().pages_loaded[static_cast<std::size_t>(p - 1)];
    if (!loaded) {
        // Set before the request, so a call for the same page made while it runs sends no second
        // one.
        loaded = true;
        if (!core::item_services().load_item_list(2, p)) {
            // Asked again at the next click; the page on show stays.
            loaded = false;
            return;
        }
    }
    // Does nothing for the page already on show, as page 1 is after setup; the cells of that page
    // are filled by put_item instead.
    warehouse_panel().show_page(p);
}

void bind_warehouse_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "on_warehouse_grid_left_released",
                 [](const platform::Event& event) { warehouse_panel().select_cell(event.x, event.y); });
    bind_handler(window, "on_warehouse_grid_mouse_moved",
                 [](const platform::Event& event) { warehouse_panel().hover(event.x, event.y); });
    bind_handler(window, "on_warehouse_grid_right_released", [](const platform::Event& event) {
        // Only the right click is held back during a fight; selecting and hovering go on.
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        warehouse_panel().right_click(event.x, event.y);
    });
    bind_handler(window, "show_warehouse_page_1", [] { show_warehouse(1); });
    bind_handler(window, "show_warehouse_page_2", [] { show_warehouse(2); });
    bind_handler(window, "show_warehouse_page_3", [] { show_warehouse(3); });
    bind_handler(window, "show_warehouse_page_4", [] { show_warehouse(4); });
    bind_handler(window, "show_warehouse_page_5", [] { show_warehouse(5); });
    bind_handler(window, "tidy_warehouse_page", [] {
        const platform::Control button = core::main_window_control("按钮173");
        // The button stays disabled while the page is being ordered and is enabled again at the
        // end.
        button.set_disabled(true);
        warehouse_panel().tidy_page();
        core::play_sound_effect(12);
        core::main_window_control("按钮173").set_disabled(false);
    });
}

} // namespace items
