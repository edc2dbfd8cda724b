/*
 * Decodes the label's picture when it is shown and lets go of the pixels when it is hidden,
 * keeping the handle to decode from again.
 */
#include "platform/picture_label.h"

#include <QPixmap>

namespace platform::detail {

void PictureLabel::set_picture(SharedPicture picture, int zoom) {
    m_picture = std::move(picture);
    m_zoom = zoom;
    m_pixmap.reset();
    // Blanks the old content now, since a hidden label or a failed decode sets nothing new.
    setPixmap(QPixmap());
    if (isVisible()) {
        show_decoded();
    }
}

void PictureLabel::show_decoded() {
    // A null pixmap also counts as decoded, so unreadable bytes are not retried until a hide or a
    // new picture.
    if (!m_picture || m_pixmap) {
        return;
    }
    m_pixmap = m_picture.pixmap();
    if (m_pixmap->isNull()) {
        return;
    }
    if (m_zoom == 1000) {
        setPixmap(*m_pixmap);
    } else {
        // The zoomed copy is the label's own; the shared one stays as decoded.
        setPixmap(QPixmap::fromImage(zoomed_picture(m_pixmap->toImage(), m_zoom)));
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
