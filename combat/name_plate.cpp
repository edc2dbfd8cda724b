/*
 * Turns a name's byte length into a plate class, and gives the scaled widths and padding that go
 * with it.
 */
#include "combat/name_plate.h"

#include "core/display_scale.h"

#include <algorithm>

namespace combat {

int name_length_class(std::size_t bytes) {
    // 5 bytes give 2 + 1 = 3; 13 give 7, cut to 6.
    const std::size_t half = bytes / 2 + bytes % 2;
    return static_cast<int>(std::clamp<std::size_t>(half, 1, 6));
}

std::array<int, 6> plate_widths() {
    return {core::dpi_scale(26), core::dpi_scale(37), core::dpi_scale(49),
            core::dpi_scale(61), core::dpi_scale(73), core::dpi_scale(85)};
}

int name_padding(std::size_t bytes) {
    return core::dpi_scale(bytes % 2 == 1 ? 3 : 6);
}

} // namespace combat
