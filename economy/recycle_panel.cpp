/*
 * Pages through the server's offers and sells items to it from eight fixed cells. Setup creates
 * the cells once; each load then fills or clears them from the answer, and the page label follows.
 * The tag on each copied control carries its cell's index, which the handlers read back to reach
 * the right cell. Category, page and page count live in the single panel object, and a separate
 * flag makes the first opening load an initial category.
 */
#include "economy/recycle_panel.h"

#include "core/control_copy.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/services/items.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <functional>
#include <string_view>

namespace economy {
namespace {

using core::dpi_scale;

constexpr int kRecyclePage = 29;
constexpr int kFirstCell = 1600;

// Without the named template the result is an empty control. Otherwise the copy's tag is the only
// link from a click back to its cell, so it has to match the cell's 1-based index.
platform::Control copy_at(std::string_view name, int x, int y, int index) {
    const platform::Control template_control = main_control(name);
    if (!template_control.exists()) {
        return {};
    }
    const platform::Control copy = core::place_template_copy(template_control, x, y);
    copy.set_tag(platform::int64_to_text(index));
    return copy;
}

std::string decimal(std::int64_t value) {
    return platform::int64_to_text(value);
}

} // namespace

// Runs before fill or clear, which use the canvas and objects kept here. Item cells are numbered
// from kFirstCell, so cell 1 gets 1601 and cell 8 gets 1608.
void RecycleCell::create(const platform::SpriteCanvas& canvas, int index, int x, int y) {
    m_canvas = canvas;
    m_index = index;
    m_x = x;
    m_y = y;
    m_background = canvas.create_object(0, x + dpi_scale(4), y + dpi_scale(4), false, "回收背景");
    core::zoom_to_display(canvas, m_background);
    canvas.set_picture(m_background, core::load_pack_resource(211, core::kUiPackage));
    canvas.set_layer(m_background, -4);
    m_item_cell.create(canvas, kFirstCell + index, x + dpi_scale(9), y + dpi_scale(9), dpi_scale(36),
                       dpi_scale(33));
    m_name_label.create(canvas, x + dpi_scale(53), y + dpi_scale(10), {}, core::kYellow);
    m_price_label.create(canvas, x + dpi_scale(53), y + dpi_scale(27), {}, core::kDimGrey);
    m_sell_button = platform::Button(copy_at("按钮_购买2", x + dpi_scale(670), y + dpi_scale(41), index));
    m_max_button = platform::Button(copy_at("按钮_回收最大", x + dpi_scale(629), y + dpi_scale(41), index));
    m_quantity_box =
        platform::EditBox(copy_at("编辑框_回收倍率", x + dpi_scale(572), y + dpi_scale(42), index));
    m_quantity_box.set_text("0");
}

void RecycleCell::fill(const core::JsonValue& offer) {
    // The cell keeps its own copy because set_max reads the item number long after the answer is
    // gone.
    m_offer = offer.copy();
    m_sell_button.set_visible(true);
    clear_item();
    m_offer_id = offer.member("id").as_int64();
    m_canvas.set_object_visible(m_background, true);
    using core::JsonCodec;
    // The item cell takes an item record, not an offer, so a small one is built with text values.
    // Its id is the offer's id, and its count is fixed at 1.
    core::JsonValue record;
    record.set_member("id", JsonCodec::make_text(decimal(m_offer_id)));
    record.set_member("num", JsonCodec::make_text("1"));
    record.set_member("itemid", JsonCodec::make_text(decimal(offer.member("itemid").as_int64())));
    m_item_cell.set_item(record);
    m_max_button.set_visible(true);
    m_quantity_box.set_visible(true);
    m_quantity_box.set_text("0");
    // The name comes from the item cell's template, so set_item has to run first.
    m_name_label.set_text(m_item_cell.item_template().member("name").as_text());
    // The trailing 1 is the quantity, which makes this the price of a single item.
    m_price_label.set_text("单价：" +
                           core::format_reward_text(static_cast<int>(offer.member("type").as_int64()),
                                                    offer.member("num").as_int64(), 1));
}

void RecycleCell::clear() {
    m_sell_button.set_visible(false);
    m_max_button.set_visible(false);
    m_quantity_box.set_visible(false);
    m_quantity_box.set_text("0");
    m_name_label.set_text({});
    m_price_label.set_text({});
    m_item_cell.clear();
    m_canvas.set_object_visible(m_background, false);
}

void RecycleCell::clear_item() {
    m_item_cell.clear();
}

void RecycleCell::sell() {
    // Zero means that no offer has been filled in yet, so nothing is sent.
    if (m_offer_id == 0) {
        return;
    }
    // The count goes out as typed (the server decides), encoded so that a
    // typed "&" adds no field.
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("back", "sell").field("id", m_offer_id).typed("num", m_quantity_box.text()).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kInfoChannel);
}

void RecycleCell::hover_item(int x, int y) {
    m_item_cell.hover(x, y);
}

void RecycleCell::set_max() {
    const core::JsonValue held =
        core::item_services().bag_panel.find_by_itemid(m_offer.member("itemid").as_int64());
    m_quantity_box.set_text(decimal(held.member("num").as_int64()));
}

RecyclePanel& recycle_panel() {
    static RecyclePanel panel;
    return panel;
}

bool& recycle_opened() {
    static bool opened = false;
    return opened;
}

// The fresh panel has cells without canvas or controls, so setup must run again before a page is
// loaded. Clearing the flag makes the next opening load its category anew.
void reset_recycle() {
    recycle_panel() = RecyclePanel{};
    recycle_opened() = false;
}

void RecyclePanel::setup() {
    const platform::Window window = main_window();
    if (!window.has_control("动画框_回收")) {
        return;
    }
    if (window.has_control("图片框5")) {
        core::show_ui_picture(window.picture_box("图片框5"), 256);
    }
    const platform::SpriteCanvas canvas(window.control("动画框_回收"));
    core::show_ui_background(canvas, 212);
    for (int i = 1; i <= kCells; ++i) {
        // The offset is multiplied before scaling, so cell 3 sits at dpi_scale(100) and rounding
        // does not add up from cell to cell.
        m_cells.at(static_cast<std::size_t>(i - 1)).create(canvas, i, dpi_scale(1), dpi_scale((i - 1) * 50));
    }
    core::register_item_grid(canvas);
    m_page = 0;
    // A count of 1 before any load lets a first step forward from page 0 reach page 1 without
    // being held back.
    m_page_count = 1;
}

void RecyclePanel::load_page(std::int64_t category, int step) {
    if (category == -1) {
        return;
    }
    if (category == 0) {
        // m_category is 0 only until the first load, so paging before that falls back to category
        // 1.
        if (m_category == 0) {
            m_category = 1;
        }
        category = m_category;
    }
    m_category = category;
    // The limits below return without a request, because the page they settle on is the one
    // already shown: at page 1 a step of -1 gives 0, then 1 again; at page 3 of 3 a step of 1
    // gives 4, then 3. Step 0 gives page 1, which a positive count left by another category cannot
    // hold back.
    m_page = step == 0 ? 1 : m_page + step;
    if (m_page < 1) {
        m_page = 1;
        return;
    }
    // A count of 0 is left out, since holding to it would set the page to 0.
    if (m_page > m_page_count && m_page_count > 0) {
        m_page = m_page_count;
        return;
    }
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("back", "load").field("type", m_category).field("page", m_page).text());
    const core::JsonValue offers = answer.member("back");
    // An answer without offers empties all cells and leaves the count and the page label as they
    // were.
    if (offers.is_null()) {
        for (auto& cell : m_cells) {
            cell.clear();
        }
        return;
    }
    if (const core::JsonValue num = answer.member("num"); !num.is_null()) {
        m_offer_count = num.as_int64();
        // Rounded up: 17 offers give 2 + 1 = 3 pages, 16 give exactly 2.
        m_page_count = m_offer_count / kCells + (m_offer_count % kCells != 0 ? 1 : 0);
    }
    for (int i = 1; i <= kCells; ++i) {
        RecycleCell& cell = m_cells.at(static_cast<std::size_t>(i - 1));
        // Elements count from 1 like the cells. A short last page runs out of elements, and the
        // cells left over are cleared of the previous page's offers.
        if (const core::JsonValue offer = offers.element(i); !offer.is_null()) {
            cell.fill(offer);
        } else {
            cell.clear();
        }
    }
    if (const platform::Control label = main_control("标签_行会页数12"); label.exists()) {
        platform::Label(label).set_caption(decimal(m_page) + "/" + decimal(m_page_count));
    }
}

void RecyclePanel::hover(int x, int y) {
    for (auto& cell : m_cells) {
        cell.hover_item(x, y);
    }
}

// Null for an index outside 1 to 8, which is how sell and set_max come to ignore it.
RecycleCell* RecyclePanel::cell_at(int index) {
    return index >= 1 && index <= kCells ? &m_cells.at(static_cast<std::size_t>(index - 1)) : nullptr;
}

void RecyclePanel::sell(int index) {
    if (RecycleCell* cell = cell_at(index)) {
        cell->sell();
    }
}

void RecyclePanel::set_max(int index) {
    if (RecycleCell* cell = cell_at(index)) {
        cell->set_max();
    }
}

namespace {

// Runs `work` with the raising control disabled.
void with_source_disabled(const std::function<void(const platform::Control&)>& work) {
    const platform::Control source = platform::event_source();
    with_disabled(source, [&] { work(source); });
}

// Copies hold their cell index here, category buttons their category; a tag of "3" gives 3.
int tag_number(const platform::Control& source) {
    return static_cast<int>(platform::text_to_double(source.tag()));
}

void open_recycle() {
    if (!recycle_opened()) {
        // Set before the load, so reopening the page does not repeat it whatever the answer was;
        // the category buttons still load on each click.
        recycle_opened() = true;
        const platform::Control first = main_control("按钮200");
        first.set_disabled(true);
        // The first category comes from the tag of "按钮200", the button locked during the request.
        recycle_panel().load_page(platform::text_to_int64(first.tag()), 0);
        first.set_disabled(false);
    }
    core::show_main_tab(kRecyclePage);
}

} // namespace

void bind_recycle_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_recycle", open_recycle);
    bind_handler(window, "load_recycle_category", [] {
        with_source_disabled(
            [](const platform::Control& source) { recycle_panel().load_page(tag_number(source), 0); });
    });
    bind_handler(window, "recycle_prev_page", [] {
        // Category 0 keeps the current category, so the paging buttons need no tag of their own.
        with_source_disabled([](const platform::Control&) { recycle_panel().load_page(0, -1); });
    });
    bind_handler(window, "recycle_next_page", [] {
        with_source_disabled([](const platform::Control&) { recycle_panel().load_page(0, 1); });
    });
    bind_handler(window, "on_recycle_mouse_move",
                 [](const platform::Event& event) { recycle_panel().hover(event.x, event.y); });
    bind_handler(window, "recycle_sell", [] {
        with_source_disabled(
            [](const platform::Control& source) { recycle_panel().sell(tag_number(source)); });
    });
    bind_handler(window, "recycle_set_max", [] {
        with_source_disabled(
            [](const platform::Control& source) { recycle_panel().set_max(tag_number(source)); });
    });
}

} // namespace economy
