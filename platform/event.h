#pragma once
// One event as a handler receives it.

#include "platform/event_kind.h"
#include "platform/window.h"

namespace platform {

// Modifier keys held during a mouse or key event.
enum ModifierKey : int { modifier_ctrl = 1, modifier_shift = 2, modifier_alt = 4 };

struct Event {
    EventKind kind = EventKind::clicked;
    Window window;
    Control source; // the raising control; for window events the window's own control
    int x = 0;      // mouse events: in the control's pixels
    int y = 0;
    int key = 0;       // key_pressed: the virtual-key code (13 Enter, 27 Escape, 65 'A', ...)
    int modifiers = 0; // ModifierKey bits
    int object = 0;    // move_finished: the sprite canvas object's id (x and y: where it stopped)
};

} // namespace platform
