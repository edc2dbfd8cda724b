/*
 * Draws a progress bar on a sprite canvas as nested rectangles. Creating it stores the place and
 * fill colour and paints the frame once; each new value then repaints only the inside.
 */
#include "core/drawn_progress_bar.h"

#include <algorithm>
#include <cmath>

namespace core {
namespace {

constexpr std::uint32_t kFrame = 0x41352D;
constexpr std::uint32_t kTrough = 0x291E17;

} // namespace

void DrawnProgressBar::draw(int pen_width, int brush, std::uint32_t pen, std::uint32_t brush_colour, int left,
                            int top, int right, int bottom) const {
    m_canvas.set_pen_width(pen_width);
    m_canvas.set_brush_kind(brush);
    m_canvas.set_pen_colour(pen);
    m_canvas.set_brush_colour(brush_colour);
    m_canvas.draw_rectangle(left, top, right, bottom);
}

void DrawnProgressBar::create(const platform::SpriteCanvas& canvas, int x, int y, int width, int height,
                              std::uint32_t fill) {
    m_canvas = canvas;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_fill = fill;
    draw(1, 0, kFrame, kFrame, x, y, x + width, y + height);
    draw(1, 1, 0x000000, 0x000000, x + 1, y + 1, x + width - 1, y + height - 1);
    draw(1, 1, kTrough, kTrough, x + 2, y + 2, x + width - 2, y + height - 2);
}

void DrawnProgressBar::set(double value, double max) {
    // The trough is repainted first, so a shorter fill leaves nothing of a longer one behind.
    draw(1, 1, kTrough, kTrough, m_x + 2, m_y + 2, m_x + m_width - 2, m_y + m_height - 2);
    // Written as a negation so that a NaN maximum also ends here, with the bar left empty.
    if (!(max > 0) || std::isnan(value)) {
        return;
    }
    value = std::clamp(value, 0.0, max);
    // The border takes 2 pixels on each side: at width 104, 30 of 120 fills 25 of 100 pixels.
    const int length = static_cast<int>(value / max * (m_width - 4));
    if (length <= 0) {
        return;
    }
    draw(1, 1, m_fill, m_fill, m_x + 2, m_y + 2, m_x + 2 + length, m_y + m_height - 2);
}

} // namespace core
