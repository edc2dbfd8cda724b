#pragma once
// Rescales a freshly created window and every control on it by the display
// scale, once per creation: the definitions are laid out for 100 %. The
// window grows around its centre and is then moved, not shrunk, to lie
// inside the available screen area.

namespace platform {
class Window;
}

namespace core {

// By `dpi_percent`; nothing happens at 100 %.
void scale_window_for_dpi(const platform::Window& window);

// By an explicit percent (the window renderer and tests).
void scale_window(const platform::Window& window, int percent);

} // namespace core
