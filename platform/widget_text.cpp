#include "platform/widget_text.h"

#include "platform/qt_text.h"
#include "platform/text_util.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVariant>
#include <algorithm>

namespace platform::detail {
namespace {

// Kept on a widget whose text is longer than it shows.
constexpr const char* kWholeText = "quarvel_whole_text";
// Set on an edit box once the toolkit listens to the player's typing in it.
constexpr const char* kWatched = "quarvel_typing_watched";

// True while the toolkit itself writes an edit box's text: that is no typing.
bool& writing() {
    static bool now = false;
    return now;
}

std::string_view view_of(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString qt_text(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(&widget)) {
        return box->title();
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        return line->text();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return plain->toPlainText();
    }
    return {};
}

void put(QWidget& widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        button->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(&widget)) {
        box->setTitle(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(&widget)) {
        writing() = true;
        line->setText(text);
        writing() = false;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&widget)) {
        writing() = true;
        plain->setPlainText(text);
        writing() = false;
    }
}

// What the widget shows of `whole`: the part its box can show, and for an
// edit box, which scrolls, a bounded part and the mark of the cut.
QString shown_text(const QWidget& widget, std::string_view whole, bool& cut) {
    const QFont font = widget.font();
    const QRect box = widget.contentsRect();
    std::string_view part;
    bool scrolls = false;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        part = visible_part(whole, font, plain->viewport()->width(), kScrolledLines);
        scrolls = true;
    } else if (qobject_cast<const QLineEdit*>(&widget)) {
        part = visible_part(whole, font, box.width(), kScrolledLines);
        scrolls = true;
    } else if (qobject_cast<const QGroupBox*>(&widget)) {
        part = visible_part(whole, font, box.width(), 1);
    } else {
        // Lines cut at the top and bottom of the box still show.
        const int lines = box.height() / std::max(1, QFontMetrics(font).lineSpacing()) + 2;
        part = visible_part(whole, font, box.width(), lines);
    }
    cut = part.size() < whole.size();
    QString text = to_qstring(part);
    if (cut && scrolls) {
        text += to_qstring(cut_mark(whole.size()));
    }
    return text;
}

// Shows more or less of a cut text when its widget's box or font changes.
class TextFollower final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            if (auto* widget = qobject_cast<QWidget*>(watched)) {
                const QByteArray whole = widget->property(kWholeText).toByteArray();
                bool cut = false;
                put(*widget, shown_text(*widget, view_of(whole), cut));
            }
        }
        return false;
    }
};

QObject* follower() {
    static QPointer<TextFollower> one;
    if (!one) {
        one = new TextFollower(QCoreApplication::instance());
    }
    return one;
}

void forget_whole(QWidget& widget) {
    if (widget.property(kWholeText).isValid()) {
        widget.setProperty(kWholeText, QVariant());
        widget.removeEventFilter(follower());
    }
}

void set_text(QWidget& widget, std::string_view text) {
    bool cut = false;
    const QString shown = shown_text(widget, text, cut);
    if (cut) {
        widget.setProperty(kWholeText, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        widget.installEventFilter(follower());
    } else {
        forget_whole(widget);
    }
    put(widget, shown);
}

std::string whole_text(const QWidget& widget) {
    const QVariant whole = widget.property(kWholeText);
    if (!whole.isValid()) {
        return to_gbk(qt_text(widget));
    }
    return std::string(view_of(whole.toByteArray()));
}

// Once the player types, the box holds what was typed, not the text the
// program set.
void watch_typing(QWidget& edit) {
    if (edit.property(kWatched).isValid()) {
        return;
    }
    edit.setProperty(kWatched, true);
    QPointer<QWidget> guarded(&edit);
    const auto typed = [guarded] {
        if (guarded && !writing()) {
            forget_whole(*guarded);
        }
    };
    if (auto* line = qobject_cast<QLineEdit*>(&edit)) {
        QObject::connect(line, &QLineEdit::textEdited, line, typed);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&edit)) {
        QObject::connect(plain, &QPlainTextEdit::textChanged, plain, typed);
    }
}

} // namespace

void set_label_caption(QLabel& label, std::string_view caption) {
    set_text(label, caption);
}

std::string label_caption(const QLabel& label) {
    return whole_text(label);
}

void set_button_caption(QWidget& button, std::string_view caption) {
    set_text(button, caption);
}

std::string button_caption(const QWidget& button) {
    return whole_text(button);
}

void set_edit_text(QWidget& edit, std::string_view text) {
    watch_typing(edit);
    set_text(edit, text);
}

std::string edit_text(const QWidget& edit) {
    return whole_text(edit);
}

} // namespace platform::detail
