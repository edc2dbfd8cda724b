#pragma once
// The widget behind a sprite canvas control (the toolkit's side; other
// folders use the SpriteCanvas handle). It keeps the object table, the
// drawing surface and the background, runs automatic moves and animations
// on one 10 ms pace, and paints them. It repaints only the rectangles whose
// objects changed, and wakes only when an object on screen is due to
// change, at most once a frame of the screen: animations and moves of
// objects that are not on screen (hidden, or on a canvas that is not shown)
// are brought up to date when they are read or shown, and a move off screen
// wakes the pace only to end. Pictures and texts become pixels only while
// the canvas is shown: a game enters with thousands of objects on pages
// nobody has opened yet.

#include "platform/banded_surface.h"
#include "platform/font_style.h"
#include "platform/shared_picture.h"
#include "platform/sprite_canvas.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace platform::detail {

class SpriteCanvasWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SpriteCanvasWidget(QWidget* parent = nullptr);

    int create_object(int template_id, int left, int top, bool visible, std::string_view tag);
    void delete_object(int id);
    bool exists(int id) const { return m_objects.count(id) != 0; }
    std::vector<int> drawing_order() const;
    // Not const: an animation or a move off screen is brought up to date first.
    std::optional<SpriteObjectState> state(int id);

    void set_picture(int id, std::string_view bytes, TransparentColour key);
    void set_text(int id, std::string_view text, const FontStyle& font, std::uint32_t colour);
    void add_frame(int id, std::string_view bytes, int delay_ms, TransparentColour key);
    void play_animation(int id, const SpriteAnimation& how);
    void stop_animation(int id);
    void show_frame(int id, int frame);
    void set_layer(int id, int layer);
    void set_visible(int id, bool visible);
    void move_object(int id, int left, int top);
    void start_move(int id, int dx, int dy);
    void set_zoom(int id, int x_per_mille, int y_per_mille);
    void set_tint(int id, std::uint32_t colour, int percent);
    void set_mirror(int id, SpriteMirror mirror);

    const CanvasDrawingState& drawing_state() const { return m_drawing; }
    void set_drawing_state(const CanvasDrawingState& state) { m_drawing = state; }
    void clear_area(int left, int top, int width, int height);
    void draw_rectangle(int left, int top, int right, int bottom);
    void draw_polygon(const std::vector<std::pair<int, int>>& points);
    void draw_text(int left, int top, std::string_view text);
    std::optional<std::uint32_t> surface_pixel(int x, int y) const;
    const BandedSurface& surface() const { return m_surface; }

    void set_background(std::string_view bytes, int zoom);
    bool has_background() const { return m_background.frame_count() > 0; }
    // The ground's size as drawn, read without decoding it.
    std::pair<int, int> background_size() const;
    // Texts' pixels held now, each shared picture once.
    std::size_t held_text_pictures() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A picture's frame keeps the shared picture and decodes it only while
    // the canvas is shown; a text's frame keeps the text's size and draws
    // the text (from its object's text, font and colour) the same way.
    struct Frame {
        SharedPicture picture;
        int index = 0; // among the picture's frames
        TransparentColour key;
        std::shared_ptr<const SharedPicture::Frames> decoded;
        QSize text_size;
        QImage text_image;
        int delay_ms = 0;

        QSize size() const;
    };
    // Animation: the round under way, whether the wait before its first
    // frame is still running, and when the current step began. Automatic
    // move: from where, by how much, since when.
    struct Motion {
        bool animating = false;
        SpriteAnimation animation;
        int rounds_done = 0;
        bool round_wait = false;
        std::int64_t step_started = 0;
        bool moving = false;
        int move_from_left = 0;
        int move_from_top = 0;
        int move_dx = 0;
        int move_dy = 0;
        std::int64_t move_started = 0;

        // A move takes one step a pixel along its longer side.
        std::int64_t steps() const { return std::max(std::abs(move_dx), std::abs(move_dy)); }
    };
    struct Drawn {
        // The shown frame with tint and mirror applied; null when stale.
        QImage rendered;
        // Of an object of several frames: each frame as it is drawn, made
        // when it is first drawn; empty when stale.
        std::vector<QImage> ready_frames;
    };
    struct Object {
        int id = 0;
        std::string tag;
        int left = 0;
        int top = 0;
        bool visible = true;
        int layer = 0;
        std::uint64_t created = 0;
        std::vector<Frame> frames;
        int frame = 0;
        bool is_text = false;
        // The start of the text given, as far as any canvas on this display
        // could show it (`kept_text`); whoever set a longer text keeps it.
        std::string text;
        // True when `text` is only the start of a longer one.
        bool text_cut = false;
        // The bytes of the text laid out and drawn: the part the canvas can
        // show (all of it unless the text is far wider than the canvas).
        std::size_t text_shown = 0;
        FontStyle font;
        std::uint32_t text_colour = 0;
        int zoom_x = 1000;
        int zoom_y = 1000;
        std::uint32_t tint_colour = 0;
        int tint_percent = 0;
        SpriteMirror mirror = SpriteMirror::none;
        // Made with the object's first animation or automatic move: most
        // objects never have one.
        std::unique_ptr<Motion> motion;
        // Made when the object is first drawn, let go when stale or hidden.
        std::unique_ptr<Drawn> drawn;
        // Where the object stood when its last change was asked to be
        // repainted: a change repaints this and its new place.
        QRect shown;

        bool animating() const { return motion && motion->animating; }
        bool moving() const { return motion && motion->moving; }
        Motion& motion_state() {
            if (!motion) {
                motion = std::make_unique<Motion>();
            }
            return *motion;
        }
        Drawn& drawn_state() {
            if (!drawn) {
                drawn = std::make_unique<Drawn>();
            }
            return *drawn;
        }
        void end_animation() {
            if (motion) {
                motion->animating = false;
            }
        }
    };

    // Brings the object's animation and move up to the present.
    Object* find(int id);
    const Object* find(int id) const;
    void touch(Object& object);
    // Asks for a repaint of the object's old and new places.
    void changed(Object& object);
    // Lower layers first; within a layer, older objects first.
    static bool drawn_before(const Object* a, const Object* b);
    QRect painted_rect(const Object& object) const;
    bool on_screen(const Object& object) const;
    void catch_up(Object& object, std::int64_t now);
    void ensure_pace();
    void schedule(std::int64_t now);
    // The shortest wait between two ticks that show a change: a frame of
    // the screen the canvas is on, never shorter than a step.
    std::int64_t display_frame_ms() const;
    void tick();
    std::int64_t step_duration(const Object& object) const;
    bool advance_animation(Object& object, std::int64_t now);
    // Places a moving object where its move is now; true once it is there.
    bool place_move(Object& object, std::int64_t now) const;
    void raise_move_finished(int object_id, int left, int top);
    // The shown frame as it is drawn.
    const QImage& rendered_frame(Object& object);
    // The shown frame with tint and mirror applied.
    QImage rendered_image(Object& object);
    const QImage* background_image();
    // The frame's pixels: decoded, or the object's text drawn. Null when the
    // picture turned out broken.
    const QImage& frame_image(const Object& object, Frame& frame);
    QImage text_picture(const Object& object, QSize size);
    // What an object keeps of a text: what one line as wide as the display,
    // or as the canvas where that is wider, shows at the object's zoom (at
    // most 100 %). Widening the canvas or zooming the text out then still
    // shows more of it, and no object holds a server's whole text.
    std::string_view kept_text(std::string_view text, const QFont& font, int zoom_x) const;
    // Gives a text object its frame: the size of the part of its text the
    // canvas can show at the object's zoom.
    void lay_out_text(Object& object);
    void lay_out_text(Object& object, const QFont& font);
    // A text cut to the canvas's width is laid out again (the canvas's
    // width or the object's zoom changed); false for any other object.
    bool relay_cut_text(Object& object);
    // A hidden canvas lets go of its decoded pictures; they come back
    // (shared, or decoded again) with its next paint.
    void release_decoded();
    void prepare_painter(QPainter& painter) const;

    // The text drawn last: the outline copies of a label, drawn one after
    // the other, share its pixels.
    struct DrawnText {
        std::string text;
        FontStyle font;
        std::uint32_t colour = 0;
        QImage image;
    };
    DrawnText m_last_text;
    std::map<int, Object> m_objects;
    int m_next_id = 1;
    std::uint64_t m_next_created = 1;
    // Made with the first drawing, at the largest size the canvas had; most
    // canvases are never drawn on.
    BandedSurface m_surface;
    SharedPicture m_background;
    int m_background_zoom = 1000;
    std::shared_ptr<const SharedPicture::Frames> m_background_decoded;
    // Zoomed once when first drawn rather than at every paint: the ground is large.
    QImage m_background_zoomed;
    CanvasDrawingState m_drawing;
    QTimer m_pace;
    QElapsedTimer m_clock;
    // The start time every move begun in the same turn of the event loop
    // shares, so the objects of one figure arrive in the same tick; -1 until
    // the next move.
    std::int64_t m_move_epoch = -1;
    // When the pace last showed a change.
    std::int64_t m_last_shown = std::numeric_limits<std::int64_t>::min() / 2;
};

} // namespace platform::detail
