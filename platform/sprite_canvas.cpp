/*
 * Gives callers a handle onto a sprite canvas widget: a call looks the widget up through canvas_of
 * and passes the work on, or does nothing and answers an empty value when there is none. The
 * handle keeps no canvas state of its own, so even the methods that change the canvas are const.
 * Single properties of an object are read through object_state, and single drawing settings are
 * changed by reading, altering and writing back the whole drawing state.
 */
#include "platform/sprite_canvas.h"

#include "platform/sprite_canvas_widget.h"

namespace platform {
namespace {

// Null both when the control has no widget and when its widget is of another kind, since
// qobject_cast answers null for either. The pointer is fetched for each call and must not be kept,
// as the widget can be destroyed between two calls.
detail::SpriteCanvasWidget* canvas_of(const Control& control) {
    return qobject_cast<detail::SpriteCanvasWidget*>(control.widget());
}

} // namespace

int SpriteCanvas::create_object(int template_id, int left, int top, bool visible,
                                std::string_view tag) const {
    auto* canvas = canvas_of(*this);
    // Real ids are positive, so 0 means no object was made. A caller may still pass it on, because
    // the canvas ignores ids it does not hold.
    return canvas ? canvas->create_object(template_id, left, top, visible, tag) : 0;
}

void SpriteCanvas::delete_object(int id) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->delete_object(id);
    }
}

bool SpriteCanvas::object_exists(int id) const {
    auto* canvas = canvas_of(*this);
    return canvas && canvas->exists(id);
}

std::vector<int> SpriteCanvas::objects() const {
    auto* canvas = canvas_of(*this);
    return canvas ? canvas->drawing_order() : std::vector<int>{};
}

// One nullopt covers both a missing canvas and an unknown id. The readers of single fields each
// fetch this whole state, texts included, so code that needs several fields does better to call
// this once.
std::optional<SpriteObjectState> SpriteCanvas::object_state(int id) const {
    auto* canvas = canvas_of(*this);
    return canvas ? canvas->state(id) : std::nullopt;
}

std::string SpriteCanvas::object_tag(int id) const {
    const auto state = object_state(id);
    return state ? state->tag : std::string();
}

void SpriteCanvas::set_picture(int id, std::string_view bytes, TransparentColour key) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_picture(id, bytes, key);
    }
}

void SpriteCanvas::set_text(int id, std::string_view text, const FontStyle& font,
                            std::uint32_t colour) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_text(id, text, font, colour);
    }
}

void SpriteCanvas::add_frame(int id, std::string_view bytes, int delay_ms, TransparentColour key) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->add_frame(id, bytes, delay_ms, key);
    }
}

void SpriteCanvas::play_animation(int id, const SpriteAnimation& how) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->play_animation(id, how);
    }
}

void SpriteCanvas::stop_animation(int id) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->stop_animation(id);
    }
}

void SpriteCanvas::show_frame(int id, int frame) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->show_frame(id, frame);
    }
}

void SpriteCanvas::set_layer(int id, int layer) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_layer(id, layer);
    }
}

// 0 is a real layer and also the answer for a missing object; object_exists tells the two apart.
int SpriteCanvas::layer(int id) const {
    const auto state = object_state(id);
    return state ? state->layer : 0;
}

void SpriteCanvas::set_object_visible(int id, bool visible) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_visible(id, visible);
    }
}

bool SpriteCanvas::object_visible(int id) const {
    const auto state = object_state(id);
    return state && state->visible;
}

void SpriteCanvas::move_object(int id, int left, int top) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->move_object(id, left, top);
    }
}

void SpriteCanvas::start_move(int id, int dx, int dy) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->start_move(id, dx, dy);
    }
}

bool SpriteCanvas::object_moving(int id) const {
    const auto state = object_state(id);
    return state && state->moving;
}

int SpriteCanvas::object_left(int id) const {
    const auto state = object_state(id);
    return state ? state->left : 0;
}

int SpriteCanvas::object_top(int id) const {
    const auto state = object_state(id);
    return state ? state->top : 0;
}

// The size before zoom: a picture 40 pixels wide with zoom_x 2000 still answers 40, though it is
// drawn 80 wide (40 * 2000 / 1000).
int SpriteCanvas::object_width(int id) const {
    const auto state = object_state(id);
    return state ? state->width : 0;
}

int SpriteCanvas::object_height(int id) const {
    const auto state = object_state(id);
    return state ? state->height : 0;
}

void SpriteCanvas::set_zoom(int id, int x_per_mille, int y_per_mille) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_zoom(id, x_per_mille, y_per_mille);
    }
}

void SpriteCanvas::set_tint(int id, std::uint32_t colour, int percent) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_tint(id, colour, percent);
    }
}

void SpriteCanvas::set_mirror(int id, SpriteMirror mirror) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_mirror(id, mirror);
    }
}

SpriteMirror SpriteCanvas::mirror(int id) const {
    const auto state = object_state(id);
    return state ? state->mirror : SpriteMirror::none;
}

// --- Drawing

CanvasDrawingState SpriteCanvas::drawing_state() const {
    auto* canvas = canvas_of(*this);
    // Without a canvas the answer is the struct's defaults, not zeros: draw mode 13, pen width 1
    // and a solid white brush.
    return canvas ? canvas->drawing_state() : CanvasDrawingState{};
}

void SpriteCanvas::set_drawing_state(const CanvasDrawingState& state) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_drawing_state(state);
    }
}

namespace {

// Lets the callback alter a copy of the drawing state and writes that back, so the other settings
// survive. Starting from the defaults, set_pen_width(3) writes pen_width 3 together with the
// unchanged draw_mode 13 and brush_kind 1. Without a canvas the callback does not run. To change
// several settings in one write, use set_drawing_state.
template <class Change> void change_drawing_state(const Control& control, Change change) {
    if (auto* canvas = canvas_of(control)) {
        CanvasDrawingState state = canvas->drawing_state();
        change(state);
        canvas->set_drawing_state(state);
    }
}

} // namespace

void SpriteCanvas::set_pen_style(int style) const {
    change_drawing_state(*this, [style](CanvasDrawingState& state) { state.pen_style = style; });
}

void SpriteCanvas::set_draw_mode(int mode) const {
    change_drawing_state(*this, [mode](CanvasDrawingState& state) { state.draw_mode = mode; });
}

void SpriteCanvas::set_pen_width(int width) const {
    change_drawing_state(*this, [width](CanvasDrawingState& state) { state.pen_width = width; });
}

void SpriteCanvas::set_pen_colour(std::uint32_t colour) const {
    change_drawing_state(*this, [colour](CanvasDrawingState& state) { state.pen_colour = colour; });
}

void SpriteCanvas::set_brush_kind(int kind) const {
    change_drawing_state(*this, [kind](CanvasDrawingState& state) { state.brush_kind = kind; });
}

void SpriteCanvas::set_brush_colour(std::uint32_t colour) const {
    change_drawing_state(*this, [colour](CanvasDrawingState& state) { state.brush_colour = colour; });
}

void SpriteCanvas::set_text_colour(std::uint32_t colour) const {
    change_drawing_state(*this, [colour](CanvasDrawingState& state) { state.text_colour = colour; });
}

// An empty optional is a setting here, not a request to leave things alone: it is stored, and
// texts are then drawn without a background.
void SpriteCanvas::set_text_back_colour(std::optional<std::uint32_t> colour) const {
    change_drawing_state(*this, [colour](CanvasDrawingState& state) { state.text_back_colour = colour; });
}

void SpriteCanvas::clear_area(int left, int top, int width, int height) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->clear_area(left, top, width, height);
    }
}

void SpriteCanvas::clear_surface() const {
    if (auto* canvas = canvas_of(*this)) {
        // A square of 1 << 20 = 1048576 pixels a side is used instead of asking for the surface's
        // size. Anything beyond that on either axis would stay.
        canvas->clear_area(0, 0, 1 << 20, 1 << 20);
    }
}

void SpriteCanvas::draw_rectangle(int left, int top, int right, int bottom) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->draw_rectangle(left, top, right, bottom);
    }
}

void SpriteCanvas::draw_polygon(const std::vector<std::pair<int, int>>& points) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->draw_polygon(points);
    }
}

void SpriteCanvas::draw_text(int left, int top, std::string_view text) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->draw_text(left, top, text);
    }
}

// An empty answer has three causes the caller cannot tell apart: no canvas, a transparent point,
// or a point off the surface.
std::optional<std::uint32_t> SpriteCanvas::surface_pixel(int x, int y) const {
    auto* canvas = canvas_of(*this);
    return canvas ? canvas->surface_pixel(x, y) : std::nullopt;
}

void SpriteCanvas::set_background_picture(std::string_view bytes, int zoom) const {
    if (auto* canvas = canvas_of(*this)) {
        canvas->set_background(bytes, zoom);
    }
}

bool SpriteCanvas::has_background_picture() const {
    auto* canvas = canvas_of(*this);
    return canvas && canvas->has_background();
}

// Unlike object_width this includes the zoom: a picture of 100 by 50 set with zoom 1500 gives 150
// by 75.
std::pair<int, int> SpriteCanvas::background_picture_size() const {
    auto* canvas = canvas_of(*this);
    return canvas ? canvas->background_size() : std::pair<int, int>{0, 0};
}

} // namespace platform
