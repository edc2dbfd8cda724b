/*
 * Keeps ten book slots, each an item cell paired with a button whose tag holds the id of the book,
 * and sums the books' values into text boxes. create_slots must run first; after that put_book
 * fills slots and clear empties them. A press on a button passes its tag to take_out, which asks
 * the server, applies the answer and then sums again from the cells. The page loads its list on
 * opening until one load has succeeded, and the flag for that lives outside the panel object.
 */
#include "character/heavenly_book_panel.h"

#include "core/control_copy.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/sound_effect.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <string>
#include <string_view>

namespace character {
namespace {

using core::dpi_scale;

constexpr int kHeavenlyBookList = 5;
constexpr int kTakeOutSound = 1;

// The boxes of the five bonuses, "x1" first.
constexpr const char* kBonusBoxes[] = {"编辑框_天书攻击", "编辑框_天书魔法", "编辑框_天书道具",
                                       "编辑框_天书防御", "编辑框_天书魔防"};

bool g_books_loaded = false;

} // namespace

HeavenlyBookPanel& heavenly_book_panel() {
    static HeavenlyBookPanel panel;
    return panel;
}

bool heavenly_books_loaded() {
    return g_books_loaded;
}

// The flag is dropped together with the slots; if it stayed set, the next opening would show the
// emptied panel without loading the list.
void reset_heavenly_books() {
    heavenly_book_panel() = HeavenlyBookPanel{};
    g_books_loaded = false;
}

// Lays out two rows of five. Row i = 2, column k = 3 gives j = 5 * 1 + 3 - 1 = 7, cell number
// 1808, with the cell at (156, 114) and its button at (152, 159) before scaling. Cell and button
// share j, which the other methods rely on.
void HeavenlyBookPanel::create_slots() {
    const platform::SpriteCanvas canvas(core::main_window_control("动画框_天书"));
    const platform::Control button_template = core::main_window_control("按钮238");
    for (int i = 1; i <= 2; ++i) {
        for (int k = 1; k <= 5; ++k) {
            const std::size_t j = static_cast<std::size_t>(5 * (i - 1) + k - 1);
            m_cells[j].create(canvas, 1800 + static_cast<int>(j) + 1, dpi_scale(65 * k - 39),
                              dpi_scale(91 * i - 68), dpi_scale(36), dpi_scale(33));
            // The copy keeps the size and font the window's scaling gave
            // its template.
            m_buttons[j] = platform::Button(
                core::place_template_copy(button_template, dpi_scale(65 * k - 43), dpi_scale(91 * i - 23)));
        }
    }
    core::register_item_grid(canvas);
    // With the cells still empty this puts zero sums into the boxes.
    update_bonuses();
}

// An n above kSlots is cut to ten and one below 1 clears nothing. The bonus boxes are left as they
// are; update_bonuses has to be called for them.
void HeavenlyBookPanel::clear(int n) {
    for (int j = 1; j <= n && j <= kSlots; ++j) {
        m_cells[static_cast<std::size_t>(j - 1)].clear();
        m_buttons[static_cast<std::size_t>(j - 1)].set_caption("放入");
        // A tag of "0" is what makes take_out answer with its hint instead of sending a request.
        m_buttons[static_cast<std::size_t>(j - 1)].set_tag("0");
    }
}

void HeavenlyBookPanel::mouse_move(int x, int y) {
    for (core::ItemCell& cell : m_cells) {
        cell.hover(x, y);
    }
}

void HeavenlyBookPanel::put_book(const core::JsonValue& record) {
    const std::int64_t id = record.member("id").as_int64();
    // A record without an id would land in the first free slot, which
    // would then count as taken while showing nothing.
    if (id == 0) {
        return;
    }
    int free = 0;
    for (int j = 1; j <= kSlots; ++j) {
        core::ItemCell& cell = m_cells[static_cast<std::size_t>(j - 1)];
        // Remembers the first gap but goes on looking, since the same book may sit further on:
        // with slot 2 free and the id in slot 5, slot 5 is replaced and no second copy appears.
        // With no match and no gap the record is dropped.
        if (free == 0 && !cell.has_item()) {
            free = j;
        }
        if (cell.item_id() == id) {
            cell.set_item(record);
            m_buttons[static_cast<std::size_t>(j - 1)].set_tag(platform::int64_to_text(id));
            return;
        }
    }
    if (free != 0) {
        m_cells[static_cast<std::size_t>(free - 1)].set_item(record);
        m_buttons[static_cast<std::size_t>(free - 1)].set_tag(platform::int64_to_text(id));
    }
    update_bonuses();
}

// Sums afresh from the cells on each call, so no running total can drift from what the slots hold.
// Empty cells count for nothing.
void HeavenlyBookPanel::update_bonuses() {
    double sums[5] = {};
    double weight = 0;
    for (const core::ItemCell& cell : m_cells) {
        if (!cell.has_item()) {
            continue;
        }
        const core::JsonValue record = cell.record();
        for (int x = 0; x < 5; ++x) {
            sums[x] += record.member("x" + std::to_string(x + 1)).as_double();
        }
        // A book with "slvl" above 0 weighs 4, any other 1: two plain books and one such book make
        // 6.
        weight += record.member("slvl").as_double() > 0 ? 4 : 1;
    }
    for (int x = 0; x < 5; ++x) {
        platform::EditBox(core::main_window_control(kBonusBoxes[x]))
            .set_text("+" + platform::double_to_text(sums[x] / 10) + "%");
    }
    platform::EditBox(core::main_window_control("编辑框_天书负重"))
        .set_text(platform::double_to_text(weight) + "/" +
                  platform::int64_to_text(core::user_data().member("met").as_int64()));
}

void HeavenlyBookPanel::take_out(double id) {
    // Written as a negated comparison so that NaN also ends here, along with the 0 of an empty
    // slot's tag.
    if (!(id >= 1 - 1e-7)) {
        core::log_message("<黄>此位置没有天书。", core::kHintChannel);
        return;
    }
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("item", "tsout").field("id", platform::truncate_to_int64(id)).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kInfoChannel);
    // Has to follow the answer's sections, because the sums are read from the cells as those
    // sections leave them.
    update_bonuses();
    core::play_sound_effect(kTakeOutSound);
}

// Later openings just switch the pictures. The page is shown even when the load fails, and the
// next opening then tries again.
void open_heavenly_books() {
    // Marked only when the list came: after a failed load the slots would
    // stay empty for the whole run.
    if (!g_books_loaded) {
        g_books_loaded = core::item_services().load_item_list(kHeavenlyBookList, 0);
    }
    core::main_window_control("图片框_天书").set_visible(true);
    core::main_window_control("图片框_宝石").set_visible(false);
    core::main_window_control("图片框_技能").set_visible(false);
    core::main_window_control("图片框_内功").set_visible(false);
}

void bind_heavenly_book_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_heavenly_books", open_heavenly_books);
    bind_handler(window, "on_heavenly_books_mouse_moved",
                 [](const platform::Event& event) { heavenly_book_panel().mouse_move(event.x, event.y); });
    bind_handler(window, "take_out_heavenly_book", [](const platform::Event& event) {
        // Tested before the button is disabled, so this early return needs nothing undone.
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        event.source.set_disabled(true);
        heavenly_book_panel().take_out(static_cast<double>(platform::text_to_int64(event.source.tag())));
        event.source.set_disabled(false);
    });
}

} // namespace character
