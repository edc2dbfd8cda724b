#pragma once
// Pictures of every kind the decoder reads, written here by the libraries
// and small writers of our own rather than kept as files: each shows four
// flat quadrants, so a decoded picture of any size can be checked at the
// quadrants' middles. They are written a row at a time, so a large one
// costs its compressed bytes only.

#include <QtGui/qrgb.h>
#include <string>

namespace test_support {

struct Quadrants {
    QRgb top_left;
    QRgb top_right;
    QRgb bottom_left;
    QRgb bottom_right;

    QRgb at(int x, int y, int width, int height) const;
};

enum class PngKind {
    rgba8,      // truecolour with alpha, 8 bits a channel
    rgb16,      // truecolour, 16 bits a channel (alpha ignored)
    rgba16,     // truecolour with alpha, 16 bits a channel
    palette,    // 8-bit indices into the four colours, with their opacity
    grey_alpha, // grey with alpha, 8 bits (the quadrants' green channel)
};

// Written without filtering at zlib's fastest level, so a large one is
// quick to make.
std::string png_picture(int width, int height, PngKind kind, bool interlaced, const Quadrants& colours);

enum class JpegKind {
    rgb,
    cmyk,       // CMYK inks as they are, no Adobe marker
    cmyk_adobe, // CMYK stored inverted, under an Adobe marker
    ycck,       // CMYK through YCCK, under an Adobe marker
};

// Opacity is dropped. Progressive ones are written in libjpeg's usual
// progression (ten scans).
std::string jpeg_picture(int width, int height, JpegKind kind, bool progressive, const Quadrants& colours);

// The same JPEG claiming another size in its frame header: libjpeg sizes
// its buffers from the header and decodes the missing data as grey.
std::string jpeg_with_size(std::string jpeg, int width, int height);

// A GIF of the four colours (a four-colour table, no compression to speak
// of: its codes never pass 8 bits).
std::string gif_picture(int width, int height, const Quadrants& colours);

// A 24-bit BMP written by Qt.
std::string bmp_picture(int width, int height, const Quadrants& colours);

} // namespace test_support
