#include "core/window_scaling.h"

#include "core/font_style.h"
#include "core/globals.h"
#include "platform/window.h"

#include <cmath>

namespace core {
namespace {

enum class Rule { place_and_font, place, picture_button, sprite_canvas, keep };

Rule rule_for(platform::ControlKind kind) {
    using platform::ControlKind;
    switch (kind) {
    case ControlKind::button:
    case ControlKind::label:
    case ControlKind::transparent_label:
    case ControlKind::check_box:
    case ControlKind::radio_button:
    case ControlKind::group_box:
    case ControlKind::edit_box:
    case ControlKind::page_container:
        return Rule::place_and_font;
    case ControlKind::shape_box:
    case ControlKind::picture_box:
    case ControlKind::progress_bar:
    case ControlKind::rich_text_box: // its RTF sizes come from dpi_scale
    case ControlKind::web_browser_box:
        return Rule::place;
    case ControlKind::picture_button:
        return Rule::picture_button;
    case ControlKind::sprite_canvas:
        return Rule::sprite_canvas;
    case ControlKind::window:
    case ControlKind::timer:
    case ControlKind::balloon_tip:
        break;
    }
    return Rule::keep;
}

} // namespace

void scale_window_for_dpi(const platform::Window& window) {
    scale_window(window, globals().dpi_percent);
}

void scale_window(const platform::Window& window, int percent) {
    // The factor is the rounded double, not the integer percent: at 115 % a
    // width of 100 becomes 114 here while dpi_scale(100) gives 115.
    const double x = percent / 100.0;
    if (std::fabs(x - 1.0) <= 0.0000001 || !window.exists()) {
        return;
    }
    const auto scaled = [x](int value) { return static_cast<int>(x * value); };

    // The window grows or shrinks around its centre.
    const int h0 = window.height();
    const int w0 = window.width();
    const int height = scaled(h0);
    const int width = scaled(w0);
    const int top = static_cast<int>(window.top() - (height - h0) / 2.0);
    const int left = static_cast<int>(window.left() - (width - w0) / 2.0);
    window.move(left, top, width, height);
    // Grown around its centre, a window near the screen's edge would lose
    // its title bar or close box past that edge.
    window.keep_on_screen();

    for (const auto& control : window.controls()) {
        const auto kind = control.kind();
        if (!kind) {
            continue;
        }
        const Rule rule = rule_for(*kind);
        switch (rule) {
        case Rule::place_and_font:
        case Rule::place:
        case Rule::sprite_canvas: {
            const int new_height = scaled(control.height());
            const int new_width = scaled(control.width());
            const int new_top = scaled(control.top());
            const int new_left = scaled(control.left());
            control.move(new_left, new_top, new_width, new_height);
            if (rule == Rule::place_and_font) {
                control.set_font_size(scaled(control.font_size()));
            } else if (rule == Rule::sprite_canvas) {
                control.set_font(font_style_of(globals().default_font));
            }
            break;
        }
        case Rule::picture_button: {
            // The picture keeps its pixel size, centred where the scaled
            // button would be.
            const int h = control.height();
            const int w = control.width();
            const int new_top = static_cast<int>(x * control.top() + (x * h - h) / 2);
            const int new_left = static_cast<int>(x * control.left() + (x * w - w) / 2);
            control.move(new_left, new_top);
            break;
        }
        case Rule::keep:
            break;
        }
    }
}

} // namespace core
