/*
 * Paints a button face in memory with Qt and returns its PNG bytes; the pressed flag chooses the
 * colours and the bold font.
 */
#include "core/choice_picture.h"

#include "platform/qt_text.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace core {

std::string choice_picture(std::string_view gbk_glyph, int width, bool pressed, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(pressed ? QColor(150, 110, 40) : QColor(60, 55, 50));
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(pressed ? QColor(255, 215, 80) : QColor(110, 100, 90), 2));
        // Inset by one pixel so that the 2-pixel pen, centred on the line, stays inside the image.
        painter.drawRect(QRectF(1, 1, width - 2, height - 2));
        QFont font(platform::to_qstring("宋体"));
        font.setPixelSize(height * 20 / 36);
        font.setBold(pressed);
        const QString text = platform::to_qstring(gbk_glyph);
        // A word wider than the face is drawn smaller, so it stays whole.
        const int room = width - 8;
        // Measured after the bold setting, which changes the width. At width 48 the room is 40, so
        // a word 80 wide drops from 20 to 10 pixels.
        if (const int advance = QFontMetrics(font).horizontalAdvance(text); advance > room && room > 0) {
            font.setPixelSize(std::max(1, font.pixelSize() * room / advance));
        }
        painter.setFont(font);
        painter.setPen(pressed ? QColor(255, 245, 200) : QColor(190, 180, 170));
        painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, text);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace core
