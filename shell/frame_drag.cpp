/*
 * Moves a frame with the pointer by filtering the whole application's events during one drag.
 * drag_frame notes where the pointer and the frame start and installs the filter, eventFilter
 * moves the frame, and stop removes the filter on release or when the drag can no longer go on.
 * The single filter is held by current(), whose being non-null is what counts as a running drag.
 */
#include "shell/frame_drag.h"

#include "platform/control.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <memory>

namespace shell {
namespace {

class FrameDrag : public QObject {
public:
    explicit FrameDrag(const platform::Control& frame)
        : m_frame(frame), m_anchor(QCursor::pos()), m_left(frame.left()), m_top(frame.top()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::Control m_frame;
    QPoint m_anchor;
    int m_left;
    int m_top;
};

std::unique_ptr<FrameDrag>& current() {
    static std::unique_ptr<FrameDrag> drag;
    return drag;
}

void stop() {
    if (current()) {
        QCoreApplication::instance()->removeEventFilter(current().get());
        // Deleted later: the filter may be running right now.
        current().release()->deleteLater();
    }
}

bool FrameDrag::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || !m_frame.exists()) {
            stop(); // the release went elsewhere
            return false;
        }
        // Measured from the start of the drag, not from the last event, so errors cannot add up: a
        // frame at left 100 whose pointer went from 500 to 530 lands at 130.
        const QPoint delta = mouse->globalPosition().toPoint() - m_anchor;
        m_frame.move(m_left + delta.x(), m_top + delta.y());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        stop();
    }
    // The release is passed on even when it ended the drag, so the control under the pointer still
    // gets it; the moves of a drag are swallowed.
    return QObject::eventFilter(watched, event);
}

} // namespace

void drag_frame(const platform::Control& frame) {
    stop();
    if (!frame.exists() || QCoreApplication::instance() == nullptr) {
        return;
    }
    current() = std::make_unique<FrameDrag>(frame);
    QCoreApplication::instance()->installEventFilter(current().get());
}

bool frame_drag_running() {
    return current() != nullptr;
}

} // namespace shell
