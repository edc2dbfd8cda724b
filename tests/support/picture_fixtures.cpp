/*
 * Encodes test pictures as PNG, JPEG, GIF and BMP and returns the bytes in a string. Each picture
 * shows four flat quadrants, so one pixel from each quarter tells whether colours and orientation
 * came through decoding. libpng and libjpeg write the sample layouts a test asks for, such as
 * 16-bit channels, palettes and CMYK inks, while the GIF is put together byte by byte and QImage
 * writes the BMP. jpeg_with_size changes the size a finished JPEG states and leaves its pixel data
 * alone.
 */
#include "tests/support/picture_fixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>

namespace test_support {

// Halves round down: at width 5, columns 0 and 1 are left and 2 to 4 are right. At width 1 the
// only column counts as right.
QRgb Quadrants::at(int x, int y, int width, int height) const {
    const bool left = x < width / 2;
    if (y < height / 2) {
        return left ? top_left : top_right;
    }
    return left ? bottom_left : bottom_right;
}

namespace {

// Gives 0 for top left, 1 for top right, 2 for bottom left and 3 for bottom right. colour_of lists
// its colours in this order, and the PNG palette and the GIF colour table follow it, so the index
// can be written as a pixel value.
int quadrant(int x, int y, int width, int height) {
    return (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
}

// `index` must be 0 to 3; it is not checked.
QRgb colour_of(const Quadrants& colours, int index) {
    const QRgb all[] = {colours.top_left, colours.top_right, colours.bottom_left, colours.bottom_right};
    return all[index];
}

// The io pointer is the output string that png_picture hands to png_set_write_fn.
void png_append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Given explicitly because libpng's default flush would treat the io pointer as a FILE.
void png_flush_nothing(png_structp) {}

// libpng requires that an error handler does not return. Aborting meets that without a setjmp in
// png_picture.
[[noreturn]] void png_fail(png_structp, png_const_charp message) {
    std::fprintf(stderr, "picture fixture: %s\n", message);
    std::abort();
}

} // namespace

std::string png_picture(int width, int height, PngKind kind, bool interlaced, const Quadrants& colours) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_append, png_flush_nothing);
    // Compression level and filter change only the size of the file, not the decoded pixels.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // These defaults describe rgba8, and each case below changes only what differs. A palette
    // picture keeps depth 8, so each index takes one whole byte.
    int colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    int channels = 4;
    switch (kind) {
    case PngKind::rgba8:
        break;
    case PngKind::rgb16:
        colour_type = PNG_COLOR_TYPE_RGB;
        depth = 16;
        channels = 3;
        break;
    case PngKind::rgba16:
        depth = 16;
        break;
    case PngKind::palette:
        colour_type = PNG_COLOR_TYPE_PALETTE;
        channels = 1;
        break;
    case PngKind::grey_alpha:
        colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
        channels = 2;
        break;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 colour_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Both tables must be set before png_write_info, which writes them out. Entry i is the colour
    // of quadrant i; a PNG palette holds no alpha, so that goes into the separate tRNS table.
    if (kind == PngKind::palette) {
        png_color palette[4];
        png_byte alphas[4];
        for (int i = 0; i < 4; ++i) {
            const QRgb colour = colour_of(colours, i);
            palette[i] = {static_cast<png_byte>(qRed(colour)), static_cast<png_byte>(qGreen(colour)),
                          static_cast<png_byte>(qBlue(colour))};
            alphas[i] = static_cast<png_byte>(qAlpha(colour));
        }
        png_set_PLTE(png, info, palette, 4);
        png_set_tRNS(png, info, alphas, 4, nullptr);
    }
    png_write_info(png, info);
    // Adam7 takes 7 passes. Every full row is handed over in each pass, and libpng picks out the
    // pixels that belong to it.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    const int bytes = depth / 8;
    // A row of 10 rgba16 pixels takes 10 * 4 * 2 = 80 bytes.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels * bytes));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            png_byte* out_pixel = row.data();
            for (int x = 0; x < width; ++x) {
                const int index = quadrant(x, y, width, height);
                const QRgb colour = colour_of(colours, index);
                int values[4] = {qRed(colour), qGreen(colour), qBlue(colour), qAlpha(colour)};
                // A palette pixel is the quadrant's index, and a grey pixel takes the green
                // channel alone as its brightness. For rgb16 the alpha in the fourth place is
                // never written, as `channels` is 3.
                if (kind == PngKind::palette) {
                    values[0] = index;
                } else if (kind == PngKind::grey_alpha) {
                    values[0] = qGreen(colour);
                    values[1] = qAlpha(colour);
                }
                for (int c = 0; c < channels; ++c) {
                    // PNG stores 16-bit samples high byte first. A value of 200 becomes 0xC8C8 and
                    // then 0xC892, so a decoder that keeps the high byte gets 200 back, and one
                    // that takes the low byte is noticed.
                    if (bytes == 2) {
                        // 16 bits whose low byte differs from the high one.
                        const int wide = (values[c] * 257) ^ 0x5A;
                        *out_pixel++ = static_cast<png_byte>(wide >> 8);
                        *out_pixel++ = static_cast<png_byte>(wide & 0xFF);
                    } else {
                        *out_pixel++ = static_cast<png_byte>(values[c]);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string jpeg_picture(int width, int height, JpegKind kind, bool progressive, const Quadrants& colours) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and replaces it as the output grows; it
    // belongs to this function and is freed at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    const bool cmyk = kind != JpegKind::rgb;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The choices below must follow,
    // or this call would overwrite them.
    jpeg_set_defaults(&info);
    if (kind == JpegKind::ycck) {
        jpeg_set_colorspace(&info, JCS_YCCK);
    } else if (cmyk) {
        jpeg_set_colorspace(&info, JCS_CMYK);
        // jpeg_set_colorspace turns the Adobe marker on for CMYK, so the kind without one has to
        // switch it off after that call.
        info.write_Adobe_marker = kind == JpegKind::cmyk_adobe ? TRUE : FALSE;
    }
    // JPEG loses detail even at this quality, so decoded pixels come only near the given colours,
    // least so along the quadrant borders.
    jpeg_set_quality(&info, 92, TRUE);
    // The progressive scans are laid out for the components chosen above, so this comes after the
    // colour space is set.
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    // Inks under an Adobe marker are stored inverted.
    const bool inverted = kind == JpegKind::cmyk_adobe || kind == JpegKind::ycck;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) *
                             static_cast<std::size_t>(info.input_components));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        JSAMPLE* out = row.data();
        for (int x = 0; x < width; ++x) {
            const QRgb colour = colours.at(x, y, width, height);
            if (!cmyk) {
                *out++ = static_cast<JSAMPLE>(qRed(colour));
                *out++ = static_cast<JSAMPLE>(qGreen(colour));
                *out++ = static_cast<JSAMPLE>(qBlue(colour));
                continue;
            }
            // Black ink takes up what the brightest channel lacks, and the other inks are scaled
            // to the rest. For (200, 100, 0) `most` is 200 and the inks are 0, 127, 255 and 55;
            // inverted they are stored as 255, 128, 0 and 200. Pure black would divide by zero, so
            // its three colour inks are set to 0 and the black one is 255.
            const int most = std::max({qRed(colour), qGreen(colour), qBlue(colour)});
            const auto ink = [&](int channel) { return most == 0 ? 0 : (most - channel) * 255 / most; };
            const int inks[4] = {ink(qRed(colour)), ink(qGreen(colour)), ink(qBlue(colour)), 255 - most};
            for (const int value : inks) {
                *out++ = static_cast<JSAMPLE>(inverted ? 255 - value : value);
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    // The buffer and its size are final only after this call, so the copy is made afterwards.
    // Destroying the compressor does not free the buffer.
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::string jpeg_with_size(std::string jpeg, int width, int height) {
    // Starts behind the two-byte start marker and steps from segment to segment. The stored length
    // counts its own two bytes but not the marker, hence the 2 added: a segment of length 16 at
    // position 2 leads to position 20.
    std::size_t pos = 2;
    while (pos + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[pos + 1]);
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[pos + 2]) << 8 |
                                                            static_cast<unsigned char>(jpeg[pos + 3]));
        // Markers C0 to CF are frame headers, baseline and progressive alike, except C4, C8 and
        // CC, which mean other things.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // The precision byte at pos + 4 is passed over; height comes before width, each high
            // byte first, so 300 is stored as 01 2C. Only the low 16 bits of a size fit.
            jpeg[pos + 5] = static_cast<char>(height >> 8);
            jpeg[pos + 6] = static_cast<char>(height & 0xFF);
            jpeg[pos + 7] = static_cast<char>(width >> 8);
            jpeg[pos + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        pos += 2 + length;
    }
    throw std::runtime_error("no frame header");
}

std::string gif_picture(int width, int height, const Quadrants& colours) {
    std::string out = "GIF89a";
    // GIF stores numbers low byte first, so 300 becomes 2C 01.
    const auto put16 = [&out](int value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    };
    put16(width);
    put16(height);
    out += '\x91'; // a global table of 4 colours
    // Background index and pixel aspect. They are appended as characters because a string literal
    // holding only a null would add nothing.
    out += '\0';
    out += '\0';
    for (int i = 0; i < 4; ++i) {
        const QRgb colour = colour_of(colours, i);
        out += static_cast<char>(qRed(colour));
        out += static_cast<char>(qGreen(colour));
        out += static_cast<char>(qBlue(colour));
    }
    // The image descriptor: placed at 0, 0 with the full size, and its last byte says there is no
    // local colour table and no interlacing.
    out += '\x2C';
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    out += '\0';
    // Minimum code size 7: codes are 8 bits wide (clear 128, end 129) as
    // long as a clear code comes before the table reaches 256 entries.
    constexpr int kClear = 128;
    constexpr int kEnd = 129;
    out += '\x07';
    std::string codes;
    int since_clear = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A clear code goes before every run of 120 pixels. The first code after it adds no
            // table entry and the other 119 fill 130 to 248, so the table stays below 256 and each
            // code remains exactly one byte.
            if (since_clear == 0) {
                codes += static_cast<char>(kClear);
            }
            codes += static_cast<char>(quadrant(x, y, width, height));
            since_clear = (since_clear + 1) % 120;
        }
    }
    codes += static_cast<char>(kEnd);
    // Data blocks hold at most 255 bytes behind a length byte, so 600 codes are split into 255,
    // 255 and 90. The empty block after the loop ends the data, and 3B ends the file.
    for (std::size_t pos = 0; pos < codes.size(); pos += 255) {
        const std::size_t length = std::min<std::size_t>(255, codes.size() - pos);
        out += static_cast<char>(length);
        out += codes.substr(pos, length);
    }
    out += '\0';
    out += '\x3B';
    return out;
}

std::string bmp_picture(int width, int height, const Quadrants& colours) {
    // This format has no alpha, so the alpha of the colours is dropped.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, colours.at(x, y, width, height));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

} // namespace test_support
