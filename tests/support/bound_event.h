#pragma once
// Raises a control's event through the handler its window definition binds
// to it, as the toolkit does when the event arrives: timer ticks and
// canvas move ends without waiting for them.

#include "platform/event_kind.h"
#include "platform/window.h"

#include <string_view>

namespace test_support {

// False when the definition binds nothing to that event of the control, or
// no handler is registered under the bound name.
bool raise_bound_event(const platform::Window& window, std::string_view control, platform::EventKind kind,
                       int object = 0);

} // namespace test_support
