#include "platform/picture_label.h"

#include <QPixmap>

namespace platform::detail {

void PictureLabel::set_picture(SharedPicture picture) {
    m_picture = std::move(picture);
    m_pixmap.reset();
    setPixmap(QPixmap());
    if (isVisible()) {
        show_decoded();
    }
}

void PictureLabel::show_decoded() {
    if (!m_picture || m_pixmap) {
        return;
    }
    m_pixmap = m_picture.pixmap();
    if (!m_pixmap->isNull()) {
        setPixmap(*m_pixmap);
    }
}

void PictureLabel::showEvent(QShowEvent* event) {
    show_decoded();
    QLabel::showEvent(event);
}

void PictureLabel::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    if (m_pixmap) {
        m_pixmap.reset();
        setPixmap(QPixmap());
    }
}

} // namespace platform::detail
