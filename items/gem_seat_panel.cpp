/*
 * Runs the gem page: it builds forty seat cells, puts gem records into them, opens columns by
 * rebirth count and hands inlay requests to the bag. A record arrives through put_gem, which turns
 * its seat code into a seat number and skips it when there is none. The setup has to come first,
 * since it creates the cells and locks them all, and set_open_seats only takes locks off. Panel
 * and page state are single objects that the handlers look up at each call.
 */
#include "items/gem_seat_panel.h"

#include "core/choice_picture.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/items.h"
#include "core/ui_picture.h"
#include "items/bag_panel.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"

#include <string>
#include <string_view>

namespace items {
namespace {

constexpr int kGround = 272;

// The row buttons, row 1 first, with the part each stands for.
struct RowButton {
    const char* name;
    const char* glyph;
};
constexpr RowButton kRowButtons[] = {{"图形按钮7", "武"},  {"图形按钮8", "衣"},  {"图形按钮9", "镯"},
                                     {"图形按钮10", "腰"}, {"图形按钮11", "盔"}, {"图形按钮12", "链"},
                                     {"图形按钮13", "戒"}, {"图形按钮14", "靴"}};

// Seat k (1..40): the grid, then its row and column (1-based).
int seat_x(int k) {
    // Seat 28 traced: 27 % 5 + 1 gives column 3, and as it is above 20 it stands in the right grid
    // at 40 * 3 + 293 = 413.
    const int column = (k - 1) % 5 + 1;
    return k <= 20 ? 40 * column + 25 : 40 * column + 293;
}

int seat_y(int k) {
    // The % 20 restarts the rows for the right grid, so seats 8 and 28 share row 2 and y = 45 * 2
    // - 31 = 59.
    const int row = ((k - 1) % 20) / 5 + 1;
    return 45 * row - 31;
}

} // namespace

GemSeatPanel& gem_seat_panel() {
    // Built on the first call and handed out by reference, so assigning a new panel to it replaces
    // the contents in place.
    static GemSeatPanel panel;
    return panel;
}

GemPageState& gem_page_state() {
    static GemPageState state;
    return state;
}

// Several codes share a seat: 305, 325 and 345 all give seat 5, while seats 21 to 40 are reached
// only from 361 to 380. Codes below 301 match no branch and leave 0.
int gem_seat_of_code(std::int64_t code) {
    std::int64_t seat = 0;
    if (code >= 301 && code <= 320) {
        seat = code - 300;
    } else if (code >= 321 && code <= 340) {
        seat = code - 320;
    } else if (code > 340) {
        seat = code - 340;
    }
    // 381-400 would fold beyond the last seat: no seat holds them.
    return seat >= 1 && seat <= GemSeatPanel::kSeats ? static_cast<int>(seat) : 0;
}

// The tests run from the highest threshold down, so the first hit decides: 5 misses 8 and 6, meets
// 4 and gives 3 columns. Zero and negative counts fall through to 1.
int open_gem_columns(std::int64_t met) {
    if (met >= 8) {
        return 5;
    }
    if (met >= 6) {
        return 4;
    }
    if (met >= 4) {
        return 3;
    }
    if (met >= 2) {
        return 2;
    }
    return 1;
}

void GemSeatPanel::setup() {
    const platform::SpriteCanvas canvas(core::main_window_control("动画框_宝石2"));
    core::show_ui_background(canvas, kGround);
    for (int k = 1; k <= kSeats; ++k) {
        core::ItemCell& seat = m_seats[static_cast<std::size_t>(k - 1)];
        // Place and size are scaled alike, which keeps the gap between neighbouring cells in
        // proportion.
        seat.create(canvas, 1500 + k, core::dpi_scale(seat_x(k)), core::dpi_scale(seat_y(k)),
                    core::dpi_scale(36), core::dpi_scale(33));
        seat.show_cell_lock(true);
    }
    core::register_item_grid(canvas);
    // One face for both states: a row button is not a toggle.
    for (const auto& button : kRowButtons) {
        const platform::PictureButton picture(core::main_window_control(button.name));
        if (picture.exists()) {
            const std::string face =
                core::choice_picture(button.glyph, picture.width(), false, picture.height());
            picture.set_picture(face, false);
            picture.set_picture(face, true);
        }
    }
}

void GemSeatPanel::clear(int count) {
    // The clamp keeps the loop inside the array: clear(5) empties seats 1 to 5, clear(0) and
    // clear(99) all forty.
    const int last = count <= 0 || count > kSeats ? kSeats : count;
    for (int k = 1; k <= last; ++k) {
        m_seats[static_cast<std::size_t>(k - 1)].clear();
    }
}

void GemSeatPanel::hover(int x, int y) {
    for (auto& seat : m_seats) {
        seat.hover(x, y);
    }
}

void GemSeatPanel::put_gem(const core::JsonValue& record) {
    const int k = gem_seat_of_code(record.member("seat").as_int64());
    if (k != 0) {
        m_seats[static_cast<std::size_t>(k - 1)].set_item(record);
    }
}

void GemSeatPanel::set_open_seats(std::int64_t met) {
    const int columns = open_gem_columns(met);
    for (int k = 1; k <= kSeats; ++k) {
        // The column test is the one in seat_x, so both grids open alike: a count of 4 unlocks
        // three columns in eight rows, 24 seats. A lower count later leaves them open.
        if ((k - 1) % 5 + 1 <= columns) {
            m_seats[static_cast<std::size_t>(k - 1)].show_cell_lock(false);
        }
    }
}

// The question comes last, so the player is asked only when no fight is running and the bag is on
// show. Each early return leaves before the bag is called.
void inlay_gem_from_bag(int gem_row) {
    if (core::is_fight_running()) {
        core::log_message("战斗中不允许任何操作，如强行操作造成任何损失无法挽回。", core::kHintChannel);
        return;
    }
    if (!core::main_window_control("动画框_背包").visible()) {
        core::log_message("<黄>只允许放入背包中的宝石。", core::kHintChannel);
        return;
    }
    if (!core::show_message_dialog("镶嵌的宝石只会被覆盖，请注意，确认放入么？",
                                   core::message_confirmation)) {
        return;
    }
    bag_panel().use_selected(gem_row);
}

void open_gem_page() {
    GemPageState& state = gem_page_state();
    // Marked only when the list came: after a failed load the seats would
    // look empty until some other answer brings the gems.
    if (!state.gems_loaded) {
        state.gems_loaded = core::item_services().load_item_list(4, 0);
    }
    // The page is shown whether or not the list came; after a failed load the flag is still false,
    // so the next opening tries again.
    core::main_window_control("图片框_内功").set_visible(false);
    core::main_window_control("图片框_宝石").set_visible(true);
    core::main_window_control("图片框_技能").set_visible(false);
    core::main_window_control("图片框_天书").set_visible(false);
}

void bind_gem_seat_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    for (int row = 1; row <= 8; ++row) {
        // The row is captured by value because the handler runs long after the loop variable is
        // gone.
        bind_handler(window, "inlay_gem_row_" + std::to_string(row), [row] { inlay_gem_from_bag(row); });
    }
    bind_handler(window, "on_gem_seats_mouse_moved",
                 [](const platform::Event& event) { gem_seat_panel().hover(event.x, event.y); });
    bind_handler(window, "open_gem_page", open_gem_page);
}

} // namespace items
