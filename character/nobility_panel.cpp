/*
 * Draws the nobility board page by page, lets a row be selected, and handles the player's own rank
 * and donations. Data flows in two steps: load fetches the board into m_board without drawing,
 * then show_page joins each board entry with its rank from the core table and writes the rows.
 * setup has to run before either drawing or clicks, because it gives the rows their canvas and
 * position. The last selected row lives outside the panel in selected_nobility_row, so it outlasts
 * page turns and reloads.
 */
#include "character/nobility_panel.h"

#include "character/drawn_list.h"
#include "character/user_record.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/list_row_parts.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/services/economy.h"
#include "core/services/shell.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <string_view>

namespace character {
namespace {

using core::dpi_scale;

constexpr int kNobilityPage = 32;

// Column offsets of the 12 cells, unscaled.
constexpr std::array<int, NobilityRow::kCells> kCellOffsets = {28,  118, 208, 268, 318, 367,
                                                               416, 465, 514, 563, 627, 701};

// The nine bonuses in column order (cells 4 to 12), with their popup labels.
struct Bonus {
    const char* key;
    const char* label;
};
// The order matters twice: entry b fills cell index b + 3 of a row, and the popup lists the
// bonuses in the same sequence. The first seven take the rank's colour by index, so a new or moved
// entry also touches the test in NobilityRow::fill.
constexpr std::array<Bonus, 9> kBonuses = {{
    {"bhp", " <黄>气血：<绿>"},
    {"bmp", " <黄>法力：<绿>"},
    {"ba2", " <黄>攻击：<绿>"},
    {"bb2", " <黄>魔法：<绿>"},
    {"bc2", " <黄>道术：<绿>"},
    {"bd2", " <黄>防御：<绿>"},
    {"be2", " <黄>魔防：<绿>"},
    {"bspeed", " <红>速度：<绿>"},
    {"exptwo", " <红>经验加成：<绿>"},
}};

// Rank 1 is red, 2 to 4 orange and 5 to 9 green; any other id, 0 included, is white.
std::uint32_t rank_colour(std::int64_t id) {
    if (id == 1) {
        return core::kRed;
    }
    if (id >= 2 && id <= 4) {
        return core::kOrange;
    }
    if (id >= 5 && id <= 9) {
        return core::kGreen;
    }
    return core::kWhite;
}

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// A name the window does not have yields a default-made Control instead of a lookup for it.
platform::Control control(std::string_view name) {
    const platform::Window window = main_window();
    return window.has_control(name) ? window.control(name) : platform::Control();
}

// The element n of the rank table, null outside it.
core::JsonValue nobility_rank(std::int64_t n) {
    const core::JsonValue& table = core::core_data_tables().nobility_table;
    // Ranks are counted from 1. The range is checked on the 64-bit value before the cast, so a
    // huge number cannot wrap round into a valid rank.
    if (n < 1 || n > table.count()) {
        return {};
    }
    return table.element(static_cast<std::int32_t>(n));
}

// A bonus shows its low 32 bits.
std::string percent(const core::JsonValue& rank, const char* key) {
    // The cast comes before the text is made, so a stored 4294967301 shows as 5%.
    return platform::int64_to_text(static_cast<std::int32_t>(rank.member(key).as_int64())) + "%";
}

} // namespace

void NobilityRow::create(const platform::SpriteCanvas& canvas, int row, int x, int y) {
    m_canvas = canvas;
    m_row = row;
    m_x = x;
    m_y = y;
    m_focus.create(canvas, x, y);
    m_selection_marker = core::row_mark(canvas, 132, x, y, "选中标志", -1);
    for (std::size_t c = 0; c < m_cells.size(); ++c) {
        // x and y arrive scaled already, so only the column offset is scaled here; the extra 2 and
        // 1 are plain pixels at any scale.
        m_cells[c].create(canvas, x + dpi_scale(kCellOffsets[c]) + 2, y + dpi_scale(7) + 1, {});
        m_cells[c].set_alignment(core::OutlinedLabel::align_centre);
    }
}

int NobilityRow::on_mouse_move(int x, int y) {
    return m_focus.hover(x, y);
}

void NobilityRow::hide_selection() {
    m_canvas.set_object_visible(m_selection_marker, false);
}

// A miss changes nothing and returns -1, so the caller can go on to the next row. A hit returns
// the row number given to create, which counts from 1. The third argument is not used.
int NobilityRow::on_click(int x, int y, int /*current*/) {
    if (!core::within_row(x, y, m_x, m_y, 538, 25)) {
        return -1;
    }
    m_canvas.set_object_visible(m_selection_marker, true);
    // A cleared row has user id 0: it can still be selected and marked, but no profile opens.
    if (m_user_id > 0) {
        core::show_player_profile_by_id(m_user_id);
    }
    return m_row;
}

std::int64_t NobilityRow::fill(const core::JsonValue& rank, const core::JsonValue& entry) {
    const std::int64_t id = rank.member("id").as_int64();
    const std::uint32_t colour = rank_colour(id);
    const std::string name = entry.member("name").as_text();
    m_cells[0].set_text(rank.member("name").as_text(), core::kOrange);
    // The player's own line is found by comparing names with the stored record, and stands out in
    // red against cyan.
    m_cells[1].set_text(name, name == stored_text("name") ? core::kRed : core::kCyan);
    m_cells[2].set_text(core::group_digits_by_four(platform::int64_to_text(entry.member("gold").as_int64())),
                        core::kYellow);
    // b = 0 writes cell index 3, the fourth column, and b = 8 writes index 11, the last one.
    // Indexes 7 and 8 are the speed and experience bonuses.
    for (std::size_t b = 0; b < kBonuses.size(); ++b) {
        // The speed and experience columns are always yellow.
        m_cells[b + 3].set_text(percent(rank, kBonuses[b].key), b < 7 ? colour : core::kYellow);
    }
    m_user_id = entry.member("userid").as_int64();
    return id;
}

void NobilityRow::clear() {
    for (auto& cell : m_cells) {
        cell.set_text({});
    }
    m_user_id = 0;
}

NobilityPanel& nobility_panel() {
    static NobilityPanel panel;
    return panel;
}

int& selected_nobility_row() {
    static int row = 0;
    return row;
}

// The selection is kept apart from the panel, so replacing the panel alone would leave an old row
// number behind. Assigning in place keeps references from nobility_panel() valid.
void reset_nobility() {
    nobility_panel() = NobilityPanel{};
    selected_nobility_row() = 0;
}

void NobilityPanel::setup() {
    const platform::SpriteCanvas canvas(control("动画框_爵位列表"));
    core::show_ui_background(canvas, 275);
    for (int i = 1; i <= kRows; ++i) {
        // The whole offset is scaled at once and not summed row by row, so rounding does not pile
        // up. Unscaled, row 1 starts at y 31 and row 12 at y 394.
        m_rows.at(static_cast<std::size_t>(i - 1)).create(canvas, i, dpi_scale(6), dpi_scale(33 * i - 2));
    }
}

void NobilityPanel::load() {
    core::load_board(m_board, core::BoardType::nobility);
    // The own rank and the donation total come with the altar's data,
    // whether the board arrived or not.
    core::economy_services().altar_panel.load();
}

// Every row gets the position, not just the one under the pointer, because the row being left has
// to hide its focus marker. The result is kRows whether or not a row was hit.
int NobilityPanel::on_mouse_move(int x, int y) {
    for (auto& row : m_rows) {
        row.on_mouse_move(x, y);
    }
    return kRows;
}

// All markers are hidden first, then the rows are tried from the top until one reports a hit. A
// click beside the rows leaves m_selected_row at 0, while selected_nobility_row keeps its earlier
// value.
void NobilityPanel::on_click(int x, int y) {
    clear();
    for (auto& row : m_rows) {
        int& selected = selected_nobility_row();
        if (selected > 0) {
            // The selection counts from 1 and the array from 0; the cap at kRows keeps at() from
            // throwing should the shared number ever be larger than 12.
            m_rows.at(static_cast<std::size_t>(std::min(selected, kRows) - 1)).hide_selection();
        }
        if (const int hit = row.on_click(x, y, selected); hit >= 0) {
            m_selected_row = hit;
            selected = hit;
            return;
        }
    }
}

void NobilityPanel::clear() {
    for (auto& row : m_rows) {
        row.hide_selection();
    }
    m_selected_row = 0;
}

void NobilityPanel::turn_page(int delta) {
    show_page(m_page + delta);
}

void NobilityPanel::show_page(std::int64_t n) {
    const ListPage shown = clamp_list_page(n, m_board.list.count(), kRows);
    // The page kept is the one clamp_list_page returned, not the one asked for, so turn_page
    // counts on from what is really shown.
    m_page = shown.page;
    platform::Label(control("标签_爵位页数")).set_caption(shown.caption());
    for (int i = 1; i <= kRows; ++i) {
        NobilityRow& row = m_rows.at(static_cast<std::size_t>(i - 1));
        // With a first position of 13, row 1 takes entry 13 and row 12 entry 24. On a board of 20
        // entries rows 9 to 12 then fall outside and are cleared, which removes the texts of the
        // page before.
        const std::int64_t position = shown.first_position(kRows) + i - 1;
        if (position < 1 || position > m_board.list.count()) {
            row.clear();
            continue;
        }
        const core::JsonValue entry = m_board.list.element(static_cast<std::int32_t>(position));
        row.fill(nobility_rank(entry.member("jue").as_int64()), entry);
    }
}

void show_my_nobility() {
    const double tag = platform::text_to_double(control("标签_爵位我的").tag());
    // The label's tag is used as the player's rank number. A tag of 0 gives -1 and opens no popup,
    // while 1 gives 0 and passes; the small margin also lets through a value a hair below 1.
    if (tag - 1 < -0.0000001) {
        return;
    }
    const core::JsonValue rank = nobility_rank(core::saturate<std::int64_t>(tag));
    std::string text = "我的爵位：" + rank.member("name").as_text() + "<br>";
    for (const Bonus& bonus : kBonuses) {
        // Bonuses of zero or less are left out of the popup, and the others appear with their full
        // 64-bit value, not the shortened one of the list.
        if (const std::int64_t value = rank.member(bonus.key).as_int64(); value > 0) {
            text += bonus.label + platform::int64_to_text(value) + "%";
        }
    }
    core::show_message_dialog(text, core::message_notice);
}

void donate_for_nobility() {
    if (core::is_fight_running()) {
        core::log_message("战斗结束后再点。", core::kHintChannel);
        return;
    }
    const platform::EditBox box(control("编辑框_爵位捐赠"));
    // The amount is saturated to an int before the question is asked, so the player confirms the
    // very number that is sent.
    const int amount = core::saturate<int>(platform::text_to_double(box.text()));
    const std::string number = platform::int64_to_text(amount);
    if (!core::show_message_dialog("确定要捐赠<绿>元宝×" + number + "<白>么？", core::message_confirmation)) {
        return;
    }
    const platform::Control button = control("按钮_爵位捐赠");
    button.set_disabled(true);
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("jt", "give").field("id", 10).field("num", amount).text());
    // The button is released before the answer is tested, so a failed request does not leave it
    // disabled.
    button.set_disabled(false);
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message("<黄>" + answer.member("t").as_text(), core::kSystemChannel);
    // load draws nothing, so show_page has to follow it for the rows to show the board after the
    // donation.
    nobility_panel().load();
    nobility_panel().show_page(0);
}

void bind_nobility_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_nobility_page", [] {
        core::show_main_tab(kNobilityPage);
        nobility_panel().load();
        nobility_panel().show_page(0);
    });
    bind_handler(window, "nobility_prev_page", [] { nobility_panel().turn_page(-1); });
    bind_handler(window, "nobility_next_page", [] { nobility_panel().turn_page(1); });
    bind_handler(window, "on_nobility_list_mouse_move",
                 [](const platform::Event& event) { nobility_panel().on_mouse_move(event.x, event.y); });
    bind_handler(window, "on_nobility_list_released",
                 [](const platform::Event& event) { nobility_panel().on_click(event.x, event.y); });
    bind_handler(window, "show_my_nobility", show_my_nobility);
    bind_handler(window, "donate_for_nobility", donate_for_nobility);
}

} // namespace character
