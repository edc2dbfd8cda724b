/*
 * Clamps page numbers into a list and shows a row's focus marker while the pointer is over it.
 * RowFocus needs create before hover, which uses the position and marker stored there.
 */
#include "character/drawn_list.h"

#include "core/display_scale.h"
#include "core/list_row_parts.h"
#include "platform/text_number.h"

namespace character {

namespace {
constexpr int kFocusPicture = 134;
} // namespace

std::string ListPage::caption() const {
    return platform::int64_to_text(page) + "/" + platform::int64_to_text(pages);
}

ListPage clamp_list_page(std::int64_t wanted, std::int64_t count, int rows_per_page) {
    ListPage result;
    // 17 elements at 8 a page make 3 pages; rows_per_page must not be 0.
    result.pages = count / rows_per_page + (count % rows_per_page != 0 ? 1 : 0);
    result.page = wanted < 1 ? 1 : wanted;
    if (result.page > result.pages) {
        result.page = result.pages;
    }
    return result;
}

void RowFocus::create(const platform::SpriteCanvas& canvas, int x, int y) {
    m_canvas = canvas;
    m_x = x;
    m_y = y;
    m_hovered = false;
    m_marker = core::row_mark(canvas, kFocusPicture, x, y, "焦点标志", 0);
}

int RowFocus::hover(int x, int y) {
    const bool inside = core::within_row(x, y, m_x, m_y, 730, 30);
    // Acts only when the pointer enters or leaves, so moves within the row do not touch the
    // canvas.
    if (inside && !m_hovered) {
        m_canvas.set_object_visible(m_marker, true);
        m_hovered = true;
    } else if (!inside && m_hovered) {
        m_canvas.set_object_visible(m_marker, false);
        m_hovered = false;
    }
    return inside ? 1 : 0;
}

} // namespace character
