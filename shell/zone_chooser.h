#pragma once
// Zone choice on page 5 of the LoginWindow: one button per zone group (the
// zones' "class" texts in order of first appearance) and up to nine zone
// buttons for the selected group, all run-time copies of hidden templates.

#include "core/json_value.h"
#include "platform/controls.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Window;
}

namespace shell {

class ZoneChooser {
public:
    static constexpr int kZoneButtons = 9;

    // Builds the group and zone buttons for the login answer's zone list,
    // selects the last group and shows it.
    void build_zone_buttons(const platform::Window& window, const core::JsonValue& zones);
    // Fills the zone buttons with the selected group's first nine zones.
    void show_zone_group();
    // Remembers the group (from 1) and shows it; another number is ignored.
    void select_zone_group(int group);
    void choose_zone(const platform::Window& window, std::int64_t area);

    const std::vector<std::string>& group_names() const { return m_group_names; }
    int selected_group() const { return m_selected_group; }
    const std::vector<platform::Button>& group_buttons() const { return m_group_buttons; }
    const std::array<platform::Button, kZoneButtons>& zone_buttons() const { return m_zone_buttons; }

private:
    std::vector<platform::Button> m_group_buttons;
    std::array<platform::Button, kZoneButtons> m_zone_buttons;
    core::JsonValue m_zones;
    std::vector<std::string> m_group_names;
    int m_selected_group = 0;
};

ZoneChooser& zone_chooser();

// The zone request and its answer: a new role, the role list, or the game.
void enter_zone(const platform::Window& window, std::int64_t area);

// Clicked handlers of the copies of the group and zone templates; they read
// the tag of the copy that was clicked.
void on_zone_group_button(const platform::Window& window);
void on_zone_button(const platform::Window& window);

// A whole number from a text such as a tag or a zone's "area": read as a
// number, truncated toward zero, kept within 64 bits.
std::int64_t text_to_whole(const std::string& text);

} // namespace shell
