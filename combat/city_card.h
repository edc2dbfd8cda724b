#pragma once
// One city of the city page: its picture and name, its condition and
// produce, its lord with avatar, name and date, and a run-time copy of a
// template button that attacks the city, or claims its produce for the
// player who holds it. Built once by the page's setup, refilled afterwards.

#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <string>

namespace combat {

class CityCard {
public:
    // (x, y) comes scaled.
    void create(const platform::SpriteCanvas& canvas, int card_index, int x, int y);
    // Shows the city of an element of the city table.
    void set_city(const core::JsonValue& definition);
    // Shows the city's lord (an empty state: none).
    void set_owner(const core::JsonValue& state);
    // Hides the card and forgets its lord.
    void clear();
    // 1 when (x, y) lies on the avatar corner (the lord's profile opens),
    // else 0.
    int click(int x, int y) const;

    int card_index() const { return m_card_index; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int background_object() const { return m_background_object; }
    int city_object() const { return m_city_object; }
    int avatar_object() const { return m_avatar_object; }
    // The ui picture the avatar shows, 0 for none.
    int avatar_picture() const { return m_avatar_picture; }
    const platform::Button& action_button() const { return m_action_button; }
    const core::OutlinedLabel& owner_label() const { return m_owner_label; }
    const core::OutlinedLabel& date_label() const { return m_date_label; }
    const std::array<core::OutlinedLabel, 3>& text_lines() const { return m_text_lines; }
    const std::string& owner_name() const { return m_owner_name; }
    const core::JsonValue& state() const { return m_state; }

private:
    platform::SpriteCanvas m_canvas;
    int m_x = 0;
    int m_y = 0;
    int m_card_index = 0;
    int m_background_object = 0;
    platform::Button m_action_button;
    core::OutlinedLabel m_owner_label;
    core::OutlinedLabel m_date_label;
    std::array<core::OutlinedLabel, 3> m_text_lines;
    int m_city_object = 0;
    int m_avatar_object = 0;
    int m_avatar_picture = 0;
    std::string m_owner_name;
    core::JsonValue m_state;
};

} // namespace combat
