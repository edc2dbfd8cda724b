#pragma once

#include <cstdint>

namespace platform {

// Which colour of a picture becomes transparent (pictures with an alpha
// channel keep it as well).
struct TransparentColour {
    enum class Mode { none, colour, first_pixel };
    Mode mode = Mode::none;
    std::uint32_t colour = 0; // 0xBBGGRR, for Mode::colour

    static TransparentColour none() { return {}; }
    static TransparentColour of(std::uint32_t bgr) { return {Mode::colour, bgr}; }
    // The colour of the picture's top-left pixel.
    static TransparentColour from_first_pixel() { return {Mode::first_pixel, 0}; }

    // The colour counts only for Mode::colour.
    friend bool operator==(const TransparentColour& a, const TransparentColour& b) {
        return a.mode == b.mode && (a.mode != Mode::colour || a.colour == b.colour);
    }
};

} // namespace platform
