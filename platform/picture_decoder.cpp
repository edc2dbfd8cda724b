#include "platform/picture_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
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

// What the decoding library may hold while it decodes, in bytes a pixel of
// the bound: four times the 4 bytes a pixel of the picture it gives. A
// progressive JPEG holds the coefficients of its whole picture, 3 bytes a
// pixel in the usual 4:2:0 sampling, 6 without subsampling and 8 for CMYK:
// one of the bound's own size always fits, a 4:2:0 one of up to five times
// the bound is decoded shrunk, anything more is refused before decoding.
// An interlaced PNG shrunk while read holds 8 bytes an output pixel beside
// the output.
constexpr std::uint64_t kDecodingBytesAPixel = 16;
// Under a small bound the budget is never less than this: the few rows
// libjpeg keeps of a wide picture in one scan take as much.
constexpr std::uint64_t kLeastDecodingBudget = 4u << 20;
// Nor more than this under a large one: a progressive JPEG whose
// coefficients take more costs over a second to decode.
constexpr std::uint64_t kMostDecodingBudget = 48u << 20;
// A progressive JPEG has about ten scans; each scan walks the coefficients
// of the whole picture, and hundreds of them come only from crafted files.
constexpr int kMaxJpegScans = 256;

// The pixels of one pass over the source: the columns x0, x0 + dx, ... of
// the rows y0, y0 + dy, ... (one pass of every pixel for rows read in
// order; seven for an interlaced PNG).
struct PixelPass {
    int x0 = 0;
    int dx = 1;
    int y0 = 0;
    int dy = 1;
};

std::uint64_t decoding_budget(std::uint64_t max_pixels) {
    const std::uint64_t bytes =
        max_pixels > kMostDecodingBudget ? kMostDecodingBudget : max_pixels * kDecodingBytesAPixel;
    return std::clamp(bytes, kLeastDecodingBudget, kMostDecodingBudget);
}

std::vector<PixelPass> rows_in_order() {
    return {PixelPass{}};
}

int divided_up(int pixels, unsigned int denom) {
    return static_cast<int>((static_cast<unsigned int>(pixels) + denom - 1) / denom);
}

// Averages the pixels of a larger picture into a smaller one as they are
// decoded, so only the smaller picture is ever held whole: each source
// pixel falls in one output pixel, which takes the average of all of
// them. Colours are weighed by their opacity, so transparent pixels lend no
// colour. Rows of one pass are summed a band of output rows at a time; a
// picture read in several passes keeps each output pixel's running average
// at 16 bits a channel until its last pass.
class Shrinker {
public:
    Shrinker(QSize source, QSize target, const std::vector<PixelPass>& passes)
        : m_source(source), m_image(target, QImage::Format_ARGB32),
          m_sums(static_cast<std::size_t>(target.width()) * 4),
          m_column(static_cast<std::size_t>(source.width())) {
        if (m_image.isNull()) {
            return;
        }
        for (int x = 0; x < source.width(); ++x) {
            m_column[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<std::int64_t>(x) * target.width() / source.width());
        }
        for (const PixelPass& pass : passes) {
            Pass counted{pass, pixels_along(pass.x0, pass.dx, source.width()),
                         pixels_along(pass.y0, pass.dy, source.height()),
                         std::vector<std::uint32_t>(static_cast<std::size_t>(target.width())),
                         std::vector<std::uint32_t>(static_cast<std::size_t>(target.height()))};
            if (counted.columns == 0 || counted.rows == 0) {
                continue; // the decoder skips an empty pass too
            }
            for (int x = pass.x0; x < source.width(); x += pass.dx) {
                ++counted.in_column[static_cast<std::size_t>(m_column[static_cast<std::size_t>(x)])];
            }
            for (int y = pass.y0; y < source.height(); y += pass.dy) {
                ++counted.in_row[static_cast<std::size_t>(output_row(y))];
            }
            m_passes.push_back(std::move(counted));
        }
        if (m_passes.size() > 1) {
            m_averages.assign(
                static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(target.height()) * 4, 0);
        }
    }
    bool valid() const { return !m_image.isNull() && !m_passes.empty(); }
    QSize source() const { return m_source; }
    // Whether a row is still to come.
    bool wants_row() const { return m_pass < m_passes.size(); }

    // The next row of the current pass: its pixels only, RGBA.
    void add_row(const unsigned char* row) {
        if (!wants_row()) {
            return;
        }
        const Pass& pass = m_passes[m_pass];
        const int band = output_row(pass.pass.y0 + m_row * pass.pass.dy);
        if (band != m_band && m_rows_in_band > 0) {
            flush();
        }
        m_band = band;
        for (int i = 0; i < pass.columns; ++i) {
            const unsigned char* pixel = row + static_cast<std::ptrdiff_t>(i) * 4;
            const std::uint64_t alpha = pixel[3];
            const int x = pass.pass.x0 + i * pass.pass.dx;
            std::uint64_t* sum = &m_sums[static_cast<std::size_t>(m_column[static_cast<std::size_t>(x)]) * 4];
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
        }
        ++m_rows_in_band;
        if (++m_row == pass.rows) {
            flush();
            m_row = 0;
            ++m_pass;
        }
    }

    // The smaller picture once every row came; a null image before.
    QImage take() {
        if (wants_row() || !valid()) {
            return {};
        }
        if (!m_averages.empty()) {
            for (int y = 0; y < m_image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
                for (int x = 0; x < m_image.width(); ++x) {
                    line[x] = from_average(&m_averages[pixel_index(x, y) * 4]);
                }
            }
            std::vector<std::uint16_t>().swap(m_averages);
        }
        return std::move(m_image);
    }

private:
    struct Pass {
        PixelPass pass;
        int columns = 0;
        int rows = 0;
        // How many of the pass's columns (rows) fall in each output column (row).
        std::vector<std::uint32_t> in_column;
        std::vector<std::uint32_t> in_row;
    };

    static int pixels_along(int start, int step, int length) {
        return start >= length ? 0 : (length - start + step - 1) / step;
    }
    int output_row(int y) const {
        return static_cast<int>(static_cast<std::int64_t>(y) * m_image.height() / m_source.height());
    }
    std::size_t pixel_index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_image.width()) +
               static_cast<std::size_t>(x);
    }

    void flush() {
        const Pass& pass = m_passes[m_pass];
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(m_band));
        for (int x = 0; x < m_image.width(); ++x) {
            std::uint64_t* sum = &m_sums[static_cast<std::size_t>(x) * 4];
            const std::uint64_t count = pass.in_column[static_cast<std::size_t>(x)] * m_rows_in_band;
            if (m_averages.empty()) {
                const std::uint64_t alpha = sum[3];
                line[x] = alpha == 0
                              ? 0
                              : qRgba(static_cast<int>(sum[0] / alpha), static_cast<int>(sum[1] / alpha),
                                      static_cast<int>(sum[2] / alpha), static_cast<int>(alpha / count));
            } else if (count > 0) {
                merge(x, sum, count);
            }
            std::fill(sum, sum + 4, 0);
        }
        m_rows_in_band = 0;
    }

    // Folds a pass's sums for one output pixel into its running average:
    // opacity-weighed colour and opacity, each scaled to 0..65535.
    void merge(int x, const std::uint64_t* sum, std::uint64_t count) {
        std::uint64_t before = 0;
        for (std::size_t p = 0; p < m_pass; ++p) {
            before += std::uint64_t{m_passes[p].in_column[static_cast<std::size_t>(x)]} *
                      m_passes[p].in_row[static_cast<std::size_t>(m_band)];
        }
        std::uint16_t* average = &m_averages[pixel_index(x, m_band) * 4];
        const double total = static_cast<double>(before + count);
        for (int c = 0; c < 4; ++c) {
            const double scale = c < 3 ? 65535.0 / (255.0 * 255.0) : 65535.0 / 255.0;
            const double value =
                (average[c] * static_cast<double>(before) + static_cast<double>(sum[c]) * scale) / total;
            average[c] = static_cast<std::uint16_t>(std::min(65535.0, value + 0.5));
        }
    }

    static QRgb from_average(const std::uint16_t* average) {
        if (average[3] == 0) {
            return 0;
        }
        const auto colour = [&](int c) {
            return std::min(255, static_cast<int>((average[c] * 255u + average[3] / 2) / average[3]));
        };
        return qRgba(colour(0), colour(1), colour(2), (average[3] * 255 + 32767) / 65535);
    }

    QSize m_source;
    QImage m_image;
    std::vector<std::uint64_t> m_sums;
    std::vector<int> m_column;
    std::vector<Pass> m_passes;
    // Several passes: each output pixel's running average, RGBA.
    std::vector<std::uint16_t> m_averages;
    std::size_t m_pass = 0;
    int m_row = 0;
    int m_band = 0;
    std::uint64_t m_rows_in_band = 0;
};

// A decoding shrunk while it is read: the shrinker and the one row of
// source pixels the decoder writes into.
struct Shrinking {
    std::optional<Shrinker> shrinker;
    std::vector<unsigned char> row;

    // False when the smaller picture cannot be allocated.
    bool start(QSize source, QSize target, const std::vector<PixelPass>& passes) {
        shrinker.emplace(source, target, passes);
        row.assign(static_cast<std::size_t>(source.width()) * 4, 0);
        return shrinker->valid();
    }
    bool active() const { return shrinker.has_value(); }
    QImage take() { return shrinker->take(); }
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

std::vector<PixelPass> adam7_passes() {
    std::vector<PixelPass> passes;
    for (int pass = 0; pass < 7; ++pass) {
        passes.push_back({PNG_PASS_START_COL(pass), PNG_PASS_COL_OFFSET(pass), PNG_PASS_START_ROW(pass),
                          PNG_PASS_ROW_OFFSET(pass)});
    }
    return passes;
}

struct PngJob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::uint64_t max_pixels = 0;
    QImage* image = nullptr; // RGBA8888 when not shrunk
    Shrinking* shrinking = nullptr;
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
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const QSize size(static_cast<int>(width), static_cast<int>(height));
    const QSize target = bounded_size(size, job.max_pixels);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Shrunk, an interlaced picture is read pass by pass as it is stored
    // (libpng would hold the whole picture to put the passes together).
    const int passes = target == size ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        png_error(png, "layout");
    }
    if (target != size) {
        if (!job.shrinking->start(size, target, interlaced ? adam7_passes() : rows_in_order())) {
            png_error(png, "memory");
        }
        Shrinker& shrinker = *job.shrinking->shrinker;
        while (shrinker.wants_row()) {
            png_read_row(png, job.shrinking->row.data(), nullptr);
            shrinker.add_row(job.shrinking->row.data());
        }
    } else {
        *job.image = QImage(size, QImage::Format_RGBA8888);
        if (job.image->isNull()) {
            png_error(png, "memory");
        }
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, job.image->scanLine(static_cast<int>(y)), nullptr);
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

QImage decode_png(std::string_view bytes, std::uint64_t max_pixels) {
    if (max_pixels > 0 && !png_size(bytes)) {
        report("broken or oversized PNG");
        return {};
    }
    QImage image;
    Shrinking shrinking;
    PngJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    job.max_pixels = max_pixels;
    job.image = &image;
    job.shrinking = &shrinking;
    if (!run_png(job)) {
        report("broken or oversized PNG");
        return {};
    }
    if (shrinking.active()) {
        return shrinking.take();
    }
    image.convertTo(QImage::Format_ARGB32);
    return image;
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

void jpeg_limit_scans(j_common_ptr common) {
    if (common->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxJpegScans) {
        common->err->error_exit(common);
    }
}

// What libjpeg's whole-picture coefficient buffer takes, as it sizes it:
// each component's blocks rounded up to whole sampling units, 64
// coefficients of 2 bytes a block.
std::uint64_t jpeg_coefficient_bytes(const jpeg_decompress_struct& info) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto rounded = [](std::uint64_t blocks, int factor) {
            const auto unit = static_cast<std::uint64_t>(std::max(1, factor));
            return (blocks + unit - 1) / unit * unit;
        };
        bytes += rounded(component.width_in_blocks, component.h_samp_factor) *
                 rounded(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

// CMYK as libjpeg gives it, into RGBA in place. Files with an Adobe marker
// store the inks inverted.
void cmyk_to_rgba(unsigned char* row, int width, bool inverted) {
    // 255 - v for the inks stored as they are.
    const int flip = inverted ? 0 : 255;
    for (int x = 0; x < width; ++x) {
        unsigned char* pixel = row + static_cast<std::ptrdiff_t>(x) * 4;
        const int black = pixel[3] ^ flip;
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<unsigned char>(((pixel[c] ^ flip) * black + 127) / 255);
        }
        pixel[3] = 255;
    }
}

struct JpegJob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::uint64_t max_pixels = 0;
    std::uint64_t decoding_bytes = 0; // 0: the bound's own budget
    // Filled from the header alone when no image is asked for.
    QSize header_size;
    QImage* image = nullptr; // RGBA8888 when not shrunk
    Shrinking* shrinking = nullptr;
    // Why a picture was refused before decoding, if it was.
    const char* refusal = nullptr;
};

// As run_png: no locals with destructors, since errors arrive by longjmp.
bool run_jpeg(JpegJob& job) {
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    error.manager.output_message = jpeg_ignore_message;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = jpeg_limit_scans;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, job.data, static_cast<unsigned long>(job.size));
    jpeg_read_header(&info, TRUE);
    if (!size_allowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const QSize size(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    if (job.image == nullptr) {
        job.header_size = size;
        jpeg_destroy_decompress(&info);
        return true;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    const QSize target = bounded_size(size, job.max_pixels);
    // The decoder shrinks by a power of two for little cost; the shrinker
    // takes it the rest of the way.
    info.scale_num = 1;
    info.scale_denom = 1;
    while (info.scale_denom < 8 && divided_up(size.width(), info.scale_denom * 2) >= target.width() &&
           divided_up(size.height(), info.scale_denom * 2) >= target.height()) {
        info.scale_denom *= 2;
    }
    if (job.max_pixels > 0) {
        // A picture in several scans is decoded from coefficients held for
        // the whole picture, at its full size whatever the scale.
        const std::uint64_t budget =
            job.decoding_bytes > 0 ? job.decoding_bytes : decoding_budget(job.max_pixels);
        if (jpeg_has_multiple_scans(&info) && jpeg_coefficient_bytes(info) > budget) {
            job.refusal = "JPEG in several scans past the decoding budget";
            jpeg_destroy_decompress(&info);
            return false;
        }
        // libjpeg refuses too, rather than allocate past the budget.
        info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(budget, LONG_MAX));
    }
    jpeg_calc_output_dimensions(&info);
    const QSize decoded(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    unsigned char* row = nullptr;
    if (decoded != target) {
        if (decoded.width() < target.width() || decoded.height() < target.height() ||
            !job.shrinking->start(decoded, target, rows_in_order())) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        row = job.shrinking->row.data();
    } else {
        *job.image = QImage(decoded, QImage::Format_RGBA8888);
        if (job.image->isNull()) {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || static_cast<int>(info.output_width) != decoded.width() ||
        static_cast<int>(info.output_height) != decoded.height()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = row != nullptr ? row : job.image->scanLine(static_cast<int>(info.output_scanline));
        if (jpeg_read_scanlines(&info, &line, 1) != 1) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        if (cmyk) {
            cmyk_to_rgba(line, decoded.width(), info.saw_Adobe_marker != 0);
        }
        if (row != nullptr) {
            job.shrinking->shrinker->add_row(row);
        }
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

QImage decode_jpeg(std::string_view bytes, std::uint64_t max_pixels, std::uint64_t decoding_bytes) {
    QImage image;
    Shrinking shrinking;
    JpegJob job;
    job.data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.size = bytes.size();
    job.max_pixels = max_pixels;
    job.decoding_bytes = decoding_bytes;
    job.image = &image;
    job.shrinking = &shrinking;
    if (!run_jpeg(job)) {
        report(job.refusal != nullptr ? job.refusal : "broken or oversized JPEG");
        return {};
    }
    if (shrinking.active()) {
        return shrinking.take();
    }
    image.convertTo(QImage::Format_ARGB32);
    return image;
}

// --- GIF and BMP through Qt

// The size of every frame Qt's reader gives: a GIF's frames take the size
// of its logical screen (the reader's own size is its first image's, cut
// to the screen), on each side where the screen is not empty.
QSize frame_size_with_qt(QImageReader& reader, std::string_view bytes, const char* format) {
    const QSize size = reader.size();
    if (std::strcmp(format, "GIF") != 0 || bytes.size() < 10 || !size.isValid()) {
        return size;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int width = data[6] | data[7] << 8;
    const int height = data[8] | data[9] << 8;
    return {width > 0 ? width : size.width(), height > 0 ? height : size.height()};
}

std::optional<QSize> size_with_qt(std::string_view bytes, const char* format) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = frame_size_with_qt(reader, bytes, format);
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
    const QSize size = frame_size_with_qt(reader, bytes, format);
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
        if (size.isValid() && image.size() != size) {
            report("a frame of another size than its header's in a ", format);
            return {};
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

std::vector<DecodedFrame> decode_picture(std::string_view bytes, std::uint64_t max_pixels,
                                         std::uint64_t decoding_bytes) {
    g_pictures_decoded.fetch_add(1, std::memory_order_relaxed);
    if (starts_with(bytes, kPngSignature)) {
        QImage image = decode_png(bytes, max_pixels);
        return image.isNull() ? std::vector<DecodedFrame>{} : std::vector<DecodedFrame>{{image, 0}};
    }
    if (starts_with(bytes, "\xFF\xD8\xFF")) {
        QImage image = decode_jpeg(bytes, max_pixels, decoding_bytes);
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
