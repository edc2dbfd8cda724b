/*
 * Applies the display percentage to pixel values and sprite zoom: at 125 %, 15 becomes 18 and the
 * zoom is 1250.
 */
#include "core/display_scale.h"

#include "core/globals.h"

namespace core {

int dpi_scale(int value) {
    const int percent = globals().dpi_percent;
    if (percent == 100) {
        return value;
    }
    return static_cast<int>(static_cast<double>(value) * percent / 100.0);
}

int sprite_zoom() {
    return globals().dpi_percent * 10;
}

} // namespace core
