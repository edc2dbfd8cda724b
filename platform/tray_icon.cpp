/*
 * Keeps one notification-area icon and the state behind it in a single function-local object that
 * the functions here share. Setting an icon checks for a tray, decodes the picture, records the
 * target window and tooltip, and only then touches the desktop icon. A click travels back through
 * the recorded window's instance number, which is looked up again at that moment, so a window that
 * has gone gets no event. The same lookup guards the watcher that turns window state changes into
 * position-changed events.
 */
#include "platform/tray_icon.h"

#include "platform/qt_text.h"
#include "platform/window.h"
#include "platform/window_registry.h"
#include "platform/window_widget.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QWindowStateChangeEvent>
#include <cstdint>

namespace platform {
namespace {

struct TrayState {
    // Becomes null by itself if the icon object is deleted elsewhere; real_icon() then makes and
    // connects a new one.
    QPointer<QSystemTrayIcon> icon;
    std::uint64_t window = 0;
    bool shown = false;
    std::string tooltip;
    QString handed_tooltip; // what the icon shows, also while pretending
    std::optional<bool> pretend;
};

TrayState& tray() {
    static TrayState state;
    return state;
}

// Returns 0 for activations that raise no event, such as a middle click.
int kind_of(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return tray_left_released;
    case QSystemTrayIcon::DoubleClick:
        return tray_double_clicked;
    case QSystemTrayIcon::Context:
        return tray_context_menu;
    default:
        return 0;
    }
}

QSystemTrayIcon* real_icon() {
    auto& state = tray();
    if (!state.icon) {
        state.icon = new QSystemTrayIcon();
        QObject::connect(state.icon, &QSystemTrayIcon::activated,
                         [](QSystemTrayIcon::ActivationReason reason) {
                             // The window is read at click time, so pointing the icon at another
                             // window needs no new connection.
                             const int kind = kind_of(reason);
                             if (kind != 0) {
                                 raise_tray_event(Window(tray().window), kind);
                             }
                         });
    }
    return state.icon;
}

class StateChangeWatcher final : public QObject {
public:
    StateChangeWatcher(std::uint64_t instance, QObject* parent) : QObject(parent), m_instance(instance) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            if (auto* window = detail::find_window_widget(m_instance); window && !window->is_destroyed()) {
                window->raise_event(window->own_id(), EventKind::position_changed);
            }
        }
        // The event is only observed; it still goes on to the widget.
        return QObject::eventFilter(watched, event);
    }

private:
    std::uint64_t m_instance;
};

} // namespace

bool tray_available() {
    const auto& state = tray();
    return state.pretend ? *state.pretend : QSystemTrayIcon::isSystemTrayAvailable();
}

bool set_tray_icon(const Window& window, std::string_view picture, std::string_view tooltip) {
    auto& state = tray();
    if (picture.empty() || !tray_available()) {
        remove_tray_icon();
        return false;
    }
    const QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(picture.data()), static_cast<int>(picture.size()));
    // An unreadable picture also takes down the icon shown before.
    if (image.isNull()) {
        remove_tray_icon();
        return false;
    }
    state.window = window.instance();
    state.tooltip = std::string(tooltip);
    // The desktop breaks tooltip lines at "\n"; the game writes CR LF. A tip
    // is no larger than the screen, and plain text: its first line names the
    // server's zone.
    state.handed_tooltip =
        plain_tip(to_qstring(screen_part(tooltip, QToolTip::font(), false)).remove(QLatin1Char('\r')));
    state.shown = true;
    // A pretended "no tray" has already returned above, so a value held here is true: state is
    // kept, nothing is drawn.
    if (!state.pretend) {
        QSystemTrayIcon* icon = real_icon();
        icon->setIcon(QIcon(QPixmap::fromImage(image)));
        icon->setToolTip(state.handed_tooltip);
        icon->show();
    }
    return true;
}

void remove_tray_icon() {
    auto& state = tray();
    state.shown = false;
    state.tooltip.clear();
    state.handed_tooltip.clear();
    if (state.icon) {
        // Hidden, not deleted, so the next set_tray_icon() reuses the object and its connection.
        state.icon->hide();
    }
}

bool tray_icon_shown() {
    return tray().shown;
}

std::string tray_icon_tooltip() {
    return tray().tooltip;
}

void raise_tray_event(const Window& window, int kind) {
    if (auto* widget = detail::find_window_widget(window.instance()); widget && !widget->is_destroyed()) {
        widget->raise_event(widget->own_id(), EventKind::tray, 0, 0, kind);
    }
}

void raise_position_changed_on_state_change(const Window& window) {
    if (auto* widget = detail::find_window_widget(window.instance()); widget && !widget->is_destroyed()) {
        // The widget owns the watcher. Each call adds another, so a second call for one window
        // would raise the event twice per change.
        widget->installEventFilter(new StateChangeWatcher(window.instance(), widget));
    }
}

QString detail::tray_icon_handed_tooltip() {
    return tray().handed_tooltip;
}

void set_tray_available_for_tests(std::optional<bool> available) {
    // Runs before the switch so that a real icon on show is hidden; afterwards nothing shows until
    // set_tray_icon() is called again.
    remove_tray_icon();
    tray().pretend = available;
}

} // namespace platform
