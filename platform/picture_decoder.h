#pragma once
// Pictures from bytes for the toolkit's own widgets: PNG through libpng,
// JPEG through libjpeg, GIF (every frame with its delay) and BMP through
// Qt's readers. The format is taken from the bytes' signature, never from a
// name. Broken or oversized input decodes to no frames.

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

struct DecodedFrame {
    QImage image;     // Format_ARGB32
    int delay_ms = 0; // GIF frames: the time it stays; 0 elsewhere
};

// No frames when the bytes are not a picture we read. With max_pixels
// above 0, a PNG or JPEG of more pixels is shrunk while it is read to at
// most that many, keeping its proportions, so its whole size is never held
// (an interlaced PNG pass by pass); a GIF or BMP of more is refused, and an
// animation keeps the frames that fit in max_pixels together. What the
// decoding library itself would hold counts too: a JPEG in several scans
// (progressive), whose coefficients libjpeg holds for the whole picture, is
// refused from its header when they take more than 16 bytes a pixel of the
// bound (at least 4 MB).
// `decoding_bytes`, above 0, is what the decoding library may hold in
// place of that budget: a process of its own, under a memory limit of its
// own, can let a large photo in several scans be decoded.
std::vector<DecodedFrame> decode_picture(std::string_view bytes, std::uint64_t max_pixels = 0,
                                         std::uint64_t decoding_bytes = 0);

// The size a picture's header gives, read without decoding its pixels;
// none for bytes decode_picture would not take.
std::optional<QSize> picture_size(std::string_view bytes);

// The size of a PNG read from its chunks without inflating the pixels; none
// unless decode_picture would take the file: every chunk whole, the
// critical chunks' checksums right, a valid header within the size limits,
// image data and the end chunk present. The compressed pixel data itself
// is not checked. Bytes that are no PNG give none without a message.
std::optional<QSize> png_size(std::string_view bytes);

// How many times decode_picture has run in this process (tests count the
// decoding a road costs with it).
std::uint64_t pictures_decoded();

// Makes every pixel of the colour (0xBBGGRR) fully transparent.
void apply_colour_key(QImage& image, std::uint32_t colour);

// The colour (0xBBGGRR) of the top-left pixel; none for an empty image.
std::optional<std::uint32_t> first_pixel_colour(const QImage& image);

// The picture zoomed in per mille on both axes (sizes truncated, at least
// one pixel), smoothly; 1000, 0 or less leave it as it is.
QImage zoomed_picture(QImage image, int zoom);
// The picture as the toolkit's own reader takes it (the picture controls);
// a null pixmap for empty or unreadable bytes.
QPixmap pixmap_from(std::string_view bytes);
QSize zoomed_size(QSize size, int zoom);

} // namespace platform
