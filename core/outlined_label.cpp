/*
 * Draws one line of text as seven sprite objects: six shifted copies in the outline colour and,
 * placed last, the text itself. create() has to run first, since it makes the objects and records
 * their unshifted left edges. set_text() and move_to() both go through set_alignment(), which
 * places the copies from those edges and the length of the current text.
 */
#include "core/outlined_label.h"

#include "core/display_scale.h"
#include "core/font_style.h"

namespace core {
namespace {

// Offsets of the copies from the anchor: the text (last) stands at (2, 1),
// the outline one pixel above, below, right, left, below-right and
// below-left of it.
constexpr std::array<std::pair<int, int>, 7> kCopyOffsets{{
    {2, 0},
    {2, 2},
    {3, 1},
    {1, 1},
    {3, 2},
    {1, 2},
    {2, 1},
}};

} // namespace

void OutlinedLabel::create(const platform::SpriteCanvas& canvas, int x, int y, std::string_view text,
                           std::optional<std::uint32_t> text_colour,
                           std::optional<std::uint32_t> outline_colour,
                           const std::optional<FontRecord>& font) {
    m_canvas = canvas;
    m_x = x;
    m_y = y;
    m_visible = 1;
    for (std::size_t i = 0; i < m_copies.size(); ++i) {
        m_copies[i] = m_canvas.create_object(0, x + kCopyOffsets[i].first, y + kCopyOffsets[i].second, true);
    }
    m_font = font.value_or(globals().default_font);
    m_text_colour = text_colour.value_or(kWhite);
    m_outline_colour = outline_colour.value_or(0);
    // These are the lefts before any alignment shift. set_alignment() subtracts from them, so they
    // have to be taken before set_text() moves the copies.
    for (std::size_t i = 0; i < m_copies.size(); ++i) {
        m_base_lefts[i] = m_canvas.object_left(m_copies[i]);
    }
    m_alignment = align_start;
    if (text.empty()) {
        m_text.clear();
    } else {
        set_text(text);
    }
}

void OutlinedLabel::set_alignment(int mode) {
    m_alignment = mode;
    const auto length = static_cast<int>(m_text.size());
    int shift = 0;
    // The shift counts bytes, not characters. Where dpi_scale(6) gives 6, a 10-byte text moves 60
    // to the left to end at the anchor; any mode besides these two leaves it at 0.
    if (mode == align_end) {
        shift = length * dpi_scale(6);
    } else if (mode == align_centre) {
        shift = length * dpi_scale(3);
    }
    for (std::size_t i = 0; i < m_copies.size(); ++i) {
        m_canvas.move_object(m_copies[i], m_base_lefts[i] - shift, m_canvas.object_top(m_copies[i]));
    }
}

void OutlinedLabel::set_text(std::string_view text, std::optional<std::uint32_t> colour) {
    m_text.assign(text);
    // Has to follow the assignment above, because the shift depends on the new text's length.
    set_alignment(m_alignment);
    if (colour) {
        m_text_colour = *colour;
    }
    const platform::FontStyle font = font_style_of(m_font);
    for (std::size_t i = 0; i < m_copies.size(); ++i) {
        const bool outline = i + 1 < m_copies.size();
        m_canvas.set_text(m_copies[i], m_text, font, outline ? m_outline_colour : m_text_colour);
    }
}

void OutlinedLabel::move_to(int x, int y) {
    m_x = x;
    m_y = y;
    for (std::size_t i = 0; i < m_copies.size(); ++i) {
        m_base_lefts[i] = x + kCopyOffsets[i].first;
        m_canvas.move_object(m_copies[i], m_base_lefts[i], y + kCopyOffsets[i].second);
    }
    // The loop left the copies unshifted; this applies the shift again and keeps the tops just
    // set.
    set_alignment(m_alignment);
}

void OutlinedLabel::set_visible(int visible) {
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    for (const int id : m_copies) {
        m_canvas.set_object_visible(id, visible == 1);
    }
}

} // namespace core
