#pragma once
// The name plates of the hunting scene's figures: a plate picture whose width
// follows the length of the name, in six classes.

#include <array>
#include <cstddef>

namespace combat {

// The class of a name of that many bytes: half the length, rounded up, at
// most 6. An empty name takes the smallest plate, class 1.
int name_length_class(std::size_t bytes);

// The plate widths of classes 1 to 6 (element c - 1), scaled.
std::array<int, 6> plate_widths();

// What the name text keeps clear of the plate's right edge beyond its own
// width: 6 scaled pixels, 3 for an odd length.
int name_padding(std::size_t bytes);

} // namespace combat
