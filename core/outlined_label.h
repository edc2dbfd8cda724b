#pragma once
// A one-line text drawn over six copies of itself in an outline colour, one
// pixel apart, as seven objects of a sprite canvas. Panels create it once
// and then only change its text, alignment or visibility.

#include "core/globals.h"
#include "core/markup_colours.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class OutlinedLabel {
public:
    // Alignment modes: the text ends at the anchor, is centred on it, or
    // starts at it. Widths are estimated at 6 scaled pixels per byte.
    enum Alignment : int { align_end = 0, align_centre = 1, align_start = 2 };

    // Builds the seven objects at (x, y) (canvas pixels, scaled by the
    // caller) and shows the text when it is not empty. Text colour white,
    // outline black and `default_font` unless given.
    void create(const platform::SpriteCanvas& canvas, int x, int y, std::string_view text,
                std::optional<std::uint32_t> text_colour = std::nullopt,
                std::optional<std::uint32_t> outline_colour = std::nullopt,
                const std::optional<FontRecord>& font = std::nullopt);
    void set_alignment(int mode);
    // A given colour becomes the text colour for this and later texts.
    void set_text(std::string_view text, std::optional<std::uint32_t> colour = std::nullopt);
    // 1 shows the copies, any other value hides them.
    void set_visible(int visible);
    // Places the copies anew around the anchor (x, y), wherever they stand
    // now; the alignment and text stay.
    void move_to(int x, int y);

    const platform::SpriteCanvas& canvas() const { return m_canvas; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    // Copies 1 to 6 draw the outline, the last one the text.
    const std::array<int, 7>& copies() const { return m_copies; }
    // The whole text; the canvas objects keep only what they can draw.
    const std::string& text() const { return m_text; }
    int alignment() const { return m_alignment; }
    std::uint32_t text_colour() const { return m_text_colour; }
    std::uint32_t outline_colour() const { return m_outline_colour; }
    int visible() const { return m_visible; }

private:
    platform::SpriteCanvas m_canvas;
    int m_x = 0;
    int m_y = 0;
    std::array<int, 7> m_copies{};
    FontRecord m_font;
    std::uint32_t m_text_colour = kWhite;
    std::uint32_t m_outline_colour = 0;
    std::string m_text;
    int m_alignment = align_start;
    std::array<int, 7> m_base_lefts{};
    int m_visible = 0;
};

} // namespace core
