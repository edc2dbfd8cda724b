#pragma once
// The main window's controls as the social pages reach them by name: an
// empty handle (every write a no-op) when the window or the control is
// missing.

#include "platform/control.h"

#include <string>
#include <string_view>

namespace social {

platform::Control main_control(std::string_view name);
void set_label(std::string_view name, std::string_view text);
void set_box_text(std::string_view name, std::string_view text);
std::string box_text(std::string_view name);

} // namespace social
