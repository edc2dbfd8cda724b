#include "social/row_parts.h"

#include "core/display_scale.h"
#include "core/globals.h"
#include "core/resource_pack.h"

namespace social {

int sprite_zoom() {
    return core::globals().dpi_percent * 10;
}

int row_mark(const platform::SpriteCanvas& canvas, int picture, int x, int y, const char* tag, int layer) {
    constexpr int ui_package = 6;
    const int id = canvas.create_object(0, x - 1, y, false, tag);
    canvas.set_layer(id, layer);
    canvas.set_picture(id, core::load_pack_resource(picture, ui_package));
    canvas.set_zoom(id, sprite_zoom(), sprite_zoom());
    return id;
}

void row_text(core::OutlinedLabel& label, const platform::SpriteCanvas& canvas, int x, int y, int alignment) {
    label.create(canvas, x, y, {});
    label.set_alignment(alignment);
}

bool within_row(int x, int y, int left, int top, int width, int height) {
    return left < x && x < left + core::dpi_scale(width) && top < y && y < top + core::dpi_scale(height);
}

} // namespace social
