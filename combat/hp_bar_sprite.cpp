/*
 * Builds an HP bar from two pictures and seven copies of one text, then redraws it whenever the
 * current value is set. create must come first, since it makes the objects and records how far
 * each text copy stands from the fill. set_current uses those distances to place the text again
 * wherever the bar has moved, and advance_by sends pictures and text off by the same distance.
 */
#include "combat/hp_bar_sprite.h"

#include "core/display_scale.h"
#include "core/font_style.h"
#include "core/globals.h"
#include "core/markup_colours.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/ui_picture.h"
#include "platform/text_number.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace combat {
namespace {

constexpr double kTolerance = 0.0000001;

// Around the text block's point: six outline copies, then the text. Whole
// pixels at every display scale.
constexpr std::array<std::pair<int, int>, 7> kTextOffsets{{
    {-1, -1},
    {1, 0},
    {0, 1},
    {-1, 0},
    {0, -1},
    {1, 1},
    {0, 0},
}};

} // namespace

void HpBarSprite::create(const platform::SpriteCanvas& canvas, int x, int y, std::optional<int> layer) {
    m_canvas = canvas;
    m_bar_x = x;
    m_bar_y = y;
    m_text_x = x + core::dpi_scale(16);
    m_text_y = y - core::dpi_scale(12);
    const int pictures[] = {41, 42};
    for (std::size_t i = 0; i < m_bar_objects.size(); ++i) {
        m_bar_objects[i] = m_canvas.create_object(0, x, y, true, "boss");
        m_canvas.set_picture(m_bar_objects[i], core::load_pack_resource(pictures[i], core::kUiPackage));
        core::zoom_to_display(m_canvas, m_bar_objects[i]);
    }
    for (std::size_t i = 0; i < m_text_objects.size(); ++i) {
        m_text_objects[i] = m_canvas.create_object(0, m_text_x + kTextOffsets[i].first,
                                                   m_text_y + kTextOffsets[i].second, true);
    }
    if (layer) {
        for (const int id : m_bar_objects) {
            m_canvas.set_layer(id, *layer);
        }
        for (const int id : m_text_objects) {
            m_canvas.set_layer(id, *layer);
        }
    }
    const int bar_left = m_canvas.object_left(m_bar_objects[0]);
    for (std::size_t i = 0; i < m_text_objects.size(); ++i) {
        // Measured from the canvas rather than from the arguments, so that set_current can undo it
        // exactly from the fill's position.
        m_text_offsets[i] = bar_left - m_canvas.object_left(m_text_objects[i]);
    }
    // Matches the uncentred text just placed. A shift left from an earlier create could equal the
    // next one, and the text would then not be moved.
    m_text_shift = 0;
}

void HpBarSprite::set_current(double value) {
    // A fraction of a point counts as dead: 0.4 becomes 0, while 1 stays.
    if (value - 1 < -kTolerance) {
        value = 0;
    }
    m_current_value = value;
    if (m_current_value - m_maximum > kTolerance) {
        m_current_value = m_maximum;
    }
    // A maximum of 0 (or a ratio that is no number) still shows one per mille.
    int fill = 1;
    const double ratio = m_maximum != 0 ? m_current_value / m_maximum : 0;
    if (ratio >= 0 && ratio <= 1) {
        // The fill is in thousandths: 250 of 1000 gives 250. 1 of 5000 truncates to 0 and is
        // raised to 1.
        fill = std::max(1, static_cast<int>(std::trunc(ratio * 1000)));
    } else if (ratio > 1) {
        fill = 1000;
    }
    // Only the width follows the ratio; the height stays at full scale.
    m_canvas.set_zoom(m_bar_objects[0], core::dpi_scale(fill), core::dpi_scale(1000));

    const std::string text =
        platform::double_to_text(m_current_value) + "/" + platform::double_to_text(m_maximum);
    // Half the text's width at 6 pixels a byte: the block stays centred.
    const int shift = core::dpi_scale(static_cast<int>(text.size() * 3));
    // The text is moved only when its length changes the shift; "100/100" has 7 bytes and gives 21
    // before scaling.
    if (shift != m_text_shift) {
        m_text_shift = shift;
        const int bar_left = m_canvas.object_left(m_bar_objects[0]);
        for (std::size_t i = 0; i < m_text_objects.size(); ++i) {
            // With the fill at 100 and a text copy at 116, the offset is -16. If the fill now
            // stands at 300 and the shift is 24, the copy goes to 300 + 16 - 24 = 292.
            m_canvas.move_object(m_text_objects[i], bar_left - m_text_offsets[i] - shift,
                                 m_canvas.object_top(m_text_objects[i]));
        }
    }
    const platform::FontStyle font = core::font_style_of(core::globals().default_font);
    for (std::size_t i = 0; i < m_text_objects.size(); ++i) {
        // The last object is the text itself, in red; the six before it form the black outline.
        const bool outline = i + 1 < m_text_objects.size();
        m_canvas.set_text(m_text_objects[i], text, font, outline ? 0x000000 : core::kRed);
    }
}

void HpBarSprite::advance_by(int dx, int dy) const {
    for (const int id : m_text_objects) {
        m_canvas.start_move(id, dx, dy);
    }
    for (const int id : m_bar_objects) {
        m_canvas.start_move(id, dx, dy);
    }
}

} // namespace combat
