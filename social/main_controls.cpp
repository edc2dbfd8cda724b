/*
 * Looks up main window controls by name on each call, holding no handle here, and wraps them as a
 * label or edit box just long enough to read or write the text.
 */
#include "social/main_controls.h"

#include "core/main_tabs.h"
#include "platform/controls.h"
#include "platform/window.h"

namespace social {

platform::Control main_control(std::string_view name) {
    return core::main_window_control(name);
}

void set_label(std::string_view name, std::string_view text) {
    platform::Label(main_control(name)).set_caption(text);
}

void set_box_text(std::string_view name, std::string_view text) {
    platform::EditBox(main_control(name)).set_text(text);
}

std::string box_text(std::string_view name) {
    return platform::EditBox(main_control(name)).text();
}

} // namespace social
