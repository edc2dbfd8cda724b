#pragma once
// The loaded windows by instance number (the toolkit's own bookkeeping).

#include <cstdint>
#include <vector>

namespace platform::detail {

class WindowWidget;

std::uint64_t next_window_instance();
void register_window(WindowWidget* window);
// Drops a window that is going away without destroy_window (its owner's
// deletion took it along).
void forget_window(std::uint64_t instance);
WindowWidget* find_window_widget(std::uint64_t instance);
// The live windows in load order.
std::vector<WindowWidget*> live_windows();

// Marks the window and the windows it owns destroyed, hides them, ends modal
// loops waiting for them, deletes them once the events in hand are done, and
// ends the program when none is left and that rule is on.
void destroy_window(WindowWidget* window);

} // namespace platform::detail
