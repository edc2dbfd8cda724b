/*
 * Puts a control's style declarations on its widget as a stylesheet bound to that one widget by
 * its object name. The bare declarations are also kept in a property of the widget, from which
 * they are read back.
 */
#include "platform/skin_style.h"

#include "platform/control.h"

#include <QString>
#include <QVariant>
#include <QWidget>

namespace platform {
namespace {

constexpr const char* kSkinProperty = "quarvel_skin_style";

} // namespace

void set_skin_style(const Control& control, std::string_view declarations) {
    QWidget* widget = control.widget();
    if (!widget) {
        return;
    }
    const QString text =
        QString::fromLatin1(declarations.data(), static_cast<qsizetype>(declarations.size()));
    // Kept without the selector, so skin_style answers the declarations alone; an empty text is
    // stored too and so clears the earlier one.
    widget->setProperty(kSkinProperty, text);
    if (text.isEmpty()) {
        widget->setStyleSheet(QString());
        return;
    }
    // An id selector: a plain rule would also restyle every control inside
    // a container.
    if (widget->objectName().isEmpty()) {
        widget->setObjectName(QStringLiteral("quarvel_control_%1").arg(control.id()));
    }
    widget->setStyleSheet(QLatin1Char('#') + widget->objectName() + QStringLiteral(" { ") + text +
                          QStringLiteral(" }"));
}

std::string skin_style(const Control& control) {
    const QWidget* widget = control.widget();
    return widget ? widget->property(kSkinProperty).toString().toStdString() : std::string();
}

} // namespace platform
