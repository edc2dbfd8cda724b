#include "platform/qt_text.h"

#include "platform/codepage.h"
#include "platform/text_util.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// The narrowest advance, whole pixels rounded down and at least one, among
// the characters that set the bound: printable ASCII and the narrow marks
// GBK holds beside it. Kept for the few fonts asked for last: every caption
// asks, and a font compares equal to its own copy by one pointer, where
// building a font's key for a table costs thousands of instructions. Fonts
// equal but for the resolution of the surface they are for measure apart,
// and the comparison of fonts leaves the resolution out.
double narrowest_advance(const QFont& font) {
    struct Known {
        QFont font;
        qreal dpi = 0;
        double advance = 0;
    };
    static std::array<Known, 8> known;
    static std::size_t next = 0;
    const QFontMetricsF metrics(font);
    const qreal dpi = metrics.fontDpi();
    for (const Known& k : known) {
        if (k.advance > 0 && k.dpi == dpi && k.font == font) {
            return k.advance;
        }
    }
    double narrowest = metrics.horizontalAdvance(QChar(u' '));
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(c)));
    }
    for (const char16_t c : {u'\u00B7', u'\u02C7', u'\u02C9', u'\u02CA', u'\u02CB', u'\u02D9', u'\u2018',
                             u'\u2019', u'\u2032'}) {
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(c)));
    }
    narrowest = std::max(1.0, std::floor(narrowest));
    known[next] = Known{font, dpi, narrowest};
    next = (next + 1) % known.size();
    return narrowest;
}

QRect screen_area() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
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

std::int64_t visible_characters(const QFont& font, std::int64_t width, std::int64_t lines) {
    // A glyph cut at either edge of a line still shows.
    const auto per_line =
        static_cast<std::int64_t>(
            std::ceil(static_cast<double>(std::max<std::int64_t>(0, width)) / narrowest_advance(font))) +
        2;
    return per_line * std::max<std::int64_t>(1, lines);
}

std::string_view visible_part(std::string_view gbk, const QFont& font, std::int64_t width,
                              std::int64_t lines) {
    // No box is narrower than one character and its two cut neighbours: a
    // text that short needs no font.
    if (gbk.size() <= 2) {
        return gbk;
    }
    const std::int64_t chars = visible_characters(font, width, lines);
    return gbk.substr(0, gbk_leading_length(gbk, static_cast<std::size_t>(chars)));
}

QString visible_text(const QString& text, const QFont& font, std::int64_t width, std::int64_t lines) {
    if (text.size() <= 2) {
        return text;
    }
    const std::int64_t chars = visible_characters(font, width, lines);
    return chars >= text.size() ? text : text.left(static_cast<qsizetype>(chars));
}

QString elided_text(const QString& text, const QFont& font, std::int64_t width) {
    // The line shows at most this many characters of each end.
    const std::int64_t chars = visible_characters(font, width);
    const QString ends = chars * 2 >= text.size() ? text
                                                  : text.left(static_cast<qsizetype>(chars)) +
                                                        text.right(static_cast<qsizetype>(chars));
    const int room = static_cast<int>(std::clamp<std::int64_t>(width, 0, std::numeric_limits<int>::max()));
    return QFontMetrics(font).elidedText(ends, Qt::ElideMiddle, room);
}

QString scrolled_text(const QString& text, std::size_t whole_bytes, const QFont& font, std::int64_t width) {
    const QString shown = visible_text(text, font, width, kScrolledLines);
    return shown.size() == text.size() ? text : shown + to_qstring(cut_mark(whole_bytes));
}

std::string_view screen_part(std::string_view gbk, const QFont& font, bool one_line) {
    if (gbk.size() <= 2) {
        return gbk;
    }
    const QRect area = screen_area();
    const std::int64_t lines =
        one_line ? 1 : area.height() / std::max(1, QFontMetrics(font).lineSpacing()) + 2;
    return visible_part(gbk, font, area.width(), lines);
}

QString plain_tip(const QString& text) {
    // A tip whose start reads as markup to Qt is written out as markup of
    // itself; any other tip is handed over as it is, as before.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace platform
