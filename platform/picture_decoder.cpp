#include "platform/picture_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace platform {
namespace {

// Larger pictures are refused rather than allocated: the game's largest
// backgrounds are well under this.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = 32ull * 1024 * 1024;
// An animation of more frames is cut there.
constexpr int kMaxFrames = 1000;

bool size_allowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

void report(const char* what, const char* detail = "") {
    std::fprintf(stderr, "picture: %s%s\n", what, detail);
}

// --- PNG

std::uint32_t big_endian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool png_chunk_name_valid(const unsigned char* name) {
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

// The header values libpng accepts.
bool png_header_valid(const unsigned char* ihdr) {
    const int depth = ihdr[8];
    const int colour_type = ihdr[9];
    const bool depth_ok = [&] {
        switch (colour_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
        }
    }();
    return depth_ok && ihdr[10] == 0 && ihdr[11] == 0 && ihdr[12] <= 1;
}

struct PngJob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    QImage* image = nullptr; // RGBA8888 once the header is read
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->pos) {
        png_error(png, "truncated");
    }
    std::memcpy(out, job->data + job->pos, length);
    job->pos += length;
}

[[noreturn]] void png_fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// Only trivially destructible locals live here: a libpng error leaves this
// function through longjmp.
bool run_png(PngJob& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_ignore_warning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_read_fn(png, &job, png_read_bytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!size_allowed(width, height)) {
        png_error(png, "size");
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        png_error(png, "layout");
    }
    *job.image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (job.image->isNull()) {
        png_error(png, "memory");
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, job.image->scanLine(static_cast<int>(y)), nullptr);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

QImage decode_png(std::string_view bytes) {
    QImage image;
    PngJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    job.image = &image;
    if (!run_png(job)) {
        report("broken or oversized PNG");
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// --- JPEG

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpeg_ignore_message(j_common_ptr) {}

struct JpegJob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    QImage* image = nullptr;
};

// As run_png: no locals with destructors, since errors arrive by longjmp.
bool run_jpeg(JpegJob& job) {
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    error.manager.output_message = jpeg_ignore_message;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, job.data, static_cast<unsigned long>(job.size));
    jpeg_read_header(&info, TRUE);
    if (!size_allowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *job.image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                        QImage::Format_RGB888);
    if (job.image->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = job.image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

QImage decode_jpeg(std::string_view bytes) {
    QImage image;
    JpegJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    job.image = &image;
    if (!run_jpeg(job)) {
        report("broken or oversized JPEG");
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// --- GIF and BMP through Qt

std::vector<DecodedFrame> decode_with_qt(std::string_view bytes, const char* format) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    std::vector<DecodedFrame> frames;
    const QSize size = reader.size();
    if (size.isValid() &&
        !size_allowed(static_cast<std::uint64_t>(size.width()), static_cast<std::uint64_t>(size.height()))) {
        report("oversized ", format);
        return frames;
    }
    while (static_cast<int>(frames.size()) < kMaxFrames) {
        QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        frames.push_back({image.convertToFormat(QImage::Format_ARGB32), reader.nextImageDelay()});
        if (!reader.supportsAnimation() || !reader.canRead()) {
            break;
        }
    }
    if (frames.empty()) {
        report("broken ", format);
    }
    return frames;
}

std::atomic<std::uint64_t> g_pictures_decoded{0};

} // namespace

std::optional<QSize> png_size(std::string_view bytes) {
    if (!starts_with(bytes, kPngSignature)) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t pos = kPngSignature.size();
    std::optional<QSize> size;
    bool palette = false;
    bool image_data = false;
    while (bytes.size() - pos >= 12) {
        const std::uint32_t length = big_endian(data + pos);
        const unsigned char* name = data + pos + 4;
        if (length > 0x7FFFFFFFu || length > bytes.size() - pos - 12 || !png_chunk_name_valid(name)) {
            return std::nullopt;
        }
        const std::string_view type(reinterpret_cast<const char*>(name), 4);
        const unsigned char* content = name + 4;
        if (!size && type != "IHDR") {
            return std::nullopt;
        }
        // libpng refuses a critical chunk whose checksum is wrong and only
        // drops an ancillary one.
        const bool critical = name[0] >= 'A' && name[0] <= 'Z';
        if (critical && crc32(crc32(0, nullptr, 0), name, length + 4) != big_endian(content + length)) {
            return std::nullopt;
        }
        if (type == "IHDR") {
            if (size || length != 13 || !png_header_valid(content)) {
                return std::nullopt;
            }
            const std::uint32_t width = big_endian(content);
            const std::uint32_t height = big_endian(content + 4);
            if (!size_allowed(width, height)) {
                return std::nullopt;
            }
            size = QSize(static_cast<int>(width), static_cast<int>(height));
            palette = content[9] != 3;
        } else if (type == "PLTE") {
            palette = true;
        } else if (type == "IDAT") {
            if (!palette) {
                return std::nullopt;
            }
            image_data = true;
        } else if (type == "IEND") {
            return image_data ? size : std::nullopt;
        }
        pos += 12 + length;
    }
    return std::nullopt;
}

std::uint64_t pictures_decoded() {
    return g_pictures_decoded.load(std::memory_order_relaxed);
}

std::vector<DecodedFrame> decode_picture(std::string_view bytes) {
    g_pictures_decoded.fetch_add(1, std::memory_order_relaxed);
    if (starts_with(bytes, kPngSignature)) {
        QImage image = decode_png(bytes);
        return image.isNull() ? std::vector<DecodedFrame>{} : std::vector<DecodedFrame>{{image, 0}};
    }
    if (starts_with(bytes, "\xFF\xD8\xFF")) {
        QImage image = decode_jpeg(bytes);
        return image.isNull() ? std::vector<DecodedFrame>{} : std::vector<DecodedFrame>{{image, 0}};
    }
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
        return decode_with_qt(bytes, "GIF");
    }
    if (starts_with(bytes, "BM")) {
        return decode_with_qt(bytes, "BMP");
    }
    if (!bytes.empty()) {
        report("unknown picture format");
    }
    return {};
}

void apply_colour_key(QImage& image, std::uint32_t colour) {
    if (image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    // 0xBBGGRR against the pixels' 0xRRGGBB.
    const QRgb key = qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                          static_cast<int>((colour >> 16) & 0xFF)) &
                     0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == key) {
                line[x] = 0;
            }
        }
    }
}

std::optional<std::uint32_t> first_pixel_colour(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return std::nullopt;
    }
    const QRgb pixel = image.pixel(0, 0);
    return static_cast<std::uint32_t>(qRed(pixel)) | (static_cast<std::uint32_t>(qGreen(pixel)) << 8) |
           (static_cast<std::uint32_t>(qBlue(pixel)) << 16);
}

QPixmap pixmap_from(std::string_view bytes) {
    QPixmap pixmap;
    if (!bytes.empty()) {
        pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    }
    return pixmap;
}

QSize zoomed_size(QSize size, int zoom) {
    if (zoom == 1000 || zoom <= 0) {
        return size;
    }
    const auto side = [zoom](int pixels) {
        return std::max(1, static_cast<int>(static_cast<std::int64_t>(pixels) * zoom / 1000));
    };
    return {side(size.width()), side(size.height())};
}

QImage zoomed_picture(QImage image, int zoom) {
    if (image.isNull() || zoom == 1000 || zoom <= 0) {
        return image;
    }
    return image.scaled(zoomed_size(image.size(), zoom), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace platform
