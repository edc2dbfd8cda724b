// Pictures kept as shared bytes and decoded when drawn: a PNG's size from
// its chunks (agreeing with the decoder on what it takes), one decoding for
// every holder of the same bytes, canvases and picture boxes that decode
// only while shown and let go when hidden, and pixel data found broken only
// when drawn.
#include "platform/form_library.h"
#include "platform/picture_decoder.h"
#include "platform/shared_picture.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

namespace {

using platform::SharedPicture;
using platform::TransparentColour;

constexpr const char* kWindow = "SharedPictureTestWindow";

// A u8 literal has its own character type in C++20. Viewing it as char keeps the bytes UTF-8
// whatever character set the compiler uses for ordinary literals. The view does not own the text,
// so it must point to something that lasts, such as a literal.
std::string_view utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Each test's SetUp calls this, but the static makes the registration happen once per process and
// keeps its result, so a failure shows up in every test. The pixel checks below rely on these
// places: the canvases start at x 0 and 100, the picture boxes at 200 and 250.
void register_test_form() {
    static const bool registered = platform::add_form_file("shared_picture_test_window.json", utf8(u8R"({
        "window": "SharedPictureTestWindow",
        "form": {"id": 1, "caption": "图片", "place": [100, 100, 300, 200]},
        "controls": [
            {"id": 2, "name": "动画框_一", "kind": "sprite_canvas", "place": [0, 0, 100, 100]},
            {"id": 3, "name": "动画框_二", "kind": "sprite_canvas", "place": [100, 0, 100, 100]},
            {"id": 4, "name": "图片框_一", "kind": "picture_box", "place": [200, 0, 50, 50]},
            {"id": 5, "name": "图片框_二", "kind": "picture_box", "place": [250, 0, 50, 50]}
        ]})"));
    ASSERT_TRUE(registered);
}

std::string png(int w, int h, QRgb colour = qRgb(255, 0, 0)) {
    // RGB32 has no alpha channel, so a transparent pixel after decoding can only come from the
    // colour key.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// PNG stores its numbers with the highest byte first: 33 is written as 00 00 00 21. The four bytes
// must already exist in the string.
void put_big_endian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
}

// A PNG chunk's checksum covers its type and its data but not its length. The inner call with a
// null pointer gives zlib's starting value.
std::uint32_t checksum(std::string_view type_and_data) {
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                            reinterpret_cast<const Bytef*>(type_and_data.data()),
                                            static_cast<uInt>(type_and_data.size())));
}

// A chunk of that type and content with its checksum (or a wrong one).
std::string chunk(std::string_view type, std::string_view data, bool right_checksum = true) {
    std::string out(4, '\0');
    put_big_endian(out, 0, static_cast<std::uint32_t>(data.size()));
    out += type;
    out += data;
    std::string sum(4, '\0');
    // The string begins with the four length bytes, so substr(4) is exactly type and data.
    // Flipping the lowest bit is enough to make the checksum wrong.
    put_big_endian(sum, 0, checksum(out.substr(4)) ^ (right_checksum ? 0u : 1u));
    return out + sum;
}

// Signature and header (33 bytes) of `picture`, then `middle`, then the rest.
std::string with_after_header(const std::string& picture, const std::string& middle) {
    // The 33 bytes are the signature of 8 and the header chunk of 25: length 4, type 4, data 13
    // and checksum 4. A shorter picture makes substr throw.
    return picture.substr(0, 33) + middle + picture.substr(33);
}

// The same picture whose image data no longer inflates, with checksums
// that still hold: only decoding finds it broken.
std::string with_broken_pixels(const std::string& picture) {
    std::string out = picture.substr(0, 33);
    std::size_t pos = 33;
    // Twelve bytes is the smallest chunk: length, type and checksum around no data. The end chunk
    // has just that size, so the loop takes it in and then stops.
    while (pos + 12 <= picture.size()) {
        // Without the casts to unsigned char, a byte of 0x80 or more could be sign-extended and
        // spoil the length.
        const auto length = (static_cast<std::uint32_t>(static_cast<unsigned char>(picture[pos])) << 24) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(picture[pos + 1])) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(picture[pos + 2])) << 8) |
                            static_cast<unsigned char>(picture[pos + 3]);
        const std::string type = picture.substr(pos + 4, 4);
        std::string data = picture.substr(pos + 8, length);
        if (type == "IDAT") {
            // A zlib stream cannot begin with 0xFF, since its low four bits must name the deflate
            // method, 8. The length stays the same and chunk() computes a matching checksum, so
            // the chunk structure remains valid.
            data.assign(data.size(), '\xFF');
        }
        out += chunk(type, data);
        pos += 12 + length;
    }
    return out;
}

TEST(PngSize, ReadFromTheChunksAndAgreesWithTheDecoder) {
    const std::string good = png(6, 3);
    std::string bad_header_sum = good;
    // Byte 30 lies in the header's checksum, which takes up bytes 29 to 32.
    bad_header_sum[30] = static_cast<char>(bad_header_sum[30] ^ 1);
    struct Case {
        const char* name;
        std::string bytes;
        int width; // 0: no size
        int height;
    };
    // The first letter of a type decides how a bad checksum is treated: small in tEXt means
    // ancillary, capital in PLTE means critical. Cutting 12 bytes removes exactly the empty end
    // chunk. The overlong chunk claims 0x1000, or 4096, bytes, and its literal needs the explicit
    // length 8 because it contains zero bytes.
    const Case cases[] = {
        {"whole", good, 6, 3},
        {"an ancillary chunk with a wrong checksum is dropped",
         with_after_header(good, chunk("tEXt", "a", false)), 6, 3},
        {"a critical chunk with a wrong checksum", with_after_header(good, chunk("PLTE", "abc", false)), 0,
         0},
        {"wrong header checksum", bad_header_sum, 0, 0},
        {"cut inside the header", good.substr(0, 20), 0, 0},
        {"cut after the header", good.substr(0, 40), 0, 0},
        {"without its end chunk", good.substr(0, good.size() - 12), 0, 0},
        {"a chunk longer than the file", with_after_header(good, std::string("\0\0\x10\0tEXt", 8)), 0, 0},
        {"not a PNG", "GIF89a\x01", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = platform::png_size(c.bytes);
        EXPECT_EQ(size.has_value(), c.width > 0);
        if (size) {
            EXPECT_EQ(*size, QSize(c.width, c.height));
        }
        // Only bytes that begin like a PNG are compared with the decoder, because png_size answers
        // for no other format.
        if (c.bytes.starts_with("\x89PNG")) {
            EXPECT_EQ(!platform::decode_picture(c.bytes).empty(), size.has_value())
                << "the header's verdict is the decoder's";
        }
    }
}

// The count of live decodings belongs to the whole process, so each test measures against the
// count at its start. The tests attach pictures to a hidden window, show it, and watch that count
// rise and fall.
class SharedPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_form();
        platform::set_exit_when_last_window_destroyed(false);
        // Dropping must come before counting. A decoding left from an earlier test would otherwise
        // be in m_before and, once dropped, make the unsigned difference wrap around to a huge
        // number.
        platform::drop_recent_picture_decodings();
        m_before = platform::live_picture_decodings();
    }
    void TearDown() override {
        if (m_window.exists()) {
            m_window.destroy();
        }
        QCoreApplication::processEvents();
        platform::drop_recent_picture_decodings();
    }

    // Decodings made since the test began that are still alive, held or
    // recently used.
    std::size_t decodings() const { return platform::live_picture_decodings() - m_before; }
    // The same, once the recently used ones are let go: those still held.
    std::size_t held_decodings() const {
        platform::drop_recent_picture_decodings();
        return decodings();
    }

    // Opening the window hidden lets a test set pictures before anything can be drawn. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void open_window(bool visible) {
        m_window = platform::load_window(kWindow);
        ASSERT_TRUE(m_window.exists());
        m_window.set_visible(visible);
        m_one = platform::SpriteCanvas(m_window.control("动画框_一"));
        m_two = platform::SpriteCanvas(m_window.control("动画框_二"));
    }
    // Draws the window as it stands (a window not yet exposed would not
    // paint on repaint()).
    void paint() const { m_window.own_control().widget()->grab(); }
    // Coordinates are those of the whole window, so (105, 5) is the point (5, 5) of the second
    // canvas.
    QRgb shown_pixel(int x, int y) const {
        return m_window.own_control().widget()->grab().toImage().pixel(x, y);
    }

    std::size_t m_before = 0;
    platform::Window m_window;
    platform::SpriteCanvas m_one;
    platform::SpriteCanvas m_two;
};

TEST_F(SharedPictureTest, EqualBytesShareOneEntryAndOneDecodingPerColourKey) {
    const std::string bytes = png(4, 4);
    const std::string copy = bytes;
    const SharedPicture a = SharedPicture::of(bytes);
    const SharedPicture b = SharedPicture::of(copy);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == SharedPicture::of(png(4, 5)));
    EXPECT_FALSE(SharedPicture::of(""));

    EXPECT_EQ(a.frame_size(0), QSize(4, 4));
    EXPECT_EQ(decodings(), 0U) << "a PNG's size comes from its header";
    const auto plain = a.frames(TransparentColour::none());
    EXPECT_EQ(b.frames(TransparentColour::none()), plain);
    EXPECT_EQ(decodings(), 1U);
    // The colour key has red in its lowest byte, as a Windows COLORREF does, so 0x0000FF matches
    // the qRgb(255, 0, 0) the picture is filled with.
    const auto keyed = b.frames(TransparentColour::of(0x0000FF));
    EXPECT_NE(keyed, plain);
    EXPECT_EQ(qAlpha(keyed->front().image.pixel(0, 0)), 0) << "red keyed out";
    EXPECT_EQ(qAlpha(plain->front().image.pixel(0, 0)), 255);
    EXPECT_EQ(decodings(), 2U);
}

// Before decoding, the intact chunks promise one frame of 6 by 3. Asking for the frames finds the
// broken data and gives an empty list, not a null pointer. From then on the same object reports no
// frames and a size of 0 by 0, so a caller must not keep an earlier frame count across a decoding.
TEST_F(SharedPictureTest, PixelsFoundBrokenWhenDrawnLeaveAnEmptyPicture) {
    const SharedPicture picture = SharedPicture::of(with_broken_pixels(png(6, 3)));
    EXPECT_EQ(picture.frame_count(), 1);
    EXPECT_EQ(picture.frame_size(0), QSize(6, 3)) << "the header promises a picture";
    EXPECT_TRUE(picture.frames(TransparentColour::none())->empty());
    EXPECT_EQ(picture.frame_count(), 0) << "the decoding's verdict stands from then on";
    EXPECT_EQ(picture.frame_size(0), QSize(0, 0));
    EXPECT_TRUE(picture.pixmap()->isNull());
}

TEST_F(SharedPictureTest, CanvasesDecodeWhenDrawnShareTheDecodingAndLetGoWhenHidden) {
    open_window(false);
    const std::string item = png(10, 10, qRgb(0, 255, 0));
    m_one.set_background_picture(png(100, 100, qRgb(0, 0, 255)));
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i) {
        // The objects are 12 apart and the item is 10 wide, so they do not overlap, and (50, 50)
        // is left to the background.
        ids.push_back(m_one.create_object(0, i * 12, 0, true));
        m_one.set_picture(ids.back(), item);
    }
    ids.push_back(m_two.create_object(0, 0, 0, true));
    m_two.set_picture(ids.back(), item);
    EXPECT_EQ(m_one.object_width(ids.front()), 10);
    EXPECT_TRUE(m_one.has_background_picture());
    EXPECT_EQ(decodings(), 0U) << "nothing is drawn while the window is hidden";

    m_window.set_visible(true);
    paint();
    EXPECT_EQ(decodings(), 2U) << "the background, and the item once for six objects";
    EXPECT_EQ(shown_pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(shown_pixel(50, 50), qRgb(0, 0, 255));
    EXPECT_EQ(shown_pixel(105, 5), qRgb(0, 255, 0));

    m_window.set_visible(false);
    // Counting here also drops the recent decodings, so the next paint has to start again from the
    // kept bytes and not from leftover pixels.
    EXPECT_EQ(held_decodings(), 0U) << "hidden canvases hold no pixels";
    m_window.set_visible(true);
    paint();
    EXPECT_EQ(decodings(), 2U);
    EXPECT_EQ(shown_pixel(0, 0), qRgb(0, 255, 0)) << "decoded again, drawn the same";
    EXPECT_EQ(shown_pixel(50, 50), qRgb(0, 0, 255));
}

TEST_F(SharedPictureTest, PictureBoxesShowTheirPictureOnlyWhileShown) {
    open_window(false);
    const std::string picture = png(8, 8, qRgb(255, 255, 0));
    const auto box = m_window.picture_box("图片框_一");
    box.set_picture(picture);
    m_window.picture_box("图片框_二").set_picture(picture);
    EXPECT_EQ(decodings(), 0U);

    m_window.set_visible(true);
    // Showing the window is enough for picture boxes; unlike the canvases above, they decode
    // without a paint.
    EXPECT_EQ(decodings(), 1U) << "both boxes show one decoding";
    auto* label = qobject_cast<QLabel*>(box.widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pixmap().size(), QSize(8, 8));
    // This is the middle of the first box, which spans x 200 to 250. An 8 by 8 picture placed in
    // the box's corner would not reach it.
    EXPECT_EQ(shown_pixel(225, 25), qRgb(255, 255, 0));

    m_window.set_visible(false);
    EXPECT_EQ(held_decodings(), 0U);
    m_window.set_visible(true);
    EXPECT_EQ(label->pixmap().size(), QSize(8, 8));
    box.set_picture("");
    EXPECT_TRUE(label->pixmap().isNull()) << "empty bytes clear the box";
}

} // namespace
