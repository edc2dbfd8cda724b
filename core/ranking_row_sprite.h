#pragma once
// One row of a top-10 board of players on a sprite canvas: rank badge, job
// and sex icon, name with level, the board's value and a share bar that
// compares the row's value with the value of the board's first row.

#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <functional>

namespace core {

// The boards that have such rows.
enum RankingBoardKind : int {
    board_illusion_realm = 1,
    board_world_boss = 2,
    board_mentor = 3,
    board_altar = 4,
    board_secret_realm = 5,
};

// Each owner panel keeps its board maximum (the value of its first row),
// offered through its subsystem's services; row 1 writes it, every row
// reads it.

// The ui package entry of the icon of a job and sex.
int job_sex_icon_picture(std::int64_t job, std::int64_t sex);

// The ui package entry of the avatar of a job and sex (43 to 48): the cards
// of players on the arena, tower, city and market pages.
int avatar_picture_id(std::int64_t job, std::int64_t sex);

// The server number shown for a zone: the zone itself on server 1, else the
// zone less 100 times the server number.
std::int64_t display_server_number(std::int64_t zone);

class RankingRowSprite {
public:
    // The longest share bar, in unscaled pixels.
    static constexpr int kBarLength = 198;

    // Row `row_number` (1 to 10) of board `kind` at (x, y), scaled by the owner.
    void create(int kind, const platform::SpriteCanvas& canvas, int row_number, int x, int y);
    void set_job_icon(std::int64_t job, std::int64_t sex);
    void draw_share_bar(std::int64_t value);
    // Shows one entry of the board list; an entry without a name changes nothing.
    void fill(const JsonValue& entry);
    // 1 when the point lies on the badge (and the player's profile was
    // asked for), else 0.
    int click(int x, int y) const;

    int row_number() const { return m_row_number; }
    int badge() const { return m_badge; }
    int job_icon() const { return m_job_icon; }
    const OutlinedLabel& name_label() const { return m_name_label; }
    const OutlinedLabel& value_label() const { return m_value_label; }
    const JsonValue& record() const { return m_record; }
    // The width of the bar last drawn, unscaled.
    int bar_width() const { return m_bar_width; }

private:
    int m_x = 0;
    int m_y = 0;
    int m_row_number = 0;
    platform::SpriteCanvas m_canvas;
    int m_badge = 0;
    int m_job_icon = 0;
    OutlinedLabel m_name_label;
    OutlinedLabel m_value_label;
    std::array<std::uint32_t, 10> m_bar_colours{};
    JsonValue m_record;
    int m_kind = 0;
    int m_bar_width = 0;
};

} // namespace core
