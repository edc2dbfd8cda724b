#pragma once
// A number of up to five digits drawn with the digit pictures of the ui
// package (entries 100 to 109) as five objects of a sprite canvas.

#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <string>

namespace core {

class DigitCounterSprite {
public:
    // Five hidden digit objects from (x, y), 14 scaled pixels apart.
    void create(const platform::SpriteCanvas& canvas, int x, int y);
    // The decimal digits, left-aligned from x; more than five show the
    // first five. The same number again touches nothing.
    void show_number(std::int64_t number);

    const platform::SpriteCanvas& canvas() const { return m_canvas; }
    const std::array<int, 5>& digits() const { return m_digits; }
    const std::string& shown_text() const { return m_shown_text; }

private:
    platform::SpriteCanvas m_canvas;
    int m_x = 0;
    int m_y = 0;
    std::array<int, 5> m_digits{};
    std::string m_shown_text;
};

} // namespace core
