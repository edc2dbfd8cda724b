#include "platform/picture_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <atomic>
#include <cmath>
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

// The size of at most max_pixels (0: no bound) with the proportions of
// `size`.
QSize bounded_size(QSize size, std::uint64_t max_pixels) {
    const auto pixels = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
    if (max_pixels == 0 || pixels <= max_pixels) {
        return size;
    }
    const double factor = std::sqrt(static_cast<double>(max_pixels) / static_cast<double>(pixels));
    int width = std::max(1, static_cast<int>(size.width() * factor));
    int height = std::max(1, static_cast<int>(size.height() * factor));
    while (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > max_pixels) {
        (width >= height ? width : height) -= 1;
    }
    return {width, height};
}

// Averages the rows of a larger picture into a smaller one as they are
// decoded, so only the smaller picture is ever held whole. Colours are
// weighed by their opacity, so transparent pixels lend no colour.
class RowShrinker {
public:
    RowShrinker(QSize source, QSize target)
        : m_source(source), m_image(target, QImage::Format_ARGB32),
          m_sums(static_cast<std::size_t>(target.width()) * 4),
          m_column(static_cast<std::size_t>(source.width())),
          m_columns_in(static_cast<std::size_t>(target.width())) {
        for (int x = 0; x < source.width(); ++x) {
            const auto to =
                static_cast<std::size_t>(static_cast<std::int64_t>(x) * target.width() / source.width());
            m_column[static_cast<std::size_t>(x)] = static_cast<int>(to);
            ++m_columns_in[to];
        }
    }
    bool valid() const { return !m_image.isNull(); }
    QSize source() const { return m_source; }

    // One row of `components` (3: RGB, 4: RGBA) bytes a pixel.
    void add_row(const unsigned char* row, int components) {
        const int band =
            static_cast<int>(static_cast<std::int64_t>(m_row) * m_image.height() / m_source.height());
        if (band != m_band && m_rows_in_band > 0) {
            flush();
        }
        m_band = band;
        for (int x = 0; x < m_source.width(); ++x) {
            const unsigned char* pixel = row + static_cast<std::ptrdiff_t>(x) * components;
            const std::uint64_t alpha = components == 4 ? pixel[3] : 255;
            std::uint64_t* sum = &m_sums[static_cast<std::size_t>(m_column[static_cast<std::size_t>(x)]) * 4];
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
        }
        ++m_rows_in_band;
        ++m_row;
    }

    QImage take() {
        if (m_rows_in_band > 0) {
            flush();
        }
        return m_row == m_source.height() ? std::move(m_image) : QImage();
    }

private:
    void flush() {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(m_band));
        for (int x = 0; x < m_image.width(); ++x) {
            std::uint64_t* sum = &m_sums[static_cast<std::size_t>(x) * 4];
            const std::uint64_t count = m_columns_in[static_cast<std::size_t>(x)] * m_rows_in_band;
            const std::uint64_t alpha = sum[3];
            line[x] = alpha == 0 ? 0
                                 : qRgba(static_cast<int>(sum[0] / alpha), static_cast<int>(sum[1] / alpha),
                                         static_cast<int>(sum[2] / alpha), static_cast<int>(alpha / count));
            std::fill(sum, sum + 4, 0);
        }
        m_rows_in_band = 0;
    }

    QSize m_source;
    QImage m_image;
    std::vector<std::uint64_t> m_sums;
    std::vector<int> m_column;
    std::vector<std::uint64_t> m_columns_in;
    int m_row = 0;
    int m_band = 0;
    std::uint64_t m_rows_in_band = 0;
};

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
    // Set for a picture shrunk while it is read: rows go through `row`.
    RowShrinker* shrinker = nullptr;
    unsigned char* row = nullptr;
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
    if (job.shrinker != nullptr) {
        // Interlaced rows arrive in passes over the whole picture.
        if (passes != 1 ||
            QSize(static_cast<int>(width), static_cast<int>(height)) != job.shrinker->source()) {
            png_error(png, "not shrinkable");
        }
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, job.row, nullptr);
            job.shrinker->add_row(job.row, 4);
        }
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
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

QImage decode_png(std::string_view bytes, std::uint64_t max_pixels) {
    QImage image;
    PngJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    job.image = &image;
    std::optional<RowShrinker> shrinker;
    std::vector<unsigned char> row;
    if (max_pixels > 0) {
        const std::optional<QSize> size = png_size(bytes);
        if (!size) {
            report("broken or oversized PNG");
            return {};
        }
        if (const QSize target = bounded_size(*size, max_pixels); target != *size) {
            shrinker.emplace(*size, target);
            row.resize(static_cast<std::size_t>(size->width()) * 4);
            job.shrinker = &*shrinker;
            job.row = row.data();
        }
    }
    if ((shrinker && !shrinker->valid()) || !run_png(job)) {
        report("broken, oversized or interlaced PNG");
        return {};
    }
    return shrinker ? shrinker->take() : image.convertToFormat(QImage::Format_ARGB32);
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
    // Filled from the header alone when no image is asked for.
    QSize header_size;
    // The decoder's own shrinking (1, 2, 4 or 8), then the shrinker's.
    unsigned int scale_denom = 1;
    RowShrinker* shrinker = nullptr;
    unsigned char* row = nullptr;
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
    if (job.image == nullptr) {
        job.header_size = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
        jpeg_destroy_decompress(&info);
        return true;
    }
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = job.scale_denom;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (job.shrinker != nullptr) {
        if (QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height)) !=
            job.shrinker->source()) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = job.row;
            jpeg_read_scanlines(&info, &row, 1);
            job.shrinker->add_row(job.row, 3);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return true;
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

std::optional<QSize> jpeg_size(std::string_view bytes) {
    JpegJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    if (!run_jpeg(job)) {
        return std::nullopt;
    }
    return job.header_size;
}

int divided_up(int pixels, unsigned int denom) {
    return static_cast<int>((static_cast<unsigned int>(pixels) + denom - 1) / denom);
}

QImage decode_jpeg(std::string_view bytes, std::uint64_t max_pixels) {
    QImage image;
    JpegJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    job.image = &image;
    std::optional<RowShrinker> shrinker;
    std::vector<unsigned char> row;
    if (max_pixels > 0) {
        const std::optional<QSize> size = jpeg_size(bytes);
        if (!size) {
            report("broken or oversized JPEG");
            return {};
        }
        if (const QSize target = bounded_size(*size, max_pixels); target != *size) {
            // The decoder shrinks by a power of two for little cost; the
            // shrinker takes it the rest of the way.
            while (job.scale_denom < 8 && divided_up(size->width(), job.scale_denom * 2) >= target.width() &&
                   divided_up(size->height(), job.scale_denom * 2) >= target.height()) {
                job.scale_denom *= 2;
            }
            const QSize decoded(divided_up(size->width(), job.scale_denom),
                                divided_up(size->height(), job.scale_denom));
            shrinker.emplace(decoded, target);
            row.resize(static_cast<std::size_t>(decoded.width()) * 3);
            job.shrinker = &*shrinker;
            job.row = row.data();
        }
    }
    if ((shrinker && !shrinker->valid()) || !run_jpeg(job)) {
        report("broken or oversized JPEG");
        return {};
    }
    return shrinker ? shrinker->take() : image.convertToFormat(QImage::Format_ARGB32);
}

// --- GIF and BMP through Qt

std::optional<QSize> size_with_qt(std::string_view bytes, const char* format) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (!size.isValid() ||
        !size_allowed(static_cast<std::uint64_t>(size.width()), static_cast<std::uint64_t>(size.height()))) {
        return std::nullopt;
    }
    return size;
}

// Qt's readers cannot shrink while they read: with a bound, a picture
// larger than it is refused, and an animation stops at the frame that
// would pass it.
std::vector<DecodedFrame> decode_with_qt(std::string_view bytes, const char* format,
                                         std::uint64_t max_pixels) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    std::vector<DecodedFrame> frames;
    const QSize size = reader.size();
    const auto pixels = static_cast<std::uint64_t>(std::max(0, size.width())) *
                        static_cast<std::uint64_t>(std::max(0, size.height()));
    if ((size.isValid() && !size_allowed(static_cast<std::uint64_t>(size.width()),
                                         static_cast<std::uint64_t>(size.height()))) ||
        (max_pixels > 0 && (!size.isValid() || pixels > max_pixels))) {
        report("oversized ", format);
        return frames;
    }
    std::uint64_t decoded = 0;
    while (static_cast<int>(frames.size()) < kMaxFrames &&
           (max_pixels == 0 || decoded + pixels <= max_pixels)) {
        QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        decoded += pixels;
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

std::optional<QSize> picture_size(std::string_view bytes) {
    if (starts_with(bytes, kPngSignature)) {
        return png_size(bytes);
    }
    if (starts_with(bytes, "\xFF\xD8\xFF")) {
        return jpeg_size(bytes);
    }
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
        return size_with_qt(bytes, "GIF");
    }
    if (starts_with(bytes, "BM")) {
        return size_with_qt(bytes, "BMP");
    }
    return std::nullopt;
}

std::vector<DecodedFrame> decode_picture(std::string_view bytes, std::uint64_t max_pixels) {
    g_pictures_decoded.fetch_add(1, std::memory_order_relaxed);
    if (starts_with(bytes, kPngSignature)) {
        QImage image = decode_png(bytes, max_pixels);
        return image.isNull() ? std::vector<DecodedFrame>{} : std::vector<DecodedFrame>{{image, 0}};
    }
    if (starts_with(bytes, "\xFF\xD8\xFF")) {
        QImage image = decode_jpeg(bytes, max_pixels);
        return image.isNull() ? std::vector<DecodedFrame>{} : std::vector<DecodedFrame>{{image, 0}};
    }
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
        return decode_with_qt(bytes, "GIF", max_pixels);
    }
    if (starts_with(bytes, "BM")) {
        return decode_with_qt(bytes, "BMP", max_pixels);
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
