/*
 * Shows a number by changing the pictures of five canvas objects. The objects must be created
 * first, since showing a number addresses them by the stored handles.
 */
#include "core/digit_counter_sprite.h"

#include "core/display_scale.h"
#include "core/globals.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/ui_picture.h"
#include "platform/text_number.h"

namespace core {

void DigitCounterSprite::create(const platform::SpriteCanvas& canvas, int x, int y) {
    m_canvas = canvas;
    m_x = x;
    m_y = y;
    for (std::size_t i = 0; i < m_digits.size(); ++i) {
        // Only the step is scaled here, x is taken as given: at 150 % the offsets are 0, 21, 42,
        // 63 and 84.
        m_digits[i] = m_canvas.create_object(0, x + dpi_scale(static_cast<int>(i) * 14), y, false);
        zoom_to_display(m_canvas, m_digits[i]);
    }
}

void DigitCounterSprite::show_number(std::int64_t number) {
    const std::string text = platform::int64_to_text(number);
    if (text == m_shown_text) {
        return;
    }
    m_shown_text = text;
    for (std::size_t i = 0; i < m_digits.size(); ++i) {
        if (i >= text.size()) {
            // Going from 123 to 42 hides the third object, which would otherwise still show its 3.
            m_canvas.set_object_visible(m_digits[i], false);
            continue;
        }
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : 0;
        m_canvas.set_picture(m_digits[i], load_pack_resource(100 + digit, kUiPackage));
        m_canvas.set_object_visible(m_digits[i], true);
    }
}

} // namespace core
