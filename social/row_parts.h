#pragma once
// What the list rows of the social pages share: the hidden focus and
// selection marks, the empty row texts, the strict row box and the zoom of
// their pictures.

#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

namespace social {

// The display scale as a sprite zoom (per mille).
int sprite_zoom();

// A hidden mark object at (x - 1, y) showing ui picture `picture`, zoomed.
int row_mark(const platform::SpriteCanvas& canvas, int picture, int x, int y, const char* tag, int layer);

// A row text: created empty at its anchor with the given alignment.
void row_text(core::OutlinedLabel& label, const platform::SpriteCanvas& canvas, int x, int y,
              int alignment = core::OutlinedLabel::align_centre);

// Strictly inside the box of unscaled size (width, height) at the scaled
// origin (left, top).
bool within_row(int x, int y, int left, int top, int width, int height);

} // namespace social
