#include "platform/window_effects.h"

#include "platform/control.h"
#include "platform/window.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <algorithm>

namespace platform {
namespace {

QWidget* widget_under_pointer() {
    return QApplication::widgetAt(QCursor::pos());
}

} // namespace

void make_window_translucent(const Window& window, int alpha) {
    if (QWidget* widget = window.own_control().widget()) {
        widget->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
    }
}

void make_tool_window(const Window& window) {
    QWidget* widget = window.own_control().widget();
    if (!widget) {
        return;
    }
    const bool was_visible = !widget->isHidden();
    const qreal opacity = widget->windowOpacity();
    // Changing the flags hides the window and may reset its opacity.
    // A tool tip's kind of window is one the window manager does not manage
    // (a plain tool window gets a task-bar entry and is pushed on-screen).
    widget->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    // The widget under the pointer is then what lies below the window.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setWindowOpacity(opacity);
    if (was_visible) {
        widget->show();
    }
}

bool pointer_over(const Control& control) {
    QWidget* target = control.widget();
    QWidget* under = widget_under_pointer();
    return target && under && (under == target || target->isAncestorOf(under));
}

} // namespace platform
