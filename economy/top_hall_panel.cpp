/*
 * Shows a paged hall of registered equipment, a grid of cells with one seat each, and sends the
 * actions on those seats. TopHallPanel::load_page() fetches a page, gives each cell its seat
 * number and then fills or clears it. The cell writes the seat into its buttons' tags and the
 * possible action into their captions, and the click handlers at the end read both back. Register,
 * take out, copy and price requests go through act(), which loads the page again so that the cells
 * show the server's new state.
 */
#include "economy/top_hall_panel.h"

#include "core/control_copy.h"
#include "core/display_scale.h"
#include "core/font_style.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/ranking_row_sprite.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"

#include <string>

namespace economy {
namespace {

using core::dpi_scale;

constexpr int kTopHallPage = 31;
// These captions are also state: the click handlers compare a button's caption with them to choose
// the action. Set the captions from these constants and nowhere from a separate text.
constexpr const char* kRegisterCaption = "登记装备";
constexpr const char* kTakeOutCaption = "取出装备";
constexpr const char* kCopyCaption = "复制";
constexpr const char* kPriceCaption = "改价";

std::string seat_text(std::int64_t seat) {
    return platform::int64_to_text(seat);
}

} // namespace

TopHallPanel& top_hall_panel() {
    static TopHallPanel panel;
    return panel;
}

// Assigns over the one instance, so references from top_hall_panel() stay valid. The cells are
// back at their defaults and need setup() again.
void reset_top_hall() {
    top_hall_panel() = TopHallPanel{};
}

void TopHallCell::create(const platform::SpriteCanvas& canvas, int cell_number, int x, int y) {
    m_canvas = canvas;
    m_cell_number = cell_number;
    m_x = x;
    m_y = y;
    // Takes offsets from the cell's corner before scaling. The seat and avatar sprites start
    // hidden, because set_seat() and fill() supply their pictures.
    const auto sprite = [&](std::string_view tag, int dx, int dy, bool visible) {
        const int id = canvas.create_object(0, x + dpi_scale(dx), y + dpi_scale(dy), visible, tag);
        core::zoom_to_display(canvas, id);
        return id;
    };
    m_background_sprite = sprite("背景标志", 0, 0, true);
    canvas.set_picture(m_background_sprite, core::load_pack_resource(237, core::kUiPackage));
    m_seat_sprite = sprite("城池标志", 85, 8, false);
    m_avatar_sprite = sprite("头像标志", 8, 8, false);
    m_item_background_sprite = sprite("道具背景", 297, 16, true);
    canvas.set_picture(m_item_background_sprite, core::load_pack_resource(211, core::kUiPackage));
    // Gives each cell's item field a number of its own: cell 3 gets 1903.
    m_item_cell.create(canvas, 1900 + cell_number, x + dpi_scale(300), y + dpi_scale(21), dpi_scale(36),
                       dpi_scale(33));
    m_item_cell.restack();

    // The copies lie in the canvas's container, the canvas maybe not at its
    // origin.
    const int left = canvas.left() + x;
    const int top = canvas.top() + y;
    const std::string tag = std::to_string(cell_number);
    m_register_button = platform::Button(
        core::place_template_copy(main_control("按钮240"), left + dpi_scale(8), top + dpi_scale(77)));
    m_copy_button = platform::Button(
        core::place_template_copy(main_control("按钮241"), left + dpi_scale(320), top + dpi_scale(77)));
    m_owner_caption = platform::Label(core::place_template_copy(main_control("标签_属性_战功1"),
                                                                left + dpi_scale(88), top + dpi_scale(77)));
    // The cell number is a first value: set_seat() replaces it on the two buttons with the seat,
    // while the owner caption keeps it.
    for (const platform::Control& copy :
         {platform::Control(m_register_button), platform::Control(m_copy_button),
          platform::Control(m_owner_caption)}) {
        copy.set_tag(tag);
    }

    // A copy of the default font, so making it bold does not change the global one.
    core::FontRecord bold = core::globals().default_font;
    bold.bold = true;
    m_name_label.create(canvas, x + dpi_scale(159), y + dpi_scale(76), {}, core::kYellow, std::nullopt, bold);
    m_name_label.set_alignment(core::OutlinedLabel::align_centre);
    m_fee_label.create(canvas, x + dpi_scale(215), y + dpi_scale(76), {});
}

void TopHallCell::hover(int x, int y) {
    m_item_cell.hover(x, y);
}

// Runs before fill(), which looks at m_seat_index to decide whether copying is offered. The tags
// have to follow the seat at each page change, since the click handlers take the seat from them.
void TopHallCell::set_seat(int seat_index) {
    m_seat_index = seat_index;
    m_canvas.set_picture(m_seat_sprite, core::load_pack_resource(40 + seat_index, core::kCityPackage));
    m_canvas.set_object_visible(m_seat_sprite, true);
    m_register_button.set_tag(seat_text(seat_index));
    m_copy_button.set_tag(seat_text(seat_index));
}

void TopHallCell::fill(const core::JsonValue& record) {
    m_record = record.copy();
    const std::string name = record.member("name").as_text();
    const std::int64_t job = record.member("job").as_int64();
    m_copy_fee = record.member("sc").as_int64();
    // A record without a job has no avatar to choose, and the one from the former record must not
    // stay.
    if (job < 1) {
        m_canvas.set_object_visible(m_avatar_sprite, false);
    } else {
        const int picture = core::avatar_picture_id(job, record.member("sex").as_int64());
        m_canvas.set_picture(m_avatar_sprite, core::load_pack_resource(picture, core::kUiPackage));
        m_canvas.set_object_visible(m_avatar_sprite, true);
    }
    m_name_label.set_text(name);
    // Seats 1 to 4 hold weapons and armour, as the label says, and offer no copy; seat 5 is the
    // first with a fee and a visible copy button.
    if (m_seat_index > 4) {
        m_fee_label.set_text("复制费：" + platform::int64_to_text(m_copy_fee) + "灵符");
        m_copy_button.set_visible(true);
    } else {
        m_fee_label.set_text("武器与铠甲无法复制");
        m_copy_button.set_visible(false);
    }
    // Ownership is decided by comparing names. The owner can take the item out and change its fee;
    // others see the captions for registering and copying.
    const bool own = name == core::user_data().member("name").as_text();
    m_register_button.set_caption(own ? kTakeOutCaption : kRegisterCaption);
    m_copy_button.set_caption(own ? kPriceCaption : kCopyCaption);
    m_item_cell.set_item(record);
}

void TopHallCell::open_price_dialog() const {
    // Starts the dialog with the fee from the last fill(); the change handler reads the same box.
    platform::EditBox(main_control("编辑框_新名字2")).set_text(platform::int64_to_text(m_copy_fee));
    // Over the seats' button copies, which were made after it.
    main_control("图片框_修改手续费").show_in_front();
}

void TopHallCell::clear() {
    m_name_label.set_text({});
    m_fee_label.set_text({});
    m_canvas.set_object_visible(m_avatar_sprite, false);
    m_copy_button.set_visible(false);
    m_item_cell.clear();
    // An empty seat offers registering. The caption has to be put back because
    // on_register_clicked() would otherwise still take out after an owned item is gone.
    m_register_button.set_caption(kRegisterCaption);
    m_copy_button.set_caption(kCopyCaption);
    m_record = core::JsonValue();
}

int TopHallCell::click(int x, int y) const {
    // The area is a square of 70 from the cell's corner, edges excluded. For the first cell at
    // scale 1, with its corner at (10, 7), x 11 to 79 and y 8 to 76 count as hits.
    if (!(x > m_x && y > m_y && x < m_x + dpi_scale(70) && y < m_y + dpi_scale(70))) {
        return 0;
    }
    core::show_player_profile_by_id(m_record.member("userid").as_int64());
    return 1;
}

void TopHallPanel::setup() {
    const platform::SpriteCanvas canvas(main_control("动画框_城池1"));
    core::register_item_grid(canvas);
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 2; ++c) {
            // Numbers run along the rows: row 2, column 1 is cell 3, with its corner at (10, 109)
            // before scaling.
            const int n = 2 * (r - 1) + c;
            m_cells.at(static_cast<std::size_t>(n - 1))
                .create(canvas, n, dpi_scale(365 * c - 355), dpi_scale(102 * r - 95));
        }
    }
    // Comes last, since loading writes into the sprites and copies that create() has just made.
    load_page(1);
}

void TopHallPanel::turn_page(int delta) {
    load_page(m_page + delta);
}

void TopHallPanel::load_page(std::int64_t page) {
    // Wraps at both ends: turn_page(-1) on page 1 asks for page 0 and gets the last page, and one
    // past the last gives page 1.
    if (page < 1) {
        page = kPages;
    } else if (page > kPages) {
        page = 1;
    }
    // Set before the request, so without an answer it names the page asked for while the cells and
    // the page label keep the former one. The next turn counts from here.
    m_page = page;
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("item", "loadtop").field("page", page).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
    const int base = static_cast<int>(m_page - 1) * kCells;
    const core::JsonValue list = answer.member("topitem");
    for (int i = 1; i <= kCells; ++i) {
        TopHallCell& cell = m_cells.at(static_cast<std::size_t>(i - 1));
        // Seats run on across the pages: page 1 has base 0, so its cell 3 is seat 3, and later
        // pages continue after the last cell of the page before.
        cell.set_seat(base + i);
        core::JsonValue found;
        for (std::int32_t k = 1; k <= list.count(); ++k) {
            core::JsonValue record = list.element(k);
            // The server's records carry the seat plus 500: the record for seat 3 has 503. The
            // first match wins, and a seat without a record is cleared below.
            if (record.member("seat").as_int64() == base + i + 500) {
                found = std::move(record);
                break;
            }
        }
        if (found.is_null()) {
            cell.clear();
        } else {
            cell.fill(found);
        }
    }
    platform::Label(main_control("标签_行会页数14")).set_caption(platform::int64_to_text(m_page) + "/5");
}

// True means that an answer came, not that the server agreed to the action; its message goes to
// the log either way. Without an answer the page is not loaded again.
bool TopHallPanel::act(const std::string& request) {
    const core::JsonValue answer = core::send_game_request(request);
    if (answer.is_null()) {
        return false;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
    load_page(m_page);
    return true;
}

// The seat goes out as "type" in the cells' own numbering, without the 500 found in the records.
// The other seat requests do the same.
void TopHallPanel::take_out(std::int64_t seat) {
    act(core::GameRequest("item", "topdown").field("type", seat).text());
}

void TopHallPanel::register_equipment(std::int64_t seat) {
    act(core::GameRequest("item", "intop").field("type", seat).text());
}

void TopHallPanel::copy_equipment(std::int64_t seat) {
    act(core::GameRequest("item", "topfuzhi").field("type", seat).text());
}

void TopHallPanel::take_back_delisted() {
    act("m=item&a=topdownall");
}

void TopHallPanel::on_mouse_move(int x, int y) {
    for (auto& cell : m_cells) {
        cell.hover(x, y);
    }
}

void TopHallPanel::open_price_dialog(std::int64_t seat) {
    // The cell that shows the seat: after a failed page load the cells
    // still show the former page, so the seat's place cannot be worked out
    // from the page number.
    for (const auto& cell : m_cells) {
        if (cell.seat_index() == seat) {
            cell.open_price_dialog();
            // Remembered for change_price(), because the dialog's box holds the fee alone. It is
            // stored after a cell with that seat has been found; without one no dialog opens.
            m_price_seat = seat;
            return;
        }
    }
}

void TopHallPanel::change_price(std::int64_t fee) {
    // The dialog closes on an answer and stays open with the typed fee when none comes.
    if (act(core::GameRequest("item", "topgai").field("type", m_price_seat).field("gold", fee).text())) {
        main_control("图片框_修改手续费").set_visible(false);
    }
}

void TopHallPanel::click(int x, int y) const {
    for (const auto& cell : m_cells) {
        // The first cell that was hit ends the search, so one click opens at most one profile.
        if (cell.click(x, y) > 0) {
            return;
        }
    }
}

namespace {

// The seat in the tag of the copy that raised the event.
std::int64_t source_seat(const platform::Control& copy) {
    return platform::text_to_int64(copy.tag());
}

void on_register_clicked() {
    if (refused_during_fight()) {
        return;
    }
    const platform::Button copy(platform::event_source());
    with_disabled(copy, [&copy] {
        // The caption was set by fill() or clear(): the register text covers an empty seat as well
        // as one held by another player, the other text the player's own item.
        if (copy.caption() == kRegisterCaption) {
            top_hall_panel().register_equipment(source_seat(copy));
        } else {
            top_hall_panel().take_out(source_seat(copy));
        }
    });
}

void on_copy_clicked() {
    if (refused_during_fight()) {
        return;
    }
    const platform::Button copy(platform::event_source());
    with_disabled(copy, [&copy] {
        // The price caption stands on the player's own items. It opens the dialog without a
        // question, while copying sends its request after a confirmation.
        if (copy.caption() != kCopyCaption) {
            top_hall_panel().open_price_dialog(source_seat(copy));
        } else if (core::show_message_dialog("确定要复制装备？<br>每次复制需要一个<黄>镜子",
                                             core::message_confirmation)) {
            top_hall_panel().copy_equipment(source_seat(copy));
        }
    });
}

} // namespace

void bind_top_hall_handlers() {
    using platform::bind_handler;
    using platform::Event;
    const std::string_view window = core::kMainWindowName;
    // Opening just shows the tab and sends no request: the cells show the page from the last load,
    // the first one coming from setup().
    bind_handler(window, "open_top_hall", [] { core::show_main_tab(kTopHallPage); });
    // Turning a page waits for the server, so the arrow stays disabled meanwhile and a quick
    // second press does not skip a page.
    bind_handler(window, "top_hall_prev_page",
                 [] { with_disabled(platform::event_source(), [] { top_hall_panel().turn_page(-1); }); });
    bind_handler(window, "top_hall_next_page",
                 [] { with_disabled(platform::event_source(), [] { top_hall_panel().turn_page(1); }); });
    bind_handler(window, "top_hall_register_clicked", on_register_clicked);
    bind_handler(window, "top_hall_copy_clicked", on_copy_clicked);
    bind_handler(window, "top_hall_take_back_delisted", [] {
        with_disabled(platform::event_source(), [] { top_hall_panel().take_back_delisted(); });
    });
    bind_handler(window, "top_hall_change_price", [] {
        top_hall_panel().change_price(
            platform::text_to_int64(platform::EditBox(main_control("编辑框_新名字2")).text()));
    });
    bind_handler(window, "top_hall_close_price_dialog",
                 [] { main_control("图片框_修改手续费").set_visible(false); });
    bind_handler(window, "on_top_hall_mouse_move",
                 [](const Event& event) { top_hall_panel().on_mouse_move(event.x, event.y); });
    bind_handler(window, "on_top_hall_released",
                 [](const Event& event) { top_hall_panel().click(event.x, event.y); });
}

} // namespace economy
