#pragma once
// Window traits the toolkit's forms do not describe, and where the pointer
// is: what the item tooltip bubbles need.

namespace platform {

class Control;
class Window;

// The window is drawn at alpha/255 (0 to 255) over what lies under it.
void make_window_translucent(const Window& window, int alpha);

// Frameless, above every other window, and never activated when shown or
// clicked, so it takes no focus from the window that shows it. The window
// manager leaves it alone: no task-bar entry, and it stands exactly where
// it is put. The pointer passes through it to what lies below.
void make_tool_window(const Window& window);

// Whether the pointer is over the control, or over something lying on it.
bool pointer_over(const Control& control);

} // namespace platform
