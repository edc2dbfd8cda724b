#pragma once
// The two item tooltip bubbles: small translucent windows beside an item
// slot that show the item's colour-tagged description. A bubble is shown
// while its window stands on the screen and hidden while it is parked at
// (-999, -999); the window itself stays visible for the whole run.

#include "platform/controls.h"
#include "platform/window.h"

#include <string>
#include <string_view>

namespace core {

inline constexpr const char* kBubbleWindow = "BubbleWindow";
inline constexpr int kParkedPosition = -999;

class ItemTooltip {
public:
    // Loads a bubble window of its own: scaled, parked, visible, translucent
    // and always on top. False when the window cannot be loaded.
    bool create();
    // Shows the text with the bubble's top-left corner at the screen point;
    // x = 0 parks the bubble instead and leaves the rest as it was. The
    // content height is in pixels. Nothing happens before `create`.
    void show(int x, int y, int content_height, std::string_view text) const;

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

// The periodic check (every 100 ms on the main window's timer): when the
// first bubble is shown and the pointer is over a window of the program but
// over none of the item grids, both bubbles are parked.
void hide_item_tooltips_off_grid();

// Binds the check to the main window's timer "时钟_检测动画框句柄" (its
// handler name in the window's definition).
void bind_item_tooltip_timer();

} // namespace core
