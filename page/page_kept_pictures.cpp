#include "page/page_kept_pictures.h"

#include "page/safe_page.h"
#include "platform/picture_decoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <optional>
#include <utility>

namespace page {
namespace {

// A picture is laid out at its own size within this many pixels a side, in
// proportion, as the writer writes it; it is never held larger than that.
constexpr double kMaxPictureSide = 2048;
// What the decoding library may hold for one picture: the page program runs
// under a memory limit of its own, so a photo in several scans of some
// 12 megapixels is decoded too.
constexpr std::uint64_t kDecodingBytes = 64u << 20;

const QImage& blank_picture() {
    static const QImage blank = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}

} // namespace

void keep_picture(KeptPicture& kept, std::string_view bytes, double pixel_ratio, std::uint64_t box,
                  std::uint64_t& pixels_left) {
    kept.fetched = true;
    kept.came = true;
    const std::optional<QSize> size = platform::picture_size(bytes);
    if (!size || size->isEmpty()) {
        return;
    }
    const double shrink =
        std::min({1.0, kMaxPictureSide / size->width(), kMaxPictureSide / size->height()}) * pixel_ratio;
    const auto laid_pixels = static_cast<std::uint64_t>(std::max(1.0, size->width() * shrink)) *
                             static_cast<std::uint64_t>(std::max(1.0, size->height() * shrink));
    const std::uint64_t own_pixels =
        static_cast<std::uint64_t>(size->width()) * static_cast<std::uint64_t>(size->height());
    const std::uint64_t pixels = std::min(own_pixels, laid_pixels);
    const std::uint64_t bound =
        own_pixels <= pixels_left ? pixels : std::min({pixels, box * kBoxesAPicture, pixels_left});
    if (pixels > bound && bound < box) {
        return; // the page's pictures took what it may hold
    }
    std::vector<platform::DecodedFrame> frames = platform::decode_picture(bytes, bound, kDecodingBytes);
    if (!frames.empty()) {
        // Held in the form the toolkit draws fastest: a JPEG has no alpha.
        // The toolkit makes a background of an image a pixmap of its own
        // for each element it stands behind (a copy, where the picture has
        // no transparent pixel); of a pixmap it shares the one. Converted
        // where it lies and handed over, not copied: fresh memory for each
        // copy of a large picture costs more than decoding it.
        QImage image = std::move(frames.front().image);
        frames.clear();
        const bool opaque = bytes.substr(0, 3) == "\xFF\xD8\xFF";
        image.convertTo(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        kept.held = QPixmap::fromImage(std::move(image));
        kept.size = *size;
        pixels_left -= std::min(pixels_left, static_cast<std::uint64_t>(kept.held.width()) *
                                                 static_cast<std::uint64_t>(kept.held.height()));
    }
}

QVariant PictureDocument::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource) {
        const std::optional<std::size_t> index = picture_index(name.toEncoded().toStdString());
        if (index && *index < m_pictures.size() && !m_pictures[*index].held.isNull()) {
            return m_pictures[*index].held;
        }
        return blank_picture();
    }
    if (type == QTextDocument::StyleSheetResource) {
        return QString();
    }
    return QByteArray();
}

} // namespace page
