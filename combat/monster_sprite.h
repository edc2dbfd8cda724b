#pragma once
// One monster of the hunting scene: a name plate with the monster's outlined
// name, from set_label until remove.

#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace combat {

class MonsterSprite {
public:
    void create(const platform::SpriteCanvas& canvas);
    // The plate with its left edge at (x, y), scaled, and the name on it.
    void set_label(std::string_view name, int x, int y);
    // The figure's flag word, set first when a value is given.
    int flags(std::optional<int> value = std::nullopt);
    const std::string& label() const { return m_label_text; }
    int centre_x() const;
    int centre_y() const;
    // Deletes plate and name from the canvas.
    void remove();

    int plate_object() const { return m_plate_object; }
    const core::OutlinedLabel& name() const { return m_name; }

private:
    platform::SpriteCanvas m_canvas;
    int m_plate_object = 0;
    int m_flag_word = 0;
    int m_x = 0;
    int m_y = 0;
    std::string m_label_text;
    std::array<int, 6> m_plate_widths{};
    core::OutlinedLabel m_name;
};

} // namespace combat
