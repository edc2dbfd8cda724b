#include "platform/qt_text.h"

#include "platform/codepage.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// The narrowest advance, whole pixels rounded down and at least one, among
// the characters that set the bound: printable ASCII and the narrow marks
// GBK holds beside it. Kept per font: labels and canvas texts ask for a few
// fonts only.
double narrowest_advance(const QFont& font) {
    static QHash<QString, double> known;
    const QString key = font.key();
    if (const auto it = known.constFind(key); it != known.cend()) {
        return *it;
    }
    const QFontMetricsF metrics(font);
    double narrowest = metrics.horizontalAdvance(QChar(u' '));
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(c)));
    }
    for (const char16_t c : {u'\u00B7', u'\u02C7', u'\u02C9', u'\u02CA', u'\u02CB', u'\u02D9', u'\u2018',
                             u'\u2019', u'\u2032'}) {
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(c)));
    }
    narrowest = std::max(1.0, std::floor(narrowest));
    known.insert(key, narrowest);
    return narrowest;
}

} // namespace

QString to_qstring(std::string_view gbk) {
    const std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_gbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QFont qfont_of(const FontStyle& style) {
    QFont font(to_qstring(style.name));
    if (style.size > 0) {
        font.setPixelSize(std::max(1, (style.size * 96 + 36) / 72));
    }
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strike_out);
    return font;
}

std::string_view visible_part(std::string_view gbk, const QFont& font, std::int64_t width,
                              std::int64_t lines) {
    if (gbk.empty()) {
        return gbk;
    }
    // A glyph cut at either edge of a line still shows.
    const auto per_line =
        static_cast<std::int64_t>(
            std::ceil(static_cast<double>(std::max<std::int64_t>(0, width)) / narrowest_advance(font))) +
        2;
    const std::int64_t chars = per_line * std::max<std::int64_t>(1, lines);
    return gbk.substr(0, gbk_leading_length(gbk, static_cast<std::size_t>(chars)));
}

} // namespace platform
