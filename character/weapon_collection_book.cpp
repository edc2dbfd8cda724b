/*
 * Shows the collection table six sets at a time, merging each set's definition with the records
 * collected for it. load_page drives the work: it clamps and stores the page, clears the rows,
 * requests the records and applies the answer, and refresh_sets then lays the definitions over the
 * result. mark_collected accepts a record only if its set belongs to m_page, and set_definition
 * puts placeholders into the cells still empty before it takes the coefficient. Both depend on the
 * state the earlier steps left in m_page and the cells.
 */
#include "character/weapon_collection_book.h"

#include "core/control_copy.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/ui_picture.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/text_util.h"
#include "platform/window.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace character {
namespace {

using core::dpi_scale;

constexpr int kBookPage = 16;
constexpr int kCanvasPicture = 207;
constexpr int kSidePicture = 208;
constexpr int kHelpTopic = 51;

// The template ids of a set, the first nine of its "item" list.
std::vector<std::string> set_item_ids(const core::JsonValue& entry) {
    const std::string list = entry.member("item").as_text();
    std::vector<std::string> ids;
    if (list.empty()) {
        return ids;
    }
    for (const std::string_view id : platform::split_text(list, "|")) {
        // The cap keeps every index into the returned list valid for m_cells, which set_definition
        // relies on when it indexes without a check.
        if (ids.size() == WeaponCollectionSet::kCells) {
            break;
        }
        ids.emplace_back(id);
    }
    return ids;
}

// A copy of a label template on the set's row: the template's left and
// size as the window's scaling left them, only the row's top set here.
platform::Label label_copy(std::string_view template_name, int top) {
    const platform::Control original = core::main_window_control(template_name);
    return platform::Label(core::place_template_copy(original, original.left(), top));
}

// value x factor, truncated toward zero.
std::string scaled_value(std::int64_t value, double factor) {
    return platform::int64_to_text(platform::truncate_to_int64(static_cast<double>(value) * factor));
}

const core::JsonValue& collection_table() {
    return core::core_data_tables().collection_table;
}

} // namespace

WeaponCollectionBook& weapon_collection_book() {
    static WeaponCollectionBook book;
    return book;
}

// Assigns a fresh object in place, so references to the singleton stay valid. The page returns to
// 0 and the opened flag to false, so the next open() loads page 1 again; the rows need
// create_sets() before they have controls.
void reset_weapon_collection_book() {
    weapon_collection_book() = WeaponCollectionBook{};
}

void WeaponCollectionSet::create(const platform::SpriteCanvas& canvas, int number, int x, int y) {
    m_number = number;
    m_x = x;
    m_y = y;
    // x and y arrive already scaled, so only the offsets added to them go through dpi_scale.
    const int top = y - dpi_scale(15);
    m_title_label = label_copy("标签_图鉴1", top);
    m_coefficient_label = label_copy("标签_图鉴2", top);
    // A set's attributes run wider than the title line leaves them: they
    // take a line of their own under the cells, as wide as the row.
    m_attribute_label = label_copy("标签_图鉴3", y + dpi_scale(43));
    // Cell numbers step by ten per set, so nine cells never run into the next set: set 1 takes 901
    // to 909, set 6 takes 951 to 959. The unscaled x offsets run from 6 for the first cell to 446
    // for the ninth.
    for (int i = 1; i <= kCells; ++i) {
        m_cells[static_cast<std::size_t>(i - 1)].create(canvas, 900 + 10 * (number - 1) + i,
                                                        x + dpi_scale(55 * i - 49), y + dpi_scale(7),
                                                        dpi_scale(36), dpi_scale(33));
    }
}

void WeaponCollectionSet::clear() {
    m_title_label.set_caption({});
    m_coefficient_label.set_caption({});
    m_attribute_label.set_caption({});
    clear_cells();
}

// Expects the collected records to be in the cells already: it fills only the gaps, and the
// coefficient is computed from whatever the cells then hold.
void WeaponCollectionSet::set_definition(const core::JsonValue& entry) {
    m_entry = entry.copy();
    m_title_label.set_caption("《图鉴：" + entry.member("name").as_text() + "》");
    const std::vector<std::string> ids = set_item_ids(entry);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // An occupied cell keeps its collected item, so calling this again for the same set does
        // not overwrite it with a placeholder.
        if (!m_cells[i].has_item()) {
            using core::JsonCodec;
            core::JsonValue placeholder;
            placeholder.set_member("id", JsonCodec::make_text(ids[i]));
            placeholder.set_member("num", JsonCodec::make_text("1"));
            placeholder.set_member("itemid", JsonCodec::make_text(ids[i]));
            set_cell_item(placeholder, static_cast<int>(i) + 1);
        }
    }
    // Finds the smallest coefficient among the listed cells; -1 stands for "none seen yet". Cells
    // reporting 20, 10 and 30 give 10, so the weakest item decides for the whole set. Cells beyond
    // the id list are not consulted.
    std::int64_t c = -1;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int64_t v = m_cells[i].coefficient();
        if (c < 0 || v < c) {
            c = v;
        }
    }
    // The minimum is positive only if every listed cell reports a value above zero; a single zero
    // greys all three labels.
    if (c > 0) {
        m_title_label.set_text_colour(core::kMagenta);
        m_attribute_label.set_text_colour(core::kOrange);
        m_coefficient_label.set_text_colour(core::kSilver);
    } else {
        for (const platform::Label& label : {m_title_label, m_attribute_label, m_coefficient_label}) {
            label.set_text_colour(core::kDimGrey);
        }
    }
    m_coefficient_label.set_caption("系数：" + platform::int64_to_text(c));
    m_attribute_label.set_caption("【属性】 " + attribute_text(entry, c));
}

std::string WeaponCollectionSet::attribute_text(const core::JsonValue& entry, std::int64_t c) {
    // The coefficient counts tenths: 15 gives a factor of 1.5, and an "hp" of 101 becomes 151.5,
    // shown as 151.
    const double f = static_cast<double>(c) / 10;
    const auto value = [&entry](std::string_view key) { return entry.member(key).as_int64(); };
    std::string text;
    // The test is on the unscaled value, so an attribute the set defines is still listed when the
    // coefficient is 0, as "+0".
    if (value("hp") > 0) {
        text += "气血：+" + scaled_value(value("hp"), f) + "  ";
    }
    if (value("mp") > 0) {
        text += "法力：" + scaled_value(value("mp"), f) + "  ";
    }
    struct Range {
        const char* low;
        const char* high;
        const char* label;
    };
    constexpr Range ranges[] = {{"a1", "a2", "攻击："},
                                {"b1", "b2", "魔法："},
                                {"c1", "c2", "道术："},
                                {"d1", "d2", "防御："},
                                {"e1", "e2", "魔防："}};
    for (const Range& range : ranges) {
        // The upper bound alone decides whether a range appears. A low of 0 with a high of 20 at
        // coefficient 15 is written "0-30".
        if (value(range.high) > 0) {
            text += std::string(range.label) + scaled_value(value(range.low), f) + "-" +
                    scaled_value(value(range.high), f) + "  ";
        }
    }
    return text;
}

void WeaponCollectionSet::clear_cells() {
    for (core::ItemCell& cell : m_cells) {
        cell.clear();
    }
}

void WeaponCollectionSet::mouse_move(int x, int y) {
    for (core::ItemCell& cell : m_cells) {
        cell.hover(x, y);
    }
}

void WeaponCollectionSet::set_cell_item(const core::JsonValue& record, int i) {
    if (i >= 1 && i <= kCells) {
        m_cells[static_cast<std::size_t>(i - 1)].set_item(record);
    }
}

void WeaponCollectionBook::create_sets() {
    const platform::SpriteCanvas canvas(core::main_window_control("动画框6"));
    for (int i = 1; i <= kSets; ++i) {
        // Rows are 77 unscaled units apart, from 28 for the first to 413 for the sixth. A row uses
        // y - 15 for its title and y + 43 for its attributes, and the next title starts at y + 62,
        // so changing the pitch means checking those offsets too.
        m_sets[static_cast<std::size_t>(i - 1)].create(canvas, i, dpi_scale(14),
                                                       dpi_scale(77 * (i - 1) + 28));
    }
    core::register_item_grid(canvas);
    core::show_ui_background(canvas, kCanvasPicture);
    core::show_ui_picture(platform::PictureBox(core::main_window_control("图片框15")), kSidePicture);
}

void WeaponCollectionBook::mouse_move(int x, int y) {
    for (WeaponCollectionSet& set : m_sets) {
        set.mouse_move(x, y);
    }
}

void WeaponCollectionBook::mark_collected(const core::JsonValue& record) {
    const std::int64_t k = record.member("sc").as_int64();
    // The record's "sc" is a 1-based index into the collection table. On page 2 the first index is
    // 7, so 7 to 12 are accepted and 9 lands in m_sets[2]; records of other pages are dropped.
    const std::int64_t first = static_cast<std::int64_t>(m_page - 1) * kSets + 1;
    if (k < first || k >= first + kSets) {
        return;
    }
    const std::int64_t wanted = record.member("itemid").as_int64();
    const std::vector<std::string> ids =
        set_item_ids(collection_table().element(static_cast<std::int32_t>(k)));
    WeaponCollectionSet& set = m_sets[static_cast<std::size_t>(k - first)];
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Ids are compared as numbers, not text. The loop does not stop at a match, so an id
        // listed twice in a set fills both cells.
        if (platform::text_to_int64(ids[i]) == wanted) {
            set.set_cell_item(record, static_cast<int>(i) + 1);
        }
    }
}

void WeaponCollectionBook::turn_page(int delta) {
    // No bounds check is needed here: stepping back from page 1 asks for page 0, which load_page
    // clamps to 1 and then ignores as the page on show.
    load_page(m_page + delta);
}

void WeaponCollectionBook::refresh_sets() {
    const std::int64_t count = collection_table().count();
    for (int i = 1; i <= kSets; ++i) {
        const std::int64_t k = static_cast<std::int64_t>(m_page - 1) * kSets + i;
        // The last page may be only partly filled. With 8 sets, page 2 covers indices 7 to 12 but
        // only 7 and 8 exist; the other rows stay as load_page cleared them.
        if (k >= 1 && k <= count) {
            m_sets[static_cast<std::size_t>(i - 1)].set_definition(
                collection_table().element(static_cast<std::int32_t>(k)));
        }
    }
}

void WeaponCollectionBook::open() {
    if (m_opened) {
        return;
    }
    m_opened = true;
    load_page(1);
    const std::string help = core::show_help_topic(kHelpTopic, false);
    platform::RichTextBox(core::main_window_control("超级编辑框_图鉴帮助"))
        .set_rtf(core::tags_to_rtf(help, core::rtf_prologue()));
}

void WeaponCollectionBook::load_page(int n) {
    const int count = collection_table().count();
    // Rounds up: 13 sets make 2 full pages and 1 partial one, so 3.
    const int pages = count / kSets + (count % kSets != 0 ? 1 : 0);
    // The upper bound is applied last on purpose: an empty table has 0 pages, n becomes 0, equals
    // the initial m_page, and nothing is requested. std::clamp would be undefined there, its lower
    // bound exceeding the upper.
    n = std::min(std::max(n, 1), pages);
    if (n == m_page) {
        return;
    }
    // Must be set before the answer is applied, because mark_collected tests each record against
    // m_page.
    m_page = n;
    platform::Label(core::main_window_control("标签_行会页数7"))
        .set_caption(std::to_string(n) + "/" + std::to_string(pages));
    // Emptying the cells first keeps the previous page's items from passing as collected ones in
    // set_definition, which skips occupied cells.
    for (WeaponCollectionSet& set : m_sets) {
        set.clear();
    }
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("item", "loadsc").field("page", n).text());
    if (!answer.is_null()) {
        core::apply_answer_and_log(answer, core::kHintChannel);
    }
    // Runs even after a null answer, so the page still shows its titles and placeholders. It has
    // to follow the answer, or the coefficients would be taken without the new items.
    refresh_sets();
}

void open_weapon_collection_book() {
    const core::JsonValue user = core::user_data();
    // Both conditions must hold to refuse: level 9 with "met" at 0 is turned away, while a nonzero
    // "met" passes at any level.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 10) {
        core::log_message("神兵图鉴10级后开放。", core::kHintChannel);
        return;
    }
    weapon_collection_book().open();
    core::show_main_tab(kBookPage);
}

void bind_weapon_collection_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_weapon_collection_book", open_weapon_collection_book);
    // The handlers fetch the singleton on each call and hold no state of their own, so they keep
    // working after a reset.
    bind_handler(window, "show_previous_collection_page", [] { weapon_collection_book().turn_page(-1); });
    bind_handler(window, "show_next_collection_page", [] { weapon_collection_book().turn_page(1); });
    bind_handler(window, "on_weapon_collection_mouse_moved",
                 [](const platform::Event& event) { weapon_collection_book().mouse_move(event.x, event.y); });
}

} // namespace character
