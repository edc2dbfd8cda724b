/*
 * Keeps a set of picture and text objects, draws them over a background picture and a drawing
 * surface, and animates and moves them by the clock. Public calls reach an object through find(),
 * which first brings it up to the present time, then alter it and call touch() if its pixels
 * changed or changed() if only its place, frame or visibility did. A single-shot timer runs
 * tick(), which places what is due, sets the next wake and only then raises the events of finished
 * moves. Pictures are decoded and text is drawn at the first paint that needs them, and both are
 * dropped when the canvas is hidden.
 */
#include "platform/sprite_canvas_widget.h"

#include "platform/handler_registry.h"
#include "platform/qt_text.h"
#include "platform/window_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace platform::detail {
namespace {

// The pace of automatic moves (one pixel per step) and of animations.
constexpr int kStepMs = 10;
// GIF frames without a delay of their own.
constexpr int kDefaultGifDelayMs = 100;

// Red sits in the lowest byte, so 0x0000FF is pure red and 0xFF0000 pure blue. Bits above the
// lower 24 are ignored and the result is opaque.
QColor colour_of(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The reverse of colour_of(). Alpha is lost here, so surface_pixel() tests it before calling.
std::uint32_t bgr_of(QRgb rgb) {
    return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
           (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

// A style outside 1 to 5 falls back to a solid line. Style 5 gives no outline at all, which
// prepare_painter() and draw_rectangle() treat as a case of its own.
Qt::PenStyle pen_style_of(int style) {
    switch (style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// Moves each colour channel the given percentage of the way to the tint and leaves alpha alone, so
// transparent pixels stay transparent. A red of 200 tinted 25 percent towards 100 becomes 200 +
// (100 - 200) * 25 / 100 = 175. The percentage must lie in 0 to 100, which set_tint() sees to, or
// a channel could leave 0 to 255.
QImage tinted(const QImage& source, std::uint32_t colour, int percent) {
    // The sums need plain channels, not ones multiplied by alpha. If the format already fits, this
    // copy shares its pixels with the source until scanLine() below detaches it, so the caller's
    // image is not altered.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int r = static_cast<int>(colour & 0xFF);
    const int g = static_cast<int>((colour >> 8) & 0xFF);
    const int b = static_cast<int>((colour >> 16) & 0xFF);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] =
                qRgba(qRed(p) + (r - qRed(p)) * percent / 100, qGreen(p) + (g - qGreen(p)) * percent / 100,
                      qBlue(p) + (b - qBlue(p)) * percent / 100, qAlpha(p));
        }
    }
    return image;
}

} // namespace

SpriteCanvasWidget::SpriteCanvasWidget(QWidget* parent) : QWidget(parent) {
    m_pace.setTimerType(Qt::PreciseTimer);
    // Each tick sets the next wake from what is due then.
    m_pace.setSingleShot(true);
    connect(&m_pace, &QTimer::timeout, this, [this] { tick(); });
    // The start times of moves and animation steps are milliseconds on this clock, so it has to
    // run before an object can be set in motion.
    m_clock.start();
}

// The size before zoom. A frame without a picture is a text frame, whose size was fixed by
// lay_out_text().
QSize SpriteCanvasWidget::Frame::size() const {
    return picture ? picture.frame_size(index) : text_size;
}

// Decodes the picture or draws the text on first use and keeps the result in the frame. The
// reference returned points into that frame, so it holds only until the frames are replaced or
// release_decoded() runs.
const QImage& SpriteCanvasWidget::frame_image(const Object& object, Frame& frame) {
    // Static, so that a reference to it can be returned when there is no image to give.
    static const QImage none;
    if (!frame.picture) {
        if (frame.text_image.isNull()) {
            frame.text_image = text_picture(object, frame.text_size);
        }
        return frame.text_image;
    }
    if (!frame.decoded) {
        frame.decoded = frame.picture.frames(frame.key);
    }
    // The frame count was taken before decoding, and decoding may yield fewer images than that. A
    // frame past the end gives the null image, which painting skips.
    return frame.index < static_cast<int>(frame.decoded->size())
               ? (*frame.decoded)[static_cast<std::size_t>(frame.index)].image
               : none;
}

// Remembers the last text drawn, so that objects with the same shown text, font and colour get the
// same QImage. QImage shares its pixels between copies, so many equal labels painted one after
// another cost one picture in memory.
QImage SpriteCanvasWidget::text_picture(const Object& object, QSize size) {
    // Only the part that lay_out_text() found room for is drawn and compared, not the whole stored
    // text.
    const std::string_view shown = std::string_view(object.text).substr(0, object.text_shown);
    if (!m_last_text.image.isNull() && m_last_text.text == shown && m_last_text.font == object.font &&
        m_last_text.colour == object.text_colour) {
        return m_last_text.image;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(qfont_of(object.font));
    painter.setPen(colour_of(object.text_colour));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, to_qstring(shown));
    // Painting has to end before the image is converted below.
    painter.end();
    m_last_text = {std::string(shown), object.font, object.text_colour,
                   image.convertToFormat(QImage::Format_ARGB32)};
    return m_last_text.image;
}

// Chooses how much of a text is worth storing. The canvas's width is turned into text pixels by
// the zoom: 400 pixels at a zoom of 500 show 800. A zoom above 1000 counts as 1000, so that enough
// is kept if the object is later zoomed back to its natural size, and the lower bound of 1 avoids
// a division by zero.
std::string_view SpriteCanvasWidget::kept_text(std::string_view text, const QFont& font, int zoom_x) const {
    const std::int64_t per_mille = std::clamp(zoom_x, 1, 1000);
    // Nearly every text fits the canvas itself: the screen, which costs more
    // to ask than the rest, is asked only for a longer one.
    if (visible_part(text, font, std::int64_t{width()} * 1000 / per_mille).size() == text.size()) {
        return text;
    }
    const QScreen* shown_on = screen();
    const std::int64_t display = shown_on ? shown_on->virtualSize().width() : 0;
    // Measured against the whole display, so that a canvas widened later still has text to lay out
    // anew from what was kept.
    return visible_part(text, font, std::max<std::int64_t>(display, width()) * 1000 / per_mille);
}

void SpriteCanvasWidget::lay_out_text(Object& object) {
    lay_out_text(object, qfont_of(object.font));
}

// Replaces the frames with a single text frame that has a size but no pixels yet; frame_image()
// draws it later. Text without width leaves no frame, and such an object paints nothing. The
// rendered copy and the repaint are left to the caller.
void SpriteCanvasWidget::lay_out_text(Object& object, const QFont& font) {
    object.frames.clear();
    object.frame = 0;
    // The canvas's width in the text's own pixels.
    const std::int64_t room = std::int64_t{width()} * 1000 / std::max(1, object.zoom_x);
    const std::string_view shown = visible_part(object.text, font, room);
    object.text_shown = shown.size();
    int text_width = QFontMetrics(font).horizontalAdvance(to_qstring(shown));
    // text_cut matters even when the whole stored text is shown, because set_text() had already
    // dropped its tail. A text that fits completely keeps its own width.
    if (shown.size() < object.text.size() || object.text_cut) {
        // What lies past the canvas's width is not drawn either.
        text_width = static_cast<int>(std::min<std::int64_t>(text_width, room));
    }
    if (text_width > 0) {
        // The empty picture is what marks this as a text frame for size() and frame_image().
        object.frames.push_back({{}, 0, {}, {}, QSize(text_width, QFontMetrics(font).height()), {}, 0});
    }
}

// Counts distinct pictures, not frames: copies of a QImage that share pixels have the same cache
// key. Sorting comes first because std::unique drops only neighbouring repeats, so keys 7, 3, 7
// count as 2.
std::size_t SpriteCanvasWidget::held_text_pictures() const {
    std::vector<qint64> keys;
    for (const auto& [id, object] : m_objects) {
        for (const auto& frame : object.frames) {
            if (!frame.text_image.isNull()) {
                keys.push_back(frame.text_image.cacheKey());
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

// Callers get the place and frame the object has now, even if no tick has run lately, as is usual
// off screen. Unknown ids give null. The pointer must not be used after the object is deleted.
SpriteCanvasWidget::Object* SpriteCanvasWidget::find(int id) {
    const auto it = m_objects.find(id);
    if (it == m_objects.end()) {
        return nullptr;
    }
    catch_up(it->second, m_clock.elapsed());
    return &it->second;
}

// Unlike the other overload this does not catch up, so the place and frame may lag behind the
// clock.
const SpriteCanvasWidget::Object* SpriteCanvasWidget::find(int id) const {
    const auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : &it->second;
}

// For changes to the pixels themselves: the mirrored and tinted copy is dropped and made again at
// the next paint. Changes of place, zoom, frame or visibility call changed() directly and keep
// that copy.
void SpriteCanvasWidget::touch(Object& object) {
    object.drawn.reset();
    changed(object);
}

// Asks for a repaint of both where the object was last shown and where it is now. Without the old
// place a moved or hidden object would leave its image behind. A 10 pixel wide object moved right
// by 5 dirties a strip 15 wide.
void SpriteCanvasWidget::changed(Object& object) {
    const QRect now = painted_rect(object);
    const QRect dirty = object.shown.united(now);
    object.shown = now;
    if (!dirty.isEmpty()) {
        update(dirty);
    }
}

// Empty for an object that is hidden or has no frames. Zoom is in thousandths and fractions are
// cut off: 33 pixels at 1500 give 49. The product is taken in 64 bits so that a large size times a
// large zoom does not overflow.
QRect SpriteCanvasWidget::painted_rect(const Object& object) const {
    if (!object.visible || object.frames.empty()) {
        return {};
    }
    const auto count = static_cast<int>(object.frames.size());
    // The size comes without decoding: a canvas not shown keeps none.
    const QSize size = object.frames[static_cast<std::size_t>(std::clamp(object.frame, 0, count - 1))].size();
    return {object.left, object.top,
            static_cast<int>(static_cast<std::int64_t>(size.width()) * object.zoom_x / 1000),
            static_cast<int>(static_cast<std::int64_t>(size.height()) * object.zoom_y / 1000)};
}

// Tests visibility only. An object placed outside the canvas's edges still counts as on screen
// here.
bool SpriteCanvasWidget::on_screen(const Object& object) const {
    return object.visible && isVisible();
}

// Brings animation and move to the given time. A second call with the same time changes nothing,
// as both are worked out from their start times rather than counted by calls. A move that has run
// its course is placed at its end but stays marked as moving until tick() reports it.
void SpriteCanvasWidget::catch_up(Object& object, std::int64_t now) {
    bool moved = object.animating() && advance_animation(object, now);
    if (object.moving()) {
        const int left = object.left;
        const int top = object.top;
        // The end of a move (and its event) is the pace's.
        place_move(object, now);
        moved |= left != object.left || top != object.top;
    }
    if (moved) {
        changed(object);
    }
}

// Starts from a copy of the template's look, or from an empty object if there is no such template.
// Motion is not copied: the new object stands still on the frame the template shows at this
// moment, even if the template is animated.
int SpriteCanvasWidget::create_object(int template_id, int left, int top, bool visible,
                                      std::string_view tag) {
    Object object;
    if (const Object* model = find(template_id)) {
        object.frames = model->frames;
        object.frame = model->frame;
        object.is_text = model->is_text;
        object.text = model->text;
        object.text_cut = model->text_cut;
        object.text_shown = model->text_shown;
        object.font = model->font;
        object.text_colour = model->text_colour;
        object.layer = model->layer;
        object.zoom_x = model->zoom_x;
        object.zoom_y = model->zoom_y;
        object.tint_colour = model->tint_colour;
        object.tint_percent = model->tint_percent;
        object.mirror = model->mirror;
    }
    // Taken from a counter that only goes up here, so the id of a deleted object is not handed out
    // again.
    object.id = m_next_id++;
    object.tag.assign(tag);
    object.left = left;
    object.top = top;
    object.visible = visible;
    object.created = m_next_created++;
    const int id = object.id;
    // Called on the stored object, not the local one, because changed() records the shown
    // rectangle in it for the next repaint.
    changed(m_objects.emplace(id, std::move(object)).first->second);
    return id;
}

void SpriteCanvasWidget::delete_object(int id) {
    const auto it = m_objects.find(id);
    if (it == m_objects.end()) {
        return;
    }
    // Saved before the erase, which destroys the object that holds it.
    const QRect shown = it->second.shown;
    m_objects.erase(it);
    if (!shown.isEmpty()) {
        update(shown);
    }
}

// Lower layers come first and so lie underneath; within a layer the older object does. Creation
// numbers differ between objects, so two of them never tie and the order is the same at each sort.
bool SpriteCanvasWidget::drawn_before(const Object* a, const Object* b) {
    return a->layer != b->layer ? a->layer < b->layer : a->created < b->created;
}

// Ids from bottom to top, with hidden objects included.
std::vector<int> SpriteCanvasWidget::drawing_order() const {
    std::vector<const Object*> sorted;
    sorted.reserve(m_objects.size());
    for (const auto& [id, object] : m_objects) {
        sorted.push_back(&object);
    }
    std::sort(sorted.begin(), sorted.end(), drawn_before);
    std::vector<int> ids;
    ids.reserve(sorted.size());
    for (const Object* object : sorted) {
        ids.push_back(object->id);
    }
    return ids;
}

// A snapshot taken after find() has caught up, so an object in motion reports its present place
// and frame. The text given back is what set_text() kept, which can be shorter than what was
// passed in.
std::optional<SpriteObjectState> SpriteCanvasWidget::state(int id) {
    const Object* object = find(id);
    if (!object) {
        return std::nullopt;
    }
    SpriteObjectState state;
    state.id = object->id;
    state.tag = object->tag;
    state.left = object->left;
    state.top = object->top;
    if (!object->frames.empty()) {
        // The size is the one before zoom: a picture 40 wide at a zoom of 500 reports 40, with the
        // zoom given separately.
        const QSize size = object->frames[static_cast<std::size_t>(object->frame)].size();
        state.width = size.width();
        state.height = size.height();
    }
    state.visible = object->visible;
    state.layer = object->layer;
    state.created = object->created;
    state.zoom_x = object->zoom_x;
    state.zoom_y = object->zoom_y;
    state.tint_colour = object->tint_colour;
    state.tint_percent = object->tint_percent;
    state.mirror = object->mirror;
    state.is_text = object->is_text;
    state.text = object->text;
    state.text_colour = object->text_colour;
    state.font = object->font;
    state.frame_count = static_cast<int>(object->frames.size());
    state.frame = object->frame;
    state.animating = object->animating();
    state.moving = object->moving();
    return state;
}

// Replaces whatever the object showed with one entry per frame of the picture. If the bytes yield
// no frames, the object ends up without any and paints nothing. More than one frame starts playing
// at once.
void SpriteCanvasWidget::set_picture(int id, std::string_view bytes, TransparentColour key) {
    Object* object = find(id);
    if (!object) {
        return;
    }
    const SharedPicture picture = SharedPicture::of(bytes);
    const int count = picture.frame_count();
    object->frames.clear();
    const bool animated = count > 1;
    for (int i = 0; i < count; ++i) {
        const int delay = picture.frame_delay_ms(i);
        object->frames.push_back(
            {picture, i, key, {}, {}, {}, animated && delay <= 0 ? kDefaultGifDelayMs : delay});
    }
    object->frame = 0;
    object->is_text = false;
    object->text.clear();
    object->text_cut = false;
    object->text_shown = 0;
    object->end_animation();
    touch(*object);
    // Comes last because play_animation() refuses an object with fewer than two frames, and
    // because end_animation() above would stop it again.
    if (animated) {
        play_animation(id, SpriteAnimation{});
    }
}

void SpriteCanvasWidget::set_text(int id, std::string_view text, const FontStyle& font,
                                  std::uint32_t colour) {
    Object* object = find(id);
    if (!object) {
        return;
    }
    object->is_text = true;
    const QFont qfont = qfont_of(font);
    // This is only a view into the caller's text, so the part to keep is copied into the object on
    // the next line.
    const std::string_view kept = kept_text(text, qfont, object->zoom_x);
    object->text.assign(kept);
    // Remembers that a tail was dropped, so that relay_cut_text() lays the text out again on a
    // resize or zoom even when the kept part is fully shown.
    object->text_cut = kept.size() < text.size();
    object->font = font;
    object->text_colour = colour;
    object->end_animation();
    // The text is drawn when the canvas first paints it.
    lay_out_text(*object, qfont);
    touch(*object);
}

// Appends the first frame of the picture only, and does not start the animation. A negative delay
// becomes 0, which step_duration() later raises to its minimum; the default GIF delay of
// set_picture() does not apply here.
void SpriteCanvasWidget::add_frame(int id, std::string_view bytes, int delay_ms, TransparentColour key) {
    Object* object = find(id);
    if (!object) {
        return;
    }
    const SharedPicture picture = SharedPicture::of(bytes);
    // Tested before the text is cleared, so bytes that yield no picture leave the object as it
    // was.
    if (picture.frame_count() == 0) {
        return;
    }
    if (object->is_text) {
        object->is_text = false;
        object->text.clear();
        object->text_cut = false;
        object->text_shown = 0;
        object->frames.clear();
        object->frame = 0;
    }
    object->frames.push_back({picture, 0, key, {}, {}, {}, std::max(0, delay_ms)});
    touch(*object);
}

// Starts from the beginning even if an animation is already running. Objects with fewer than two
// frames are left alone. Negative extra times become 0, so that no step can run backwards in time.
void SpriteCanvasWidget::play_animation(int id, const SpriteAnimation& how) {
    Object* object = find(id);
    if (!object || object->frames.size() < 2) {
        return;
    }
    Motion& motion = object->motion_state();
    motion.animating = true;
    motion.animation = how;
    motion.animation.frame_extra_ms = std::max(0, how.frame_extra_ms);
    motion.animation.round_extra_ms = std::max(0, how.round_extra_ms);
    motion.rounds_done = 0;
    motion.step_started = m_clock.elapsed();
    // With a pause between rounds, the animation opens with that pause: the frame now showing
    // stays for round_extra_ms, and then frame 0 begins. Without a pause, frame 0 shows at once.
    motion.round_wait = motion.animation.round_extra_ms > 0;
    if (!motion.round_wait) {
        object->frame = 0;
    }
    changed(*object);
    ensure_pace();
}

void SpriteCanvasWidget::stop_animation(int id) {
    if (Object* object = find(id)) {
        object->end_animation();
    }
}

void SpriteCanvasWidget::show_frame(int id, int frame) {
    Object* object = find(id);
    // A frame number out of range is ignored before anything is stopped, so a running animation
    // goes on.
    if (!object || frame < 0 || frame >= static_cast<int>(object->frames.size())) {
        return;
    }
    object->end_animation();
    if (object->frame != frame) {
        // The frames as drawn stay good: only which one shows changed.
        object->frame = frame;
        changed(*object);
    }
}

// Neither pixels nor rectangle change, only what covers what, so repainting the place already
// shown is enough.
void SpriteCanvasWidget::set_layer(int id, int layer) {
    if (Object* object = find(id); object && object->layer != layer) {
        object->layer = layer;
        if (!object->shown.isEmpty()) {
            update(object->shown);
        }
    }
}

void SpriteCanvasWidget::set_visible(int id, bool visible) {
    if (Object* object = find(id); object && object->visible != visible) {
        object->visible = visible;
        changed(*object);
        // The timer sets no wake for the steps of hidden objects and may have stopped, so it is
        // started again here. Hiding needs no such call, as the next schedule() leaves the
        // object's steps out.
        if (visible && (object->animating() || object->moving())) {
            ensure_pace();
        }
    }
}

// Puts the object in place at once and cancels a running move, whose finished event is then not
// raised. A moving object is handled even if it is just passing the target place, since it would
// otherwise travel on.
void SpriteCanvasWidget::move_object(int id, int left, int top) {
    Object* object = find(id);
    if (!object || (!object->moving() && object->left == left && object->top == top)) {
        return;
    }
    if (object->motion) {
        object->motion->moving = false;
    }
    object->left = left;
    object->top = top;
    changed(*object);
}

// Moves by an offset from the present place. A move already running is replaced from where it has
// got to, and only the new one raises an event.
void SpriteCanvasWidget::start_move(int id, int dx, int dy) {
    Object* object = find(id);
    if (!object) {
        return;
    }
    Motion& motion = object->motion_state();
    motion.moving = true;
    motion.move_from_left = object->left;
    motion.move_from_top = object->top;
    motion.move_dx = dx;
    motion.move_dy = dy;
    // Moves started in the same turn of the event loop share one start time, so that objects set
    // off together stay in step however long the calls take. The zero timer fires once control is
    // back in the event loop and sets -1, meaning that the next move takes a fresh time.
    if (m_move_epoch < 0) {
        m_move_epoch = m_clock.elapsed();
        QTimer::singleShot(0, this, [this] { m_move_epoch = -1; });
    }
    motion.move_started = m_move_epoch;
    ensure_pace();
}

// A value of 0 or less leaves that axis as it is. The rendered copy is not zoomed, so a picture
// needs only a repaint.
void SpriteCanvasWidget::set_zoom(int id, int x_per_mille, int y_per_mille) {
    Object* object = find(id);
    if (!object) {
        return;
    }
    const int zoom_x = object->zoom_x;
    const int zoom_y = object->zoom_y;
    if (x_per_mille > 0) {
        object->zoom_x = x_per_mille;
    }
    if (y_per_mille > 0) {
        object->zoom_y = y_per_mille;
    }
    // Only the horizontal zoom decides how much text fits. This has to precede changed(), which
    // reads the new frame's size.
    if (zoom_x != object->zoom_x) {
        relay_cut_text(*object);
    }
    if (zoom_x != object->zoom_x || zoom_y != object->zoom_y) {
        changed(*object);
    }
}

// Lays the text out anew if part of it is missing from view, and tells whether it did. Text shown
// whole does not depend on the canvas's width and is left alone. The repaint is the caller's to
// request.
bool SpriteCanvasWidget::relay_cut_text(Object& object) {
    if (!object.is_text || (object.text_shown == object.text.size() && !object.text_cut)) {
        return false;
    }
    lay_out_text(object);
    object.drawn.reset();
    return true;
}

void SpriteCanvasWidget::set_tint(int id, std::uint32_t colour, int percent) {
    Object* object = find(id);
    if (!object) {
        return;
    }
    // The top byte is cleared so that two values for the same colour compare equal and cause no
    // needless rendering.
    colour &= 0xFFFFFF;
    percent = std::clamp(percent, 0, 100);
    if (object->tint_colour != colour || object->tint_percent != percent) {
        object->tint_colour = colour;
        object->tint_percent = percent;
        touch(*object);
    }
}

void SpriteCanvasWidget::set_mirror(int id, SpriteMirror mirror) {
    if (Object* object = find(id); object && object->mirror != mirror) {
        object->mirror = mirror;
        touch(*object);
    }
}

// --- The pace of moves and animations

void SpriteCanvasWidget::ensure_pace() {
    // A tick at once sets the next wake from what is due now.
    m_pace.start(0);
}

// Finds the earliest moment at which something is due and sets the timer for it. Off screen,
// animations need no wake and moves need one only for their end.
void SpriteCanvasWidget::schedule(std::int64_t now) {
    std::optional<std::int64_t> next;
    const auto due = [&next](std::int64_t at) {
        if (!next || at < *next) {
            next = at;
        }
    };
    // A change to show waits for the next frame of the screen: it cannot
    // show more often, and each paint costs round trips to the display
    // server. Whatever is due is placed at the time of the tick, so nothing
    // lags; the end of a move keeps its own time for its event.
    const std::int64_t next_frame = m_last_shown + display_frame_ms();
    // With 17 ms to a screen frame and the last change shown at 1000, a step due at 1010 waits
    // until 1017.
    const auto due_shown = [&due, next_frame](std::int64_t at) { due(std::max(at, next_frame)); };
    for (const auto& [id, object] : m_objects) {
        if (object.moving()) {
            const Motion& motion = *object.motion;
            const std::int64_t steps = motion.steps();
            const std::int64_t end = motion.move_started + steps * kStepMs;
            if (on_screen(object)) {
                // The steps show; off screen only the end matters.
                const std::int64_t done = std::max<std::int64_t>(0, now - motion.move_started) / kStepMs;
                // The first step boundary after now: for a move started at 1000 and a time of
                // 1025, two steps are done and the next falls at 1030.
                const std::int64_t step = motion.move_started + (done + 1) * kStepMs;
                // The last step coincides with the end, which is entered below without waiting for
                // a screen frame.
                if (step < end) {
                    due_shown(step);
                }
            }
            due(end);
        }
        if (object.animating() && on_screen(object)) {
            // Too few frames to play. An early tick lets advance_animation() clear the flag.
            if (object.frames.size() < 2) {
                due(now);
            } else {
                due_shown(object.motion->step_started + step_duration(object));
            }
        }
    }
    // Nothing is in motion, so the timer rests. Code that sets something in motion has to call
    // ensure_pace() to wake it.
    if (!next) {
        m_pace.stop();
        return;
    }
    // Something overdue gives a negative wait, which a timer cannot take, and a wait of 0 would
    // keep the event loop busy. Hence at least 1 ms.
    m_pace.start(static_cast<int>(std::clamp<std::int64_t>(*next - now, 1, std::numeric_limits<int>::max())));
}

// At 60 Hz this gives 17 ms; at 144 Hz the 7 ms are raised to the 10 ms of a step, as nothing
// moves faster than that. The test is written so that a rate that is not a number also takes the
// fallback.
std::int64_t SpriteCanvasWidget::display_frame_ms() const {
    const QScreen* shown_on = screen();
    const qreal rate = shown_on ? shown_on->refreshRate() : 0;
    if (!(rate > 0)) {
        return kStepMs;
    }
    // Rounded up: a frame never ends before the screen's.
    return std::max<std::int64_t>(kStepMs, static_cast<std::int64_t>(std::ceil(1000.0 / rate)));
}

// How long the present step lasts: the pause between rounds, or the frame's delay plus the extra
// time, so 100 and 20 give 120 ms. The object must have a motion and at least one frame. The
// result is above 0, which the loop in advance_animation() relies on to come to an end.
std::int64_t SpriteCanvasWidget::step_duration(const Object& object) const {
    const Motion& motion = *object.motion;
    if (motion.round_wait) {
        return motion.animation.round_extra_ms;
    }
    const int frame = std::clamp(object.frame, 0, static_cast<int>(object.frames.size()) - 1);
    return std::max(kStepMs, object.frames[static_cast<std::size_t>(frame)].delay_ms +
                                 motion.animation.frame_extra_ms);
}

// Takes as many steps as the elapsed time covers and returns whether it took one. With three
// frames of 100 ms, a start at 0 and a time of 250, it passes to frames 1 and 2 and leaves the
// step's start at 200.
bool SpriteCanvasWidget::advance_animation(Object& object, std::int64_t now) {
    if (!object.animating()) {
        return false;
    }
    Motion& motion = *object.motion;
    if (object.frames.size() < 2) {
        motion.animating = false;
        return false;
    }
    const auto count = static_cast<int>(object.frames.size());
    object.frame = std::clamp(object.frame, 0, count - 1);
    bool changed = false;
    while (motion.animating) {
        const std::int64_t duration = step_duration(object);
        if (now - motion.step_started < duration) {
            break;
        }
        // Advanced by the step's length, not set to now, so late ticks do not add up to a slower
        // animation.
        motion.step_started += duration;
        changed = true;
        if (motion.round_wait) {
            motion.round_wait = false;
            object.frame = 0;
        } else if (object.frame + 1 < count) {
            ++object.frame;
        } else {
            // The last frame's time is over. It stays in view if this was the final round or if a
            // pause follows; otherwise frame 0 comes at once. A repeat count of 0 or less plays
            // without end.
            ++motion.rounds_done;
            if (motion.animation.repeats > 0 && motion.rounds_done >= motion.animation.repeats) {
                motion.animating = false;
            } else if (motion.animation.round_extra_ms > 0) {
                motion.round_wait = true;
            } else {
                object.frame = 0;
            }
        }
    }
    return changed;
}

// Works the place out from the start of the move, so rounding errors do not add up. With 10 steps
// and a dx of 3, step 5 lies lround(1.5) = 2 pixels on, and step 10 exactly 3. Returns whether the
// move has arrived, which a move of no steps has at once. Clearing the moving flag is left to
// tick().
bool SpriteCanvasWidget::place_move(Object& object, std::int64_t now) const {
    const Motion& motion = *object.motion;
    const std::int64_t steps = motion.steps();
    const std::int64_t done = std::min(steps, std::max<std::int64_t>(0, now - motion.move_started) / kStepMs);
    if (steps > 0) {
        object.left = motion.move_from_left +
                      static_cast<int>(std::lround(static_cast<double>(motion.move_dx) * done / steps));
        object.top = motion.move_from_top +
                     static_cast<int>(std::lround(static_cast<double>(motion.move_dy) * done / steps));
    }
    return done >= steps;
}

// Reads the clock once, so that all objects are placed for the same moment. Arrivals are collected
// and reported after the loop, because a handler may change the very container being walked.
void SpriteCanvasWidget::tick() {
    const std::int64_t now = m_clock.elapsed();
    std::vector<std::tuple<int, int, int>> arrived;
    bool shown = false;
    for (auto& [id, object] : m_objects) {
        // Off screen an animation waits until it is read or shown.
        if (object.animating() && on_screen(object) && advance_animation(object, now)) {
            changed(object);
            shown = true;
        }
        if (object.moving()) {
            const int left = object.left;
            const int top = object.top;
            if (place_move(object, now)) {
                // Cleared before the event is raised, so that the handler can start the next move
                // without this one undoing it.
                object.motion->moving = false;
                arrived.emplace_back(id, object.left, object.top);
            }
            if (left != object.left || top != object.top) {
                changed(object);
                shown |= on_screen(object);
            }
        }
    }
    // Only a change on screen delays the next one to the following screen frame; a move that ends
    // out of sight does not.
    if (shown) {
        m_last_shown = now;
    }
    // Done before the handlers run, since one of them may destroy the canvas. A handler that
    // starts a motion wakes the timer itself through ensure_pace().
    schedule(now);
    // The handlers may move, delete or create objects, or destroy the window.
    const QPointer<SpriteCanvasWidget> self(this);
    for (const auto& [id, left, top] : arrived) {
        if (!self) {
            return;
        }
        raise_move_finished(id, left, top);
    }
}

// Looks up this canvas's record in its window and from there the handler's name, and returns
// quietly if a link in that chain is absent. The place reported is where the move ended, even if
// another handler has moved the object since. Nothing of the canvas may be used after the
// handler's call, which can destroy it.
void SpriteCanvasWidget::raise_move_finished(int object_id, int left, int top) {
    auto* window = qobject_cast<WindowWidget*>(this->window());
    if (!window || window->is_destroyed()) {
        return;
    }
    const ControlRecord* record = nullptr;
    for (const auto& candidate : window->records()) {
        if (candidate->widget == this) {
            record = candidate.get();
            break;
        }
    }
    if (!record) {
        return;
    }
    Handler handler;
    for (const auto& [kind, name] : record->def.events) {
        if (kind == EventKind::move_finished) {
            handler = find_handler(window->definition(), name);
            break;
        }
    }
    if (!handler) {
        return;
    }
    Event event;
    event.kind = EventKind::move_finished;
    event.window = Window(window->instance());
    event.source = Control(window->instance(), record->id());
    event.x = left;
    event.y = top;
    event.object = object_id;
    // A named object, so that it lasts until the handler has returned.
    const EventSourceScope scope(event.source);
    handler(event);
}

// --- Painting

const QImage& SpriteCanvasWidget::rendered_frame(Object& object) {
    // object.frame must be a valid index, which paintEvent() ensures by clamping. The reference
    // returned points into the object's rendered copy and holds until touch() or release_decoded()
    // drops it.
    Drawn& drawn = object.drawn_state();
    if (object.frames.size() > 1) {
        // A frame set shown in turn keeps each frame in the form the
        // painter draws: it would otherwise convert the whole frame again
        // (on its thread pool) every time the frame comes round.
        drawn.ready_frames.resize(object.frames.size());
        QImage& ready = drawn.ready_frames[static_cast<std::size_t>(object.frame)];
        if (ready.isNull()) {
            ready = rendered_image(object).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        return ready;
    }
    // A null image means not rendered yet. An object with a single frame keeps its image in the
    // format it came in.
    if (drawn.rendered.isNull()) {
        drawn.rendered = rendered_image(object);
    }
    return drawn.rendered;
}

// Applies mirror and tint to the present frame. Both work on copies, so the decoded picture stays
// as it is for a later change of either. Zoom is left to the painter.
QImage SpriteCanvasWidget::rendered_image(Object& object) {
    QImage image = frame_image(object, object.frames[static_cast<std::size_t>(object.frame)]);
    if (image.isNull()) {
        return image;
    }
    if (object.mirror != SpriteMirror::none) {
        const bool horizontal =
            object.mirror == SpriteMirror::left_right || object.mirror == SpriteMirror::both;
        const bool vertical =
            object.mirror == SpriteMirror::top_bottom || object.mirror == SpriteMirror::both;
        image = image.mirrored(horizontal, vertical);
    }
    if (object.tint_percent > 0) {
        image = tinted(image, object.tint_colour, object.tint_percent);
    }
    return image;
}

// Paints from back to front: background, drawing surface, then objects by layer. This is also
// where pending decoding, text drawing and rendering take place.
void SpriteCanvasWidget::paintEvent(QPaintEvent* event) {
    const QRegion& area = event->region();
    QPainter painter(this);
    if (const QImage* background = background_image()) {
        painter.drawImage(0, 0, *background);
    }
    m_surface.draw_into(painter, area.boundingRect());
    // A paint is mostly one moving object's place: only the objects it
    // touches are put in drawing order.
    std::vector<Object*> touched;
    for (auto& [id, object] : m_objects) {
        // Hidden objects and those without frames have an empty rectangle and drop out here, so
        // the clamp of the frame number below has at least one frame to work with.
        if (area.intersects(painted_rect(object))) {
            touched.push_back(&object);
        }
    }
    std::sort(touched.begin(), touched.end(), drawn_before);
    for (Object* drawn : touched) {
        Object& object = *drawn;
        object.frame = std::clamp(object.frame, 0, static_cast<int>(object.frames.size()) - 1);
        const QImage& image = rendered_frame(object);
        if (image.isNull()) {
            continue;
        }
        if (object.zoom_x == 1000 && object.zoom_y == 1000) {
            painter.drawImage(object.left, object.top, image);
            continue;
        }
        // Rounded the same way as in painted_rect(); if the two differed, an object could paint
        // outside the area that changed() marks for repainting.
        const QRect target(
            object.left, object.top,
            static_cast<int>(static_cast<std::int64_t>(image.width()) * object.zoom_x / 1000),
            static_cast<int>(static_cast<std::int64_t>(image.height()) * object.zoom_y / 1000));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, image);
    }
}

void SpriteCanvasWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    release_decoded();
}

void SpriteCanvasWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_surface.grow_to(size());
    // Only the width decides how much text fits, so a change of height alone lays nothing out
    // again.
    if (event->size().width() != event->oldSize().width()) {
        for (auto& [id, object] : m_objects) {
            if (relay_cut_text(object)) {
                changed(object);
            }
        }
    }
}

void SpriteCanvasWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What waited off screen shows as it is now, and paces again.
    const std::int64_t now = m_clock.elapsed();
    for (auto& [id, object] : m_objects) {
        catch_up(object, now);
    }
    ensure_pace();
}

void SpriteCanvasWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled canvas is not a target for the pointer at all: the
        // window's event delivery would otherwise still see its events.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    }
}

// --- The drawing surface

void SpriteCanvasWidget::prepare_painter(QPainter& painter) const {
    // Without smoothing, edge pixels take the full pen colour instead of a blend with what lies
    // beneath.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Mode 7 combines the colour with the pixels by exclusive or, so drawing the same shape twice
    // over opaque pixels restores them. Mode 6 inverts what is there, whatever the colour. Other
    // values simply paint over.
    switch (m_drawing.draw_mode) {
    case 7:
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case 6:
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    default:
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    if (pen_style_of(m_drawing.pen_style) == Qt::NoPen) {
        painter.setPen(Qt::NoPen);
    } else {
        QPen pen(colour_of(m_drawing.pen_colour));
        pen.setStyle(pen_style_of(m_drawing.pen_style));
        // Qt takes a width of 0 for a special one-pixel pen, so the smallest width is set to 1
        // outright.
        pen.setWidth(std::max(1, m_drawing.pen_width));
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
    }
    // Kind 0 leaves shapes hollow and 15 fills with a dense dot pattern; other values fill
    // solidly.
    switch (m_drawing.brush_kind) {
    case 0:
        painter.setBrush(Qt::NoBrush);
        break;
    case 15:
        painter.setBrush(QBrush(colour_of(m_drawing.brush_colour), Qt::Dense3Pattern));
        break;
    default:
        painter.setBrush(QBrush(colour_of(m_drawing.brush_colour), Qt::SolidPattern));
        break;
    }
}

void SpriteCanvasWidget::clear_area(int left, int top, int width, int height) {
    // Clearing a surface never drawn on leaves it as it is: transparent.
    m_surface.grow_to(size());
    if (!m_surface.drawn_on() || width <= 0 || height <= 0) {
        return;
    }
    const QRect area(left, top, width, height);
    // The rows touched are passed along, first and last included: top 10 and height 5 give 10 to
    // 14. The sum is taken in 64 bits so that it cannot overflow.
    m_surface.paint(top, std::int64_t{top} + height - 1, false, [&area](QPainter& painter) {
        // Source mode replaces pixels. In the usual mode, painting a transparent colour would
        // change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
    });
    update();
}

// Corners may come in either order. From 0 to 10 the outline covers pixels 0 to 9, as the right
// and bottom edges are left out. A rectangle without width or height draws nothing.
void SpriteCanvasWidget::draw_rectangle(int left, int top, int right, int bottom) {
    m_surface.grow_to(size());
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    if (m_surface.extent().isEmpty() || right - left < 1 || bottom - top < 1) {
        return;
    }
    // Qt outlines a rectangle one pixel wider and higher than its size; the
    // system's rectangle leaves the right and bottom edges out.
    const QRect box(left, top, right - left - 1, bottom - top - 1);
    // The pen reaches half its width outside the outline.
    const int reach = std::max(1, m_drawing.pen_width) + 1;
    m_surface.paint(std::int64_t{top} - reach, std::int64_t{bottom} + reach, true,
                    [this, &box](QPainter& painter) {
                        prepare_painter(painter);
                        // Without an outline only the inside is filled, and with neither pen nor
                        // brush nothing is drawn.
                        if (painter.pen().style() == Qt::NoPen) {
                            if (painter.brush().style() != Qt::NoBrush) {
                                painter.fillRect(box, painter.brush());
                            }
                        } else {
                            painter.drawRect(box);
                        }
                    });
    update();
}

// Qt joins the last point to the first by itself, so the outline need not be closed by the caller.
// Two points draw a line; fewer draw nothing.
void SpriteCanvasWidget::draw_polygon(const std::vector<std::pair<int, int>>& points) {
    m_surface.grow_to(size());
    if (m_surface.extent().isEmpty() || points.size() < 2) {
        return;
    }
    QPolygon polygon;
    for (const auto& [x, y] : points) {
        polygon << QPoint(x, y);
    }
    // Mitred corners reach up to twice the pen's width past a point.
    const int reach = 2 * std::max(1, m_drawing.pen_width) + 2;
    const QRect bounds = polygon.boundingRect();
    m_surface.paint(std::int64_t{bounds.top()} - reach, std::int64_t{bounds.bottom()} + reach, true,
                    [this, &polygon](QPainter& painter) {
                        prepare_painter(painter);
                        painter.drawPolygon(polygon);
                    });
    update();
}

// Draws with the widget's font and the text colours alone; prepare_painter() is not called, so
// draw mode, pen and brush have no effect. Room is counted from the left position: on a surface
// 200 wide, a text starting at -50 has 250 pixels.
void SpriteCanvasWidget::draw_text(int left, int top, std::string_view text) {
    m_surface.grow_to(size());
    if (m_surface.extent().isEmpty() || text.empty()) {
        return;
    }
    // What would lie past the surface's right edge is not laid out.
    const QString shown =
        to_qstring(visible_part(text, font(), std::int64_t{m_surface.extent().width()} - left));
    const QFontMetrics metrics(font());
    const QRect box(left, top, metrics.horizontalAdvance(shown), metrics.height());
    // Glyphs may stand out of their line's box.
    m_surface.paint(std::int64_t{top} - box.height(), std::int64_t{top} + 2 * box.height(), true,
                    [this, &box, &shown](QPainter& painter) {
                        painter.setFont(font());
                        // The background is filled only if a colour is set, and before the glyphs,
                        // which it would otherwise cover.
                        if (m_drawing.text_back_colour) {
                            painter.fillRect(box, colour_of(*m_drawing.text_back_colour));
                        }
                        painter.setPen(colour_of(m_drawing.text_colour));
                        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, shown);
                    });
    update();
}

// Reads the drawing surface alone, not the background picture or the objects. A fully transparent
// pixel has no colour to report and gives nothing.
std::optional<std::uint32_t> SpriteCanvasWidget::surface_pixel(int x, int y) const {
    const QRgb pixel = m_surface.pixel(x, y);
    if (qAlpha(pixel) == 0) {
        return std::nullopt;
    }
    return bgr_of(pixel);
}

// The decoded and zoomed copies belong to the previous picture and zoom, so both go; the next
// paint makes them afresh.
void SpriteCanvasWidget::set_background(std::string_view bytes, int zoom) {
    m_background = SharedPicture::of(bytes);
    m_background_zoom = zoom;
    m_background_decoded.reset();
    m_background_zoomed = QImage();
    update();
}

// Decodes and zooms on first use and keeps both results. Null means there is nothing to draw. The
// pointer holds until set_background() or release_decoded() runs.
const QImage* SpriteCanvasWidget::background_image() {
    if (!m_background) {
        return nullptr;
    }
    if (!m_background_decoded) {
        m_background_decoded = m_background.frames(TransparentColour::none());
    }
    if (m_background_decoded->empty()) {
        return nullptr;
    }
    // At natural size the decoded image itself serves, which saves a second copy.
    if (m_background_zoom == 1000) {
        return &m_background_decoded->front().image;
    }
    if (m_background_zoomed.isNull()) {
        m_background_zoomed = zoomed_picture(m_background_decoded->front().image, m_background_zoom);
    }
    return &m_background_zoomed;
}

// Worked out from the frame's size without decoding, so it can be asked while the canvas is
// hidden.
std::pair<int, int> SpriteCanvasWidget::background_size() const {
    if (m_background.frame_count() == 0) {
        return {0, 0};
    }
    const QSize size = zoomed_size(m_background.frame_size(0), m_background_zoom);
    return {size.width(), size.height()};
}

// Drops only what the next paint can make again from the stored pictures and texts. Frame sizes
// stay, so painted_rect() and state() still work while the canvas is hidden.
void SpriteCanvasWidget::release_decoded() {
    for (auto& [id, object] : m_objects) {
        for (auto& frame : object.frames) {
            frame.decoded.reset();
            frame.text_image = QImage();
        }
        object.drawn.reset();
    }
    m_background_decoded.reset();
    m_background_zoomed = QImage();
    // This copy shares its pixels with the text images above and would keep the last of them in
    // memory.
    m_last_text = {};
}

} // namespace platform::detail
