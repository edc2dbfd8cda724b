#include "platform/widget_text.h"

#include "platform/qt_text.h"
#include "platform/rich_text_edit.h"
#include "platform/text_util.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

namespace platform::detail {
namespace {

// What the toolkit keeps of a widget's text beside Qt. A table by widget
// rather than properties by name: every caption set asks it, and a
// property's name is looked for among all of the widget's class properties
// first.
struct Kept {
    std::string whole; // the text set, while the widget shows only part of it
    bool cut = false;
    bool typing_watched = false; // an edit box whose typing the toolkit listens to
};

std::unordered_map<const QObject*, Kept>& kept_texts() {
    // Never destroyed: a widget may outlive the statics.
    static auto* kept = new std::unordered_map<const QObject*, Kept>;
    return *kept;
}

const Kept* find_kept(const QObject& widget) {
    const auto& kept = kept_texts();
    const auto found = kept.find(&widget);
    return found == kept.end() ? nullptr : &found->second;
}

// True while the toolkit itself writes an edit box's text: that is no typing.
bool& writing() {
    static bool now = false;
    return now;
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
    if (qobject_cast<const QPlainTextEdit*>(&widget) || qobject_cast<const QLineEdit*>(&widget)) {
        part = visible_part(whole, font, scrolling_width(widget), kScrolledLines);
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
    if (scrolls) {
        // A single-line box keeps no more than its longest text and drops the
        // rest without a word: the part and the mark must fit in it.
        const auto* line = qobject_cast<const QLineEdit*>(&widget);
        const qsizetype room = line ? line->maxLength() : std::numeric_limits<qsizetype>::max();
        if (cut || text.size() > room) {
            const QString mark = to_qstring(cut_mark(whole.size()));
            text.truncate(std::min(text.size(), std::max<qsizetype>(0, room - mark.size())));
            text += mark;
            cut = true;
        }
    }
    return text;
}

// Shows more or less of a cut text when its widget's box or font changes.
// The text is the same: the widget says nothing of a change.
class TextFollower final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            if (auto* rich = qobject_cast<RichTextEdit*>(watched)) {
                rich->fit_to_box();
            } else if (auto* widget = qobject_cast<QWidget*>(watched)) {
                if (const Kept* kept = find_kept(*widget); kept && kept->cut) {
                    bool cut = false;
                    const QString shown = shown_text(*widget, kept->whole, cut);
                    const QSignalBlocker quiet(widget);
                    put(*widget, shown);
                }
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

Kept& keep(QWidget& widget) {
    auto [entry, added] = kept_texts().try_emplace(&widget);
    if (added) {
        QObject::connect(&widget, &QObject::destroyed,
                         [gone = static_cast<const QObject*>(&widget)] { kept_texts().erase(gone); });
    }
    return entry->second;
}

void forget_whole(QWidget& widget) {
    const auto found = kept_texts().find(&widget);
    if (found != kept_texts().end() && found->second.cut) {
        found->second.cut = false;
        std::string().swap(found->second.whole);
        widget.removeEventFilter(follower());
    }
}

void set_text(QWidget& widget, std::string_view text) {
    bool cut = false;
    const QString shown = shown_text(widget, text, cut);
    if (cut) {
        Kept& kept = keep(widget);
        kept.whole.assign(text);
        if (!std::exchange(kept.cut, true)) {
            widget.installEventFilter(follower());
        }
    } else {
        forget_whole(widget);
    }
    put(widget, shown);
}

std::string whole_text(const QWidget& widget) {
    const Kept* kept = find_kept(widget);
    return kept && kept->cut ? kept->whole : to_gbk(qt_text(widget));
}

// Once the player types, the box holds what was typed, not the text the
// program set.
void watch_typing(QWidget& edit) {
    Kept& kept = keep(edit);
    if (std::exchange(kept.typing_watched, true)) {
        return;
    }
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

int scrolling_width(const QWidget& box) {
    return box.contentsRect().width();
}

void follow_box(QWidget& box, bool follow) {
    if (follow) {
        box.installEventFilter(follower());
    } else {
        box.removeEventFilter(follower());
    }
}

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
