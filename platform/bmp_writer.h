#pragma once
// Small pictures drawn in code (icons of buttons and the tray) as 24-bit BMP
// bytes, which every picture control and the canvas read.

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// `rgb_at(x, y)` gives the 0xRRGGBB colour of a pixel, y counted from the top.
std::string encode_bmp24(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgb_at);

} // namespace platform
