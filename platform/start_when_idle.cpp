#include "platform/start_when_idle.h"

#include <QEvent>
#include <QThread>
#include <QWidget>

namespace platform {
namespace {

// While a nested wait runs, the task is looked at again this often: a wait
// for an answer is seldom shorter.
constexpr int kRetryMs = 100;

int loop_level() {
    return QThread::currentThread()->loopLevel();
}

} // namespace

StartWhenIdle::StartWhenIdle(QWidget* widget, std::function<void()> task)
    : QObject(widget), m_widget(widget), m_task(std::move(task)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { try_now(); });
    // A widget moved to another window watches that one.
    m_widget->installEventFilter(this);
    watch_window();
}

void StartWhenIdle::watch_window() {
    QWidget* window = m_widget->window();
    if (window == m_window) {
        return;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (window != m_widget) {
        window->installEventFilter(this);
    }
    if (window->isVisible()) {
        shown();
    }
}

bool StartWhenIdle::eventFilter(QObject* watched, QEvent* event) {
    if (m_task) {
        if (watched == m_widget && event->type() == QEvent::ParentChange) {
            watch_window();
        } else if (watched == m_window && event->type() == QEvent::Show) {
            shown();
        }
    }
    return QObject::eventFilter(watched, event);
}

// The window shows in the loop that entering runs in; what entering waits
// for afterwards runs in loops nested in that one.
void StartWhenIdle::shown() {
    if (m_shown_level < 0) {
        m_shown_level = loop_level();
        m_timer.start(0);
    }
}

void StartWhenIdle::try_now() {
    if (!m_task) {
        return;
    }
    if (loop_level() > m_shown_level) {
        m_timer.start(kRetryMs);
        return;
    }
    const std::function<void()> task = std::move(m_task);
    m_task = nullptr;
    m_widget->removeEventFilter(this);
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    task();
}

} // namespace platform
