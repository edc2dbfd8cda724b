/*
 * Creates the marks of canvas list rows and tests whether a point lies in a row.
 */
#include "core/list_row_parts.h"

#include "core/display_scale.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/ui_picture.h"

namespace core {

int row_mark(const platform::SpriteCanvas& canvas, int picture, int x, int y, const char* tag, int layer) {
    const int id = canvas.create_object(0, x - 1, y, false, tag);
    canvas.set_layer(id, layer);
    canvas.set_picture(id, load_pack_resource(picture, kUiPackage));
    zoom_to_display(canvas, id);
    return id;
}

// Border points are outside: with left 10 and a scaled width of 20, x passes from 11 to 29.
bool within_row(int x, int y, int left, int top, int width, int height) {
    return left < x && x < left + dpi_scale(width) && top < y && y < top + dpi_scale(height);
}

} // namespace core
