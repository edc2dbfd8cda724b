// The three paged lists of the guild page: all guilds (board 8), the own
// guild's members and its applicants, 12 rows a page.
#include "core/display_scale.h"
#include "core/main_tabs.h"
#include "core/services/shell.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "social/guild_panel.h"
#include "social/main_controls.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace social {
namespace {

using core::dpi_scale;

// A list of n entries, 12 a page: n / 12 rounded up.
int page_count(std::int32_t entries) {
    // 25 entries give 2 full pages and a remainder, so 3; 24 give 2; an empty list gives 0.
    return entries / GuildPanel::kRows + (entries % GuildPanel::kRows != 0 ? 1 : 0);
}

// Entries count from 1: page 3 starts at 2 * 12 + 1 = 25. Page 0 gives -11, which show_page raises
// to 1.
std::int64_t first_of(int page) {
    return static_cast<std::int64_t>(page - 1) * GuildPanel::kRows + 1;
}

// Looked up with index_of(list), so each label must stay in the place that index_of gives its
// list.
constexpr std::string_view kPageLabels[] = {"标签_行会页数", "标签_行会页数1", "标签_行会页数2"};

} // namespace

void GuildPanel::create_member_rows() {
    const platform::SpriteCanvas canvas(main_control("动画框_成员列表"));
    for (int i = 1; i <= kRows; ++i) {
        // Tops are 29 units apart before scaling: row 1 at 31, row 12 at 350.
        m_member_rows.at(row_of(i)).create(canvas, i, dpi_scale(4), dpi_scale(29 * i + 2),
                                           GuildMemberRow::member);
    }
}

void GuildPanel::create_applicant_rows() {
    const platform::SpriteCanvas canvas(main_control("动画框_申请列表"));
    for (int i = 1; i <= kRows; ++i) {
        m_applicant_rows.at(row_of(i)).create(canvas, i, dpi_scale(4), dpi_scale(29 * i + 2),
                                              GuildMemberRow::applicant);
    }
}

void GuildPanel::load_guild_list() {
    const platform::Control canvas = main_control("动画框_行会列表");
    // The canvas is disabled while the board loads and its rows are redrawn.
    canvas.set_disabled(true);
    core::load_board(m_guild_list_cache, core::BoardType::guild_list);
    int& pages = m_pages.at(index_of(guild_list));
    // At least one page, so an empty board shows 1/1; the member and applicant lists keep 0 pages
    // when empty.
    pages = std::max(page_count(m_guild_list_cache.list.count()), 1);
    int& page = m_page.at(index_of(guild_list));
    if (page > pages || page == 0) {
        page = 1;
    }
    show_page(guild_list, first_of(page));
    canvas.set_disabled(false);
}

// Drops the stored id and name as well as the marks in both row sets, so that command() cannot act
// on a player who is no longer shown.
void GuildPanel::forget_selection() {
    m_selected_member_id = 0;
    m_selected_member_name.clear();
    for (auto* rows : {&m_member_rows, &m_applicant_rows}) {
        for (GuildMemberRow& row : *rows) {
            row.deselect();
        }
    }
}

// Keeps its own copy and works out the pages but draws no entries; the rows follow at the next
// show_page for this list.
void GuildPanel::set_members(const core::JsonValue& list) {
    m_members = list.copy();
    // The rows shown now are about to change: what they selected is gone.
    forget_selection();
    int& pages = m_pages.at(index_of(member_list));
    pages = page_count(list.count());
    int& page = m_page.at(index_of(member_list));
    // next_page leaves 0 behind when the list has no pages. From there, or from a page past the
    // new end, the list goes back to page 1; otherwise the player's page is kept.
    if (page > pages || page == 0) {
        page = 1;
    }
}

void GuildPanel::set_applicants(const core::JsonValue& list) {
    m_applicants = list.copy();
    forget_selection();
    int& pages = m_pages.at(index_of(applicant_list));
    pages = page_count(list.count());
    int& page = m_page.at(index_of(applicant_list));
    if (page > pages || page == 0) {
        page = 1;
    }
}

const core::JsonValue& GuildPanel::list_of(int list) const {
    switch (list) {
    case member_list:
        return m_members;
    case applicant_list:
        return m_applicants;
    default:
        return m_guild_list_cache.list;
    }
}

// Fills the twelve rows from entry number first on and clears those past the end: with 25 entries
// and first 25, row 1 shows entry 25 and rows 2 to 12 are cleared. The page label comes from the
// stored page, not from first, so the caller sets the page beforehand.
void GuildPanel::show_page(int list, std::int64_t first) {
    if (list < guild_list || list > applicant_list) {
        return;
    }
    first = std::max<std::int64_t>(first, 1);
    platform::Label(main_control(kPageLabels[index_of(list)]))
        .set_caption(std::to_string(page(list)) + "/" + std::to_string(pages(list)));
    if (list != guild_list) {
        // A redraw may put another player under the selected row.
        forget_selection();
    }
    const core::JsonValue& entries = list_of(list);
    for (int i = 1; i <= kRows; ++i) {
        const std::int64_t k = first + i - 1;
        const core::JsonValue entry =
            k <= entries.count() ? entries.element(static_cast<std::int32_t>(k)) : core::JsonValue();
        const bool shown = !entry.is_null();
        if (list == guild_list) {
            GuildListRow& row = m_list_rows.at(row_of(i));
            shown ? row.show(k, entry) : row.clear();
        } else {
            GuildMemberRow& row = (list == member_list ? m_member_rows : m_applicant_rows).at(row_of(i));
            shown ? row.show(k, entry) : row.clear();
        }
    }
}

void GuildPanel::redraw_page(int list) {
    show_page(list, first_of(page(list)));
}

void GuildPanel::previous_page() {
    int& page = m_page.at(index_of(m_current_list));
    // On page 1 the step back gives 0, which is put back to 1 without a redraw.
    --page;
    if (page > 0) {
        redraw_page(m_current_list);
    } else {
        page = 1;
    }
}

void GuildPanel::next_page() {
    int& page = m_page.at(index_of(m_current_list));
    ++page;
    // On page 3 of 3 the step gives 4 and is put back to 3; nothing is redrawn, so a selection
    // survives too.
    if (page > pages(m_current_list)) {
        page = pages(m_current_list);
    } else {
        redraw_page(m_current_list);
    }
}

void GuildPanel::hover_rows(int x, int y) {
    for (int i = 1; i <= kRows; ++i) {
        switch (m_current_list) {
        case guild_list:
            m_list_rows.at(row_of(i)).hover(x, y);
            break;
        case member_list:
            m_member_rows.at(row_of(i)).hover(x, y);
            break;
        case applicant_list:
            m_applicant_rows.at(row_of(i)).hover(x, y);
            break;
        default:
            break;
        }
    }
}

// Only unmarks the rows. Unlike forget_selection it keeps the stored id and name, which click_rows
// resets itself.
void GuildPanel::clear_row_selection() {
    if (m_current_list != member_list && m_current_list != applicant_list) {
        return;
    }
    for (GuildMemberRow& row : m_current_list == member_list ? m_member_rows : m_applicant_rows) {
        row.deselect();
    }
}

void GuildPanel::click_rows(int x, int y) {
    clear_row_selection();
    if (m_current_list == member_list || m_current_list == applicant_list) {
        // The selection is what the click shows selected: nothing for empty
        // space or a row that shows nobody.
        m_selected_member_id = 0;
        m_selected_member_name.clear();
        for (GuildMemberRow& row : m_current_list == member_list ? m_member_rows : m_applicant_rows) {
            // A negative result means the point did not select this row; the first row hit ends
            // the search.
            if (row.select_at(x, y) < 0) {
                continue;
            }
            if (row.filled()) {
                m_selected_member_id = row.user_id();
                m_selected_member_name = row.entry().member("name").as_text();
            } else {
                // The click marked a row that shows nobody; the mark is taken back and the id
                // stays 0, so no profile opens.
                row.deselect();
            }
            break;
        }
    }
    if (m_selected_member_id > 0) {
        core::show_player_profile_by_id(m_selected_member_id);
    }
}

} // namespace social
