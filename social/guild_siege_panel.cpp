/*
 * Runs the siege page: the lord and reward display, the sign-up and battle lists fetched page by
 * page, and a guild ranking paged from a local cache. The load methods clear rows and send "hh"
 * requests, while the show methods draw the entries, numbering them from the page counter the load
 * has already moved. The three lists share one row type, one page label and the page buttons, and
 * m_list_mode says which list those buttons turn. setup has to build the rows and cells before
 * anything is shown. The lord's data lives in a state object beside the panel, and both are reset
 * together.
 */
#include "social/guild_siege_panel.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/ranking_row_sprite.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/text_util.h"
#include "social/main_controls.h"
#include "social/row_parts.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace social {
namespace {

using core::dpi_scale;

constexpr int kSiegePage = 12;
// All three lists write their page into this one label.
constexpr std::string_view kPageLabel = "标签_行会页数3";

// What the siege sections have told so far, kept apart from the panel's rows and cells.
// page_opened records that the first successful opening has already asked for the sign-ups.
struct SiegeState {
    core::JsonValue info;
    std::int64_t lord_job = 0;
    std::int64_t lord_sex = 0;
    int lord_picture = 0;
    bool page_opened = false;
};

SiegeState& state() {
    static SiegeState s;
    return s;
}

// A sign-up date without the years the server writes in front of it.
std::string without_years(std::string date) {
    // The search goes on from the place of the cut, because erase pulls the following text there.
    // "2017-05-20" becomes "05-20".
    for (std::string_view year : {"2016-", "2017-", "2018-"}) {
        for (std::size_t at = date.find(year); at != std::string::npos; at = date.find(year, at)) {
            date.erase(at, year.size());
        }
    }
    return date;
}

// For the lists fetched page by page, where only the current page is known. The ranking knows its
// total and writes "2/3" by itself.
void set_page_label(int page) {
    set_label(kPageLabel, std::to_string(page));
}

} // namespace

// Refers to the live record, so later sections show through it; it is no snapshot.
const core::JsonValue& siege_info() {
    return state().info;
}

std::int64_t siege_lord_job() {
    return state().lord_job;
}

std::int64_t siege_lord_sex() {
    return state().lord_sex;
}

int siege_lord_picture() {
    return state().lord_picture;
}

bool siege_page_opened() {
    return state().page_opened;
}

GuildSiegePanel& guild_siege_panel() {
    static GuildSiegePanel panel;
    return panel;
}

// Assigns into the existing objects instead of making new ones, so the panel reference held by the
// bound handlers stays valid. Rows and cells are unbuilt afterwards until setup runs again.
void reset_guild_siege_panel() {
    guild_siege_panel() = GuildSiegePanel{};
    state() = SiegeState{};
}

// The row id also says which list the row belongs to: 1-12 are sign-ups, 101-112 battles and
// 201-212 the ranking. The columns built here must match the branches in show.
void SiegeListRow::create(const platform::SpriteCanvas& canvas, int row_id, int x, int y) {
    m_canvas = canvas;
    m_row_id = row_id;
    m_x = x;
    m_y = y;
    m_focus_mark = row_mark(canvas, 134, x, y, "焦点标志", 0);
    m_selection_mark = row_mark(canvas, 132, x, y, "选中标志", -1);
    using core::OutlinedLabel;
    const int text_y = y + dpi_scale(7) + 1;
    row_text(m_index_label, canvas, x + dpi_scale(21) + 2, text_y, OutlinedLabel::align_centre);
    if (row_id < 100) {
        row_text(m_first_label, canvas, x + dpi_scale(98) + 2, text_y, OutlinedLabel::align_centre);
        row_text(m_second_label, canvas, x + dpi_scale(200) + 2, text_y, OutlinedLabel::align_centre);
    } else if (battle_row()) {
        // The left guild's name ends at 136 and the right one's starts at 159, so names of any
        // length grow away from the "VS" at 142 between them.
        row_text(m_first_label, canvas, x + dpi_scale(136) + 2, text_y, OutlinedLabel::align_end);
        row_text(m_vs_label, canvas, x + dpi_scale(142) + 2, text_y, OutlinedLabel::align_start);
        row_text(m_second_label, canvas, x + dpi_scale(159) + 2, text_y, OutlinedLabel::align_start);
    } else {
        row_text(m_first_label, canvas, x + dpi_scale(120) + 2, text_y, OutlinedLabel::align_centre);
        row_text(m_second_label, canvas, x + dpi_scale(220) + 2, text_y, OutlinedLabel::align_centre);
    }
}

// Changes the canvas only when the pointer crosses the row's edge, so it needs the outside
// positions too in order to hide the mark again.
int SiegeListRow::hover(int x, int y) {
    const bool inside = within_row(x, y, m_x, m_y, 255, 30);
    if (inside != m_hovered) {
        m_hovered = inside;
        m_canvas.set_object_visible(m_focus_mark, inside);
    }
    return inside ? 1 : 0;
}

void SiegeListRow::deselect() {
    m_canvas.set_object_visible(m_selection_mark, false);
}

// Gives the full row id, list offset included: 105 for the fifth battle row, -1 for a miss. It
// marks an empty row as well, and click_battle_log takes that mark back.
int SiegeListRow::click(int x, int y) {
    if (!within_row(x, y, m_x, m_y, 255, 25)) {
        return -1;
    }
    m_canvas.set_object_visible(m_selection_mark, true);
    return m_row_id;
}

// The number is the entry's place in the whole list, not on the page. The row id picks the fields,
// in the same three branches as create.
void SiegeListRow::show(std::int64_t number, const core::JsonValue& entry) {
    m_index_label.set_text(platform::int64_to_text(number), core::kWhite);
    if (m_row_id < 100) {
        m_first_label.set_text(entry.member("hhname").as_text(), core::kYellow);
        m_second_label.set_text(without_years(entry.member("date").as_text()), core::kCyan);
    } else if (battle_row()) {
        m_first_label.set_text(entry.member("hhnamea").as_text(), core::kCyan);
        m_second_label.set_text(entry.member("hhnameb").as_text(), core::kCyan);
        // Kept for click_battle_log, which asks for the details of this battle by its id.
        m_battle_id = entry.member("id").as_int64();
        m_vs_label.set_text("VS", core::kYellow);
    } else {
        m_first_label.set_text(entry.member("name").as_text(), core::kYellow);
        m_second_label.set_text(entry.member("pk").as_text(), core::kCyan);
    }
}

// A battle id of 0 is how click_battle_log recognises a row without a battle. The selection mark
// is not touched here.
void SiegeListRow::clear() {
    for (core::OutlinedLabel* label : {&m_index_label, &m_first_label, &m_second_label, &m_vs_label}) {
        label->set_text({});
    }
    m_battle_id = 0;
}

// The order of this table sets the id ranges, since each list starts 100 higher than the one
// before. Row 3 gets the ids 3, 103 and 203, so reordering the entries would give rows the columns
// of another list.
void GuildSiegePanel::setup() {
    const std::pair<std::string_view, std::array<SiegeListRow, kRows>*> lists[] = {
        {"动画框_Varnhold行会", &m_signup_rows},
        {"动画框_Varnhold战役", &m_battle_log_rows},
        {"动画框_Varnhold战役1", &m_ranking_rows}};
    for (int i = 1; i <= kRows; ++i) {
        int base = 0;
        for (const auto& [canvas, rows] : lists) {
            // The whole distance is scaled at once, 33 * 3 + 4 = 103 for row 3, so rounding does
            // not add up from row to row.
            rows->at(row_of(i)).create(platform::SpriteCanvas(main_control(canvas)), base + i, dpi_scale(2),
                                       dpi_scale(33 * i + 4));
            base += 100;
        }
    }
    const platform::SpriteCanvas rewards(main_control("动画框_Varnhold"));
    for (int a = 1; a <= 6; ++a) {
        // Ids 601-606 for the first group, 611-614 for the second. The sixth cell starts at 45 * 5
        // + 11 = 236 and ends at 272, which leaves a gap before the second group at 300.
        core::ItemCell& cell = m_win_cells.at(row_of(a));
        cell.create(rewards, 600 + a, dpi_scale(45 * (a - 1) + 11), dpi_scale(100), dpi_scale(36),
                    dpi_scale(33));
        cell.restack();
    }
    for (int a = 1; a <= 4; ++a) {
        core::ItemCell& cell = m_one_cells.at(row_of(a));
        cell.create(rewards, 610 + a, dpi_scale(45 * (a - 1) + 300), dpi_scale(100), dpi_scale(36),
                    dpi_scale(33));
        cell.restack();
    }
    // Both groups of cells lie on this one canvas, so it is registered once, after all of them
    // exist.
    core::register_item_grid(rewards);
    m_list_mode = siege_signups;
    core::show_ui_background(rewards, 203);
    core::show_ui_picture(platform::PictureBox(main_control("图片框14")), 205);
    core::show_ui_background(platform::SpriteCanvas(main_control("动画框_Varnhold战役")), 204);
    core::show_ui_background(platform::SpriteCanvas(main_control("动画框_Varnhold行会")), 202);
    core::show_ui_background(platform::SpriteCanvas(main_control("动画框_Varnhold战役1")), 209);
}

// Takes over only the keys the section carries; the others keep their stored value and their
// label. A section that is not an object changes nothing.
void apply_siege_section(const core::JsonValue& section) {
    if (section.type() != core::json_object) {
        return;
    }
    core::JsonValue& info = state().info;
    // The record starts out empty and becomes an object here, before the first key is set.
    if (info.type() != core::json_object) {
        info.type(core::json_object);
    }
    GuildSiegePanel& panel = guild_siege_panel();
    // "hhsex" stands before "hhjob" and each redraws the avatar, so when both arrive the last
    // drawing uses both new values.
    static constexpr std::string_view kKeys[] = {"vhd_id", "vhd_name", "vhd_date", "hhusername", "one",
                                                 "win",    "star",     "hhsex",    "hhjob"};
    for (std::string_view key : kKeys) {
        core::JsonValue value = section.member(key);
        if (value.is_null()) {
            continue;
        }
        info.set_member(key, value.copy());
        const core::JsonValue stored = info.member(key);
        if (key == "vhd_name") {
            set_label("标签_贡献值18", stored.as_text());
        } else if (key == "vhd_date") {
            set_label("标签_贡献值15", stored.as_text());
        } else if (key == "star") {
            set_label("标签_贡献值20", stored.as_text());
        } else if (key == "hhusername") {
            set_label("标签_Varn城城主", stored.as_text());
            // Read from the section itself, because "userid" is not among the stored keys.
            // open_lord_profile later takes the id from this tag.
            main_control("标签_Varn城城主").set_tag(section.member("userid").as_text());
        } else if (key == "one") {
            // Group 2 is the row of four cells for "one", group 1 the row of six for "win".
            panel.show_rewards(stored.as_text(), 2);
        } else if (key == "win") {
            panel.show_rewards(stored.as_text(), 1);
        } else if (key == "hhsex") {
            panel.set_lord_avatar(0, false, stored.as_int64(), true);
        } else if (key == "hhjob") {
            panel.set_lord_avatar(stored.as_int64(), true, 0, false);
        }
    }
}

// Job and sex arrive as separate keys, so the flags say which of the two is new; the other keeps
// its stored value and the picture is chosen from both.
void GuildSiegePanel::set_lord_avatar(std::int64_t job, bool set_job, std::int64_t sex, bool set_sex) {
    SiegeState& s = state();
    if (set_job) {
        s.lord_job = job;
    }
    if (set_sex) {
        s.lord_sex = sex;
    }
    // A negative job is stored but leaves the picture as it was.
    if (s.lord_job < 0) {
        return;
    }
    // Sex 1 is the male picture, any other the female one; an unknown job
    // shows the warrior.
    const int picture = s.lord_job >= 1 && s.lord_job <= 3
                            ? core::avatar_picture_id(s.lord_job, s.lord_sex == 1 ? 1 : 2)
                            : 47;
    s.lord_picture = picture;
    core::show_ui_picture(platform::PictureBox(main_control("图片框12")), picture);
}

// The siege data is fetched at every opening, the sign-up list only at the first, so a later visit
// finds the page the player left. A null answer leaves page_opened unset, and the next opening
// tries again.
void GuildSiegePanel::open() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("hh", "vhd").text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    if (!state().page_opened) {
        state().page_opened = true;
        load_signups(0);
    }
}

void GuildSiegePanel::worship_lord() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("hh", "dayup").text());
    if (!answer.is_null()) {
        core::apply_answer_and_log(answer, core::kHintChannel);
    }
}

// Reloads with step 2, a value for which load_list does not move the page, so the player stays
// where he was and sees the new entry.
void GuildSiegePanel::apply_for_siege() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("hh", "vhdin").text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
    // The page of sign-ups the player was looking at, now with the new one.
    load_signups(2);
}

// Shared by the two lists that fetch each page with a request. The page parameter refers to the
// list's own counter, which must be moved before the request because it goes out as the "page"
// field.
void GuildSiegePanel::load_list(int step, int& page, std::array<SiegeListRow, kRows>& rows,
                                std::string_view action, SiegeListMode mode) {
    // Step 0 starts the list at page 1 and hands it the page buttons, 1 and -1 turn the page, and
    // any other value reloads the current one. Going back stops at page 1.
    if (step == 0) {
        page = 1;
        m_list_mode = mode;
    } else if (step == 1) {
        ++page;
    } else if (step == -1) {
        page = std::max(page - 1, 1);
    }
    // show_list writes only as many rows as there are entries, so without this a short page would
    // keep rows of the page before.
    for (SiegeListRow& row : rows) {
        row.clear();
    }
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("hh", action).field("type", 1).field("page", page).text());
    if (answer.is_null()) {
        --page;
        set_page_label(page);
        return;
    }
    set_page_label(page);
    // The counter already stands on the new page here, which show_list relies on for its
    // numbering.
    core::apply_answer_sections(answer);
}

void GuildSiegePanel::load_signups(int step) {
    load_list(step, m_signup_page, m_signup_rows, "loadsignlog", siege_signups);
}

void GuildSiegePanel::load_battle_log(int step) {
    load_list(step, m_battle_log_page, m_battle_log_rows, "loadpklog", siege_battle_log);
}

void GuildSiegePanel::show_list(const core::JsonValue& list, int page,
                                std::array<SiegeListRow, kRows>& rows) {
    // A page holds 12 entries; any further ones have no row.
    const std::int32_t shown = std::min<std::int32_t>(list.count(), kRows);
    for (std::int32_t i = 1; i <= shown; ++i) {
        // Entries are counted from 1 through all pages: the fifth entry of page 3 gets (3 - 1) *
        // 12 + 5 = 29.
        rows.at(row_of(i)).show(static_cast<std::int64_t>(page - 1) * kRows + i, list.element(i));
    }
}

void GuildSiegePanel::show_signups(const core::JsonValue& list) {
    show_list(list, m_signup_page, m_signup_rows);
}

void GuildSiegePanel::show_battle_log(const core::JsonValue& list) {
    show_list(list, m_battle_log_page, m_battle_log_rows);
}

// Fetches the board into the cache once and cuts the pages locally, so turning them needs no
// request.
void GuildSiegePanel::load_guild_ranking() {
    m_list_mode = siege_ranking;
    core::load_board(m_ranking_cache, core::BoardType::siege_guild_ranking);
    m_ranking_page = 1;
    const std::int32_t entries = m_ranking_cache.list.count();
    // Rounds up: 25 entries make 2 + 1 = 3 pages, 24 make 2, and an empty list 0.
    m_ranking_pages = entries / kRows + (entries % kRows != 0 ? 1 : 0);
    show_ranking_page(1);
}

// Visits all twelve rows and clears those past the end, so no clearing is needed beforehand. With
// 25 entries and first = 25, row 1 shows the last entry and rows 2-12 go blank.
void GuildSiegePanel::show_ranking_page(std::int64_t first) {
    set_label(kPageLabel, std::to_string(m_ranking_page) + "/" + std::to_string(m_ranking_pages));
    const core::JsonValue& list = m_ranking_cache.list;
    for (int i = 1; i <= kRows; ++i) {
        const std::int64_t n = first + i - 1;
        SiegeListRow& row = m_ranking_rows.at(row_of(i));
        if (n >= 1 && n <= list.count()) {
            row.show(n, list.element(static_cast<std::int32_t>(n)));
        } else {
            row.clear();
        }
    }
}

void GuildSiegePanel::turn_page(int step) {
    switch (m_list_mode) {
    case siege_signups:
        load_signups(step);
        break;
    case siege_battle_log:
        load_battle_log(step);
        break;
    case siege_ranking:
        // Past either end only the counter is put back, since the right page is already on screen:
        // on page 3 of 3 a step of 1 gives 4 and then 3 again. Moving to page 2 draws from (2 - 1)
        // * 12 + 1 = 13.
        m_ranking_page += step;
        if (m_ranking_page > m_ranking_pages) {
            m_ranking_page = m_ranking_pages;
        } else if (m_ranking_page < 1) {
            m_ranking_page = 1;
        } else {
            show_ranking_page(static_cast<std::int64_t>(m_ranking_page - 1) * kRows + 1);
        }
        break;
    default:
        break;
    }
}

void GuildSiegePanel::deselect_battle_log() {
    for (SiegeListRow& row : m_battle_log_rows) {
        row.deselect();
    }
    m_battle_log_selection = 0;
}

// A row's click only sets its mark, so all marks are removed first to keep a single selection. A
// click that hits no row therefore just clears the selection.
void GuildSiegePanel::click_battle_log(int x, int y) {
    deselect_battle_log();
    for (SiegeListRow& row : m_battle_log_rows) {
        const int id = row.click(x, y);
        if (id < 0) {
            continue;
        }
        // Takes the list offset off again: row id 105 becomes 5, and 0 stays free for no
        // selection.
        m_battle_log_selection = id - 100;
        // An empty row has battle id 0; it loses the mark it just got, and the detail box of an
        // earlier battle closes.
        if (row.battle_id() > 0) {
            request_battle_detail(row.battle_id());
        } else {
            row.deselect();
            main_control("外形框45").set_visible(false);
        }
        return;
    }
}

void GuildSiegePanel::request_battle_detail(std::int64_t id) {
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("hh", "pklog").field("id", id).text());
    if (!answer.is_null()) {
        core::apply_answer_sections(answer);
    }
}

// The box becomes visible last, once title and log are filled in. It is scrolled up because the
// text before it may have been left further down.
void GuildSiegePanel::show_battle_detail(const core::JsonValue& record) {
    set_label("标签_行会会长11", record.member("hhnamea").as_text() + " VS " +
                                     record.member("hhnameb").as_text() + " " +
                                     record.member("date").as_text());
    const platform::RichTextBox box(main_control("超级编辑框5"));
    core::show_tagged_text(box, record.member("log").as_text(), core::rtf_prologue());
    box.scroll_to_top();
    main_control("外形框45").set_visible(true);
}

// The text lists "id|count" pieces with "/" between them. "1001|2/1002|1/1001|3" gives two cells,
// 1001 with 5 and 1002 with 1.
void GuildSiegePanel::show_rewards(std::string_view text, int group) {
    // One cell per item: the stacks of one item in the text add up.
    std::vector<std::pair<std::string, std::int64_t>> stacks;
    for (std::string_view piece : platform::split_text(text, "/")) {
        const auto fields = platform::split_text(piece, "|");
        // Skips empty pieces and those whose id reads as 0. A piece without a count is still
        // taken, with count 0.
        if (fields.empty() || platform::text_to_int64(fields[0]) == 0) {
            continue;
        }
        const std::int64_t count = fields.size() > 1 ? platform::text_to_int64(fields[1]) : 0;
        const std::string item(fields[0]);
        // A linear search in a vector keeps the items in the order of the text, which is also the
        // order in which they take empty cells.
        auto found =
            std::find_if(stacks.begin(), stacks.end(), [&](const auto& s) { return s.first == item; });
        if (found == stacks.end()) {
            stacks.emplace_back(item, count);
        } else {
            found->second += count;
        }
    }
    for (const auto& [item, count] : stacks) {
        core::JsonValue record;
        record.type(core::json_object);
        record.set_member("id", core::JsonCodec::make_text(item));
        record.set_member("num", core::JsonCodec::make_text(platform::int64_to_text(count)));
        record.set_member("itemid", core::JsonCodec::make_text(item));
        put_reward(record, group);
    }
}

// A cell already holding the item wins, even when an empty one comes before it; otherwise the
// first empty cell is used, and with none left the record is dropped. A match replaces the cell's
// record and does not add to it, which is why show_rewards sums the stacks first.
void GuildSiegePanel::put_reward(const core::JsonValue& record, int group) {
    if (group != 1 && group != 2) {
        return;
    }
    const std::int64_t id = record.member("id").as_int64();
    core::ItemCell* first_empty = nullptr;
    bool matched = false;
    // One pass finds both candidates; the decision for the empty cell waits until every cell of
    // the group has been checked for a match.
    const auto place = [&](core::ItemCell& cell) {
        if (!first_empty && !cell.has_item()) {
            first_empty = &cell;
        }
        if (cell.item_id() == id) {
            cell.set_item(record);
            matched = true;
        }
    };
    if (group == 1) {
        std::for_each(m_win_cells.begin(), m_win_cells.end(), place);
    } else {
        std::for_each(m_one_cells.begin(), m_one_cells.end(), place);
    }
    if (!matched && first_empty) {
        first_empty->set_item(record);
    }
}

// Every cell gets the position, without stopping at a hit, so that the cell just left learns of it
// too.
void GuildSiegePanel::hover_rewards(int x, int y) {
    for (core::ItemCell& cell : m_win_cells) {
        cell.hover(x, y);
    }
    for (core::ItemCell& cell : m_one_cells) {
        cell.hover(x, y);
    }
}

void GuildSiegePanel::hover_signups(int x, int y) {
    for (SiegeListRow& row : m_signup_rows) {
        row.hover(x, y);
    }
}

void GuildSiegePanel::hover_battle_log(int x, int y) {
    for (SiegeListRow& row : m_battle_log_rows) {
        row.hover(x, y);
    }
}

// The button's caption is the state: it names the list a click leads to. With "战役日志" on it the
// battle log opens and the caption turns to "攻城行会", so changing these texts means changing the
// comparison too.
void GuildSiegePanel::toggle_siege_list() {
    main_control("动画框_Varnhold战役1").set_visible(false);
    const platform::Button button(main_control("按钮61"));
    const bool to_battle_log = button.caption() == "战役日志";
    button.set_caption(to_battle_log ? "攻城行会" : "战役日志");
    main_control("动画框_Varnhold战役").set_visible(to_battle_log);
    main_control("动画框_Varnhold行会").set_visible(!to_battle_log);
    if (to_battle_log) {
        load_battle_log(0);
    } else {
        load_signups(0);
    }
    main_control("外形框45").set_visible(false);
    set_page_label(1);
}

// Leaves the toggle button's caption alone, so the next toggle still goes by what it said before
// the ranking was opened.
void GuildSiegePanel::show_ranking_list() {
    main_control("动画框_Varnhold战役").set_visible(false);
    main_control("动画框_Varnhold行会").set_visible(false);
    main_control("动画框_Varnhold战役1").set_visible(true);
    load_guild_ranking();
}

void GuildSiegePanel::open_siege_page() {
    const core::JsonValue user = core::user_data();
    // Both conditions must hold to be turned away: a "met" of 0 with level 9 is refused, while
    // level 10 or a "met" other than 0 gets in.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() <= 9) {
        core::log_message("Varnhold10级后开放。", core::kHintChannel);
        return;
    }
    // The tab is shown before the request goes out, so the page is already up when the answer is
    // applied.
    core::show_main_tab(kSiegePage);
    open();
}

namespace {

// Keeps the clicked button disabled while the action sends its request, so a second click cannot
// send it twice. The button is fetched first and held, so the same one is enabled again
// afterwards.
void with_button_held(void (GuildSiegePanel::*action)()) {
    const platform::Control button = platform::event_source();
    button.set_disabled(true);
    (guild_siege_panel().*action)();
    button.set_disabled(false);
}

void open_lord_profile() {
    // Only a role the section named: an empty or broken tag opens nothing.
    const std::int64_t id = platform::text_to_int64(main_control("标签_Varn城城主").tag());
    if (id > 0) {
        core::show_player_profile_by_id(id);
    }
}

} // namespace

// The lambdas hold the panel by reference, which works because it is a static object that lives to
// the end of the program. Worship and sign-up go through with_button_held, as each sends an action
// for the player.
void bind_guild_siege_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    auto& panel = guild_siege_panel();
    bind_handler(window, "open_siege_page", [&panel] { panel.open_siege_page(); });
    bind_handler(window, "worship_siege_lord", [] { with_button_held(&GuildSiegePanel::worship_lord); });
    bind_handler(window, "apply_for_siege", [] { with_button_held(&GuildSiegePanel::apply_for_siege); });
    bind_handler(window, "toggle_siege_list", [&panel] { panel.toggle_siege_list(); });
    bind_handler(window, "show_siege_ranking", [&panel] { panel.show_ranking_list(); });
    bind_handler(window, "siege_previous_page", [&panel] { panel.turn_page(-1); });
    bind_handler(window, "siege_next_page", [&panel] { panel.turn_page(1); });
    bind_handler(window, "on_siege_rewards_mouse_moved",
                 [&panel](const platform::Event& event) { panel.hover_rewards(event.x, event.y); });
    bind_handler(window, "on_siege_signups_mouse_moved",
                 [&panel](const platform::Event& event) { panel.hover_signups(event.x, event.y); });
    bind_handler(window, "on_siege_battle_log_mouse_moved",
                 [&panel](const platform::Event& event) { panel.hover_battle_log(event.x, event.y); });
    bind_handler(window, "on_siege_battle_log_click",
                 [&panel](const platform::Event& event) { panel.click_battle_log(event.x, event.y); });
    bind_handler(window, "open_siege_lord_profile", open_lord_profile);
    // Closes only the detail box; the row's mark and the stored selection stay.
    bind_handler(window, "close_siege_battle_detail", [] { main_control("外形框45").set_visible(false); });
}

} // namespace social
