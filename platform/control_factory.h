#pragma once
// Widgets for each kind of control. Kinds with their own units (the sprite
// canvas, the web-browser box) register a factory here; until one is
// registered, such a control is an empty widget holding its place.

#include "platform/control_kind.h"

#include <functional>

class QWidget;

namespace platform {

struct ControlSpec;

using WidgetFactory = std::function<QWidget*(const ControlSpec& def, QWidget* parent)>;

void set_widget_factory(ControlKind kind, WidgetFactory factory);

// The widget of a control kind with its design-time state; nullptr for kinds
// without a widget (timers, balloon tips).
QWidget* create_control_widget(const ControlSpec& def, QWidget* parent);

// The widget that holds the children of a container: a page of a page
// container, else the container itself.
QWidget* container_widget(QWidget* container, ControlKind kind, int page);

} // namespace platform
