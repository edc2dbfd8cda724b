#pragma once
// What the lists drawn on a sprite canvas of the character pages share
// (nobility board, titles, achievements): the page number clamped into the
// list with its "page/pages" caption, and the markers of a row.

#include "platform/sprite_canvas.h"

#include <cstdint>
#include <string>

namespace character {

struct ListPage {
    // 0 only for an empty list.
    std::int64_t page = 0;
    std::int64_t pages = 0;
    // Position (from 1) in the list of the first row of the page.
    std::int64_t first_position(int rows_per_page) const { return (page - 1) * rows_per_page + 1; }
    std::string caption() const;
};

// `wanted` raised to 1, then lowered to the page count (the element count
// over the rows per page, rounded up): an empty list shows page 0 of 0, and
// a turn past either end stays on the end page.
ListPage clamp_list_page(std::int64_t wanted, std::int64_t count, int rows_per_page);

// The focus marker of a 730 x 30 row at (x, y) (scaled): shown while the
// pointer is inside, the edges excluded.
class RowFocus {
public:
    void create(const platform::SpriteCanvas& canvas, int x, int y);
    // 1 when the point is inside the row; shows or hides the marker as the
    // pointer comes and goes.
    int hover(int x, int y);

    int marker() const { return m_marker; }
    bool hovered() const { return m_hovered; }

private:
    platform::SpriteCanvas m_canvas;
    int m_x = 0;
    int m_y = 0;
    int m_marker = 0;
    bool m_hovered = false;
};

} // namespace character
