#pragma once
// Interface pictures (the ui package) at the display's scale: every picture
// of the interface grows with the display, so none is set without its zoom.

#include <cstdint>

namespace platform {
class PictureBox;
class SpriteCanvas;
} // namespace platform

namespace core {

// The box shows entry `entry` of the ui package at the display's zoom.
void show_ui_picture(const platform::PictureBox& box, std::int64_t entry);

// The canvas's background is entry `entry` of the ui package at the
// display's zoom.
void show_ui_background(const platform::SpriteCanvas& canvas, std::int64_t entry);

// Object `id` of the canvas is drawn at the display's zoom, whatever picture
// it shows now or later.
void zoom_to_display(const platform::SpriteCanvas& canvas, int id);

} // namespace core
