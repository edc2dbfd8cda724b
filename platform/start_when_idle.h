#pragma once
// Runs a task once the window a widget is on has shown and the client has
// nothing else to do: the event loop that runs it is no deeper than the
// one the window showed in. Entering the game shows its window and then
// waits for answers in loops nested deeper, so work put off this way does
// not compete with entering.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

namespace platform {

class StartWhenIdle final : public QObject {
public:
    // Owned by `widget`; the task runs once at most, never after the widget
    // is gone.
    StartWhenIdle(QWidget* widget, std::function<void()> task);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch_window();
    void shown();
    void try_now();

    QWidget* m_widget;
    QPointer<QWidget> m_window;
    std::function<void()> m_task;
    int m_shown_level = -1;
    QTimer m_timer;
};

} // namespace platform
