#pragma once
// Movable frames of the main window (the player profile, the drop
// statistics) follow the pointer while the left button that pressed on them
// stays down, the way a window follows its caption.

namespace platform {
class Control;
}

namespace shell {

// Starts following the pointer with `frame` until the left button is
// released. A new drag replaces one still running.
void drag_frame(const platform::Control& frame);

// Whether a drag is running (tests).
bool frame_drag_running();

} // namespace shell
