#pragma once
// A written page laid out as the help box lays it out: a rich text document
// the box's width, its first screen drawn. Shared by the page targets.

#include "page/safe_page.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <cstdlib>
#include <string_view>

namespace fuzz_page {

// As the box answers: a small picture for every picture (pictures are held
// smaller than they are laid out), nothing for anything else.
class Document final : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl&) override {
        if (type == QTextDocument::ImageResource) {
            static const QImage picture = [] {
                QImage image(16, 16, QImage::Format_ARGB32);
                image.fill(Qt::darkCyan);
                return image;
            }();
            return picture;
        }
        return QString();
    }
};

inline void lay_out(std::string_view html, const page::PageView& view) {
    Document document;
    document.setTextWidth(view.width);
    document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    const QSizeF laid_out = document.size();
    // The toolkit's layout does not finish for a document about 8.4 million
    // pixels tall or wide; a written page stays well within.
    if (!(laid_out.height() < 4'000'000) || !(laid_out.width() < 4'000'000)) {
        std::abort();
    }
    // Drawn as the box draws its first screen.
    QImage screen(view.width, view.height, QImage::Format_ARGB32);
    QPainter painter(&screen);
    document.drawContents(&painter, QRectF(0, 0, view.width, view.height));
}

} // namespace fuzz_page
