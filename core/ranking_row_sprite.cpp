/*
 * Draws one board row and keeps its share bar in proportion to the board's first row. create comes
 * first: it stores the canvas, position, kind and row number that the other methods rely on. fill
 * then keeps a copy of the entry for click, sets the icon and labels and redraws the bar. The
 * maximum is shared by the rows through the owner panel, so row 1 has to be filled before the
 * others for their bars to measure against the new value.
 */
#include "core/ranking_row_sprite.h"

#include "core/display_scale.h"
#include "core/globals.h"
#include "core/markup_colours.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/server_data.h"
#include "core/services/combat.h"
#include "core/services/economy.h"
#include "core/services/shell.h"
#include "core/services/social.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/text_number.h"

#include <algorithm>
#include <string>

namespace core {
namespace {

// One colour per row, picked in draw_share_bar by the row number less 1.
constexpr std::array<std::uint32_t, 10> kBarColours{0x840FA1, 0x0F0F89, 0x165A06, 0x3D4509, 0x9D6D09,
                                                    0x808000, 0x914848, 0x73350E, 0x4D3413, 0x4D392A};
constexpr std::uint32_t kBarGroove = 0x291E17;

// The board maximum of the panel that owns boards of `kind`, stored first
// when `set` is true; 0 for an unknown kind or an owner not yet registered.
std::int64_t board_maximum(int kind, std::int64_t value, bool set) {
    switch (kind) {
    case board_illusion_realm:
        return combat_services().illusion_realm_panel.board_maximum(value, set);
    case board_world_boss:
        return combat_services().world_boss_panel.board_maximum(value, set);
    case board_mentor:
        return social_services().mentor_panel.board_maximum(value, set);
    case board_altar:
        return economy_services().altar_panel.bar_maximum(value, set);
    case board_secret_realm:
        return combat_services().secret_realm_panel.board_maximum(value, set);
    default:
        return 0;
    }
}

} // namespace

// Jobs other than 1 and 2 share the last pair, and a sex other than 2 takes the lower number of
// its pair: job 3 with sex 0 gives 113.
int job_sex_icon_picture(std::int64_t job, std::int64_t sex) {
    const bool female = sex == 2;
    if (job == 1) {
        return female ? 116 : 115;
    }
    if (job == 2) {
        return female ? 112 : 111;
    }
    return female ? 114 : 113;
}

// Falls back in the same way as job_sex_icon_picture: job 1 with sex 2 gives 48, job 9 with sex 1
// gives 45.
int avatar_picture_id(std::int64_t job, std::int64_t sex) {
    const bool female = sex == 2;
    if (job == 1) {
        return female ? 48 : 47;
    }
    if (job == 2) {
        return female ? 44 : 43;
    }
    return female ? 46 : 45;
}

// On server 3, zone 305 shows as 305 - 300 = 5. The result is not clamped, so zone 12 there gives
// -288.
std::int64_t display_server_number(std::int64_t zone) {
    const std::int64_t server = server_data().server_number;
    if (server == 1) {
        return zone;
    }
    return zone - server * 100;
}

void RankingRowSprite::create(int kind, const platform::SpriteCanvas& canvas, int row_number, int x, int y) {
    m_kind = kind;
    m_canvas = canvas;
    m_row_number = row_number;
    m_x = x;
    m_y = y;

    // The bar's groove: an outer frame, a black frame inside it, and the
    // dark groove the bar fills.
    const int left = x + dpi_scale(43);
    const int top = y + dpi_scale(22);
    const int right = x + dpi_scale(245);
    const int bottom = y + dpi_scale(32);
    m_canvas.set_brush_kind(0);
    m_canvas.set_pen_colour(0x41352D);
    m_canvas.draw_rectangle(left, top, right, bottom);
    m_canvas.set_brush_kind(1);
    m_canvas.set_pen_colour(0);
    // The insets are added after scaling, so each frame stays one pixel wide at every display
    // scale.
    m_canvas.draw_rectangle(left + 1, top + 1, right - 1, bottom - 1);
    m_canvas.set_brush_kind(1);
    m_canvas.set_brush_colour(kBarGroove);
    m_canvas.set_pen_colour(kBarGroove);
    m_canvas.draw_rectangle(left + 2, top + 2, right - 2, bottom - 2);

    m_name_label.create(m_canvas, x + dpi_scale(42), y + dpi_scale(4), {}, kYellow);

    m_badge = m_canvas.create_object(0, x, y, true);
    zoom_to_display(m_canvas, m_badge);
    m_canvas.set_picture(
        m_badge, load_pack_resource(row_number == 1 ? 117 : (row_number <= 3 ? 119 : 120), kUiPackage));

    m_job_icon = m_canvas.create_object(0, x + dpi_scale(3), y + dpi_scale(3), true);
    zoom_to_display(m_canvas, m_job_icon);

    m_value_label.create(m_canvas, x + dpi_scale(240), y + dpi_scale(4), {}, kGreen);
    m_value_label.set_alignment(OutlinedLabel::align_end);

    // Set before the first draw, which looks up the row's colour even for a bar of width 0.
    m_bar_colours = kBarColours;
    draw_share_bar(0);
}

void RankingRowSprite::set_job_icon(std::int64_t job, std::int64_t sex) {
    m_canvas.set_picture(m_job_icon, load_pack_resource(job_sex_icon_picture(job, sex), kUiPackage));
}

// Reads the maximum at the time of drawing, so a bar drawn before row 1 stored a new value keeps
// its old proportion until it is drawn again. A value of 50 against a maximum of 200 gives 50 /
// 200 * 198 = 49.5, cut to 49.
void RankingRowSprite::draw_share_bar(std::int64_t value) {
    const std::int64_t total = board_maximum(m_kind, 0, false);
    int width = 0;
    // A maximum of 0, as for an unknown kind, leaves the bar empty instead of dividing by zero.
    if (total != 0) {
        const double share = static_cast<double>(value) / static_cast<double>(total) * kBarLength;
        // Clamped while still a double: a row above the first one's value stops at the full
        // length, a negative share at 0, and the cast stays within int.
        width = static_cast<int>(std::clamp(share, 0.0, static_cast<double>(kBarLength)));
    }
    m_bar_width = width;

    // The groove first: a shorter bar must not leave the end of a longer
    // one standing.
    m_canvas.set_brush_kind(1);
    m_canvas.set_brush_colour(kBarGroove);
    m_canvas.set_pen_colour(kBarGroove);
    m_canvas.draw_rectangle(m_x + dpi_scale(43) + 2, m_y + dpi_scale(22) + 2, m_x + dpi_scale(245) - 2,
                            m_y + dpi_scale(32) - 2);

    // A row number outside 1 to 10 takes the colour of the nearest end instead of indexing past
    // the array.
    const std::size_t colour_index = static_cast<std::size_t>(std::clamp(m_row_number, 1, 10) - 1);
    const std::uint32_t colour = m_bar_colours[colour_index];
    m_canvas.set_brush_kind(1);
    m_canvas.set_brush_colour(colour);
    m_canvas.set_pen_colour(colour);
    // The width is unscaled, so the offset of 45 is added before scaling. A full bar ends at
    // dpi_scale(198 + 45), which is the groove's inner edge when scaling changes nothing.
    m_canvas.draw_rectangle(m_x + dpi_scale(45), m_y + dpi_scale(22) + 2, m_x + dpi_scale(width + 45),
                            m_y + dpi_scale(32) - 2);
}

void RankingRowSprite::fill(const JsonValue& entry) {
    m_record = entry.copy();
    const std::string name = entry.member("name").as_text();
    if (name.empty()) {
        return;
    }
    set_job_icon(entry.member("job").as_int64(), entry.member("sex").as_int64());

    std::string name_text = name;
    if (m_kind != board_world_boss) {
        name_text += "（" + record_level_text(entry) + "）";
    }
    m_name_label.set_text(name_text);

    std::int64_t value = 0;
    std::string value_text;
    switch (m_kind) {
    case board_illusion_realm:
        value = entry.member("hj_top").as_int64();
        value_text = "第" + platform::int64_to_text(value) + "层";
        break;
    case board_world_boss:
        // The bar compares hp alone; num appears only in the label.
        value = entry.member("hp").as_int64();
        value_text = platform::int64_to_text(entry.member("num").as_int64()) + "次/" +
                     group_digits_by_four(platform::int64_to_text(value)) + "伤害";
        break;
    case board_mentor:
        value = entry.member("csnum").as_int64();
        value_text = "徒弟:" + platform::int64_to_text(value) + "人";
        break;
    case board_altar:
        value = entry.member("exp").as_int64();
        value_text = platform::int64_to_text(value) + "进度";
        break;
    case board_secret_realm:
        value = entry.member("mj_top").as_int64();
        value_text = "第" + platform::int64_to_text(value) + "层";
        break;
    default:
        break;
    }
    if (m_kind >= board_illusion_realm && m_kind <= board_secret_realm) {
        // Row 1 stores its value before its own bar is drawn, so a positive value fills that bar
        // completely. An unknown kind skips this and the label, and its bar stays empty.
        if (m_row_number == 1) {
            board_maximum(m_kind, value, true);
        }
        m_value_label.set_text(value_text);
    }
    draw_share_bar(value);
}

// The comparisons are strict, so a point exactly on the badge's edge does not count.
int RankingRowSprite::click(int x, int y) const {
    const bool on_badge = x > m_x && y > m_y && x < m_x + dpi_scale(40) && y < m_y + dpi_scale(40);
    if (!on_badge) {
        return 0;
    }
    // A userid below 1 falls back to the entry's id member; the click returns 1 with either.
    std::int64_t id = m_record.member("userid").as_int64();
    if (id < 1) {
        id = m_record.member("id").as_int64();
    }
    show_player_profile_by_id(id);
    return 1;
}

} // namespace core
