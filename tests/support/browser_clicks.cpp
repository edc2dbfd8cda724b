/*
 * Finds labels and links in a browser box and sends it mouse events directly, without moving the
 * real pointer.
 */
#include "tests/support/browser_clicks.h"

#include "platform/qt_text.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

namespace test_support {

bool box_shows_line(const platform::WebBrowserBox& box, std::string_view line) {
    for (const QLabel* label : box.widget()->findChildren<QLabel*>()) {
        // Visibility is asked relative to the box, so a label counts even while the box's own
        // window is not shown.
        if (label->isVisibleTo(box.widget()) && label->text() == platform::to_qstring(line)) {
            return true;
        }
    }
    return false;
}

void click_box(const platform::WebBrowserBox& box, int x, int y) {
    auto* area = qobject_cast<QAbstractScrollArea*>(box.widget());
    if (area == nullptr) {
        return;
    }
    QWidget* viewport = area->viewport();
    const QPointF at(x, y);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The second button argument is the state after the event: left down on the press, none on
        // the release.
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }
}

bool click_link(const platform::WebBrowserBox& box, std::string_view href) {
    for (const platform::WebBrowserBox::Link& link : box.links()) {
        if (link.href == href) {
            // Aims at the middle: a link at x 10 with width 40 is clicked at 30.
            click_box(box, link.x + link.width / 2, link.y + link.height / 2);
            return true;
        }
    }
    return false;
}

} // namespace test_support
