#include "platform/qt_text.h"

#include "platform/codepage.h"

#include <algorithm>

namespace platform {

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

} // namespace platform
