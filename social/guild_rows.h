#pragma once
// The rows of the guild page's three lists, drawn on sprite canvases: a row
// of the list of all guilds (with its apply button), and a row of the own
// guild's members or applicants (with the accept and reject buttons of an
// applicant). Rows are built once and then only shown or cleared.

#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <cstdint>

namespace social {

class GuildListRow {
public:
    // (x, y): the row's top-left on the canvas, already scaled.
    void create(const platform::SpriteCanvas& canvas, int row_index, int x, int y);
    // Shows the focus mark while (x, y) lies inside the row; 1 inside.
    int hover(int x, int y);
    // `index`: the entry's position in the whole list.
    void show(std::int64_t index, const core::JsonValue& entry);
    void clear();

    std::int64_t guild_id() const { return m_guild_id; }
    const core::JsonValue& entry() const { return m_entry; }
    bool hovered() const { return m_hovered; }
    int focus_mark() const { return m_focus_mark; }
    int level_badge() const { return m_level_badge; }
    int badge_picture() const { return m_badge_picture; }
    const platform::Button& apply_button() const { return m_apply_button; }
    const core::OutlinedLabel& index_label() const { return m_index_label; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::OutlinedLabel& members_label() const { return m_members_label; }
    const core::OutlinedLabel& leader_label() const { return m_leader_label; }
    const core::OutlinedLabel& supplies_label() const { return m_supplies_label; }
    const core::OutlinedLabel& join_level_label() const { return m_join_level_label; }

private:
    platform::SpriteCanvas m_canvas;
    int m_focus_mark = 0;
    int m_row_index = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_hovered = false;
    core::JsonValue m_entry;
    core::OutlinedLabel m_index_label;
    core::OutlinedLabel m_name_label;
    int m_level_badge = 0;
    int m_badge_picture = 0; // the ui picture the badge shows, 0 none yet
    core::OutlinedLabel m_members_label;
    core::OutlinedLabel m_leader_label;
    core::OutlinedLabel m_supplies_label;
    core::OutlinedLabel m_join_level_label;
    platform::Button m_apply_button;
    std::int64_t m_guild_id = 0;
};

class GuildMemberRow {
public:
    enum Kind : int { member = 2, applicant = 3 };

    void create(const platform::SpriteCanvas& canvas, int row_index, int x, int y, int kind);
    int hover(int x, int y);
    void deselect();
    // Shows the selection mark and gives the row index when (x, y) lies
    // inside the row; -1 outside.
    int select_at(int x, int y);
    void show(std::int64_t index, const core::JsonValue& entry);
    void clear();

    // The player the row shows (a member's "id", an applicant's "userid").
    std::int64_t user_id() const { return m_member_id; }
    // False once cleared: the row shows nobody.
    bool filled() const { return m_filled; }
    const core::JsonValue& entry() const { return m_entry; }
    int kind() const { return m_kind; }
    bool hovered() const { return m_hovered; }
    bool selected() const;
    int focus_mark() const { return m_focus_mark; }
    int selection_mark() const { return m_selection_mark; }
    const platform::Button& accept_button() const { return m_accept_button; }
    const platform::Button& reject_button() const { return m_reject_button; }
    const core::OutlinedLabel& index_label() const { return m_index_label; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::OutlinedLabel& level_label() const { return m_level_label; }
    const core::OutlinedLabel& offer_label() const { return m_offer_label; }
    const core::OutlinedLabel& role_label() const { return m_role_label; }
    const core::OutlinedLabel& time_label() const { return m_time_label; }

private:
    bool inside(int x, int y) const;

    platform::SpriteCanvas m_canvas;
    int m_selection_mark = 0;
    int m_focus_mark = 0;
    int m_row_index = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_hovered = false;
    core::JsonValue m_entry;
    core::OutlinedLabel m_index_label;
    core::OutlinedLabel m_name_label;
    core::OutlinedLabel m_level_label;
    core::OutlinedLabel m_offer_label;
    core::OutlinedLabel m_role_label;
    core::OutlinedLabel m_time_label;
    platform::Button m_accept_button;
    platform::Button m_reject_button;
    int m_kind = member;
    std::int64_t m_member_id = 0;
    bool m_filled = false;
};

} // namespace social
