#pragma once
// The program's icon in the desktop's notification area (one per program),
// tied to one window: clicks on it raise that window's tray event with the
// kind in Event::key. Desktops without a notification area (offscreen, a
// bare X server) show nothing; callers then keep their window on the
// desktop rather than hiding it.

#include <optional>
#include <string>
#include <string_view>

class QString;

namespace platform {

class Window;

enum TrayEventKind : int {
    tray_left_released = 1,
    tray_double_clicked = 2,
    tray_context_menu = 3, // right button released or the context-menu key
};

bool tray_available();

// Shows the icon for `window`, or refreshes its picture and tooltip (GBK;
// CR LF breaks lines). Empty picture bytes remove the icon. The picture is
// any format the toolkit reads (PNG, BMP, ...). False when the icon is not
// shown afterwards (no tray, removed, or an unreadable picture).
bool set_tray_icon(const Window& window, std::string_view picture, std::string_view tooltip);
void remove_tray_icon();

bool tray_icon_shown();
std::string tray_icon_tooltip();

// Raises the tray event of `window` as a click on the icon would.
void raise_tray_event(const Window& window, int kind);

// Raises the window's position-changed event whenever it is iconified or
// restored, as a move does.
void raise_position_changed_on_state_change(const Window& window);

// Tests pretend a notification area exists (true), none does (false), or
// ask the desktop again (nullopt). A pretended tray keeps the icon's state
// without drawing it.
void set_tray_available_for_tests(std::optional<bool> available);

namespace detail {
// The tooltip as handed to the icon (and kept while a tray is pretended).
QString tray_icon_handed_tooltip();
} // namespace detail

} // namespace platform
