#include "platform/control_factory.h"

#include "platform/form.h"
#include "platform/qt_text.h"
#include "platform/rich_text_edit.h"
#include "platform/sprite_canvas_widget.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <map>

namespace platform {
namespace {

std::map<ControlKind, WidgetFactory>& factories() {
    static std::map<ControlKind, WidgetFactory> registered;
    return registered;
}

Qt::Alignment alignment_of(TextAlign align) {
    switch (align) {
    case TextAlign::centre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlign::left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QWidget* make_label(const ControlSpec& spec, QWidget* parent) {
    auto* label = new QLabel(to_qstring(spec.text), parent);
    // Texts of several lines start at the top, as the field names beside a column of boxes.
    const bool lines = spec.text.find('\n') != std::string::npos;
    label->setAlignment(lines ? (alignment_of(spec.align) & Qt::AlignHorizontal_Mask) | Qt::AlignTop
                              : alignment_of(spec.align));
    label->setWordWrap(spec.place.height > 2 * 16);
    label->setAutoFillBackground(spec.kind == ControlKind::label && spec.back_colour.has_value());
    if (spec.kind == ControlKind::transparent_label) {
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    return label;
}

QWidget* make_edit_box(const ControlSpec& spec, QWidget* parent) {
    if (spec.multi_line) {
        auto* edit = new QPlainTextEdit(to_qstring(spec.text), parent);
        return edit;
    }
    auto* edit = new QLineEdit(to_qstring(spec.text), parent);
    if (spec.password) {
        edit->setEchoMode(QLineEdit::Password);
        // A star for every character typed, whatever the style draws.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    edit->setAlignment(alignment_of(spec.align));
    return edit;
}

QWidget* make_page_container(const ControlSpec& spec, QWidget* parent) {
    auto* pages = new QStackedWidget(parent);
    for (const auto& text : spec.pages) {
        auto* page = new QWidget(pages);
        page->setAccessibleName(to_qstring(text));
        pages->addWidget(page);
    }
    return pages;
}

} // namespace

void set_widget_factory(ControlKind kind, WidgetFactory factory) {
    factories()[kind] = std::move(factory);
}

QWidget* create_control_widget(const ControlSpec& spec, QWidget* parent) {
    if (const auto it = factories().find(spec.kind); it != factories().end() && it->second) {
        return it->second(spec, parent);
    }
    switch (spec.kind) {
    case ControlKind::button:
        return new QPushButton(to_qstring(spec.text), parent);
    case ControlKind::label:
    case ControlKind::transparent_label:
        return make_label(spec, parent);
    case ControlKind::shape_box: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        frame->setAutoFillBackground(spec.back_colour.has_value());
        return frame;
    }
    case ControlKind::edit_box:
        return make_edit_box(spec, parent);
    case ControlKind::picture_box: {
        auto* picture = new QLabel(parent);
        picture->setAlignment(Qt::AlignCenter);
        return picture;
    }
    case ControlKind::picture_button: {
        auto* button = new QToolButton(parent);
        button->setCheckable(true);
        button->setChecked(spec.checked);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return button;
    }
    case ControlKind::check_box: {
        auto* box = new QCheckBox(to_qstring(spec.text), parent);
        box->setChecked(spec.checked);
        return box;
    }
    case ControlKind::radio_button: {
        auto* button = new QRadioButton(to_qstring(spec.text), parent);
        button->setChecked(spec.checked);
        return button;
    }
    case ControlKind::group_box:
        return new QGroupBox(to_qstring(spec.text), parent);
    case ControlKind::progress_bar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setRange(0, spec.maximum);
        bar->setValue(spec.value);
        return bar;
    }
    case ControlKind::page_container:
        return make_page_container(spec, parent);
    case ControlKind::rich_text_box: {
        auto* box = new RichTextEdit(parent);
        if (!spec.text.empty()) {
            box->set_rtf(spec.text);
        }
        return box;
    }
    case ControlKind::sprite_canvas:
        return new detail::SpriteCanvasWidget(parent);
    case ControlKind::web_browser_box:
        // A placeholder until its unit registers a factory.
        return new QWidget(parent);
    case ControlKind::window:
    case ControlKind::timer:
    case ControlKind::balloon_tip:
        break;
    }
    return nullptr;
}

QWidget* container_widget(QWidget* container, ControlKind kind, int page) {
    if (kind == ControlKind::page_container) {
        auto* pages = qobject_cast<QStackedWidget*>(container);
        return pages ? pages->widget(page) : nullptr;
    }
    return container;
}

} // namespace platform
