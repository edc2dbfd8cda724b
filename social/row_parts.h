#pragma once
// What the list rows of the social pages share: core's marks, row box and
// zoom, and the empty row texts.

#include "core/display_scale.h"
#include "core/list_row_parts.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

namespace social {

using core::row_mark;
using core::sprite_zoom;
using core::within_row;

// A row text: created empty at its anchor with the given alignment.
void row_text(core::OutlinedLabel& label, const platform::SpriteCanvas& canvas, int x, int y,
              int alignment = core::OutlinedLabel::align_centre);

} // namespace social
