/*
 * Holds what list rows have in common: create_row() stores the place and makes the two marks and
 * the number label, and hover() then switches the focus mark with the pointer. create_row() must
 * come first, because the other methods rely on the canvas, origin and mark numbers it stores.
 */
#include "combat/list_row.h"

#include "core/display_scale.h"
#include "core/list_row_parts.h"

namespace combat {
namespace {

using core::dpi_scale;

constexpr int kFocusPicture = 134;
constexpr int kSelectionPicture = 132;

} // namespace

core::FontRecord list_row_font() {
    // "宋体" 9 at 100 %, grown with the display scale as every size the code sets.
    core::FontRecord font;
    font.size = dpi_scale(font.size);
    return font;
}

void ListRow::create_row(const platform::SpriteCanvas& canvas, int row_index, int x, int y) {
    // Canvas and origin are stored before create_label() runs below, since it reads them from the
    // members.
    m_canvas = canvas;
    m_row_index = row_index;
    m_x = x;
    m_y = y;
    m_focus_mark = core::row_mark(m_canvas, kFocusPicture, x, y, "焦点标志", 0);
    m_selection_mark = core::row_mark(m_canvas, kSelectionPicture, x, y, "选中标志", -1);
    create_label(m_number_label, 21);
}

void ListRow::create_label(core::OutlinedLabel& label, int offset) const {
    label.create(m_canvas, m_x + dpi_scale(offset) + 2, m_y + dpi_scale(7) + 1, "", std::nullopt,
                 std::nullopt, list_row_font());
    label.set_alignment(core::OutlinedLabel::align_centre);
}

bool ListRow::inside(int px, int py, int width, int height) const {
    return core::within_row(px, py, m_x, m_y, width, height);
}

int ListRow::hover(int x, int y) {
    if (inside(x, y, 255, 30)) {
        // m_focused remembers the last state, so the canvas is touched only when the pointer
        // enters or leaves.
        if (!m_focused) {
            m_focused = true;
            m_canvas.set_object_visible(m_focus_mark, true);
        }
        return 1;
    }
    if (m_focused) {
        m_focused = false;
        m_canvas.set_object_visible(m_focus_mark, false);
    }
    return 0;
}

void ListRow::hide_selection() const {
    m_canvas.set_object_visible(m_selection_mark, false);
}

void ListRow::show_selection() const {
    m_canvas.set_object_visible(m_selection_mark, true);
}

} // namespace combat
