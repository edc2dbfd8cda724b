#pragma once
// Event handlers bound by name: code registers a function under a handler
// name for a window definition, and the events the definition binds to that
// name call it. The lookup happens when the event arrives, so handlers may be
// registered before or after the window is loaded.

#include "platform/event.h"

#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {

// Returns true to go on; false refuses a can-close or discards a key.
using Handler = std::function<bool(const Event&)>;

void bind_handler_function(std::string_view window_name, std::string_view handler_name, Handler handler);

// Accepts `bool(const Event&)`, `void(const Event&)` and `void()` callables;
// the void forms always go on.
template <class F>
void bind_handler(std::string_view window_name, std::string_view handler_name, F function) {
    if constexpr (std::is_invocable_r_v<bool, F, const Event&>) {
        bind_handler_function(window_name, handler_name, Handler(std::move(function)));
    } else if constexpr (std::is_invocable_v<F, const Event&>) {
        bind_handler_function(window_name, handler_name, [f = std::move(function)](const Event& event) {
            f(event);
            return true;
        });
    } else {
        bind_handler_function(window_name, handler_name, [f = std::move(function)](const Event&) {
            f();
            return true;
        });
    }
}

// The handler bound under the name, or an empty function.
Handler find_handler(std::string_view window_name, std::string_view handler_name);

void unbind_handler(std::string_view window_name, std::string_view handler_name);

// Forgets every handler of one definition (tests, or a definition's owner
// going away).
void unbind_all_handlers(std::string_view window_name);

// The control that raised the innermost event being handled; an empty handle
// outside handlers.
Control event_source();

namespace detail {
// Keeps the raising control readable through event_source() while its
// handler runs.
class EventSourceScope {
public:
    explicit EventSourceScope(const Control& source);
    ~EventSourceScope();
    EventSourceScope(const EventSourceScope&) = delete;
    EventSourceScope& operator=(const EventSourceScope&) = delete;
};
} // namespace detail

} // namespace platform
