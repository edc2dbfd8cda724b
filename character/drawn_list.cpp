#include "character/drawn_list.h"

#include "core/display_scale.h"
#include "core/globals.h"
#include "core/resource_pack.h"
#include "platform/text_number.h"

namespace character {

namespace {
constexpr int kUiPackage = 6;
constexpr int kFocusPicture = 134;
} // namespace

std::string ListPage::caption() const {
    return platform::int64_to_text(page) + "/" + platform::int64_to_text(pages);
}

ListPage clamp_list_page(std::int64_t wanted, std::int64_t count, int rows_per_page) {
    ListPage result;
    result.pages = count / rows_per_page + (count % rows_per_page != 0 ? 1 : 0);
    result.page = wanted < 1 ? 1 : wanted;
    if (result.page > result.pages) {
        result.page = result.pages;
    }
    return result;
}

int create_row_marker(const platform::SpriteCanvas& canvas, int picture, int layer, const char* tag, int x,
                      int y) {
    const int id = canvas.create_object(0, 0, 0, false, tag);
    canvas.set_picture(id, core::load_pack_resource(picture, kUiPackage));
    canvas.set_zoom(id, core::globals().dpi_percent * 10, core::globals().dpi_percent * 10);
    canvas.set_layer(id, layer);
    canvas.move_object(id, x - 1, y);
    return id;
}

void RowFocus::create(const platform::SpriteCanvas& canvas, int x, int y) {
    m_canvas = canvas;
    m_x = x;
    m_y = y;
    m_hovered = false;
    m_marker = create_row_marker(canvas, kFocusPicture, 0, "焦点标志", x, y);
}

int RowFocus::hover(int x, int y) {
    const bool inside = m_x < x && x < m_x + core::dpi_scale(730) && m_y < y && y < m_y + core::dpi_scale(30);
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
