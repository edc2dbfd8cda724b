/*
 * Finds a control's binding for an event kind in the window's form definition and calls the
 * registered handler directly with an event built to match.
 */
#include "tests/support/bound_event.h"

#include "platform/event.h"
#include "platform/form.h"
#include "platform/form_library.h"
#include "platform/handler_registry.h"

namespace test_support {

bool raise_bound_event(const platform::Window& window, std::string_view control, platform::EventKind kind,
                       int object) {
    const std::string definition = window.definition();
    const platform::FormSpec* form = platform::find_form(definition);
    if (!form) {
        return false;
    }
    for (const platform::ControlSpec& entry : form->controls) {
        // An entry without the wanted kind does not end the search, so a later entry of the same
        // name may still match.
        if (entry.name != control) {
            continue;
        }
        for (const auto& [bound_kind, name] : entry.events) {
            if (bound_kind != kind) {
                continue;
            }
            const platform::Handler handler = platform::find_handler(definition, name);
            // A bound name with no handler does end it.
            if (!handler) {
                return false;
            }
            platform::Event event;
            event.kind = kind;
            event.window = window;
            event.source = window.control(control);
            event.object = object;
            // A named object, so that it lasts until the handler has returned.
            const platform::detail::EventSourceScope scope(event.source);
            handler(event);
            return true;
        }
    }
    return false;
}

} // namespace test_support
