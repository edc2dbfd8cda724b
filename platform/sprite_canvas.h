#pragma once
// The sprite canvas: a control that draws numbered objects (pictures or
// texts) over a persistent drawing surface and an optional background
// picture. Feature panels build their grids, boards and figures from its
// objects. The whole state reads back without rendering, so tests assert on
// objects rather than pixels.
//
// Objects stand in layer order, and among objects of one layer the one
// created last lies on top. Colours are 0xBBGGRR. Like every handle, a
// canvas handle of a destroyed window reads empty values and writes nothing;
// so does an object id the canvas does not hold.
//
// Mouse events are the control's own (mouse_moved, left_released, ...) with
// x and y in canvas pixels; a disabled canvas raises none. When an automatic
// move ends, the canvas raises `move_finished` with the object's id in
// Event::object and its final place in x and y.

#include "platform/control.h"
#include "platform/transparent_colour.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class SpriteMirror { none = 0, left_right = 1, top_bottom = 2, both = 3 };

// How an animation plays: `repeats` rounds (0 without end); every frame
// stays its own delay plus `frame_extra_ms`, and each round waits
// `round_extra_ms` before its first frame.
struct SpriteAnimation {
    int repeats = 0;
    int frame_extra_ms = 0;
    int round_extra_ms = 0;
};

// One object as the canvas holds it.
struct SpriteObjectState {
    int id = 0;
    std::string tag;
    int left = 0;
    int top = 0;
    int width = 0; // of the current picture or text, before zoom
    int height = 0;
    bool visible = false;
    int layer = 0;
    std::uint64_t created = 0; // creation order across the canvas
    int zoom_x = 1000;         // per mille
    int zoom_y = 1000;
    std::uint32_t tint_colour = 0;
    int tint_percent = 0;
    SpriteMirror mirror = SpriteMirror::none;
    bool is_text = false;
    std::string text; // GBK; of a text wider than the display, its start
    std::uint32_t text_colour = 0;
    FontStyle font;
    int frame_count = 0;
    int frame = 0; // shown frame, from 0
    bool animating = false;
    bool moving = false;
};

// Windows pen styles (PS_SOLID 0, PS_DASH 1, PS_DOT 2, PS_DASHDOT 3,
// PS_DASHDOTDOT 4, PS_NULL 5) and raster draw modes (R2_COPYPEN 13,
// R2_XORPEN 7, R2_NOT 6); brush kinds 0 none, 1 solid, 15 a pattern of
// about 60 % dots.
struct CanvasDrawingState {
    int pen_style = 0;
    int draw_mode = 13;
    int pen_width = 1;
    std::uint32_t pen_colour = 0;
    int brush_kind = 1;
    std::uint32_t brush_colour = 0xFFFFFF;
    std::uint32_t text_colour = 0;
    std::optional<std::uint32_t> text_back_colour; // none: texts are drawn without a background
};

class SpriteCanvas : public Control {
public:
    using Control::Control;
    explicit SpriteCanvas(const Control& control) : Control(control) {}

    // --- Objects

    // A new object (positive id; 0 when the canvas is gone). A template
    // object lends its picture or text, frames, layer, zoom, tint and
    // mirror; 0 starts empty.
    int create_object(int template_id, int left, int top, bool visible, std::string_view tag = {}) const;
    void delete_object(int id) const;
    bool object_exists(int id) const;
    // Every object id, in drawing order (bottom first).
    std::vector<int> objects() const;
    std::optional<SpriteObjectState> object_state(int id) const;
    std::string object_tag(int id) const;

    // PNG, JPEG, BMP or GIF bytes (a GIF brings all its frames and plays
    // them without end). Bytes that are no picture leave the object empty.
    void set_picture(int id, std::string_view bytes, TransparentColour key = {}) const;
    // Turns the object into the text (GBK). The object keeps as much of it
    // as one line of the display (or of the canvas, where wider) shows: a
    // caller that reads a longer text back keeps it itself.
    void set_text(int id, std::string_view text, const FontStyle& font, std::uint32_t colour) const;
    // Appends one animation frame.
    void add_frame(int id, std::string_view bytes, int delay_ms, TransparentColour key = {}) const;
    void play_animation(int id, const SpriteAnimation& how = {}) const;
    // Stops on the frame shown.
    void stop_animation(int id) const;
    // Shows frame `frame` (from 0) and stops an animation there; a number
    // outside the object's frames changes nothing. An object given its
    // frames once and stepped through them here decodes each only once.
    void show_frame(int id, int frame) const;

    void set_layer(int id, int layer) const;
    int layer(int id) const;
    void set_object_visible(int id, bool visible) const;
    bool object_visible(int id) const;

    // At once; a running automatic move of the object ends without event.
    void move_object(int id, int left, int top) const;
    // Automatic: along a straight line by the offset, one pixel every 10 ms,
    // then `move_finished`. A new move replaces a running one.
    void start_move(int id, int dx, int dy) const;
    bool object_moving(int id) const;
    int object_left(int id) const;
    int object_top(int id) const;
    int object_width(int id) const;
    int object_height(int id) const;

    // Per mille on each axis; a value of 0 or less leaves that axis alone.
    void set_zoom(int id, int x_per_mille, int y_per_mille) const;
    // Blends every pixel towards the colour by the percentage (0 to 100).
    void set_tint(int id, std::uint32_t colour, int percent) const;
    void set_mirror(int id, SpriteMirror mirror) const;
    SpriteMirror mirror(int id) const;

    // --- Drawing on the surface under the objects

    CanvasDrawingState drawing_state() const;
    void set_drawing_state(const CanvasDrawingState& state) const;
    void set_pen_style(int style) const;
    void set_draw_mode(int mode) const;
    void set_pen_width(int width) const;
    void set_pen_colour(std::uint32_t colour) const;
    void set_brush_kind(int kind) const;
    void set_brush_colour(std::uint32_t colour) const;
    void set_text_colour(std::uint32_t colour) const;
    void set_text_back_colour(std::optional<std::uint32_t> colour) const;

    // Makes the area transparent again.
    void clear_area(int left, int top, int width, int height) const;
    void clear_surface() const;
    // With the pen and brush; the right and bottom edges are outside, as
    // with the system's rectangle.
    void draw_rectangle(int left, int top, int right, int bottom) const;
    void draw_polygon(const std::vector<std::pair<int, int>>& points) const;
    // In the control's font and the text colour, top-left at (left, top).
    void draw_text(int left, int top, std::string_view text) const;
    // The surface colour at a point; none where it is transparent or off
    // the surface.
    std::optional<std::uint32_t> surface_pixel(int x, int y) const;

    // A picture drawn under everything at (0, 0), zoomed in per mille on
    // both axes as the objects are; empty bytes remove it.
    void set_background_picture(std::string_view bytes, int zoom = 1000) const;
    bool has_background_picture() const;
    // Width and height of the ground as drawn; 0, 0 without one.
    std::pair<int, int> background_picture_size() const;
};

} // namespace platform
