/*
 * Turns a window number and a control id into reads and writes on a live control. Each property
 * call looks the record up afresh and falls back to 0, false or an empty value when nothing is
 * found. The record keeps state such as the tag, flags, pointer and font, and the widget, where
 * there is one, is brought into line with it. Geometry works the other way round: the widget's own
 * position and size win, and the record's place serves controls without a widget. Fonts are
 * applied by the window widget, from the record.
 */
#include "platform/control.h"

#include "platform/window.h"
#include "platform/window_registry.h"
#include "platform/window_widget.h"

#include <QCursor>

namespace platform {
namespace {

// System pointer numbers as the game gives them.
std::optional<Qt::CursorShape> cursor_shape(int pointer) {
    switch (pointer) {
    case 32512:
        return Qt::ArrowCursor;
    case 32513:
        return Qt::IBeamCursor;
    case 32514:
        return Qt::WaitCursor;
    case 32515:
        return Qt::CrossCursor;
    case 32516:
        return Qt::UpArrowCursor;
    case 32642:
        return Qt::SizeFDiagCursor;
    case 32643:
        return Qt::SizeBDiagCursor;
    case 32644:
        return Qt::SizeHorCursor;
    case 32645:
        return Qt::SizeVerCursor;
    case 32646:
        return Qt::SizeAllCursor;
    case 32648:
        return Qt::ForbiddenCursor;
    case 32649:
        return Qt::PointingHandCursor;
    case 32650:
        return Qt::BusyCursor;
    case 32651:
        return Qt::WhatsThisCursor;
    default:
        // Numbers without a case, 0 among them, have no shape here; set_pointer() then removes the
        // widget's own cursor.
        return std::nullopt;
    }
}

} // namespace

// Use the result within the current call only: the control can be gone by the next one, which is
// why each call searches again.
detail::ControlRecord* Control::record() const {
    return detail::find_record(m_window, m_id);
}

// A handle of the wrong kind, such as a Button made with a timer's id, gets nullptr here and so
// behaves like a handle to a destroyed control.
detail::ControlRecord* Control::record_of(ControlKind kind) const {
    detail::ControlRecord* found = record();
    return found && found->kind() == kind ? found : nullptr;
}

// For handle classes that serve two kinds, such as Label with plain and transparent labels.
detail::ControlRecord* Control::record_of(ControlKind kind, ControlKind other) const {
    detail::ControlRecord* found = record();
    return found && (found->kind() == kind || found->kind() == other) ? found : nullptr;
}

bool Control::exists() const {
    return record() != nullptr;
}

Window Control::window() const {
    return Window(m_window);
}

std::string Control::name() const {
    const auto* found = record();
    return found ? found->def.name : std::string();
}

std::optional<ControlKind> Control::kind() const {
    const auto* found = record();
    return found ? std::optional<ControlKind>(found->kind()) : std::nullopt;
}

// The record's place answers only while there is no widget; the other three geometry reads choose
// in the same way.
int Control::left() const {
    const auto* found = record();
    return !found ? 0 : found->widget ? found->widget->x() : found->place.left;
}

int Control::top() const {
    const auto* found = record();
    return !found ? 0 : found->widget ? found->widget->y() : found->place.top;
}

int Control::width() const {
    const auto* found = record();
    return !found ? 0 : found->widget ? found->widget->width() : found->place.width;
}

int Control::height() const {
    const auto* found = record();
    return !found ? 0 : found->widget ? found->widget->height() : found->place.height;
}

void Control::move(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                   std::optional<int> height) const {
    auto* found = record();
    if (!found) {
        return;
    }
    Place& place = found->place;
    if (found->widget) {
        // Start from where the widget is now, so an omitted value keeps the present geometry and
        // not an older place. With a widget at 10, 20 sized 100 by 30, move({}, 50) gives 10, 50,
        // 100, 30.
        place = {found->widget->x(), found->widget->y(), found->widget->width(), found->widget->height()};
    }
    place.left = left.value_or(place.left);
    place.top = top.value_or(place.top);
    // A negative size becomes 0, while left and top may be negative.
    place.width = std::max(0, width.value_or(place.width));
    place.height = std::max(0, height.value_or(place.height));
    if (found->widget) {
        found->widget->setGeometry(place.left, place.top, place.width, place.height);
    }
}

std::string Control::tag() const {
    const auto* found = record();
    return found ? found->tag : std::string();
}

void Control::set_tag(std::string_view tag) const {
    if (auto* found = record()) {
        found->tag.assign(tag);
    }
}

// Taken from the record because QWidget::isVisible() is also false while a parent is hidden.
bool Control::visible() const {
    const auto* found = record();
    return found && found->visible;
}

void Control::set_visible(bool visible) const {
    if (auto* found = record()) {
        found->visible = visible;
        if (found->widget) {
            found->widget->setHidden(!visible);
        }
    }
}

// The control's own flag: QWidget::isEnabled() would also be false inside a disabled container.
bool Control::disabled() const {
    const auto* found = record();
    return found && found->disabled;
}

void Control::set_disabled(bool disabled) const {
    if (auto* found = record()) {
        found->disabled = disabled;
        if (found->widget) {
            found->widget->setEnabled(!disabled);
        }
    }
}

int Control::pointer() const {
    const auto* found = record();
    return found ? found->pointer : 0;
}

void Control::set_pointer(int pointer) const {
    auto* found = record();
    if (!found) {
        return;
    }
    // Stored before the widget and shape are checked, so pointer() returns the number that was set
    // even when neither exists.
    found->pointer = pointer;
    if (!found->widget) {
        return;
    }
    if (const auto shape = cursor_shape(pointer)) {
        found->widget->setCursor(*shape);
    } else {
        // Without a cursor of its own the widget shows its parent's.
        found->widget->unsetCursor();
    }
}

FontStyle Control::font() const {
    const auto* found = record();
    return found ? found->font : FontStyle{};
}

void Control::set_font(const FontStyle& font) const {
    auto* found = record();
    if (!found) {
        return;
    }
    found->font = font;
    // The record must already hold the new font, since it is all that apply_font() is given.
    if (auto* window = detail::find_window_widget(m_window)) {
        window->apply_font(*found);
    }
}

// Copies the whole font and changes one field, so the others survive. For a missing control font()
// gives a default and set_font() drops it.
void Control::set_font_size(int size) const {
    FontStyle changed = font();
    changed.size = size;
    set_font(changed);
}

// Colours are not kept in the record: they go to the widget, and text_colour() reads them back
// from there.
void Control::set_back_colour(std::uint32_t colour) const {
    if (const auto* found = record()) {
        detail::set_back_colour(found->widget, colour);
    }
}

void Control::set_text_colour(std::uint32_t colour) const {
    if (const auto* found = record()) {
        detail::set_text_colour(found->widget, colour);
    }
}

std::uint32_t Control::text_colour() const {
    const auto* found = record();
    return found ? detail::text_colour(found->widget) : 0;
}

void Control::focus() const {
    if (const auto* found = record(); found && found->widget) {
        found->widget->setFocus(Qt::OtherFocusReason);
    }
}

void Control::bring_to_front() const {
    if (const auto* found = record(); found && found->widget) {
        found->widget->raise();
    }
}

// Raising reorders the widget among its siblings only, so a panel cannot rise out of its own
// container.
void Control::show_in_front() const {
    set_visible(true);
    bring_to_front();
}

QWidget* Control::widget() const {
    const auto* found = record();
    return found ? found->widget.data() : nullptr;
}

} // namespace platform
