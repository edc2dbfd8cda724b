/*
 * Turns window handles, which hold just an instance number, into actions on the live window
 * widgets, and loads new windows from their form definitions. Each call resolves the number afresh
 * through `live`, so a handle may outlast its window: its getters then answer with empty, zero or
 * default values and its setters do nothing. The typed control getters go through `lookup`, which
 * checks the kind and hands back another handle made of numbers. `load_window` builds the widget,
 * registers it, raises its created event and only then shows it. For a modal window it stays in a
 * nested event loop until the window is gone, while `KeepAbove` holds that window over its owners.
 */
#include "platform/window.h"

#include "platform/form.h"
#include "platform/form_library.h"
#include "platform/qt_text.h"
#include "platform/window_registry.h"
#include "platform/window_widget.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace platform {
namespace {

// The pointer is good for the moment only: event handlers can destroy the window, so it is asked
// for again in each call and tested for null rather than stored.
detail::WindowWidget* live(std::uint64_t instance) {
    return detail::find_window_widget(instance);
}

// The name is a view that need not end in a zero byte, hence the explicit length in `%.*s`.
void report_lookup(const detail::WindowWidget* window, std::string_view name, const char* problem) {
    // Names are GBK; the log line is for developers and shows the bytes as they are.
    std::fprintf(stderr, "window %s: control %.*s %s\n", window ? window->definition().c_str() : "?",
                 static_cast<int>(name.size()), name.data(), problem);
}

// The control of that name when it has one of the kinds; else an empty handle.
Control lookup(std::uint64_t instance, std::string_view name, std::initializer_list<ControlKind> kinds) {
    // A window that is gone gives an empty handle without a log line; a wrong name or kind in a
    // live window is logged.
    auto* window = live(instance);
    if (!window) {
        return {};
    }
    auto* record = window->find(name);
    if (!record) {
        report_lookup(window, name, "does not exist");
        return {};
    }
    // An empty list accepts every kind, which is how `control` asks. With `{button}`, a name that
    // belongs to a label is logged as "is of another kind" and gives an empty handle.
    if (kinds.size() != 0 && std::find(kinds.begin(), kinds.end(), record->kind()) == kinds.end()) {
        report_lookup(window, name, "is of another kind");
        return {};
    }
    return Control(instance, record->id());
}

// Whether `window` is `owned` or one of the windows `owned` belongs to.
bool owns(const detail::WindowWidget* window, const detail::WindowWidget* owned) {
    for (const auto* w = owned; w != nullptr; w = w->owner()) {
        if (w == window) {
            return true;
        }
    }
    return false;
}

// The newest shown modal window that belongs to `window`, directly or
// through other windows: the one that takes its input.
detail::WindowWidget* modal_over(const detail::WindowWidget* window) {
    const auto windows = detail::live_windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        detail::WindowWidget* w = *it;
        // `owns` is also true for a window and itself, so `w != window` is needed: without it a
        // shown modal window would count as lying over itself.
        if (w != window && w->windowModality() != Qt::NonModal && !w->isHidden() && owns(window, w)) {
            return w;
        }
    }
    return nullptr;
}

// Keeps a modal window above the windows it belongs to. A click on one of
// them makes the window manager raise and activate that window, which then
// only refuses input: the modal window is put back on top and activated.
class KeepAbove final : public QObject {
public:
    // Watches the whole chain of owners as it stands now. The box must therefore have its final
    // owner before this object is made.
    explicit KeepAbove(detail::WindowWidget* box) : m_box(box) {
        for (auto* w = box->owner(); w != nullptr; w = w->owner()) {
            w->installEventFilter(this);
        }
    }

protected:
    // Returns false in every case: the activation is only observed and still reaches the window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && m_box && !m_box->is_destroyed()) {
            const auto* window = qobject_cast<detail::WindowWidget*>(watched);
            // Only the topmost box answers, so nested boxes do not take turns.
            if (window != nullptr && modal_over(window) == m_box) {
                // Queued: raising inside the activation would be undone by it.
                QTimer::singleShot(0, m_box, [box = m_box] {
                    // The box may be torn down between the activation and this queued call, so
                    // both tests are made again here.
                    if (box && !box->is_destroyed()) {
                        box->raise();
                        box->activateWindow();
                    }
                });
            }
        }
        return false;
    }

private:
    QPointer<detail::WindowWidget> m_box;
};

} // namespace

bool Window::exists() const {
    return live(m_instance) != nullptr;
}

std::string Window::definition() const {
    auto* window = live(m_instance);
    return window ? window->definition() : std::string();
}

Control Window::own_control() const {
    auto* window = live(m_instance);
    return window ? Control(m_instance, window->own_id()) : Control();
}

Control Window::control(std::string_view name) const {
    return lookup(m_instance, name, {});
}

// Unlike `control`, this logs nothing when the name is missing, so it suits asking for a control
// that may not be there.
bool Window::has_control(std::string_view name) const {
    auto* window = live(m_instance);
    return window && window->find(name) != nullptr;
}

Button Window::button(std::string_view name) const {
    return Button(lookup(m_instance, name, {ControlKind::button}));
}

Label Window::label(std::string_view name) const {
    return Label(lookup(m_instance, name, {ControlKind::label, ControlKind::transparent_label}));
}

EditBox Window::edit_box(std::string_view name) const {
    return EditBox(lookup(m_instance, name, {ControlKind::edit_box}));
}

PictureBox Window::picture_box(std::string_view name) const {
    return PictureBox(lookup(m_instance, name, {ControlKind::picture_box}));
}

PictureButton Window::picture_button(std::string_view name) const {
    return PictureButton(lookup(m_instance, name, {ControlKind::picture_button}));
}

CheckBox Window::check_box(std::string_view name) const {
    return CheckBox(lookup(m_instance, name, {ControlKind::check_box}));
}

RadioButton Window::radio_button(std::string_view name) const {
    return RadioButton(lookup(m_instance, name, {ControlKind::radio_button}));
}

GroupBox Window::group_box(std::string_view name) const {
    return GroupBox(lookup(m_instance, name, {ControlKind::group_box}));
}

ShapeBox Window::shape_box(std::string_view name) const {
    return ShapeBox(lookup(m_instance, name, {ControlKind::shape_box}));
}

ProgressBar Window::progress_bar(std::string_view name) const {
    return ProgressBar(lookup(m_instance, name, {ControlKind::progress_bar}));
}

PageContainer Window::page_container(std::string_view name) const {
    return PageContainer(lookup(m_instance, name, {ControlKind::page_container}));
}

Timer Window::timer(std::string_view name) const {
    return Timer(lookup(m_instance, name, {ControlKind::timer}));
}

RichTextBox Window::rich_text_box(std::string_view name) const {
    return RichTextBox(lookup(m_instance, name, {ControlKind::rich_text_box}));
}

BalloonTip Window::balloon_tip(std::string_view name) const {
    return BalloonTip(lookup(m_instance, name, {ControlKind::balloon_tip}));
}

std::vector<Control> Window::controls() const {
    std::vector<Control> all;
    if (auto* window = live(m_instance)) {
        all.reserve(window->records().size());
        for (const auto& record : window->records()) {
            all.emplace_back(m_instance, record->id());
        }
    }
    return all;
}

std::vector<Control> Window::controls(ControlKind kind) const {
    std::vector<Control> of_kind;
    if (auto* window = live(m_instance)) {
        for (const auto& record : window->records()) {
            if (record->kind() == kind) {
                of_kind.emplace_back(m_instance, record->id());
            }
        }
    }
    return of_kind;
}

// 0 stands for a window that is gone as well as for a real position at the edge; `exists` tells
// them apart.
int Window::left() const {
    auto* window = live(m_instance);
    return window ? window->x() : 0;
}

int Window::top() const {
    auto* window = live(m_instance);
    return window ? window->y() : 0;
}

int Window::width() const {
    auto* window = live(m_instance);
    return window ? window->width() : 0;
}

int Window::height() const {
    auto* window = live(m_instance);
    return window ? window->height() : 0;
}

void Window::move(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                  std::optional<int> height) const {
    auto* window = live(m_instance);
    if (!window) {
        return;
    }
    // A side not given keeps its present value: for a window of 200 by 100, a width of 300 alone
    // calls `set_client_size(300, 100)`. The position below is filled in the same way.
    if (width || height) {
        window->set_client_size(width.value_or(window->width()), height.value_or(window->height()));
    }
    if (left || top) {
        window->move(left.value_or(window->x()), top.value_or(window->y()));
    }
}

void Window::keep_on_screen() const {
    if (auto* window = live(m_instance)) {
        window->keep_on_screen();
    }
}

std::string Window::caption() const {
    auto* window = live(m_instance);
    return window ? window->caption() : std::string();
}

void Window::set_caption(std::string_view caption) const {
    if (auto* window = live(m_instance)) {
        window->set_caption(caption);
    }
}

bool Window::visible() const {
    auto* window = live(m_instance);
    // A minimized window is not hidden in Qt's sense, so it still counts as visible.
    return window && !window->isHidden();
}

void Window::set_visible(bool visible) const {
    if (auto* window = live(m_instance)) {
        window->mark_shown();
        // Noted for `load_window`: a handler of the created event that shows or hides the window
        // has decided, and the form's own visible flag is then left aside.
        window->note_visibility_chosen();
        window->setVisible(visible);
    }
}

WindowState Window::state() const {
    auto* window = live(m_instance);
    if (!window) {
        return WindowState::normal;
    }
    // Qt can keep the maximized flag on a minimized window, so minimized is tested first and wins.
    if (window->windowState() & Qt::WindowMinimized) {
        return WindowState::iconified;
    }
    if (window->windowState() & Qt::WindowMaximized) {
        return WindowState::maximized;
    }
    return WindowState::normal;
}

void Window::set_state(WindowState state) const {
    auto* window = live(m_instance);
    if (!window) {
        return;
    }
    // Only these two flags are replaced; the others, such as the active one, pass through
    // unchanged.
    Qt::WindowStates states = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == WindowState::iconified) {
        states |= Qt::WindowMinimized;
    } else if (state == WindowState::maximized) {
        states |= Qt::WindowMaximized;
    }
    window->setWindowState(states);
}

bool Window::always_on_top() const {
    auto* window = live(m_instance);
    return window && (window->windowFlags() & Qt::WindowStaysOnTopHint);
}

void Window::set_always_on_top(bool on_top) const {
    auto* window = live(m_instance);
    if (!window) {
        return;
    }
    // Must be read before the flag is changed, or it would always be false and a shown window
    // would stay hidden. A hidden window is not shown by this call.
    const bool was_visible = !window->isHidden();
    // Changing window flags hides the window.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    if (was_visible) {
        window->show();
    }
}

void Window::activate() const {
    if (auto* window = live(m_instance)) {
        window->raise();
        window->activateWindow();
    }
}

void Window::destroy() const {
    detail::destroy_window(live(m_instance));
}

Window load_window(std::string_view definition, const WindowOptions& options) {
    const FormSpec* form = find_form(definition);
    if (!form) {
        return {};
    }
    // An owner that is already gone counts as no owner.
    detail::WindowWidget* owner = options.owner ? live(options.owner->instance()) : nullptr;
    if (owner != nullptr && options.modal) {
        // A box asked for while another one holds the owner goes above that one.
        if (auto* above = modal_over(owner)) {
            // Say A is modal over M and B is now loaded modal for M: B gets A as its owner, giving
            // the chain B, A, M. `KeepAbove` for B then watches both A and M, and when M is
            // activated only B answers.
            owner = above;
        }
    }
    auto* widget = new detail::WindowWidget(detail::next_window_instance(), *form, owner, options.modal);
    // Registered before the created event, so that a handler can already reach the window through
    // its instance number.
    detail::register_window(widget);
    const Window window(widget->instance());
    QPointer<detail::WindowWidget> guard(widget);

    widget->raise_event(widget->own_id(), EventKind::created);
    // The created handler may have destroyed the window. `guard` is tested first because it turns
    // null once the widget is deleted, when `widget` must no longer be touched.
    if (!guard || widget->is_destroyed()) {
        return {};
    }
    if (options.modal) {
        // With an owner only the windows it belongs to are blocked; without one there is no such
        // chain, so the whole application is. Qt applies modality when a window is shown, so this
        // comes before `show`.
        widget->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    }
    widget->mark_shown();
    if (form->window.visible && !widget->visibility_chosen()) {
        widget->show();
    }
    if (!options.modal) {
        return window;
    }
    // Lives exactly as long as the loop below; Qt drops its event filters when it is destroyed on
    // return.
    const KeepAbove keep_above(widget);
    QEventLoop loop;
    // Either signal ends the loop, so it also ends when the widget is deleted outright. Both are
    // connected before `exec`, which would otherwise have nothing to stop it.
    QObject::connect(widget, &detail::WindowWidget::toolkit_destroyed, &loop, &QEventLoop::quit);
    QObject::connect(widget, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
    // The modal window is gone by now, so there is no handle to give. An unknown definition gives
    // the same empty result: a caller cannot tell the two apart by it.
    return {};
}

std::vector<Window> loaded_windows() {
    std::vector<Window> windows;
    for (auto* window : detail::live_windows()) {
        windows.emplace_back(window->instance());
    }
    return windows;
}

Window find_window(std::string_view definition) {
    // Several windows may share a definition; the first in the list is taken, which is the oldest,
    // as `modal_over` reads the newest from the end.
    for (auto* window : detail::live_windows()) {
        if (window->definition() == definition) {
            return Window(window->instance());
        }
    }
    return {};
}

} // namespace platform
