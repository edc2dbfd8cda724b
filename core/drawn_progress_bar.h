#pragma once
// A progress bar drawn on the surface of a sprite canvas (not as objects):
// a frame, a dark trough and a fill from the left, with the canvas's own
// pen and brush settings.

#include "platform/sprite_canvas.h"

#include <cstdint>

namespace core {

class DrawnProgressBar {
public:
    // Stores the place (canvas pixels, scaled by the caller) and the fill
    // colour (0xBBGGRR) and draws the empty bar.
    void create(const platform::SpriteCanvas& canvas, int x, int y, int width, int height,
                std::uint32_t fill);
    // The fill for value of max, held between empty and full; a max of 0 or
    // less shows the bar empty.
    void set(double value, double max);
    // For later `set` calls; nothing is redrawn.
    void set_colour(std::uint32_t colour) { m_fill = colour; }

    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t fill_colour() const { return m_fill; }

private:
    void draw(int pen_width, int brush, std::uint32_t pen, std::uint32_t brush_colour, int left, int top,
              int right, int bottom) const;

    platform::SpriteCanvas m_canvas;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    std::uint32_t m_fill = 0;
};

} // namespace core
