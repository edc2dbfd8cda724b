/*
 * Maps instance numbers to live windows in one process-wide table and tears windows down. Numbers
 * come from a counter that only rises, so walking the ordered map gives load order. Lookups and
 * listings skip a window once it is marked destroyed, though its widget lives on until the event
 * loop deletes it.
 */
#include "platform/window_registry.h"

#include "platform/lifetime.h"
#include "platform/window.h"
#include "platform/window_widget.h"

#include <map>

namespace platform {
namespace detail {
namespace {

struct Registry {
    std::uint64_t last_instance = 0;
    // A QPointer turns null when Qt deletes the widget, so an entry left behind reads as no window
    // instead of dangling.
    std::map<std::uint64_t, QPointer<WindowWidget>> windows;
    bool exit_when_last_destroyed = false;
};

Registry& registry() {
    static Registry state;
    return state;
}

} // namespace

std::uint64_t next_window_instance() {
    return ++registry().last_instance;
}

void register_window(WindowWidget* window) {
    registry().windows[window->instance()] = window;
}

void forget_window(std::uint64_t instance) {
    registry().windows.erase(instance);
}

WindowWidget* find_window_widget(std::uint64_t instance) {
    const auto it = registry().windows.find(instance);
    if (it == registry().windows.end() || !it->second || it->second->is_destroyed()) {
        return nullptr;
    }
    return it->second.data();
}

std::vector<WindowWidget*> live_windows() {
    std::vector<WindowWidget*> windows;
    for (const auto& [instance, window] : registry().windows) {
        if (window && !window->is_destroyed()) {
            windows.push_back(window.data());
        }
    }
    return windows;
}

void destroy_window(WindowWidget* window) {
    if (!window || window->is_destroyed()) {
        return;
    }
    // Marked before anything else, so a nested call for the same window returns at once and
    // live_windows no longer lists it.
    window->mark_destroyed();
    // live_windows returns its own list, so the nested calls may erase map entries during the
    // loop.
    for (WindowWidget* other : live_windows()) {
        if (other->owner() == window) {
            destroy_window(other);
        }
    }
    registry().windows.erase(window->instance());
    window->hide();
    emit window->toolkit_destroyed();
    // Deleted later: the window may be destroyed from inside its own handler.
    window->deleteLater();
    if (registry().exit_when_last_destroyed && live_windows().empty()) {
        exit_program(0);
    }
}

} // namespace detail

int window_count() {
    return static_cast<int>(detail::live_windows().size());
}

void set_exit_when_last_window_destroyed(bool on) {
    detail::registry().exit_when_last_destroyed = on;
}

bool exit_when_last_window_destroyed() {
    return detail::registry().exit_when_last_destroyed;
}

} // namespace platform
