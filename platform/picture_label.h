#pragma once
// The widget behind a picture box: a label that keeps its picture's bytes
// (shared with every holder of the same bytes) and shows the decoded
// picture only while it is shown itself.

#include "platform/shared_picture.h"

#include <QLabel>
#include <memory>

class QPixmap;

namespace platform::detail {

class PictureLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Replaces the label's text or picture, zoomed in per mille on both
    // axes; an empty handle leaves it blank.
    void set_picture(SharedPicture picture, int zoom = 1000);
    const SharedPicture& picture() const { return m_picture; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void show_decoded();

    SharedPicture m_picture;
    int m_zoom = 1000;
    std::shared_ptr<const QPixmap> m_pixmap;
};

} // namespace platform::detail
