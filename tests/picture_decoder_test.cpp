// Pictures of every kind the help page shows, decoded within a bound: shrunk
// while read where the kind allows it, refused where it does not, and never
// holding a large picture's whole size (or a JPEG's whole coefficients past
// the decoding budget) on the way.
#include "platform/picture_decoder.h"
#include "tests/support/picture_fixtures.h"

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>

namespace {

using test_support::JpegKind;
using test_support::PngKind;
using test_support::Quadrants;

constexpr int kWidth = 241;
constexpr int kHeight = 163;

const Quadrants kOpaque{qRgb(220, 30, 40), qRgb(30, 200, 60), qRgb(40, 50, 210), qRgb(230, 220, 40)};
const Quadrants kSeeThrough{qRgb(220, 30, 40), qRgb(30, 200, 60), qRgba(40, 50, 210, 0),
                            qRgba(250, 250, 250, 128)};
const Quadrants kGreys{qRgb(0, 0, 0), qRgb(90, 90, 90), qRgba(180, 180, 180, 60), qRgba(255, 255, 255, 200)};

// The middles of the four quadrants of `image` against `expected`, each
// channel within `tolerance`; colour is not compared where nothing shows.
void expect_quadrants(const QImage& image, const Quadrants& expected, int tolerance) {
    const int w = image.width();
    const int h = image.height();
    const struct {
        const char* name;
        int x;
        int y;
        QRgb colour;
    } places[] = {{"top left", w / 4, h / 4, expected.top_left},
                  {"top right", w * 3 / 4, h / 4, expected.top_right},
                  {"bottom left", w / 4, h * 3 / 4, expected.bottom_left},
                  {"bottom right", w * 3 / 4, h * 3 / 4, expected.bottom_right}};
    for (const auto& place : places) {
        const QRgb got = image.pixel(place.x, place.y);
        EXPECT_NEAR(qAlpha(got), qAlpha(place.colour), tolerance) << place.name;
        if (qAlpha(place.colour) == 0) {
            continue;
        }
        EXPECT_NEAR(qRed(got), qRed(place.colour), tolerance) << place.name;
        EXPECT_NEAR(qGreen(got), qGreen(place.colour), tolerance) << place.name;
        EXPECT_NEAR(qBlue(got), qBlue(place.colour), tolerance) << place.name;
    }
}

// Whether `size` has the proportions of `source` to within a pixel.
bool proportions_kept(QSize size, QSize source) {
    const std::int64_t cross = static_cast<std::int64_t>(size.width()) * source.height() -
                               static_cast<std::int64_t>(size.height()) * source.width();
    return std::abs(cross) <= std::max(source.width(), source.height());
}

// The most this process held resident since it was made, above what it
// held then; none where the kernel will not reset its high-water mark.
class PeakResident {
public:
    PeakResident() {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.close();
        m_ok = !reset.fail();
        m_start = status_kb("VmRSS:");
    }
    bool ok() const { return m_ok && m_start > 0; }
    long grown_kb() const { return status_kb("VmHWM:") - m_start; }

private:
    static long status_kb(const std::string& key) {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(key, 0) == 0) {
                return std::strtol(line.c_str() + key.size(), nullptr, 10);
            }
        }
        return 0;
    }
    bool m_ok = false;
    long m_start = 0;
};

// Far below what a shrunk picture's whole size would take in any of the
// cases below, far above what shrinking them holds.
constexpr long kShrunkPeakKb = 24 * 1024;

TEST(PictureDecoder, EveryKindShowsWithinItsBound) {
    struct Kind {
        const char* name;
        std::string bytes;
        Quadrants expected;
        int tolerance;
        bool shrinks; // false: refused past the bound
    };
    const Kind kinds[] = {
        {"interlaced RGBA PNG", test_support::png_picture(kWidth, kHeight, PngKind::rgba8, true, kSeeThrough),
         kSeeThrough, 2, true},
        {"interlaced 16-bit RGB PNG",
         test_support::png_picture(kWidth, kHeight, PngKind::rgb16, true, kOpaque), kOpaque, 2, true},
        {"interlaced 16-bit RGBA PNG",
         test_support::png_picture(kWidth, kHeight, PngKind::rgba16, true, kSeeThrough), kSeeThrough, 2,
         true},
        {"16-bit RGBA PNG", test_support::png_picture(kWidth, kHeight, PngKind::rgba16, false, kSeeThrough),
         kSeeThrough, 2, true},
        {"palette PNG", test_support::png_picture(kWidth, kHeight, PngKind::palette, false, kSeeThrough),
         kSeeThrough, 2, true},
        {"interlaced palette PNG",
         test_support::png_picture(kWidth, kHeight, PngKind::palette, true, kSeeThrough), kSeeThrough, 2,
         true},
        {"interlaced grey and alpha PNG",
         test_support::png_picture(kWidth, kHeight, PngKind::grey_alpha, true, kGreys), kGreys, 2, true},
        {"JPEG", test_support::jpeg_picture(kWidth, kHeight, JpegKind::rgb, false, kOpaque), kOpaque, 10,
         true},
        {"progressive JPEG", test_support::jpeg_picture(kWidth, kHeight, JpegKind::rgb, true, kOpaque),
         kOpaque, 10, true},
        {"CMYK JPEG", test_support::jpeg_picture(kWidth, kHeight, JpegKind::cmyk, false, kOpaque), kOpaque,
         10, true},
        {"Adobe CMYK JPEG (inverted)",
         test_support::jpeg_picture(kWidth, kHeight, JpegKind::cmyk_adobe, false, kOpaque), kOpaque, 10,
         true},
        {"progressive Adobe CMYK JPEG",
         test_support::jpeg_picture(kWidth, kHeight, JpegKind::cmyk_adobe, true, kOpaque), kOpaque, 10, true},
        {"YCCK JPEG", test_support::jpeg_picture(kWidth, kHeight, JpegKind::ycck, false, kOpaque), kOpaque,
         10, true},
        {"GIF", test_support::gif_picture(kWidth, kHeight, kOpaque), kOpaque, 0, false},
        {"BMP", test_support::bmp_picture(kWidth, kHeight, kOpaque), kOpaque, 0, false},
    };
    const QSize source(kWidth, kHeight);
    // No bound, exactly the picture, a quarter a side, and one that divides nothing evenly.
    const std::uint64_t bounds[] = {0, kWidth * kHeight, 60 * 40, 997};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(platform::picture_size(kind.bytes), source);
        for (const std::uint64_t bound : bounds) {
            SCOPED_TRACE("bound " + std::to_string(bound));
            const auto frames = platform::decode_picture(kind.bytes, bound);
            if (!kind.shrinks && bound > 0 && bound < kWidth * kHeight) {
                EXPECT_TRUE(frames.empty()) << "refused past the bound";
                continue;
            }
            EXPECT_EQ(frames.size(), 1U);
            if (frames.size() != 1) {
                continue;
            }
            const QImage& image = frames.front().image;
            EXPECT_EQ(image.format(), QImage::Format_ARGB32);
            if (bound == 0 || bound >= kWidth * kHeight) {
                EXPECT_EQ(image.size(), source);
            } else {
                EXPECT_LE(static_cast<std::uint64_t>(image.width()) * image.height(), bound);
                EXPECT_GE(static_cast<std::uint64_t>(image.width()) * image.height(), bound * 9 / 10)
                    << "shrunk no further than the bound asks";
                EXPECT_TRUE(proportions_kept(image.size(), source)) << image.width() << "x" << image.height();
            }
            expect_quadrants(image, kind.expected, kind.tolerance);
        }
    }
}

// Qt's reader gives every frame of a GIF the size of its logical screen,
// on each side where the screen is not empty, while its own size is the
// first image's: the frames' size is what counts against the bound.
TEST(PictureDecoder, GifFramesTakeTheSizeOfTheScreen) {
    const struct {
        int screen_width;
        int screen_height;
        QSize size;
    } cases[] = {{60, 4000, {60, 4000}}, {0, 4000, {60, 4000}}, {3000, 0, {3000, 40}}, {0, 0, {60, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height));
        std::string bytes = test_support::gif_picture(60, 40, kOpaque);
        bytes[6] = static_cast<char>(c.screen_width & 0xFF); // over an image of 60x40
        bytes[7] = static_cast<char>(c.screen_width >> 8);
        bytes[8] = static_cast<char>(c.screen_height & 0xFF);
        bytes[9] = static_cast<char>(c.screen_height >> 8);
        EXPECT_EQ(platform::picture_size(bytes), c.size);
        const auto pixels = static_cast<std::uint64_t>(c.size.width() * c.size.height());
        EXPECT_TRUE(platform::decode_picture(bytes, pixels - 1).empty()) << "past the bound";
        const auto frames = platform::decode_picture(bytes, pixels);
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames.front().image.size(), c.size);
        EXPECT_EQ(frames.front().image.pixel(45, 10), kOpaque.top_right);
    }
}

TEST(PictureDecoder, InterlacedPngPastTheBoundIsShrunkPassByPass) {
    const QSize source(4000, 3000);
    const std::string bytes =
        test_support::png_picture(source.width(), source.height(), PngKind::rgba8, true, kSeeThrough);
    const PeakResident peak;
    const auto frames = platform::decode_picture(bytes, 64 * 64);
    ASSERT_EQ(frames.size(), 1U);
    const QImage& image = frames.front().image;
    EXPECT_LE(image.width() * image.height(), 64 * 64);
    EXPECT_TRUE(proportions_kept(image.size(), source));
    expect_quadrants(image, kSeeThrough, 2);
    if (peak.ok()) {
        EXPECT_LT(peak.grown_kb(), kShrunkPeakKb) << "its whole size is 48 MB at 4 bytes a pixel";
    }
}

// libjpeg decodes a picture in several scans from coefficients it holds for
// the whole picture at full size, whatever scale it is asked for: past the
// decoding budget such a picture is refused from its header, before
// libjpeg allocates them. A picture in one scan holds a few rows at a time
// and is shrunk under any bound. (The header claims 5700x5700 over the
// scans of a small picture: libjpeg sizes its buffers from the header.)
TEST(PictureDecoder, JpegInSeveralScansPastTheBudgetIsRefusedBeforeDecoding) {
    const auto claimed = [](JpegKind kind, bool progressive) {
        return test_support::jpeg_with_size(test_support::jpeg_picture(64, 64, kind, progressive, kOpaque),
                                            5700, 5700);
    };
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t bound;
        bool shown;
    } cases[] = {
        {"progressive, 64x64", claimed(JpegKind::rgb, true), 64 * 64, false},
        {"progressive, 1024x768", claimed(JpegKind::rgb, true), 1024 * 768, false},
        {"progressive CMYK, 1024x768", claimed(JpegKind::cmyk_adobe, true), 1024 * 768, false},
        {"in one scan, 64x64", claimed(JpegKind::rgb, false), 64 * 64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(platform::picture_size(c.bytes), QSize(5700, 5700));
        const PeakResident peak;
        const auto frames = platform::decode_picture(c.bytes, c.bound);
        EXPECT_EQ(frames.size(), c.shown ? 1U : 0U);
        if (!frames.empty()) {
            EXPECT_LE(static_cast<std::uint64_t>(frames.front().image.width()) *
                          frames.front().image.height(),
                      c.bound);
        }
        if (peak.ok()) {
            EXPECT_LT(peak.grown_kb(), kShrunkPeakKb) << "the coefficients of 5700x5700 take about 100 MB";
        }
    }
}

// Each scan of a progressive JPEG walks the coefficients of the whole
// picture: a file that repeats a scan thousands of times would take seconds
// even under the budget. A real one has about ten scans.
TEST(PictureDecoder, JpegOfHundredsOfScansIsRefused) {
    const std::string jpeg = test_support::jpeg_picture(64, 48, JpegKind::rgb, true, kOpaque);
    const std::size_t last_scan = jpeg.rfind("\xFF\xDA");
    ASSERT_NE(last_scan, std::string::npos);
    const std::string scan = jpeg.substr(last_scan, jpeg.size() - 2 - last_scan);
    for (const int copies : {0, 200, 300}) {
        SCOPED_TRACE(std::to_string(copies) + " more copies of its last scan");
        std::string bytes = jpeg.substr(0, jpeg.size() - 2);
        for (int i = 0; i < copies; ++i) {
            bytes += scan;
        }
        bytes += "\xFF\xD9";
        EXPECT_EQ(platform::picture_size(bytes), QSize(64, 48));
        for (const std::uint64_t bound : {std::uint64_t{0}, std::uint64_t{1000}}) {
            EXPECT_EQ(platform::decode_picture(bytes, bound).size(), copies < 256 ? 1U : 0U)
                << "bound " << bound;
        }
    }
}

} // namespace
