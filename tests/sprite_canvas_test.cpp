// The sprite canvas: objects in layer and creation order, pictures of every
// format with their transparent colour, zoom, tint and mirror, automatic
// moves with their stop event, animations, the drawing surface, and mouse
// events that a disabled canvas does not raise; texts drawn only while
// shown and only as far as the canvas shows them, and a surface kept in
// bands that draws as one surface.
#include "platform/banded_surface.h"
#include "platform/form_library.h"
#include "platform/handler_registry.h"
#include "platform/qt_text.h"
#include "platform/sprite_canvas.h"
#include "platform/sprite_canvas_widget.h"
#include "platform/window.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Qt's own entry for synthetic pointer input: the event takes the same road
// as one from the window system (the widget under the point, then filters).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {

using test_support::wait_until;

using platform::Event;
using platform::EventKind;
using platform::SpriteCanvas;
using platform::SpriteMirror;
using platform::TransparentColour;

// Must equal the "window" value in the JSON below: the form is loaded and the handlers are bound
// under this name.
constexpr const char* kWindow = "SpriteCanvasTestWindow";
// Where the canvas stands in its window. Both offsets repeat the first two numbers of the
// control's "place" in the form; the mouse test adds them to turn canvas pixels into window
// positions, so they must change together.
constexpr int kCanvasLeft = 10;
constexpr int kCanvasTop = 20;

// In C++20 a u8 literal is made of char8_t and does not convert to a char view by itself. The view
// copies nothing, so the text must outlive it, as a literal does.
std::string_view utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// SetUp calls this before each test, but the static local registers the form once per process and
// keeps the result. A failed registration therefore fails the later tests of the fixture too.
void register_test_form() {
    static const bool registered = platform::add_form_file("sprite_canvas_test_window.json", utf8(u8R"({
        "window": "SpriteCanvasTestWindow",
        "form": {"id": 1, "caption": "画布", "place": [100, 100, 300, 200]},
        "controls": [
            {"id": 2, "name": "动画框_测试", "kind": "sprite_canvas", "place": [10, 20, 200, 150],
             "events": {"mouse_moved": "canvas_moved", "left_released": "canvas_released",
                        "move_finished": "canvas_move_finished"}}
        ]})"));
    ASSERT_TRUE(registered);
}

// The image as the bytes of a file, which is what set_picture and add_frame take. The buffer
// writes into the byte array, and the string keeps zero bytes because its length is copied along.
std::string encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A picture of w x h in one colour (0xBBGGRR), with another colour at the
// top-left pixel when `corner` is given.
QImage solid_image(int w, int h, std::uint32_t bgr, std::optional<std::uint32_t> corner = {}) {
    // Red is the low byte: 0x0000FF is red and 0xFF0000 is blue, the reverse of the usual web
    // notation.
    const auto colour = [](std::uint32_t c) {
        return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                      static_cast<int>((c >> 16) & 0xFF));
    };
    // This format has no alpha, so whatever turns transparent in a test built on it does so by the
    // colour key and not by the picture itself.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour(bgr));
    if (corner) {
        image.setPixelColor(0, 0, colour(*corner));
    }
    return image;
}

std::string png(int w, int h, std::uint32_t bgr = 0x0000FF) {
    return encoded(solid_image(w, h, bgr), "PNG");
}

// A 2 x 2 GIF of one frame per colour index (palette: red, blue), each
// shown `delay_cs` hundredths of a second. The LZW stream restarts its
// table before every pixel, which every decoder must accept.
std::string gif(const std::vector<int>& frame_colours, int delay_cs) {
    // The bytes follow the file's order: header, screen size, colour table, then for each frame
    // its control block, image block and pixel data, and one closing byte. The strings that
    // contain zero bytes are given a length, since a plain literal would end at the first zero.
    std::string out = "GIF89a";
    // GIF stores its 16-bit numbers low byte first.
    const auto u16 = [&out](int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    u16(2);
    u16(2);
    out += std::string("\x80\x00\x00", 3);             // global table of 2 colours
    out += std::string("\xFF\x00\x00\x00\x00\xFF", 6); // red, blue
    for (const int colour : frame_colours) {
        // The control block carries the frame's delay. Its flags are zero, so no palette index
        // counts as transparent and both colours are drawn.
        out += std::string("\x21\xF9\x04\x00", 4);
        u16(delay_cs);
        out += std::string("\x00\x00", 2);
        // The image block: the frame starts at 0, 0, covers the full 2 x 2 screen and has no
        // colour table of its own.
        out.push_back('\x2C');
        u16(0);
        u16(0);
        u16(2);
        u16(2);
        out.push_back('\x00');
        out.push_back('\x02'); // minimum code size
        // Codes of 3 bits: clear (4), pixel, clear, pixel, ... end (5).
        std::vector<int> codes;
        // One clear code and one pixel code for each of the four pixels. A decoder's table thus
        // never grows, and the code width stays at 3 bits throughout; without the clears the width
        // would have to rise as the table fills.
        for (int i = 0; i < 4; ++i) {
            codes.push_back(4);
            codes.push_back(colour);
        }
        codes.push_back(5);
        std::string data;
        unsigned bits = 0;
        int count = 0;
        for (const int code : codes) {
            // Codes are packed from the lowest bit up and may straddle bytes. For colour 0 the
            // codes 4 0 4 0 4 0 4 0 5 make 27 bits: three full bytes, 04 41 10, leave the loop,
            // and the last code stays behind in bits.
            bits |= static_cast<unsigned>(code) << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        // The 3 bits left over go out as one more byte padded with zeros, 05 for either colour.
        // Without it the end code would be lost.
        if (count > 0) {
            data.push_back(static_cast<char>(bits & 0xFF));
        }
        // The data is one block led by its length, here 4 bytes. A length byte reaches 255 at
        // most, so larger pictures would need several blocks. The zero byte after it closes the
        // list.
        out.push_back(static_cast<char>(data.size()));
        out += data;
        out.push_back('\x00');
    }
    out.push_back('\x3B');
    return out;
}

// Loads the test form afresh for each test and gathers the canvas's events in one list. Tests act
// on m_canvas, let events run, and then read either the object states, the grabbed pixels or the
// gathered events.
class SpriteCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_form();
        // Every test ends by destroying its window, which is the last one; the process must live
        // on for the tests after it.
        platform::set_exit_when_last_window_destroyed(false);
        // The three handlers share one list, so events_of tells them apart by kind and their order
        // among each other is kept. They capture this fixture, which is why TearDown has to unbind
        // them.
        platform::bind_handler(kWindow, "canvas_moved", [this](const Event& e) { m_events.push_back(e); });
        platform::bind_handler(kWindow, "canvas_released", [this](const Event& e) { m_events.push_back(e); });
        platform::bind_handler(kWindow, "canvas_move_finished",
                               [this](const Event& e) { m_events.push_back(e); });
        m_window = platform::load_window(kWindow);
        ASSERT_TRUE(m_window.exists());
        // The name must match the control's "name" in the form.
        m_canvas = SpriteCanvas(m_window.control("动画框_测试"));
        ASSERT_TRUE(m_canvas.exists());
    }
    void TearDown() override {
        // Queued events run while the handlers are still bound and the fixture still lives; the
        // handlers go last. A test may have destroyed the window already, so destroying it twice
        // has to be harmless.
        m_window.destroy();
        QCoreApplication::processEvents();
        platform::unbind_all_handlers(kWindow);
    }

    // The pixel the canvas shows at a point, as 0xBBGGRR.
    std::uint32_t shown_pixel(int x, int y) const {
        // Grabbing renders the widget into a picture, which also works while the window is hidden.
        // Each call renders the canvas anew, so a test that reads many pixels is better off
        // keeping one grab.
        const QImage shot = m_canvas.widget()->grab().toImage();
        const QColor c = shot.pixelColor(x, y);
        return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
               (static_cast<std::uint32_t>(c.blue()) << 16);
    }

    // Returns copies in order of arrival, so a result stays valid when later events make m_events
    // grow or a test clears it.
    std::vector<Event> events_of(EventKind kind) const {
        std::vector<Event> found;
        for (const auto& e : m_events) {
            if (e.kind == kind) {
                found.push_back(e);
            }
        }
        return found;
    }

    platform::Window m_window;
    SpriteCanvas m_canvas;
    std::vector<Event> m_events;
};

TEST_F(SpriteCanvasTest, ObjectsStandInLayerOrderThenCreationOrder) {
    const int a = m_canvas.create_object(0, 0, 0, true, "甲");
    const int b = m_canvas.create_object(0, 0, 0, true);
    const int c = m_canvas.create_object(0, 0, 0, true);
    const int d = m_canvas.create_object(0, 0, 0, true);
    for (const int id : {a, b, c, d}) {
        EXPECT_GT(id, 0);
    }
    // With a and b left in layer 0, c sinks below them and d rises above: c, a, b, d, from the
    // bottom up.
    m_canvas.set_layer(c, -1);
    m_canvas.set_layer(d, 2);
    EXPECT_EQ(m_canvas.objects(), (std::vector<int>{c, a, b, d}));

    // A layer change moves the object; among equals the later creation still wins.
    m_canvas.set_layer(a, 2);
    // Although a joined layer 2 after d, it stands below d, because the order within a layer goes
    // by creation and not by the time of the layer change.
    EXPECT_EQ(m_canvas.objects(), (std::vector<int>{c, b, a, d}));
    EXPECT_EQ(m_canvas.layer(a), 2);
    EXPECT_EQ(m_canvas.object_tag(a), "甲");

    // A copy of a template takes its layer and lies above it.
    m_canvas.set_picture(d, png(5, 4));
    // Zoom is given in thousandths, so 1500 is one and a half times the size. The zero leaves the
    // vertical zoom as it was.
    m_canvas.set_zoom(d, 1500, 0);
    // A first argument other than 0 names the object to copy. Picture, zoom and layer come from
    // it, while place, visibility and tag come from the call itself.
    const int e = m_canvas.create_object(d, 7, 8, false, "乙");
    const auto copy = m_canvas.object_state(e);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->layer, 2);
    EXPECT_EQ(copy->width, 5);
    EXPECT_EQ(copy->zoom_x, 1500);
    EXPECT_EQ(copy->left, 7);
    EXPECT_FALSE(copy->visible);
    EXPECT_EQ(copy->tag, "乙");
    EXPECT_EQ(m_canvas.objects().back(), e);

    m_canvas.delete_object(b);
    EXPECT_FALSE(m_canvas.object_exists(b));
    EXPECT_EQ(m_canvas.objects(), (std::vector<int>{c, a, d, e}));
    // An id the canvas does not hold reads empty and takes no writes.
    m_canvas.set_layer(b, 9);
    // Layer 9 was just written to the deleted id; the write must not bring the object back.
    EXPECT_FALSE(m_canvas.object_state(b));
}

TEST_F(SpriteCanvasTest, PicturesOfEveryFormatGiveTheirSize) {
    struct Case {
        const char* name;
        std::string bytes;
        int width;
        int height;
        int frames;
    };
    // The last three cases expect 0 x 0 and no frames. The truncated PNG is the telling one: its
    // signature and size header take 33 bytes, so the first 40 still state 6 x 3, and a reader
    // that trusted the header alone would report that size.
    const Case cases[] = {
        {"png", png(6, 3), 6, 3, 1},
        {"jpeg", encoded(solid_image(9, 5, 0xFF0000), "JPG"), 9, 5, 1},
        {"bmp", encoded(solid_image(4, 7, 0x00FF00), "BMP"), 4, 7, 1},
        {"gif", gif({0, 1, 0}, 5), 2, 2, 3},
        {"not a picture", "GIF89a\x01", 0, 0, 0},
        {"truncated png", png(6, 3).substr(0, 40), 0, 0, 0},
        {"empty", "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = m_canvas.create_object(0, 0, 0, true);
        m_canvas.set_picture(id, png(1, 1)); // replaced below, whatever the bytes are
        m_canvas.set_picture(id, c.bytes);
        // The size must be that of the second picture. For the broken inputs this means the 1 x 1
        // picture is gone: refused bytes leave the object empty and do not keep the earlier
        // picture.
        const auto state = m_canvas.object_state(id);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->width, c.width);
        EXPECT_EQ(state->height, c.height);
        EXPECT_EQ(state->frame_count, c.frames);
        EXPECT_FALSE(state->is_text);
    }
}

TEST_F(SpriteCanvasTest, TransparentColourGivenOrTakenFromTheFirstPixel) {
    // Red picture with a green corner, over the canvas's blue background picture.
    m_canvas.set_background_picture(png(200, 150, 0xFF0000));
    EXPECT_TRUE(m_canvas.has_background_picture());
    // PNG keeps colours exact. A lossy format would shift them, and neither the colour key nor the
    // exact comparisons below would hold.
    const std::string picture = encoded(solid_image(4, 4, 0x0000FF, 0x00FF00), "PNG");
    // The pictures are 4 wide and stand 10 apart, so they cover x 0 to 3, 10 to 13 and 20 to 23
    // and do not hide each other.
    const int plain = m_canvas.create_object(0, 0, 0, true);
    const int keyed = m_canvas.create_object(0, 10, 0, true);
    const int corner = m_canvas.create_object(0, 20, 0, true);
    m_canvas.set_picture(plain, picture);
    // The same picture is keyed on red, which leaves just its green corner, and below on its first
    // pixel, which removes the corner and leaves the red.
    m_canvas.set_picture(keyed, picture, TransparentColour::of(0x0000FF));
    m_canvas.set_picture(corner, picture, TransparentColour::from_first_pixel());

    EXPECT_EQ(shown_pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(shown_pixel(1, 1), 0x0000FFu);
    EXPECT_EQ(shown_pixel(10, 0), 0x00FF00u);
    EXPECT_EQ(shown_pixel(11, 1), 0xFF0000u); // red keyed out: the background shows
    EXPECT_EQ(shown_pixel(20, 0), 0xFF0000u); // the corner colour keyed out
    EXPECT_EQ(shown_pixel(21, 1), 0x0000FFu);
}

TEST_F(SpriteCanvasTest, ZoomTintAndMirrorChangeTheDrawingNotTheSize) {
    const std::string picture = encoded(solid_image(4, 2, 0x0000FF, 0x00FF00), "PNG");
    const int id = m_canvas.create_object(0, 0, 0, true);
    m_canvas.set_picture(id, picture);
    m_canvas.set_zoom(id, 2000, 3000);
    m_canvas.set_zoom(id, 0, -5); // ignored on both axes
    auto state = m_canvas.object_state(id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->zoom_x, 2000);
    EXPECT_EQ(state->zoom_y, 3000);
    EXPECT_EQ(state->width, 4);
    EXPECT_EQ(state->height, 2);
    // The very last pixel of the zoomed picture. Unzoomed, the object would end at 3, 1, so both
    // factors must have been applied.
    EXPECT_EQ(shown_pixel(7, 5), 0x0000FFu); // inside the 8 x 6 zoomed picture

    m_canvas.set_zoom(id, 1000, 1000);
    // At 100 percent the tint replaces the picture's colour altogether.
    m_canvas.set_tint(id, 0xFF0000, 100);
    state = m_canvas.object_state(id);
    EXPECT_EQ(state->tint_colour, 0xFF0000u);
    EXPECT_EQ(state->tint_percent, 100);
    EXPECT_EQ(shown_pixel(1, 1), 0xFF0000u);
    m_canvas.set_tint(id, 0x000000, 50);
    // Half black over red 255 gives 127 or 128, depending on rounding; the low byte is the red
    // part.
    EXPECT_NEAR(static_cast<int>(shown_pixel(1, 1) & 0xFF), 0x80, 1);

    // Zero percent takes the tint off again, so that the corner shows its own green in the mirror
    // checks.
    m_canvas.set_tint(id, 0, 0);
    m_canvas.set_mirror(id, SpriteMirror::left_right);
    EXPECT_EQ(m_canvas.mirror(id), SpriteMirror::left_right);
    EXPECT_EQ(shown_pixel(3, 0), 0x00FF00u); // the corner went right
    m_canvas.set_mirror(id, SpriteMirror::both);
    // Mirroring both ways moves the corner of the 4 x 2 picture from 0, 0 to 3, 1.
    EXPECT_EQ(shown_pixel(3, 1), 0x00FF00u);
}

TEST_F(SpriteCanvasTest, FramesShownInTurnDrawAsASinglePictureDoes) {
    // Half-transparent pixels, mirrored, tinted and zoomed: a frame of a
    // set stepped through with show_frame looks as the same picture alone.
    QImage picture(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Colour and opacity change with both x and y, so a missing mirror or a shift shows up
            // as a difference. Alpha runs from 50 to 230, which leaves no pixel fully opaque or
            // fully clear.
            picture.setPixelColor(x, y, QColor(40 * x, 60 * y, 200, 50 + 30 * x + 10 * y));
        }
    }
    const std::string bytes = encoded(picture, "PNG");
    // A coloured background makes wrong blending of the half-transparent pixels visible.
    m_canvas.set_background_picture(png(200, 150, 0x336699));
    const int single = m_canvas.create_object(0, 0, 0, true);
    m_canvas.set_picture(single, bytes);
    const int stepped = m_canvas.create_object(0, 100, 0, true);
    // The first frame differs in size and colour, so leftovers from it would show once the second
    // frame is up.
    m_canvas.add_frame(stepped, png(3, 3, 0x00FF00), 0);
    m_canvas.add_frame(stepped, bytes, 0);
    for (const int id : {single, stepped}) {
        // Zoomed by 1.5 and 2.5, the 6 x 4 picture covers 9 x 10 pixels, which are the bounds of
        // the comparison at the end.
        m_canvas.set_zoom(id, 1500, 2500);
        m_canvas.set_mirror(id, SpriteMirror::left_right);
        m_canvas.set_tint(id, 0x0000FF, 30);
    }
    // The first frame is really drawn once before the change. A drawing kept from it and wrongly
    // used again for the second frame would fail the comparison.
    m_canvas.show_frame(stepped, 0);
    (void)m_canvas.widget()->grab();
    m_canvas.show_frame(stepped, 1);
    m_canvas.show_frame(stepped, 7); // no such frame: stays on the second
    const auto state = m_canvas.object_state(stepped);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->frame, 1);
    EXPECT_EQ(state->width, 6);
    EXPECT_FALSE(state->animating);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(shown_pixel(100 + x, y), shown_pixel(x, y)) << x << ", " << y;
        }
    }
}

TEST_F(SpriteCanvasTest, TextObjectsTakeTheirTextFontAndColour) {
    const int id = m_canvas.create_object(0, 5, 5, true);
    // The object starts as a picture, so set_text has to turn it into a text and replace the size
    // of 3 x 3.
    m_canvas.set_picture(id, png(3, 3));
    platform::FontStyle font;
    font.size = 12;
    m_canvas.set_text(id, "甲乙12", font, 0x00FFFF);
    auto state = m_canvas.object_state(id);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->is_text);
    EXPECT_EQ(state->text, "甲乙12");
    EXPECT_EQ(state->text_colour, 0x00FFFFu);
    EXPECT_EQ(state->font.size, 12);
    // Loose lower bounds, since the exact measures depend on the fonts installed.
    EXPECT_GT(state->width, 20);
    EXPECT_GT(state->height, 10);

    // An empty text is an empty object, not a broken one.
    m_canvas.set_text(id, "", font, 0);
    EXPECT_EQ(m_canvas.object_width(id), 0);
    // Back from text to picture: the kind follows the latest of the two calls.
    m_canvas.set_picture(id, png(3, 3));
    EXPECT_FALSE(m_canvas.object_state(id)->is_text);
}

TEST_F(SpriteCanvasTest, AutomaticMoveIsReadableMidwayAndReportsItsStop) {
    const int id = m_canvas.create_object(0, 10, 50, true);
    const int other = m_canvas.create_object(0, 0, 0, true);
    // The numbers are a distance and not a target: from 10, 50 the object goes to 50, 30. A move
    // takes one step of 10 ms per pixel of its longer side, here 40 steps, which leaves time to
    // catch it midway.
    m_canvas.start_move(id, 40, -20);
    EXPECT_TRUE(m_canvas.object_moving(id));
    EXPECT_FALSE(m_canvas.object_moving(other));

    ASSERT_TRUE(wait_until([&] { return m_canvas.object_left(id) > 10; }));
    EXPECT_LT(m_canvas.object_left(id), 50);
    EXPECT_TRUE(events_of(EventKind::move_finished).empty());

    ASSERT_TRUE(wait_until([&] { return !events_of(EventKind::move_finished).empty(); }));
    const auto finished = events_of(EventKind::move_finished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].object, id);
    EXPECT_EQ(finished[0].x, 50);
    EXPECT_EQ(finished[0].y, 30);
    // The event names the canvas as its source, and its place is the final one, the same that the
    // object reports afterwards.
    EXPECT_EQ(finished[0].source, m_canvas);
    EXPECT_EQ(m_canvas.object_left(id), 50);
    EXPECT_EQ(m_canvas.object_top(id), 30);
    EXPECT_FALSE(m_canvas.object_moving(id));
}

TEST_F(SpriteCanvasTest, MovesBegunInOneHandlerArriveInTheSameTick) {
    // The parts of one figure get their moves one after another; even when
    // the handler takes a while between them, they arrive together.
    const int first = m_canvas.create_object(0, 0, 0, true);
    const int last = m_canvas.create_object(0, 0, 0, true);
    m_canvas.start_move(first, 20, 0);
    QElapsedTimer busy;
    busy.start();
    // Spins without letting events run, as a slow handler would. The 8 ms stay below one step of
    // 10 ms.
    while (busy.elapsed() < 8) {
    }
    m_canvas.start_move(last, 20, 0);
    ASSERT_TRUE(wait_until([&] { return !events_of(EventKind::move_finished).empty(); }));
    const auto finished = events_of(EventKind::move_finished);
    // The wait ends as soon as one event is there. Finding two at that point shows that both moves
    // ended together, although the second began later.
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_FALSE(m_canvas.object_moving(last));
}

TEST_F(SpriteCanvasTest, ImmediateMovesAndDeletionEndAMoveWithoutEvent) {
    const int moved = m_canvas.create_object(0, 0, 0, true);
    const int deleted = m_canvas.create_object(0, 0, 0, true);
    const int arriving = m_canvas.create_object(0, 0, 0, true);
    m_canvas.start_move(moved, 30, 0);
    m_canvas.start_move(deleted, 30, 0);
    // Five steps, so this one arrives after about 50 ms, while the other two would need 300 ms and
    // are ended long before.
    m_canvas.start_move(arriving, 0, 5);
    m_canvas.move_object(moved, 100, 100);
    m_canvas.delete_object(deleted);
    ASSERT_TRUE(wait_until([&] { return !events_of(EventKind::move_finished).empty(); }));
    // Long enough for the other two to have arrived, had they still moved.
    QElapsedTimer clock;
    clock.start();
    // Used for its waiting alone: events keep running for 400 ms, and the result does not matter.
    // A stray event from the other two moves would be in the list by then.
    wait_until([&] { return clock.elapsed() > 400; });
    const auto finished = events_of(EventKind::move_finished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].object, arriving);
    EXPECT_EQ(m_canvas.object_left(moved), 100);
}

TEST_F(SpriteCanvasTest, GifFramesAdvanceOnTheirDelays) {
    const int id = m_canvas.create_object(0, 0, 0, true);
    // Two frames of 3 hundredths of a second, red and then blue.
    m_canvas.set_picture(id, gif({0, 1}, 3));
    auto state = m_canvas.object_state(id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->frame_count, 2);
    EXPECT_TRUE(state->animating);
    EXPECT_EQ(state->frame, 0);
    EXPECT_EQ(shown_pixel(0, 0), 0x0000FFu);
    ASSERT_TRUE(wait_until([&] { return m_canvas.object_state(id)->frame == 1; }));
    EXPECT_EQ(shown_pixel(0, 0), 0xFF0000u);
    // A GIF plays without end.
    ASSERT_TRUE(wait_until([&] { return m_canvas.object_state(id)->frame == 0; }));
    // The bytes from gif() carry no loop block, so playing on past the last frame is the canvas's
    // own rule and does not come from the file.
    EXPECT_TRUE(m_canvas.object_state(id)->animating);
}

TEST_F(SpriteCanvasTest, AddedFramesPlayTheirRoundsAndStopOnTheLast) {
    const int id = m_canvas.create_object(0, 0, 0, true);
    for (const std::uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u}) {
        m_canvas.add_frame(id, png(2, 2, colour), 10);
    }
    EXPECT_EQ(m_canvas.object_state(id)->frame_count, 3);
    // Adding frames does not start them; unlike a GIF, they wait for play_animation.
    EXPECT_FALSE(m_canvas.object_state(id)->animating);
    // This play ends by itself and rests on the last frame, index 2. The one with default settings
    // further down is ended by stop_animation.
    m_canvas.play_animation(id, {2, 10, 10});
    EXPECT_TRUE(m_canvas.object_state(id)->animating);
    ASSERT_TRUE(wait_until([&] { return !m_canvas.object_state(id)->animating; }));
    EXPECT_EQ(m_canvas.object_state(id)->frame, 2);

    m_canvas.play_animation(id, {});
    m_canvas.stop_animation(id);
    EXPECT_FALSE(m_canvas.object_state(id)->animating);
}

TEST_F(SpriteCanvasTest, TextsAreDrawnWhenShownSharedByEqualCopiesAndLetGoWhenHidden) {
    // The count of held text pictures is kept by the widget itself, so the test reaches past the
    // canvas handle for it.
    auto* widget = qobject_cast<platform::detail::SpriteCanvasWidget*>(m_canvas.widget());
    ASSERT_NE(widget, nullptr);
    platform::FontStyle font;
    font.size = 12;
    // An outlined label: six copies in the outline colour, the text last.
    std::vector<int> ids;
    // The first six copies fill a block 3 wide and 2 high from 10, 10 on, and the seventh lands at
    // 10, 12. Place plays no part in sharing: text, font and colour are equal for the first six.
    for (int i = 0; i < 7; ++i) {
        ids.push_back(m_canvas.create_object(0, 10 + i % 3, 10 + i / 3, true));
        m_canvas.set_text(ids.back(), "甲乙12", font, i < 6 ? 0x000000 : 0x00FFFF);
    }
    const int other = m_canvas.create_object(0, 10, 60, true);
    m_canvas.set_text(other, "丙", font, 0xFFFFFF);
    EXPECT_GT(m_canvas.object_width(ids.back()), 20) << "the size is known before anything is drawn";
    // Measuring a text needs no picture of it, so nothing is held until the canvas is drawn.
    EXPECT_EQ(widget->held_text_pictures(), 0U);

    m_window.set_visible(true);
    const QImage first = widget->grab().toImage();
    EXPECT_EQ(widget->held_text_pictures(), 3U) << "one for the outline, the text and the other text";
    bool drawn = false;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 60; ++x) {
            // The top-left pixel stands for the empty canvas, since the texts begin at 10, 10. One
            // pixel that differs from it proves that something was drawn.
            drawn |= first.pixel(x, y) != first.pixel(0, 0);
        }
    }
    EXPECT_TRUE(drawn);

    m_window.set_visible(false);
    EXPECT_EQ(widget->held_text_pictures(), 0U) << "a hidden canvas holds no text pixels";
    m_window.set_visible(true);
    EXPECT_EQ(widget->grab().toImage(), first) << "drawn again, the same";

    // A copy made from a text object draws its model's text.
    m_canvas.create_object(other, 40, 60, true);
    const QImage with_copy = widget->grab().toImage();
    // The model stands at 10, 60 and the copy at 40, 60. The two areas of 20 x 20 do not overlap,
    // and being equal they show the same glyph at the same offset.
    EXPECT_EQ(with_copy.copy(40, 60, 20, 20), with_copy.copy(10, 60, 20, 20));
}

// Drawings made on a surface of bands and on one image of the same extent.
// Text the size of a server answer: only what the canvas can show is laid
// out and drawn, the object keeps no more of it than a line of the screen
// shows, and the canvas shows what the whole text would show.
TEST_F(SpriteCanvasTest, TextsAreDrawnOnlyAsFarAsTheCanvasShows) {
    QWidget* widget = m_canvas.widget();
    const int canvas_width = widget->width();
    platform::FontStyle font;
    font.size = 12;
    // 20 characters, wider than the canvas of 200 pixels but short enough to be kept whole. The
    // huge text repeats the same piece and so begins with this one, which lets the two grabs be
    // compared.
    std::string wide;
    for (int i = 0; i < 5; ++i) {
        wide += "甲乙丙1";
    }
    // The repeated piece takes 10 bytes, three characters of 3 bytes and a digit, so this makes
    // 500000 bytes against the 64 KB allowed below.
    std::string huge;
    for (int i = 0; i < 50000; ++i) {
        huge += "甲乙丙1";
    }
    const int id = m_canvas.create_object(0, 3, 5, true);
    m_canvas.set_text(id, wide, font, 0x00FFFF);
    EXPECT_GT(m_canvas.object_width(id), canvas_width) << "a text that could show is laid out whole";
    m_window.set_visible(true);
    const QImage shown_wide = widget->grab().toImage();

    m_canvas.set_text(id, huge, font, 0x00FFFF);
    const std::string kept = m_canvas.object_state(id)->text;
    EXPECT_LE(kept.size(), 64U * 1024) << "far more than a line of any screen";
    // What is kept must be a prefix of the text and not a piece from elsewhere in it.
    EXPECT_EQ(huge.compare(0, kept.size(), kept), 0) << "the start of the text";
    EXPECT_LE(m_canvas.object_width(id), canvas_width);
    EXPECT_EQ(widget->grab().toImage(), shown_wide) << "what shows is the start of the text, as before";

    // Zoomed to half its width, twice as much of the text shows; so it does
    // on a wider canvas.
    m_canvas.set_zoom(id, 500, 1000);
    // At half zoom the 200 pixels show 400 pixels of text. The width reported is the unzoomed one,
    // so it may now lie between one and two canvas widths.
    EXPECT_GT(m_canvas.object_width(id), canvas_width);
    EXPECT_LE(m_canvas.object_width(id), 2 * canvas_width);
    m_canvas.set_zoom(id, 1000, 1000);
    // The bound follows the zoom back down; the extra text does not stay laid out.
    EXPECT_LE(m_canvas.object_width(id), canvas_width);
    // Widening the widget alone, with no new call of set_text, has to let more of the text in.
    widget->resize(3 * canvas_width, widget->height());
    EXPECT_GT(m_canvas.object_width(id), canvas_width);
    EXPECT_LE(m_canvas.object_width(id), 3 * canvas_width);

    // A copy of the object shares the same bound.
    const int copy = m_canvas.create_object(id, 0, 40, true);
    EXPECT_EQ(m_canvas.object_width(copy), m_canvas.object_width(id));
    EXPECT_EQ(m_canvas.object_state(copy)->text, kept);
}

// A text the canvas can show whole is drawn as one line of its font, pixel
// for pixel, over what lies under it.
TEST_F(SpriteCanvasTest, AShortTextIsDrawnAsOneLineOfItsFont) {
    QWidget* widget = m_canvas.widget();
    m_window.set_visible(true);
    // The expected picture starts from the empty canvas, and the text is painted onto it below
    // with plain Qt calls that use the same font and place.
    QImage expected = widget->grab().toImage();
    platform::FontStyle font;
    font.size = 12;
    font.bold = true;
    const std::string text = "甲乙12ab";
    const int id = m_canvas.create_object(0, 7, 9, true);
    m_canvas.set_text(id, text, font, 0x00FFFF);

    const QFont qfont = platform::qfont_of(font);
    const QString line_text = platform::to_qstring(text);
    const QFontMetrics metrics(qfont);
    // Advance width by line height is also the size the canvas reports, so the two must be
    // computed alike.
    const QSize size(metrics.horizontalAdvance(line_text), metrics.height());
    EXPECT_EQ(m_canvas.object_width(id), size.width());
    EXPECT_EQ(m_canvas.object_height(id), size.height());
    // The line is first drawn on a transparent image of its own and then blended as a whole.
    QImage line(size, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    QPainter text_painter(&line);
    text_painter.setFont(qfont);
    // The same yellow as 0x00FFFF above, since QColor takes red first and the canvas's numbers
    // hold red in the low byte.
    text_painter.setPen(QColor(0xFF, 0xFF, 0x00));
    text_painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, line_text);
    text_painter.end();
    QPainter painter(&expected);
    // The conversion to plain alpha rounds the soft edges of the glyphs. Without it some of them
    // could differ by a shade, and the comparison is exact.
    painter.drawImage(7, 9, line.convertToFormat(QImage::Format_ARGB32));
    painter.end();
    EXPECT_EQ(widget->grab().toImage(), expected);
}

// Every step is drawn twice, on the banded surface and on one flat image, and the results must
// agree pixel for pixel, both when read singly and when drawn out as a whole.
TEST(BandedSurface, DrawsAsOneSurfaceOfTheSameExtent) {
    using platform::detail::BandedSurface;
    // One call of paint. With make set, bands are created for the rows reached; without it, just
    // the bands that exist already are drawn on, which suits clearing.
    struct Step {
        int top; // rows the drawing may reach
        int bottom;
        bool make;
        std::function<void(QPainter&)> draw;
    };
    // The square cap and the mitred join make lines reach past their end points by half the pen's
    // width, so a step's rows must leave room for that.
    const auto pen = [](QPainter& painter, QColor colour, int width, Qt::PenStyle style) {
        QPen p(colour);
        p.setWidth(width);
        p.setStyle(style);
        p.setCapStyle(Qt::SquareCap);
        p.setJoinStyle(Qt::MiterJoin);
        painter.setPen(p);
    };
    // The surface begins at first_extent and is grown to extent before the second step. Where both
    // are equal, growing has to change nothing.
    struct Case {
        const char* name;
        QSize first_extent;
        QSize extent; // grown to before the steps after the first
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a framed bar across bands",
         {200, 100},
         {200, 100},
         {{10, 40, true,
           [&](QPainter& p) {
               // With its frame the bar covers rows 14 to 34, inside the 10 to 40 that the step
               // states.
               pen(p, QColor(0x41, 0x35, 0x2D), 1, Qt::SolidLine);
               p.setBrush(QColor(0x29, 0x1E, 0x17));
               p.drawRect(QRect(5, 14, 150, 20));
           }}}},
        {"a dotted brush and a dashed thick pen",
         {200, 100},
         {200, 100},
         {{0, 99, true,
           [&](QPainter& p) {
               // Dashes count from the start of the line and the dots of the brush from the
               // origin. Were either to start anew in a band, the seam would show.
               pen(p, Qt::red, 3, Qt::DashDotLine);
               p.setBrush(QBrush(Qt::blue, Qt::Dense3Pattern));
               p.drawPolygon(QPolygon({QPoint(7, 9), QPoint(150, 30), QPoint(40, 90)}));
           }}}},
        {"exclusive or over an earlier drawing",
         {120, 60},
         {120, 60},
         {{0, 59, true, [](QPainter& p) { p.fillRect(QRect(0, 0, 80, 40), Qt::green); }},
          {10, 50, true,
           [&](QPainter& p) {
               p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
               // The fill covers rows 10 to 50, exactly the rows stated. Exclusive or is not
               // repeatable: drawing a row twice would restore it, so each band may take the step
               // just once.
               p.fillRect(QRect(20, 10, 80, 41), Qt::white);
           }}}},
        {"text, then part of it cleared without making bands",
         {150, 70},
         {150, 70},
         {{0, 69, true,
           [](QPainter& p) {
               p.setPen(Qt::yellow);
               p.drawText(QRect(3, 17, 100, 30), Qt::AlignLeft | Qt::AlignTop, "字ab");
           }},
          {0, 69, false,
           [](QPainter& p) {
               // Source mode replaces pixels instead of blending. In the usual mode, filling with
               // transparent would change nothing.
               p.setCompositionMode(QPainter::CompositionMode_Source);
               p.fillRect(QRect(10, 0, 20, 69), Qt::transparent);
           }}}},
        {"drawn past the extent, which grows later",
         {90, 37},
         {160, 80},
         {{0, 79, true, [](QPainter& p) { p.fillRect(QRect(50, 20, 100, 50), Qt::cyan); }},
          {0, 79, true, [](QPainter& p) { p.fillRect(QRect(0, 60, 150, 5), Qt::magenta); }}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandedSurface surface;
        surface.grow_to(c.first_extent);
        QImage flat(c.first_extent, QImage::Format_ARGB32_Premultiplied);
        flat.fill(Qt::transparent);
        bool first = true;
        for (const auto& step : c.steps) {
            if (!first) {
                surface.grow_to(c.extent);
                // Whatever was drawn outside the old extent is lost. In the last case the first
                // fill spans x 50 to 149, but on 90 x 37 pixels it stops at column 89 and row 36,
                // and growing must not bring the rest back.
                QImage grown(c.extent, QImage::Format_ARGB32_Premultiplied);
                grown.fill(Qt::transparent);
                QPainter copy(&grown);
                copy.drawImage(0, 0, flat);
                copy.end();
                flat = grown;
            }
            first = false;
            // Both targets get the same function, so a drawing must give the same result however
            // often it is called.
            surface.paint(step.top, step.bottom, step.make, step.draw);
            QPainter painter(&flat);
            step.draw(painter);
        }
        ASSERT_EQ(surface.extent(), flat.size());
        // Copied as they are: an exclusive or leaves values that are no
        // valid premultiplied colour, which blending takes differently.
        QImage shown(flat.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        QPainter painter(&shown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        surface.draw_into(painter, shown.rect());
        painter.end();
        const QImage& expected = flat;
        // Differences are counted and checked once; a failed check per pixel could print up to
        // 20000 messages for a 200 x 100 surface.
        int differing = 0;
        for (int y = 0; y < flat.height(); ++y) {
            for (int x = 0; x < flat.width(); ++x) {
                differing += surface.pixel(x, y) != flat.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(shown, expected);
    }
}

TEST(BandedSurface, HoldsOnlyTheBandsDrawnOn) {
    using platform::detail::BandedSurface;
    BandedSurface surface;
    surface.grow_to(QSize(400, 300));
    EXPECT_FALSE(surface.drawn_on());
    // Even a fill over the full extent leaves the surface empty when it may not make bands.
    surface.paint(0, 299, false, [](QPainter& p) { p.fillRect(QRect(0, 0, 400, 300), Qt::red); });
    EXPECT_FALSE(surface.drawn_on()) << "clearing makes no bands";
    surface.paint(100, 110, true, [](QPainter& p) { p.fillRect(QRect(10, 100, 200, 10), Qt::red); });
    EXPECT_TRUE(surface.drawn_on());
    // Rows 100 to 110 can lie across one seam, so two bands are allowed: 400 pixels of 4 bytes in
    // each row, times the rows of a band. The whole 300 rows would take 480000 bytes.
    EXPECT_LE(surface.held_bytes(), 400U * 2 * BandedSurface::kBandRows * 4);
}

TEST_F(SpriteCanvasTest, DrawingStaysOnTheSurfaceUnderTheObjects) {
    // The state is read first and written back with three fields changed, so the others keep the
    // values they had.
    platform::CanvasDrawingState state = m_canvas.drawing_state();
    state.pen_colour = 0x112233;
    state.brush_kind = 1;
    state.brush_colour = 0x112233;
    m_canvas.set_drawing_state(state);
    // The four numbers are two corners and not a place and a size: columns 10 to 19 and rows 10 to
    // 14 are painted.
    m_canvas.draw_rectangle(10, 10, 20, 15);
    // The right and bottom edges stay outside, as with the system's rectangle.
    EXPECT_EQ(m_canvas.surface_pixel(10, 10), 0x112233u);
    EXPECT_EQ(m_canvas.surface_pixel(19, 14), 0x112233u);
    EXPECT_FALSE(m_canvas.surface_pixel(20, 10));
    EXPECT_FALSE(m_canvas.surface_pixel(10, 15));

    // Without a brush only the frame is drawn, in the pen colour.
    m_canvas.set_brush_kind(0);
    m_canvas.set_pen_colour(0x00FFFF);
    m_canvas.draw_rectangle(30, 30, 40, 40);
    EXPECT_EQ(m_canvas.surface_pixel(30, 35), 0x00FFFFu);
    EXPECT_EQ(m_canvas.surface_pixel(39, 35), 0x00FFFFu);
    EXPECT_FALSE(m_canvas.surface_pixel(35, 35));

    // The dotted brush leaves gaps inside.
    m_canvas.set_brush_kind(15);
    m_canvas.set_brush_colour(0x0000FF);
    m_canvas.draw_polygon({{50, 50}, {90, 50}, {90, 90}, {50, 90}});
    int filled = 0;
    // Row 70 is sampled well inside the square, away from its frame. Of 20 pixels, 6 to 19 must be
    // filled, which rules out both an empty and a solid inside.
    for (int x = 60; x < 80; ++x) {
        filled += m_canvas.surface_pixel(x, 70).has_value() ? 1 : 0;
    }
    EXPECT_GT(filled, 5);
    EXPECT_LT(filled, 20);

    m_canvas.set_text_colour(0xFFFFFF);
    m_canvas.draw_text(100, 100, "字");
    bool text_drawn = false;
    // Which pixels a glyph covers depends on the font, so one drawn pixel anywhere in this square
    // is enough.
    for (int x = 100; x < 115; ++x) {
        for (int y = 100; y < 115; ++y) {
            text_drawn |= m_canvas.surface_pixel(x, y).has_value();
        }
    }
    EXPECT_TRUE(text_drawn);

    // An object over the drawing hides it on screen but leaves the surface alone.
    const int id = m_canvas.create_object(0, 8, 8, true);
    // The picture covers 8 to 27 on both axes and so hides the first rectangle completely.
    m_canvas.set_picture(id, png(20, 20, 0x00FF00));
    EXPECT_EQ(shown_pixel(12, 12), 0x00FF00u);
    EXPECT_EQ(m_canvas.surface_pixel(12, 12), 0x112233u);

    // Here the last two numbers are a size, unlike in draw_rectangle: columns and rows 10 to 14
    // are cleared, and x 16 keeps its colour.
    m_canvas.clear_area(10, 10, 5, 5);
    EXPECT_FALSE(m_canvas.surface_pixel(12, 12));
    EXPECT_EQ(m_canvas.surface_pixel(16, 12), 0x112233u);
    m_canvas.clear_surface();
    EXPECT_FALSE(m_canvas.surface_pixel(16, 12));
}

// The regions of the paint events a widget receives, pictures taken of it
// left out.
class PaintRecorder : public QObject {
public:
    // Only listens: returning false lets the widget handle the event as usual, so the recording
    // does not change what is painted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !grabbing) {
            // Regions are joined over several events, so one step may be painted in pieces. The
            // owner resets painted before each step.
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
    // Taking a picture of the widget also sends it a paint event, for the whole area; this flag
    // keeps it out of the record.
    bool grabbing = false;
    QRegion painted;
    int paints = 0;
};

TEST_F(SpriteCanvasTest, ChangesRepaintOnlyTheirOldAndNewPlaces) {
    m_window.set_visible(true);
    QWidget* widget = m_canvas.widget();
    ASSERT_TRUE(wait_until([&] { return widget->isVisible(); }));
    PaintRecorder recorder;
    widget->installEventFilter(&recorder);
    // Grabs through this helper, because a bare grab would be recorded as a repaint of the whole
    // canvas.
    const auto picture = [&recorder, widget] {
        recorder.grabbing = true;
        const QImage image = widget->grab().toImage();
        recorder.grabbing = false;
        return image;
    };

    m_canvas.set_background_picture(png(200, 150, 0x808080));
    const int plate = m_canvas.create_object(0, 10, 10, true);
    m_canvas.set_picture(plate, png(10, 8, 0x0000FF));
    const int zoomed = m_canvas.create_object(0, 60, 40, true);
    m_canvas.set_picture(zoomed, encoded(solid_image(4, 4, 0x00FF00, 0xFF00FF), "PNG"));
    // The 4 x 4 picture now covers 10 x 6 pixels from 60, 40.
    m_canvas.set_zoom(zoomed, 2500, 1500);
    const int name = m_canvas.create_object(0, 20, 100, true);
    m_canvas.set_text(name, "甲乙", platform::FontStyle{}, 0xFFFFFF);
    const int overlay = m_canvas.create_object(0, 120, 20, false);
    m_canvas.set_picture(overlay, gif({0, 1}, 2));
    ASSERT_TRUE(m_canvas.object_state(overlay)->animating);
    // Lets the repaints of the setup happen first, so that they do not count towards the first
    // step.
    QCoreApplication::processEvents();
    QImage screen = picture();

    // The text's size depends on the font, so its place is measured instead of written out as
    // numbers.
    const QRect name_rect(20, 100, m_canvas.object_width(name), m_canvas.object_height(name));
    // An action and the area it may repaint. The steps build on each other: the places of the
    // later ones follow from the earlier moves and zooms, so their order matters.
    struct Step {
        const char* what;
        std::function<void()> act;
        QRect within; // empty: nothing may be repainted
    };
    // Each area spans the old and the new place. The plate of 10 x 8 goes from 10, 10 to 30, 12,
    // hence 30 x 10. The zoom grows 10 x 6 to 12 x 8. The automatic move ends at 45, 17, hence 25
    // x 13 from 30, 12.
    const Step steps[] = {
        {"a move at once", [&] { m_canvas.move_object(plate, 30, 12); }, QRect(10, 10, 30, 10)},
        {"writes that change nothing",
         [&] {
             // These calls repeat the values already set, or give a zoom of zero, which is
             // ignored. A write that does not change the object must not cost a repaint.
             m_canvas.move_object(plate, 30, 12);
             m_canvas.set_object_visible(overlay, false);
             m_canvas.set_zoom(zoomed, 0, 0);
             m_canvas.set_zoom(zoomed, 2500, 1500);
             m_canvas.set_tint(plate, 0, 0);
             m_canvas.set_mirror(plate, SpriteMirror::none);
             m_canvas.set_layer(name, 0);
         },
         {}},
        {"a hidden object's animation",
         [&] {
             // The animation goes on in the object's state while it is hidden; the frame must
             // change without anything being painted.
             const int frame = m_canvas.object_state(overlay)->frame;
             ASSERT_TRUE(wait_until([&] {
                 QCoreApplication::processEvents();
                 return m_canvas.object_state(overlay)->frame != frame;
             }));
         },
         {}},
        {"a zoom", [&] { m_canvas.set_zoom(zoomed, 3000, 2000); }, QRect(60, 40, 12, 8)},
        {"a tint", [&] { m_canvas.set_tint(plate, 0xFF0000, 50); }, QRect(30, 12, 10, 8)},
        {"a mirror", [&] { m_canvas.set_mirror(zoomed, SpriteMirror::both); }, QRect(60, 40, 12, 8)},
        {"a layer", [&] { m_canvas.set_layer(name, 5); }, name_rect},
        {"a deletion", [&] { m_canvas.delete_object(zoomed); }, QRect(60, 40, 12, 8)},
        {"an automatic move",
         [&] {
             m_canvas.start_move(plate, 15, 5);
             ASSERT_TRUE(wait_until([&] { return !m_canvas.object_moving(plate); }));
         },
         QRect(30, 12, 25, 13)},
        {"the animation shown",
         [&] {
             m_canvas.set_object_visible(overlay, true);
             const int frame = m_canvas.object_state(overlay)->frame;
             ASSERT_TRUE(wait_until([&] { return m_canvas.object_state(overlay)->frame != frame; }));
             // Stopped so that no further frame comes up between the recorded repaint and the
             // picture it is compared with.
             m_canvas.stop_animation(overlay);
         },
         QRect(120, 20, 2, 2)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        recorder.painted = QRegion();
        step.act();
        QCoreApplication::processEvents();
        EXPECT_TRUE(recorder.painted.subtracted(step.within).isEmpty())
            << "repainted " << recorder.painted.boundingRect().width() << " x "
            << recorder.painted.boundingRect().height() << " at " << recorder.painted.boundingRect().x()
            << ", " << recorder.painted.boundingRect().y();
        // Together with the check above: something was painted exactly when the step names an
        // area, so a change that went unpainted fails as well.
        EXPECT_EQ(recorder.painted.isEmpty(), step.within.isEmpty());
        // The repainted places brought the screen up to the whole picture.
        const QImage now = picture();
        // The last picture is patched in the repainted places alone. If the step changed a pixel
        // outside them, the patched picture still shows the old one and differs from the new grab.
        QPainter painter(&screen);
        painter.setClipRegion(recorder.painted);
        painter.drawImage(0, 0, now);
        painter.end();
        EXPECT_EQ(screen, now);
        screen = now;
    }
}

TEST_F(SpriteCanvasTest, ShownMovesPaintOncePerScreenFrameAndKeepTheirTime) {
    m_window.set_visible(true);
    QWidget* widget = m_canvas.widget();
    ASSERT_TRUE(wait_until([&] { return widget->isVisible(); }));
    const qreal rate = widget->screen()->refreshRate();
    ASSERT_GT(rate, 0);
    // At 60 Hz a frame lasts about 16.7 ms, so a move of 800 ms may paint about 50 times, the two
    // extra ones included, where a paint per step would make 80.
    const double frame_ms = 1000.0 / rate;
    const int id = m_canvas.create_object(0, 0, 0, true);
    m_canvas.set_picture(id, png(6, 6));
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    widget->installEventFilter(&recorder);

    // 80 steps of 10 ms. Nothing reads the object meanwhile: a read brings
    // it up to date and repaints it at once.
    const int steps = 80;
    QElapsedTimer clock;
    clock.start();
    // 80 across and 40 down: the longer side sets the number of steps, and the shorter one is
    // spread over them.
    m_canvas.start_move(id, steps, steps / 2);
    ASSERT_TRUE(wait_until([&] { return !events_of(EventKind::move_finished).empty(); }));
    // Taken right after the wait, before further events run, so it measures the move and little
    // else.
    const std::int64_t ended = clock.elapsed();
    QCoreApplication::processEvents();
    // The end keeps the move's time, with its event and the last place.
    // (Both clocks count whole milliseconds.)
    EXPECT_GE(ended, steps * 10 - 2);
    ASSERT_EQ(events_of(EventKind::move_finished).size(), 1u);
    EXPECT_EQ(events_of(EventKind::move_finished)[0].x, steps);
    EXPECT_EQ(events_of(EventKind::move_finished)[0].y, steps / 2);
    EXPECT_EQ(m_canvas.object_left(id), steps);
    // One paint a frame of the screen at most (and the end's own), not one
    // a step; the hero's walk painted 100 times a second.
    EXPECT_LE(recorder.paints, static_cast<int>(static_cast<double>(clock.elapsed()) / frame_ms) + 2)
        << "in " << clock.elapsed() << " ms";
    // The 6 x 6 picture must have been painted over the whole way, from its first place to its
    // last at 80, 40.
    EXPECT_TRUE(recorder.painted.boundingRect().contains(QRect(0, 0, steps + 6, steps / 2 + 6)));

    // Read midway, an object stands where its move is at the time of the read.
    m_events.clear();
    // The move begins at an unknown moment between these two readings, so the checks below use
    // whichever of them is the more lenient.
    const std::int64_t before = clock.elapsed();
    m_canvas.start_move(id, -steps, 0);
    const std::int64_t after = clock.elapsed();
    // Each poll reads the object and so repaints it, which is why paints are not counted in this
    // part.
    ASSERT_TRUE(wait_until([&] {
        const std::int64_t read_from = clock.elapsed();
        const int left = m_canvas.object_left(id);
        const std::int64_t read_to = clock.elapsed();
        // A read after the move's time, before its end was handled, finds
        // it at its end.
        EXPECT_LE(left, std::max<std::int64_t>(0, steps - (read_from - after - 2) / 10));
        // Example: started at 1000 and read at 1305, the move has done 30 steps by either formula,
        // 303 / 10 and 307 / 10, so the object must stand at 50. The 2 ms cover the rounding of
        // the clocks.
        EXPECT_GE(left, steps - (read_to - before + 2) / 10);
        return !events_of(EventKind::move_finished).empty();
    }));
    EXPECT_EQ(m_canvas.object_left(id), 0);
}

TEST_F(SpriteCanvasTest, MouseEventsInCanvasPixelsUnlessDisabled) {
    m_window.set_visible(true);
    QWindow* native = m_window.own_control().widget()->windowHandle();
    ASSERT_NE(native, nullptr);
    // Takes canvas pixels and sends the event to the native window in window coordinates: 30, 40
    // on the canvas becomes 40, 60.
    const auto pointer = [native](QEvent::Type type, int x, int y) {
        const QPointF local(kCanvasLeft + x, kCanvasTop + y);
        // The buttons held after the event: left after a press, none after a release. The button
        // that caused it is given separately, and a move has none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        qt_handleMouseEvent(native, local, native->mapToGlobal(local), held, button, type, Qt::NoModifier, 0);
    };
    pointer(QEvent::MouseMove, 30, 40);
    // The press has to come first, because Qt sends a release to the widget that took the press.
    pointer(QEvent::MouseButtonPress, 31, 41);
    pointer(QEvent::MouseButtonRelease, 31, 41);
    const auto moved = events_of(EventKind::mouse_moved);
    const auto released = events_of(EventKind::left_released);
    // At least one move is asked for and the first one compared, not their number, since a press
    // at another point may bring a move of its own.
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.front().x, 30);
    EXPECT_EQ(moved.front().y, 40);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].x, 31);
    EXPECT_EQ(released[0].y, 41);

    m_events.clear();
    m_canvas.set_disabled(true);
    pointer(QEvent::MouseMove, 50, 60);
    pointer(QEvent::MouseButtonPress, 50, 60);
    pointer(QEvent::MouseButtonRelease, 50, 60);
    EXPECT_TRUE(m_events.empty());

    m_canvas.set_disabled(false);
    // A new point, so that the pointer really moves. Enabling the canvas again must bring its
    // events back.
    pointer(QEvent::MouseMove, 52, 62);
    EXPECT_FALSE(events_of(EventKind::mouse_moved).empty());
}

TEST_F(SpriteCanvasTest, HandlesOfADestroyedWindowDoNothing) {
    const int id = m_canvas.create_object(0, 0, 0, true);
    m_window.destroy();
    QCoreApplication::processEvents();
    // 0 stands for no object; the ids of real ones are greater than 0.
    EXPECT_EQ(m_canvas.create_object(0, 0, 0, true), 0);
    EXPECT_FALSE(m_canvas.object_exists(id));
    // The handle outlives its window. Writes through it must return quietly, and reads must give
    // empty results.
    m_canvas.set_picture(id, png(2, 2));
    m_canvas.draw_rectangle(0, 0, 5, 5);
    EXPECT_FALSE(m_canvas.surface_pixel(1, 1));
    EXPECT_TRUE(m_canvas.objects().empty());
}

} // namespace
