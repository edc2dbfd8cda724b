#pragma once
// What the escort list and the boss list rows share: the row's place on
// its canvas, the focus mark shown while the pointer is over the row, the
// selection mark, and the outlined label with the row's list position.

#include "core/globals.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

namespace combat {

class ListRow {
public:
    // Shows the focus mark while (x, y) lies in the row's 255 x 30 box;
    // 1 inside, else 0.
    int hover(int x, int y);
    void hide_selection() const;

    int row_index() const { return m_row_index; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    bool focused() const { return m_focused; }
    int focus_mark() const { return m_focus_mark; }
    int selection_mark() const { return m_selection_mark; }
    const core::OutlinedLabel& number_label() const { return m_number_label; }

protected:
    // The marks (hidden) and the centred position label; (x, y) comes scaled.
    void create_row(const platform::SpriteCanvas& canvas, int row_index, int x, int y);
    // A centred label of the row's font, `offset` scaled pixels right of the
    // row's origin.
    void create_label(core::OutlinedLabel& label, int offset) const;
    // x < px < x + width and y < py < y + height, the sizes scaled.
    bool inside(int px, int py, int width, int height) const;
    void show_selection() const;

    platform::SpriteCanvas m_canvas;
    int m_row_index = 0;
    int m_x = 0;
    int m_y = 0;
    int m_focus_mark = 0;
    int m_selection_mark = 0;
    bool m_focused = false;
    core::OutlinedLabel m_number_label;
};

// The font of the rows', the escort scene's and the city cards' outlined
// labels.
core::FontRecord list_row_font();

} // namespace combat
