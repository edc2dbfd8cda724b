/*
 * Draws the entries of the guild lists as rows on a sprite canvas, each made of text labels, marks
 * and copies of template buttons. A row is built once by create, which fixes its place and parts;
 * after that, show and clear only change texts, pictures and visibility as pages turn. The kind
 * given to create decides which parts a member or applicant row has and which fields show reads
 * later. Ids are written into button tags, so a button names the guild or player of its row.
 */
#include "social/guild_rows.h"

#include "core/control_copy.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "social/guild_record.h"
#include "social/row_parts.h"

#include <initializer_list>
#include <string>

namespace social {
namespace {

using core::dpi_scale;

// Makes a row's own button from a template control of the main window. Without that template it
// gives an empty Button; otherwise the copy stays hidden until show has an entry to put beside it.
platform::Button template_copy(std::string_view name, int x, int y) {
    const platform::Window window = platform::find_window(core::kMainWindowName);
    if (!window.has_control(name)) {
        return {};
    }
    // The copy keeps the template's size and font as the window's scaling
    // left them; hidden until a row shows an entry.
    const platform::Button copy(core::place_template_copy(window.control(name), x, y));
    copy.set_visible(false);
    return copy;
}

std::string number(const core::JsonValue& entry, std::string_view key) {
    return platform::int64_to_text(entry.member(key).as_int64());
}

} // namespace

// x and y arrive scaled, so only the column offsets go through dpi_scale; the added 1 and 2 stay
// fixed pixels. With a scale of 1 and x = 2, the name label starts at 2 + 119 + 2 = 123.
void GuildListRow::create(const platform::SpriteCanvas& canvas, int row_index, int x, int y) {
    m_canvas = canvas;
    m_row_index = row_index;
    m_x = x;
    m_y = y;
    m_apply_button = template_copy("按钮_申请加入", x + dpi_scale(662), y + dpi_scale(9));
    m_focus_mark = row_mark(canvas, 134, x, y, "焦点标志", 0);
    const int text_y = y + dpi_scale(7) + 1;
    row_text(m_index_label, canvas, x + dpi_scale(27) + 2, text_y);
    row_text(m_name_label, canvas, x + dpi_scale(119) + 2, text_y);
    row_text(m_members_label, canvas, x + dpi_scale(294) + 2, text_y);
    row_text(m_leader_label, canvas, x + dpi_scale(395) + 2, text_y);
    row_text(m_supplies_label, canvas, x + dpi_scale(510) + 2, text_y);
    row_text(m_join_level_label, canvas, x + dpi_scale(608) + 2, text_y);
    m_level_badge = canvas.create_object(0, x + dpi_scale(201) + 2, y + dpi_scale(7), false, "等级");
    core::zoom_to_display(canvas, m_level_badge);
}

// The canvas is touched only when the pointer enters or leaves the row. The row must therefore
// also be told of positions outside it, or its focus mark would stay on.
int GuildListRow::hover(int x, int y) {
    const bool inside = within_row(x, y, m_x, m_y, 730, 30);
    if (inside != m_hovered) {
        m_hovered = inside;
        m_canvas.set_object_visible(m_focus_mark, inside);
    }
    return inside ? 1 : 0;
}

// Keeps its own copy of the entry, so entry() does not depend on the caller's list. Rows are
// reused from page to page, so every label is written anew here.
void GuildListRow::show(std::int64_t index, const core::JsonValue& entry) {
    m_entry = entry.copy();
    m_guild_id = entry.member("id").as_int64();
    m_index_label.set_text(platform::int64_to_text(index), core::kWhite);
    m_name_label.set_text(entry.member("name").as_text(), core::kCyan);
    m_canvas.set_object_visible(m_level_badge, true);
    // A level the badges do not cover keeps the picture shown before.
    if (const std::int64_t level = entry.member("lvl").as_int64(); level >= 1 && level <= 20) {
        // Level 1 gives picture 141 and level 20 gives 160.
        m_badge_picture = 140 + static_cast<int>(level);
        m_canvas.set_picture(m_level_badge, core::load_pack_resource(m_badge_picture, core::kUiPackage));
    }
    m_apply_button.set_visible(true);
    // The tag has to follow the entry, because the same button serves another guild once the page
    // turns.
    m_apply_button.set_tag(platform::int64_to_text(m_guild_id));
    // Members in front, limit behind: a "user" of 12 and an "alluser" of 50 show as "12/50".
    m_members_label.set_text(number(entry, "user") + "/" + number(entry, "alluser"), core::kYellow);
    m_leader_label.set_text(entry.member("username").as_text(), core::kCyan);
    m_supplies_label.set_text(number(entry, "offer"), core::kCyan);
    m_join_level_label.set_text(number(entry, "sqlvl") + "级", core::kRose);
}

// Only what is visible goes away. guild_id() and entry() still give the last guild shown, so they
// do not tell whether the row is empty.
void GuildListRow::clear() {
    for (core::OutlinedLabel* label : {&m_index_label, &m_name_label, &m_members_label, &m_leader_label,
                                       &m_supplies_label, &m_join_level_label}) {
        label->set_text({});
    }
    m_canvas.set_object_visible(m_level_badge, false);
    m_apply_button.set_visible(false);
}

// Members get the offer and role columns, applicants the two buttons instead. The kind is stored
// because show and clear branch on it too.
void GuildMemberRow::create(const platform::SpriteCanvas& canvas, int row_index, int x, int y, int kind) {
    m_canvas = canvas;
    m_kind = kind;
    m_row_index = row_index;
    m_x = x;
    m_y = y;
    if (kind == applicant) {
        // The row index is only a first tag; show replaces it with the applicant's user id.
        const std::string tag = std::to_string(row_index);
        m_accept_button = template_copy("按钮_申请加入1", x + dpi_scale(400), y + dpi_scale(11));
        m_accept_button.set_tag(tag);
        m_reject_button = template_copy("按钮_申请加入2", x + dpi_scale(460), y + dpi_scale(11));
        m_reject_button.set_tag(tag);
    }
    m_focus_mark = row_mark(canvas, 173, x, y, "焦点标志", 0);
    m_selection_mark = row_mark(canvas, 171, x, y, "选中标志", -1);
    const int text_y = y + dpi_scale(5) + 1;
    row_text(m_index_label, canvas, x + dpi_scale(27) + 2, text_y);
    row_text(m_name_label, canvas, x + dpi_scale(106) + 2, text_y);
    row_text(m_level_label, canvas, x + dpi_scale(188) + 2, text_y);
    if (kind == member) {
        row_text(m_offer_label, canvas, x + dpi_scale(273) + 2, text_y);
        row_text(m_role_label, canvas, x + dpi_scale(354) + 2, text_y);
    }
    // Applicant rows have no offer and role columns, so their time column moves left from 450 to
    // 302.
    row_text(m_time_label, canvas, x + dpi_scale(kind == member ? 450 : 302) + 2, text_y);
}

bool GuildMemberRow::inside(int x, int y) const {
    return within_row(x, y, m_x, m_y, 520, 26);
}

int GuildMemberRow::hover(int x, int y) {
    const bool in = inside(x, y);
    if (in != m_hovered) {
        m_hovered = in;
        m_canvas.set_object_visible(m_focus_mark, in);
    }
    return in ? 1 : 0;
}

void GuildMemberRow::deselect() {
    m_canvas.set_object_visible(m_selection_mark, false);
}

// The mark's visibility on the canvas is the selection itself; there is no second flag to keep in
// step with it.
bool GuildMemberRow::selected() const {
    return m_canvas.object_visible(m_selection_mark);
}

// Marks this row only and leaves the others alone, so a caller that wants a single selection must
// deselect the rest first. A cleared row can be marked as well; filled() tells the two cases
// apart.
int GuildMemberRow::select_at(int x, int y) {
    if (!inside(x, y)) {
        return -1;
    }
    m_canvas.set_object_visible(m_selection_mark, true);
    return m_row_index;
}

// Fills the columns both kinds share, then the member part returns early and the rest is for
// applicants.
void GuildMemberRow::show(std::int64_t index, const core::JsonValue& entry) {
    m_entry = entry.copy();
    m_filled = true;
    m_index_label.set_text(platform::int64_to_text(index), core::kWhite);
    m_name_label.set_text(entry.member("name").as_text(), core::kCyan);
    m_level_label.set_text(core::record_level_text(entry), core::kCyan);
    if (m_kind == member) {
        m_member_id = entry.member("id").as_int64();
        // The role comes from comparing the name with the guild record, not from the entry. The
        // record must be up to date before the rows are shown, and a later change of leader
        // appears only after another show.
        switch (guild_role_of(entry.member("name").as_text())) {
        case GuildRole::leader:
            m_role_label.set_text("会长", core::kOrange);
            break;
        case GuildRole::vice_leader:
            m_role_label.set_text("副会长", 0xC080FF);
            break;
        case GuildRole::member:
            m_role_label.set_text("成员", core::kWhite);
            break;
        }
        m_offer_label.set_text(number(entry, "useroffer") + "/" + number(entry, "alloffer"), core::kRose);
        m_time_label.set_text(entry.member("guajitime").as_text(), core::kSilver);
        return;
    }
    // An applicant's player id is under "userid", a member's under "id"; user_id() hides the
    // difference.
    m_member_id = entry.member("userid").as_int64();
    m_time_label.set_text(entry.member("date").as_text(), core::kSilver);
    const std::string tag = platform::int64_to_text(m_member_id);
    for (const platform::Button& button : {m_accept_button, m_reject_button}) {
        button.set_visible(true);
        button.set_tag(tag);
    }
}

// m_filled is what marks the row as empty, since user_id() and entry() keep the last person.
void GuildMemberRow::clear() {
    m_filled = false;
    for (core::OutlinedLabel* label :
         {&m_index_label, &m_name_label, &m_level_label, &m_offer_label, &m_role_label, &m_time_label}) {
        label->set_text({});
    }
    if (m_kind == applicant) {
        for (const platform::Button& button : {m_accept_button, m_reject_button}) {
            // Emptied so that a hidden button no longer names the previous applicant.
            button.set_tag({});
            button.set_visible(false);
        }
    }
}

} // namespace social
