#pragma once
// Role choice on page 6 of the LoginWindow: one button per role of the zone
// answer, run-time copies of a hidden template, centred as a block.

#include "core/json_value.h"
#include "platform/controls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Window;
}

namespace shell {

class RoleChooser {
public:
    void build_role_buttons(const platform::Window& window, const core::JsonValue& roles);
    // Role i (from 1) of the kept list enters the game.
    void choose_role(const platform::Window& window, int i);

    const std::vector<platform::Button>& role_buttons() const { return m_role_buttons; }

private:
    std::vector<platform::Button> m_role_buttons;
    core::JsonValue m_roles;
};

RoleChooser& role_chooser();

// The caption of a role's button: its name with the rebirths and level.
std::string role_button_caption(const core::JsonValue& role);

// The role request and its answer, which enters the game.
void enter_with_role(const platform::Window& window, std::int64_t id);

void on_role_button(const platform::Window& window);

} // namespace shell
