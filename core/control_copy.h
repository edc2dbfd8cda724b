#pragma once
// Run-time copies of a template control: per-row buttons, the parts of a
// skill card and the like.

#include "platform/control.h"

namespace core {

// A visible copy of the template at (x, y) in the template's container, both
// already scaled. The copy keeps the template's size and font as the
// window's scaling left them: scaling them once more would grow them twice.
// An empty handle when the template is gone.
platform::Control place_template_copy(const platform::Control& template_control, int x, int y);

} // namespace core
