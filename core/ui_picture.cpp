/*
 * Loads interface pictures from the ui package and hands them over together with sprite_zoom(), so
 * picture and scale are set in one call.
 */
#include "core/ui_picture.h"

#include "core/display_scale.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

namespace core {

void show_ui_picture(const platform::PictureBox& box, std::int64_t entry) {
    box.set_picture(load_pack_resource(entry, kUiPackage), sprite_zoom());
}

void show_ui_background(const platform::SpriteCanvas& canvas, std::int64_t entry) {
    canvas.set_background_picture(load_pack_resource(entry, kUiPackage), sprite_zoom());
}

void zoom_to_display(const platform::SpriteCanvas& canvas, int id) {
    // Both axes take the same factor, which keeps the object's proportions.
    canvas.set_zoom(id, sprite_zoom(), sprite_zoom());
}

} // namespace core
