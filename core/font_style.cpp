/*
 * Copies the game's font record field by field into the toolkit's font style, passing the size on
 * unscaled.
 */
#include "core/font_style.h"

namespace core {

platform::FontStyle font_style_of(const FontRecord& font) {
    platform::FontStyle style;
    style.angle = font.angle;
    style.bold = font.bold;
    style.italic = font.italic;
    style.underline = font.underline;
    style.strike_out = font.strike_out;
    style.size = font.size;
    style.name = font.name;
    return style;
}

} // namespace core
