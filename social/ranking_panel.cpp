/*
 * Draws the leaderboard rows once on the page's canvas and from then on only changes their texts
 * and marks. Loading a board refreshes that board's cache, recounts the pages and shows page 1,
 * while paging redraws from the cached list without a request. Entry numbers, rows, boards and
 * pages all count from 1, and the array index is taken by subtracting 1. The window's handlers and
 * the rows share one static panel. A small state beside it remembers the first profile shown and
 * the last row hit, and a reset renews both.
 */
#include "social/ranking_panel.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/game_entry.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "social/main_controls.h"
#include "social/row_parts.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace social {
namespace {

using core::dpi_scale;

constexpr int kLeaderboardPage = 5;
constexpr int kRowWidth = 538;
constexpr int kRowHeight = 25;
constexpr std::string_view kCanvas = "动画框_排行榜";
constexpr std::string_view kPageLabel = "标签_排行榜页数";

struct RankingState {
    int first_profile_shown = 0;
    int selection = 0;
};

RankingState& state() {
    static RankingState s;
    return s;
}

std::string range_text(const core::JsonValue& entry, std::string_view low, std::string_view high) {
    return entry.member(low).as_text() + " - " + entry.member(high).as_text();
}

// Titles count from 1 up to the table's size. A number outside that range, such as 0 for a player
// without a title, gives an empty text instead of reaching into the table.
std::string title_name(std::int64_t title) {
    const core::JsonValue& titles = core::core_data_tables().title_table;
    if (title < 1 || title > titles.count()) {
        return {};
    }
    return titles.element(static_cast<std::int32_t>(title)).member("name").as_text();
}

} // namespace

std::string ranking_value_text(int board, const core::JsonValue& entry) {
    switch (board) {
    case 1:
        return "经验：" + entry.member("exp").as_text();
    case 2:
        return "攻击：" + range_text(entry, "za1", "za2");
    case 3:
        return "魔法：" + range_text(entry, "zb1", "zb2");
    case 4:
        return "道术：" + range_text(entry, "zc1", "zc2");
    case 5:
        return "金币：" + entry.member("money").as_text();
    case 6:
        return title_name(entry.member("title").as_int64());
    default:
        return {};
    }
}

std::string ranking_job_text(std::int64_t job) {
    const auto& names = core::job_names();
    // Raising the job to 1 first keeps the index below at 0 or more: job 0 and job 1 both read the
    // first name. The upper check then keeps the index inside the list.
    job = std::max<std::int64_t>(job, 1);
    if (job > static_cast<std::int64_t>(names.size())) {
        return {};
    }
    return names.at(static_cast<std::size_t>(job - 1));
}

RankingPanel& ranking_panel() {
    static RankingPanel panel;
    return panel;
}

void reset_ranking_panel() {
    // The new value is assigned into the same static object, so the references captured by the
    // bound handlers stay valid. The rows lose their canvas and marks here, so setup must run
    // again before they are used.
    ranking_panel() = RankingPanel{};
    state() = RankingState{};
}

int ranking_first_profile_shown() {
    return state().first_profile_shown;
}

int ranking_selection() {
    return state().selection;
}

void RankingRow::create(const platform::SpriteCanvas& canvas, int row_index, int x, int y) {
    m_canvas = canvas;
    m_row_index = row_index;
    m_x = x;
    m_y = y;
    m_focus_mark = row_mark(canvas, 8, x, y, "焦点标志", 0);
    m_selection_mark = row_mark(canvas, 6, x, y, "选中标志", -1);
    // Before scaling, the texts stand 7 below the row's top. Each column offset is the centre of
    // its text, since the default alignment is centred: the name stands 2 + 108 = 110 from the
    // row's left edge.
    const int text_y = y + dpi_scale(1) + dpi_scale(6);
    const std::pair<core::OutlinedLabel*, int> columns[] = {{&m_index_label, 20},  {&m_name_label, 108},
                                                            {&m_level_label, 214}, {&m_id_label, 293},
                                                            {&m_job_label, 362},   {&m_value_label, 465}};
    for (const auto& [label, offset] : columns) {
        row_text(*label, canvas, x + dpi_scale(2) + dpi_scale(offset), text_y);
    }
}

int RankingRow::hover(int x, int y) {
    const bool inside = within_row(x, y, m_x, m_y, kRowWidth, kRowHeight);
    // The mark is touched just when the pointer enters or leaves the row, so moves within one row
    // cause no canvas work.
    if (inside != m_hovered) {
        m_hovered = inside;
        m_canvas.set_object_visible(m_focus_mark, inside);
    }
    return inside ? 1 : 0;
}

void RankingRow::deselect() {
    m_canvas.set_object_visible(m_selection_mark, false);
}

int RankingRow::click(int x, int y, int /*selection*/) {
    if (!within_row(x, y, m_x, m_y, kRowWidth, kRowHeight)) {
        return -1;
    }
    m_canvas.set_object_visible(m_selection_mark, true);
    // An empty row carries player id 0: a click still marks it and returns its index, but asks for
    // no profile.
    if (m_player_id > 0) {
        core::show_player_profile_by_id(m_player_id);
    }
    return m_row_index;
}

void RankingRow::show(std::int64_t number, const core::JsonValue& entry) {
    // The row keeps its own copy of the entry, apart from the cached list that a later load may
    // refresh.
    m_entry = entry.copy();
    m_player_id = entry.member("id").as_int64();
    m_index_label.set_text(platform::int64_to_text(number), core::kWhite);
    m_name_label.set_text(entry.member("name").as_text(), core::kCyan);
    m_level_label.set_text(core::record_level_text(entry), core::kCyan);
    m_id_label.set_text(platform::int64_to_text(m_player_id), core::kRose);
    m_job_label.set_text(ranking_job_text(entry.member("job").as_int64()), core::kWhite);
    // What the value column shows depends on the panel's current board, not on the entry, so the
    // board must be switched before its rows are shown.
    m_value_label.set_text(ranking_value_text(ranking_panel().current_board(), entry), core::kYellow);
}

void RankingRow::clear() {
    for (core::OutlinedLabel* label :
         {&m_index_label, &m_name_label, &m_level_label, &m_job_label, &m_value_label, &m_id_label}) {
        label->set_text({});
    }
    // Id 0 is what marks the row as empty for click.
    m_player_id = 0;
}

void RankingPanel::setup() {
    const platform::SpriteCanvas canvas(main_control(kCanvas));
    for (int i = 1; i <= kRows; ++i) {
        // Rows stand 29 apart and are 25 high, which leaves a gap of 4. Before scaling, row 1
        // starts at 33 and row 12 at 352.
        m_rows.at(row_of(i)).create(canvas, i, dpi_scale(6), dpi_scale(29 * i + 4));
    }
    m_board = 1;
    m_page = 1;
    core::show_ui_background(canvas, 81);
}

void RankingPanel::load_board(int board) {
    const platform::Control canvas = main_control(kCanvas);
    // The canvas stays disabled from before the load until the rows match the new list.
    canvas.set_disabled(true);
    if (board > 0) {
        // A number above 6 falls back to board 6, and 0 or less leaves the board as it was.
        m_board = std::min(board, kBoards);
    }
    core::BoardCache& cache = m_board_caches.at(row_of(m_board));
    core::load_board(cache, core::leaderboard_board(m_board));
    m_page = 1;
    const std::int32_t entries = cache.list.count();
    // Rounds up: 24 entries make 2 pages, 25 make 3, and an empty board makes 0, shown as "1/0".
    m_pages = entries / kRows + (entries % kRows != 0 ? 1 : 0);
    show_page(1);
    if (state().first_profile_shown == 0) {
        // Set before looking at the list, so an empty first board uses up the turn too and later
        // loads open no profile until a reset.
        state().first_profile_shown = 1;
        // An empty board has nobody to show.
        const std::int64_t first_id = cache.list.element(1).member("id").as_int64();
        if (first_id > 0) {
            core::show_player_profile_by_id(first_id);
        }
    }
    canvas.set_disabled(false);
}

// Takes the number of the first entry to show, which is 13 for page 2. The page label reads
// m_page, so callers set that first. Rows past the end are cleared: with 25 entries, page 3 fills
// one row and empties eleven.
void RankingPanel::show_page(std::int64_t first) {
    deselect_rows();
    set_label(kPageLabel, std::to_string(m_page) + "/" + std::to_string(m_pages));
    const core::JsonValue& entries = kept_list();
    for (int i = 1; i <= kRows; ++i) {
        const std::int64_t n = first + i - 1;
        RankingRow& row = m_rows.at(row_of(i));
        if (n >= 1 && n <= entries.count()) {
            row.show(n, entries.element(static_cast<std::int32_t>(n)));
        } else {
            row.clear();
        }
    }
}

void RankingPanel::previous_page() {
    --m_page;
    if (m_page > 0) {
        show_page(static_cast<std::int64_t>(m_page - 1) * kRows + 1);
    } else {
        // Already on page 1: the number is put back and nothing is redrawn, so the selection
        // stays.
        m_page = 1;
    }
}

void RankingPanel::next_page() {
    ++m_page;
    if (m_page > m_pages) {
        m_page = m_pages;
    } else {
        show_page(static_cast<std::int64_t>(m_page - 1) * kRows + 1);
    }
}

void RankingPanel::hover_rows(int x, int y) {
    for (RankingRow& row : m_rows) {
        row.hover(x, y);
    }
}

void RankingPanel::click_rows(int x, int y) {
    // A row's click only turns its own mark on, so the old mark has to go first. A click that hits
    // no row therefore leaves nothing selected, while the remembered selection keeps the last hit.
    deselect_rows();
    for (RankingRow& row : m_rows) {
        const int hit = row.click(x, y, state().selection);
        if (hit >= 1) {
            m_selected_row = hit;
            state().selection = hit;
            return;
        }
    }
}

void RankingPanel::deselect_rows() {
    for (RankingRow& row : m_rows) {
        row.deselect();
    }
    m_selected_row = 0;
}

void RankingPanel::open_page() {
    const core::JsonValue user = core::user_data();
    // Below level 10 the page is refused only while "met" is 0. Level 9 with "met" 1 passes, and
    // so does level 10 with any "met".
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() <= 9) {
        core::log_message("<黄>10级以后才能查看排行榜！", core::kHintChannel);
        return;
    }
    core::show_main_tab(kLeaderboardPage);
    load_board(0);
}

void bind_ranking_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    RankingPanel& panel = ranking_panel();
    bind_handler(window, "open_ranking_page", [&panel] { panel.open_page(); });
    for (int board = 1; board <= RankingPanel::kBoards; ++board) {
        // The board number is captured by value because each handler outlives the loop variable.
        // The names run from show_ranking_board_1 to show_ranking_board_6.
        bind_handler(window, "show_ranking_board_" + std::to_string(board),
                     [&panel, board] { panel.load_board(board); });
    }
    // The title page's board button turns to the leaderboards first.
    bind_handler(window, "show_title_ranking", [&panel] {
        core::show_main_tab(kLeaderboardPage);
        panel.load_board(6);
    });
    bind_handler(window, "ranking_previous_page", [&panel] { panel.previous_page(); });
    bind_handler(window, "ranking_next_page", [&panel] { panel.next_page(); });
    bind_handler(window, "on_ranking_mouse_moved",
                 [&panel](const platform::Event& event) { panel.hover_rows(event.x, event.y); });
    bind_handler(window, "on_ranking_click",
                 [&panel](const platform::Event& event) { panel.click_rows(event.x, event.y); });
}

} // namespace social
