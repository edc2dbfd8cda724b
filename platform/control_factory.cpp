/*
 * Builds the Qt widget for a control definition. create_control_widget() asks the table of
 * registered factories first and falls back to a built-in choice by kind, which sets the captions,
 * checked states and ranges the definition carries. Position, size and font are not set here. Two
 * widget classes paint their own text, one for labels with fixed rows or columns and one for
 * buttons whose caption needs several lines. container_widget() then tells which widget the
 * children of a container belong in.
 */
#include "platform/control_factory.h"

#include "platform/form.h"
#include "platform/picture_label.h"
#include "platform/qt_text.h"
#include "platform/rich_text_edit.h"
#include "platform/sprite_canvas_widget.h"
#include "platform/widget_text.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>
#include <map>

namespace platform {
namespace {

// The table is created on first use, so a unit may register its factory during static
// initialisation, whatever order the units start in.
std::map<ControlKind, WidgetFactory>& factories() {
    static std::map<ControlKind, WidgetFactory> registered;
    return registered;
}

// Text is centred vertically in every case; make_label() replaces that part for texts of several
// lines. Columns count as centred.
Qt::Alignment alignment_of(TextAlign align) {
    switch (align) {
    case TextAlign::centre:
    case TextAlign::columns:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlign::left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// A label that places its text itself: lines at a fixed pitch (field names
// beside a column of boxes, every second line a name), or the words of a
// line each centred in an equal column (captions under a row of picture
// buttons). Both follow the label's size as display scaling changes it.
class DrawnLabel final : public QLabel {
public:
    // The designed height is the divisor when the pitch is scaled, so it is kept at 1 or more.
    DrawnLabel(const ControlSpec& def, QWidget* parent)
        : QLabel(parent), m_pitch(def.line_pitch), m_designed_height(std::max(1, def.place.height)),
          m_columns(def.align == TextAlign::columns) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        // The colour is picked by hand from the enabled or disabled group, since this method
        // replaces QLabel's own painting.
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        const QStringList lines = text().split(QLatin1Char('\n'));
        // The pitch grows with the label: a pitch of 16 designed for a height of 64 becomes 24
        // when the label is 96 high. Without a pitch the lines share the height equally; split()
        // gives at least one line even for an empty text, so the division holds.
        const double pitch = m_pitch > 0 ? static_cast<double>(m_pitch) * height() / m_designed_height
                                         : static_cast<double>(height()) / static_cast<double>(lines.size());
        // Only the horizontal part is taken from the label's alignment, because each row centres
        // its line vertically by itself.
        const int horizontal = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
        // A row shows no more of its line than its width can.
        const std::int64_t row_chars = visible_characters(font(), width());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRectF row(0, pitch * static_cast<double>(i), width(), pitch);
            // Rows that start below the label cannot be seen, so a long text ends the loop early.
            if (row.top() >= height()) {
                break;
            }
            const QString line =
                lines[i].size() > row_chars ? lines[i].left(static_cast<qsizetype>(row_chars)) : lines[i];
            if (!m_columns) {
                painter.drawText(row, horizontal | Qt::AlignVCenter, line);
                continue;
            }
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Three words in a width of 300 get cells of 100 each. A blank line has no words, and
            // the 1 keeps its division valid.
            const double column = row.width() / static_cast<double>(std::max<qsizetype>(1, words.size()));
            for (qsizetype w = 0; w < words.size(); ++w) {
                const QRectF cell(column * static_cast<double>(w), row.top(), column, row.height());
                painter.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, words[w]);
            }
        }
    }

private:
    int m_pitch;
    int m_designed_height;
    bool m_columns;
};

// A push button whose caption breaks into lines where one line does not fit
// (four-character captions on small square buttons); a caption that fits is
// drawn as every button draws it.
class CaptionButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        const QString caption = text();
        // The caption keeps 3 pixels free at the left and right and 2 above and below: a button 40
        // wide leaves 34, so a caption of 48 is wrapped and one of 34 is not.
        const QRect room = rect().adjusted(3, 2, -3, -2);
        if (caption.isEmpty() || fontMetrics().horizontalAdvance(caption) <= room.width()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style draws the button without its text; otherwise the one-line caption would show
        // beneath the wrapped one.
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        // Lines may break between any two characters, as captions without spaces need, and "&"
        // still marks an access key.
        painter.drawText(room, Qt::AlignCenter | Qt::TextWrapAnywhere | Qt::TextShowMnemonic, caption);
    }
};

QWidget* make_label(const ControlSpec& def, QWidget* parent) {
    QLabel* label = def.line_pitch > 0 || def.align == TextAlign::columns ? new DrawnLabel(def, parent)
                                                                          : new QLabel(parent);
    // A caption is shown as written, whatever tags it holds: a tag Qt knows
    // would otherwise make it rich text, and a picture tag loads a file.
    label->setTextFormat(Qt::PlainText);
    detail::set_label_caption(*label, def.text);
    // Texts of several lines start at the top, as the field names beside a column of boxes.
    const bool lines = def.text.find('\n') != std::string::npos;
    // Only the horizontal part of the alignment is kept here, as Qt::AlignTop must not be combined
    // with vertical centring.
    label->setAlignment(lines ? (alignment_of(def.align) & Qt::AlignHorizontal_Mask) | Qt::AlignTop
                              : alignment_of(def.align));
    // Labels more than 32 pixels high wrap their text; one of exactly 32 does not. The designed
    // height decides, not a later size.
    label->setWordWrap(def.place.height > 2 * 16);
    // Without this flag Qt does not paint the background of a plain label, so a label with no
    // colour of its own lets its container show through.
    label->setAutoFillBackground(def.kind == ControlKind::label && def.back_colour.has_value());
    if (def.kind == ControlKind::transparent_label) {
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    return label;
}

QWidget* make_edit_box(const ControlSpec& def, QWidget* parent) {
    // Several lines take precedence: such a box uses neither the password flag nor the alignment
    // of the definition.
    if (def.multi_line) {
        auto* edit = new QPlainTextEdit(parent);
        detail::set_edit_text(*edit, def.text);
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    detail::set_edit_text(*edit, def.text);
    if (def.password) {
        edit->setEchoMode(QLineEdit::Password);
        // A star for every character typed, whatever the style draws.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    edit->setAlignment(alignment_of(def.align));
    return edit;
}

// Pages are added in the order of the definition, so their index, from 0, is the page number that
// container_widget() and PageContainer use.
QWidget* make_page_container(const ControlSpec& def, QWidget* parent) {
    auto* pages = new QStackedWidget(parent);
    for (const auto& text : def.pages) {
        auto* page = new QWidget(pages);
        // A stacked widget has no page titles, so the text is kept as the page's accessible name.
        page->setAccessibleName(to_qstring(text));
        pages->addWidget(page);
    }
    return pages;
}

} // namespace

// A later call for the same kind replaces the earlier factory. An empty function brings the
// built-in widget back, as create_control_widget() skips it.
void set_widget_factory(ControlKind kind, WidgetFactory factory) {
    factories()[kind] = std::move(factory);
}

// A registered factory wins for any kind, also for those with a built-in widget. The parent given
// here owns the built-in widgets under Qt's usual rules.
QWidget* create_control_widget(const ControlSpec& def, QWidget* parent) {
    if (const auto it = factories().find(def.kind); it != factories().end() && it->second) {
        return it->second(def, parent);
    }
    switch (def.kind) {
    case ControlKind::button: {
        auto* button = new CaptionButton(parent);
        // Design-time captions go in unchanged, so a single "&" in them marks an access key,
        // unlike one in a caption set later through Button::set_caption().
        detail::set_button_caption(*button, def.text);
        return button;
    }
    case ControlKind::label:
    case ControlKind::transparent_label:
        return make_label(def, parent);
    case ControlKind::shape_box: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        frame->setAutoFillBackground(def.back_colour.has_value());
        return frame;
    }
    case ControlKind::edit_box:
        return make_edit_box(def, parent);
    case ControlKind::picture_box: {
        auto* picture = new detail::PictureLabel(parent);
        picture->setAlignment(Qt::AlignCenter);
        return picture;
    }
    case ControlKind::picture_button: {
        auto* button = new QToolButton(parent);
        // The pressed state of a picture button is Qt's checked state, which PictureButton reads
        // and sets, so the button must be checkable.
        button->setCheckable(true);
        button->setChecked(def.checked);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return button;
    }
    case ControlKind::check_box: {
        auto* box = new QCheckBox(parent);
        detail::set_button_caption(*box, def.text);
        box->setChecked(def.checked);
        return box;
    }
    case ControlKind::radio_button: {
        auto* button = new QRadioButton(parent);
        detail::set_button_caption(*button, def.text);
        button->setChecked(def.checked);
        return button;
    }
    case ControlKind::group_box: {
        auto* box = new QGroupBox(parent);
        detail::set_button_caption(*box, def.text);
        return box;
    }
    case ControlKind::progress_bar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        // The range comes before the value, because QProgressBar ignores a value outside its
        // current range.
        bar->setRange(0, def.maximum);
        bar->setValue(def.value);
        return bar;
    }
    case ControlKind::page_container:
        return make_page_container(def, parent);
    case ControlKind::rich_text_box: {
        auto* box = new RichTextEdit(parent);
        if (!def.text.empty()) {
            box->set_rtf(def.text);
        }
        return box;
    }
    case ControlKind::sprite_canvas:
        return new detail::SpriteCanvasWidget(parent);
    case ControlKind::web_browser_box:
        // A placeholder until its unit registers a factory.
        return new QWidget(parent);
    // These kinds get no widget from here. With no default case, a compiler can warn when a new
    // kind is left out of the switch.
    case ControlKind::window:
    case ControlKind::timer:
    case ControlKind::balloon_tip:
        break;
    }
    return nullptr;
}

// The page matters for page containers only. A page number out of range, or a container that is
// not a stacked widget, gives nullptr, so callers must check.
QWidget* container_widget(QWidget* container, ControlKind kind, int page) {
    if (kind == ControlKind::page_container) {
        auto* pages = qobject_cast<QStackedWidget*>(container);
        return pages ? pages->widget(page) : nullptr;
    }
    return container;
}

} // namespace platform
