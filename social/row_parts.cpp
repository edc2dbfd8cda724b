/*
 * Row texts start empty and get their content later through the label itself.
 */
#include "social/row_parts.h"

namespace social {

void row_text(core::OutlinedLabel& label, const platform::SpriteCanvas& canvas, int x, int y, int alignment) {
    label.create(canvas, x, y, {});
    label.set_alignment(alignment);
}

} // namespace social
