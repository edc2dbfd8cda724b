#pragma once
// What the list rows drawn on sprite canvases share: the hidden focus and
// selection marks and the strict row box.

#include "platform/sprite_canvas.h"

namespace core {

// A hidden mark object at (x - 1, y) showing ui picture `picture` at the
// display's zoom on `layer`.
int row_mark(const platform::SpriteCanvas& canvas, int picture, int x, int y, const char* tag, int layer);

// Strictly inside the box of unscaled size (width, height) at the scaled
// origin (left, top).
bool within_row(int x, int y, int left, int top, int width, int height);

} // namespace core
