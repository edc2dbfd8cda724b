/*
 * Cuts a label's text to what its box can draw and keeps the uncut bytes in a dynamic property of
 * the label. set_label_caption writes that property and attaches the shared follower only when
 * something was cut; the follower recuts from it, and label_caption reads it back. The property
 * being present is the mark that the label's own text is incomplete.
 */
#include "platform/label_caption.h"

#include "platform/qt_text.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <algorithm>

namespace platform::detail {
namespace {

// Kept on a label whose caption is longer than it shows.
constexpr const char* kWholeCaption = "quarvel_whole_caption";

// A box 100 high with a line spacing of 20 gives 100 / 20 + 2 = 7 lines; the lower bound of 1
// prevents a division by zero.
std::string_view shown_part(const QLabel& label, std::string_view caption) {
    const QRect box = label.contentsRect();
    // Lines cut at the top and bottom of the box still show.
    const int lines = box.height() / std::max(1, QFontMetrics(label.font()).lineSpacing()) + 2;
    return visible_part(caption, label.font(), box.width(), lines);
}

// Shows more or less of a cut caption when its label's box or font changes.
class CaptionFollower final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            if (auto* label = qobject_cast<QLabel*>(watched)) {
                // The property stays even when the whole caption now fits, so a later shrink can
                // cut it again.
                const QByteArray whole = label->property(kWholeCaption).toByteArray();
                label->setText(to_qstring(shown_part(
                    *label, std::string_view(whole.constData(), static_cast<std::size_t>(whole.size())))));
            }
        }
        return false;
    }
};

// The application object owns the follower; QPointer turns null when it is destroyed, and the next
// call makes a new one.
QObject* follower() {
    static QPointer<CaptionFollower> one;
    if (!one) {
        one = new CaptionFollower(QCoreApplication::instance());
    }
    return one;
}

} // namespace

void set_label_caption(QLabel& label, std::string_view caption) {
    const std::string_view shown = shown_part(label, caption);
    if (shown.size() < caption.size()) {
        label.setProperty(kWholeCaption, QByteArray(caption.data(), static_cast<qsizetype>(caption.size())));
        label.installEventFilter(follower());
    } else if (label.property(kWholeCaption).isValid()) {
        // An invalid QVariant removes the dynamic property, so label_caption reads the label's
        // text again.
        label.setProperty(kWholeCaption, QVariant());
        label.removeEventFilter(follower());
    }
    label.setText(to_qstring(shown));
}

std::string label_caption(const QLabel& label) {
    const QVariant whole = label.property(kWholeCaption);
    if (!whole.isValid()) {
        return to_gbk(label.text());
    }
    const QByteArray bytes = whole.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace platform::detail
