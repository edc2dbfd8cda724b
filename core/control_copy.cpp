/*
 * Copies a template control and moves the copy before making it visible; an empty copy is returned
 * untouched.
 */
#include "core/control_copy.h"

#include "platform/controls.h"

namespace core {

platform::Control place_template_copy(const platform::Control& template_control, int x, int y) {
    const platform::Control copy = platform::copy_control(template_control);
    if (!copy.exists()) {
        return copy;
    }
    copy.move(x, y);
    copy.set_visible(true);
    return copy;
}

} // namespace core
