#pragma once
// The events a window definition binds to handler names.

#include <optional>
#include <string_view>

namespace platform {

enum class EventKind {
    // Events of the window itself.
    created,
    can_close, // the handler may refuse by returning false
    position_changed,
    tray,
    // Events of controls.
    clicked,
    mouse_moved,
    left_pressed,
    left_released,
    right_pressed,
    right_released,
    key_pressed, // the handler discards the key by returning false
    periodic,
    move_finished, // sprite canvases: an automatic move of an object ended
    text_changed,  // edit boxes: the text changed, typed or set by code
};

// The event's name in form files ("clicked", "key_pressed", ...).
std::string_view event_kind_name(EventKind kind);
std::optional<EventKind> event_kind_from_name(std::string_view name);

} // namespace platform
