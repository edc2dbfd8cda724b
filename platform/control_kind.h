#pragma once
// The kinds of control a window definition can hold.

#include <optional>
#include <string_view>

namespace platform {

enum class ControlKind {
    window,
    button,
    label,
    shape_box,
    edit_box,
    picture_box,
    picture_button,
    check_box,
    radio_button,
    group_box,
    progress_bar,
    page_container,
    timer,
    rich_text_box,
    transparent_label,
    balloon_tip,
    // Kinds whose widgets come from their own units (see control_factory.h).
    sprite_canvas,
    web_browser_box,
};

// The kind's name in form files ("button", "page_container", ...).
std::string_view control_kind_name(ControlKind kind);
std::optional<ControlKind> control_kind_from_name(std::string_view name);

// Timers and balloon tips have no place on the screen.
inline bool kind_has_widget(ControlKind kind) {
    return kind != ControlKind::timer && kind != ControlKind::balloon_tip;
}

} // namespace platform
