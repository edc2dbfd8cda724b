#pragma once
// The HP bar of a fight scene: a fill picture zoomed to the ratio of the
// current value to the maximum, under a second bar picture, with
// "current/maximum" in outlined red letters above it. Nine objects of one
// sprite canvas; the owner keeps the bar as a member.

#include "platform/sprite_canvas.h"

#include <array>
#include <optional>

namespace combat {

class HpBarSprite {
public:
    // Builds the bar at (x, y), already scaled, and the text block above it;
    // with a layer, all nine objects go on it.
    void create(const platform::SpriteCanvas& canvas, int x, int y, std::optional<int> layer = std::nullopt);
    // Shows at the next set_current.
    void set_max(double maximum) { m_maximum = maximum; }
    double max() const { return m_maximum; }
    // Below 1 shows 0, above the maximum the maximum; redraws fill and text.
    void set_current(double value);
    double current() const { return m_current_value; }
    // Gives all nine objects the canvas's automatic move by (dx, dy), the
    // move the figure carrying the bar makes.
    void advance_by(int dx, int dy) const;

    const platform::SpriteCanvas& canvas() const { return m_canvas; }
    // 0 the fill (ui picture 41), 1 the second bar picture (ui picture 42).
    const std::array<int, 2>& bar_objects() const { return m_bar_objects; }
    // 0 to 5 the outline copies, 6 the text.
    const std::array<int, 7>& text_objects() const { return m_text_objects; }
    int text_shift() const { return m_text_shift; }

private:
    platform::SpriteCanvas m_canvas;
    std::array<int, 2> m_bar_objects{};
    std::array<int, 7> m_text_objects{};
    // x of the fill minus x of each text object, at creation.
    std::array<int, 7> m_text_offsets{};
    double m_maximum = 0;
    double m_current_value = 0;
    int m_bar_x = 0;
    int m_bar_y = 0;
    int m_text_x = 0;
    int m_text_y = 0;
    int m_text_shift = 0;
};

} // namespace combat
