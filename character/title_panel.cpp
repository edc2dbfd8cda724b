/*
 * Pages through the title table in drawn rows and lets the player claim the next title. Opening or
 * turning a page ends in title_show_page, which fixes the page number and then fills or clears
 * each row. Whether a row can be claimed is worked out from the stored "title" at fill time, so a
 * claim has to apply its answer before the page is drawn again. The rows share one canvas and must
 * be created before a page is shown.
 */
#include "character/title_panel.h"

#include "character/drawn_list.h"
#include "character/user_record.h"
#include "core/control_copy.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <cmath>
#include <string_view>

namespace character {
namespace {

using core::dpi_scale;

constexpr int kTitlePage = 18;

// Left edges of the nine columns relative to the row, before scaling.
constexpr std::array<int, TitleRow::kCells> kCellOffsets = {40, 130, 220, 304, 373, 438, 503, 568, 633};

// The five value ranges, cells 5 to 9, each in its column's colour.
struct Range {
    // Keys of the lower and upper bound in a title entry.
    const char* low;
    const char* high;
    std::uint32_t colour;
};
constexpr std::array<Range, 5> kRanges = {{
    {"a1", "a2", core::kRose},
    {"b1", "b2", core::kAzure},
    {"c1", "c2", core::kGreen},
    {"d1", "d2", core::kYellow},
    {"e1", "e2", core::kMagenta},
}};

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

std::string decimal(std::int64_t value) {
    return platform::int64_to_text(value);
}

// Ranges show their low 32 bits.
std::int32_t low_bits(const core::JsonValue& entry, const char* key) {
    // The cast drops the upper half: 4294967297, which is 2 to the 32nd plus 1, reads as 1.
    return static_cast<std::int32_t>(entry.member(key).as_int64());
}

} // namespace

void TitleRow::title_row_create(const platform::SpriteCanvas& canvas, int row, int x, int y) {
    m_canvas = canvas;
    m_row = row;
    m_x = x;
    m_y = y;
    const platform::Window window = main_window();
    // Without the template the row still gets its focus marker and cells; the claim button merely
    // stays a default one.
    if (window.has_control("按钮_申请加入4")) {
        m_claim_button = platform::Button(core::place_template_copy(window.control("按钮_申请加入4"),
                                                                    x + dpi_scale(675), y + dpi_scale(9)));
    }
    m_focus.create(canvas, x, y);
    for (std::size_t c = 0; c < m_cells.size(); ++c) {
        // The 2 and the 1 are added after scaling, so they remain the same number of pixels at
        // each display scale.
        m_cells[c].create(canvas, x + dpi_scale(kCellOffsets[c]) + 2, y + dpi_scale(7) + 1, {});
        m_cells[c].set_alignment(core::OutlinedLabel::align_centre);
    }
}

int TitleRow::title_row_hover(int x, int y) {
    return m_focus.hover(x, y);
}

void TitleRow::title_row_fill(const core::JsonValue& entry) {
    m_cells[0].set_text(entry.member("name").as_text(), core::kOrange);
    m_cells[1].set_text(core::group_digits_by_four(decimal(entry.member("rep").as_int64())), core::kWhite);
    m_cells[2].set_text(core::group_digits_by_four(decimal(entry.member("money").as_int64())), core::kYellow);
    const std::int64_t met = entry.member("met").as_int64();
    const std::string level = decimal(entry.member("lvl").as_int64()) + "级";
    // Met 2 at level 50 reads "2转50级"; with met 0 the first part is dropped and "50级" remains.
    m_cells[3].set_text(met > 0 ? decimal(met) + "转" + level : level, core::kCyan);
    for (std::size_t r = 0; r < kRanges.size(); ++r) {
        const std::int32_t low = low_bits(entry, kRanges[r].low);
        const std::int32_t high = low_bits(entry, kRanges[r].high);
        // The ranges follow the four cells filled above, so range 0 goes to array index 4. A range
        // with both bounds 0 is greyed but still printed as "0 - 0".
        m_cells[r + 4].set_text(decimal(low) + " - " + decimal(high),
                                low == 0 && high == 0 ? core::kDimGrey : kRanges[r].colour);
    }
    // With stored title 3, next is 4 and only the entry with id 4 gets an enabled button. The id
    // is read as a double, hence the small tolerance instead of an exact comparison.
    const double next = static_cast<double>(stored_int("title")) + 1;
    m_claim_button.set_disabled(std::fabs(entry.member("id").as_double() - next) >= 0.0000001);
    // Needed because title_row_clear may have hidden the button on an earlier, shorter page.
    m_claim_button.set_visible(true);
}

// Empties a row that has no title on this page. The button is hidden, not just disabled, as there
// is nothing to claim.
void TitleRow::title_row_clear() {
    m_claim_button.set_visible(false);
    for (auto& cell : m_cells) {
        cell.set_text({});
    }
}

TitlePanel& title_panel() {
    static TitlePanel panel;
    return panel;
}

// Assigns into the static panel, so references to it stay valid; the rows need title_create_rows
// again before they can draw.
void reset_titles() {
    title_panel() = TitlePanel{};
}

void TitlePanel::title_create_rows() {
    const platform::Window window = main_window();
    if (!window.has_control("动画框_行会列表1")) {
        return;
    }
    const platform::SpriteCanvas canvas(window.control("动画框_行会列表1"));
    core::show_ui_background(canvas, 268);
    for (int i = 1; i <= kRows; ++i) {
        // Rows stand 33 apart before scaling: row 1 at y 31, row 12 at y 394.
        m_rows.at(static_cast<std::size_t>(i - 1))
            .title_row_create(canvas, i, dpi_scale(6), dpi_scale(33 * i - 2));
    }
}

int TitlePanel::title_hover(int x, int y) {
    // The point goes to all rows without stopping at a hit, so the row the pointer has just left
    // is told as well.
    for (auto& row : m_rows) {
        row.title_row_hover(x, y);
    }
    return kRows;
}

// On a missing answer it returns false without redrawing, which leaves the redraw to the caller.
bool TitlePanel::claim_title() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("achieve", "title").text());
    if (answer.is_null()) {
        return false;
    }
    // Must come before the redraw: the answer's user section can change the stored "title", from
    // which the rows decide which button is enabled.
    core::apply_answer_and_log(answer, core::kInfoChannel);
    title_turn_page(0);
    return true;
}

// A delta of 0 redraws the current page. The sum may run past either end, since title_show_page
// clamps it.
void TitlePanel::title_turn_page(int delta) {
    title_show_page(m_page + delta);
}

void TitlePanel::title_show_page(std::int64_t n) {
    const core::JsonValue& titles = core::core_data_tables().title_table;
    const ListPage shown = clamp_list_page(n, titles.count(), kRows);
    // Keeps the clamped page, not the requested one, so repeated turns past an end do not pile up.
    m_page = shown.page;
    const platform::Window window = main_window();
    if (window.has_control("标签_行会页数9")) {
        window.label("标签_行会页数9").set_caption(shown.caption());
    }
    for (int i = 1; i <= kRows; ++i) {
        TitleRow& row = m_rows.at(static_cast<std::size_t>(i - 1));
        // With a first position of 13 and 20 titles, rows 1 to 8 show titles 13 to 20 and rows 9
        // to 12 are cleared.
        const std::int64_t position = shown.first_position(kRows) + i - 1;
        if (position < 1 || position > titles.count()) {
            row.title_row_clear();
        } else {
            row.title_row_fill(titles.element(static_cast<std::int32_t>(position)));
        }
    }
}

namespace {

// The clicked copy stays disabled while its claim runs; afterwards the
// redrawn page decides every button's state, after a failed claim too.
void claim_from_source() {
    platform::event_source().set_disabled(true);
    // A successful claim has already redrawn the page, so only the failed one is redrawn here.
    // Without that the clicked button would stay disabled.
    if (!title_panel().claim_title()) {
        title_panel().title_turn_page(0);
    }
}

} // namespace

void bind_title_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_title_page", [] {
        core::show_main_tab(kTitlePage);
        title_panel().title_show_page(0);
    });
    bind_handler(window, "title_prev_page", [] { title_panel().title_turn_page(-1); });
    bind_handler(window, "title_next_page", [] { title_panel().title_turn_page(1); });
    bind_handler(window, "on_title_list_mouse_move",
                 [](const platform::Event& event) { title_panel().title_hover(event.x, event.y); });
    bind_handler(window, "claim_title", claim_from_source);
}

} // namespace character
