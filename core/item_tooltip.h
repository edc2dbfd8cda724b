#pragma once
// The two item tooltip bubbles: small translucent windows beside an item
// slot that show the item's colour-tagged description. A parked bubble is
// hidden, at (-999, -999); a shown one stands visible where it was put.
// Hidden rather than only moved away: window managers pull a window at
// (-999, -999) back onto the screen.

#include "platform/controls.h"
#include "platform/window.h"

#include <string>
#include <string_view>

namespace core {

inline constexpr const char* kBubbleWindow = "BubbleWindow";
inline constexpr int kParkedPosition = -999;

class ItemTooltip {
public:
    // Loads a bubble window of its own: scaled, parked, translucent and
    // always on top. False when the window cannot be loaded.
    bool create();
    // Shows the text with the bubble's top-left corner at the screen point;
    // x = 0 parks the bubble instead and leaves the rest as it was. The
    // content height is in pixels. Nothing happens before `create`.
    void show(int x, int y, int content_height, std::string_view text) const;
    // True before `create` and while parked.
    bool parked() const;

    const platform::Window& window() const { return m_window; }
    const platform::RichTextBox& text_box() const { return m_text_box; }
    const platform::ShapeBox& frame() const { return m_frame; }
    const std::string& rtf_head() const { return m_rtf_head; }

private:
    platform::Window m_window;
    platform::RichTextBox m_text_box;
    platform::ShapeBox m_frame;
    std::string m_rtf_head;
};

// The bubble for the item under the pointer, and the one item cells use to
// compare it with the worn item.
ItemTooltip& item_tooltip_a();
ItemTooltip& item_tooltip_b();

// The bubble's RTF head: code page 936, the 14-colour table of the colour
// tags, a centred paragraph at 18 scaled half-points.
std::string tooltip_rtf_head();

// Colour-tag text as the bubble's rich text: "<br>", "<头>", "<尾>" and the
// colour tags; the size, bold and underline tags stay as they are. The
// text's own "\", "{" and "}" are escaped first.
std::string tooltip_tags_to_rtf(std::string_view text);

// Item grids (their sprite canvases) register themselves; the check below
// leaves the bubbles alone while the pointer is over one of them.
void register_item_grid(const platform::Control& canvas);
void unregister_item_grid(const platform::Control& canvas);
void clear_item_grids();

// Registers every item grid canvas the window has: the main window calls
// this when it is created, so a grid counts from the moment it exists.
void register_item_grids_of(const platform::Window& window);

// The periodic check (every 100 ms on the main window's timer): when the
// first bubble is shown and the pointer is over none of the item grids,
// wherever it is (on another program's window too), both bubbles are parked.
void hide_item_tooltips_off_grid();

// Binds the check to the main window's timer "时钟_检测动画框句柄" (its
// handler name in the window's definition).
void bind_item_tooltip_timer();

} // namespace core
