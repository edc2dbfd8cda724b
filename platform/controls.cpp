/*
 * Implements the typed handles for the kinds of control. Most methods follow one path: record_of()
 * checks the kind, widget_as() casts the widget to the Qt class needed, and a failure at either
 * step gives an empty result or no action. Timers and balloon tips have no widget, so they work
 * through the window widget and through the target's record. Captions pass through a pair of
 * helpers that double and undouble "&", and text positions count Qt's UTF-16 units, not GBK bytes.
 */
#include "platform/controls.h"

#include "platform/picture_decoder.h"
#include "platform/picture_label.h"
#include "platform/qt_text.h"
#include "platform/rich_text_edit.h"
#include "platform/widget_text.h"
#include "platform/window_registry.h"
#include "platform/window_widget.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace platform {
namespace {

// Gives nullptr for a missing record, a record without a widget and a widget of another class, so
// callers need a single check.
template <class W> W* widget_as(detail::ControlRecord* record) {
    return record ? qobject_cast<W*>(record->widget.data()) : nullptr;
}

// Buttons, check boxes and group boxes take "&" as the mark of an access
// key. A caption given at run time (a name from the server or the player)
// is shown as it is, so its "&" is doubled; reading a caption undoes that.
// "&" is never the trail byte of a GBK pair.
std::string literal_caption(std::string_view caption) {
    // "A&B" becomes "A&&B", which Qt draws as "A&B".
    std::string out;
    out.reserve(caption.size());
    for (const char c : caption) {
        out += c;
        if (c == '&') {
            out += '&';
        }
    }
    return out;
}

// The reverse of literal_caption(): "A&&B" gives "A&B". A single "&", as in "&Open", stays, so a
// caption set with an access key reads back with its mark.
std::string shown_caption(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skips the second of a pair, so four in a row give two. The length check keeps an "&" at
        // the very end from reading past the text.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            ++i;
        }
    }
    return out;
}

} // namespace

// --- Button

std::string Button::caption() const {
    auto* button = widget_as<QAbstractButton>(record_of(ControlKind::button));
    return button ? shown_caption(detail::button_caption(*button)) : std::string();
}

void Button::set_caption(std::string_view caption) const {
    if (auto* button = widget_as<QAbstractButton>(record_of(ControlKind::button))) {
        detail::set_button_caption(*button, literal_caption(caption));
    }
}

// The caption goes in as it is: "&Open" underlines the O, and a literal "&" must be doubled by the
// caller.
void Button::set_caption_with_access_key(std::string_view caption) const {
    if (auto* button = widget_as<QAbstractButton>(record_of(ControlKind::button))) {
        detail::set_button_caption(*button, caption);
    }
}

void Button::set_picture(std::string_view bytes) const {
    if (auto* button = widget_as<QAbstractButton>(record_of(ControlKind::button))) {
        const QPixmap pixmap = pixmap_from(bytes);
        // A null pixmap clears the icon, so this also removes a picture; the icon size then
        // becomes 0 by 0.
        button->setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
        button->setIconSize(pixmap.size());
    }
}

// --- Label

std::string Label::caption() const {
    auto* label = widget_as<QLabel>(record_of(ControlKind::label, ControlKind::transparent_label));
    return label ? detail::label_caption(*label) : std::string();
}

void Label::set_caption(std::string_view caption) const {
    if (auto* label = widget_as<QLabel>(record_of(ControlKind::label, ControlKind::transparent_label))) {
        // No doubling as for buttons: a QLabel treats "&" as an access key mark only when it has a
        // buddy.
        detail::set_label_caption(*label, caption);
    }
}

// --- EditBox

std::string EditBox::text() const {
    auto* found = record_of(ControlKind::edit_box);
    return found && found->widget ? detail::edit_text(*found->widget) : std::string();
}

void EditBox::set_text(std::string_view text) const {
    auto* found = record_of(ControlKind::edit_box);
    if (found && found->widget) {
        detail::set_edit_text(*found->widget, text);
    }
}

// False for boxes of several lines, whose widget is not a QLineEdit.
bool EditBox::password() const {
    auto* line = widget_as<QLineEdit>(record_of(ControlKind::edit_box));
    return line && line->echoMode() == QLineEdit::Password;
}

bool EditBox::multi_line() const {
    return widget_as<QPlainTextEdit>(record_of(ControlKind::edit_box)) != nullptr;
}

// A negative length selects to the end, and values beyond the text are cut to it. With 10
// characters, select(4, -1) takes 6 from position 4, and select(8, 5) takes 2.
void EditBox::select(int start, int length) const {
    auto* found = record_of(ControlKind::edit_box);
    if (auto* line = widget_as<QLineEdit>(found)) {
        const int size = static_cast<int>(line->text().size());
        start = std::clamp(start, 0, size);
        length = length < 0 ? size - start : std::min(length, size - start);
        line->setSelection(start, length);
    } else if (auto* plain = widget_as<QPlainTextEdit>(found)) {
        QTextCursor cursor = plain->textCursor();
        // Qt's count includes the closing paragraph separator, which is not part of the text.
        const int size = plain->document()->characterCount() - 1;
        start = std::clamp(start, 0, size);
        length = length < 0 ? size - start : std::min(length, size - start);
        cursor.setPosition(start);
        // The anchor stays at the start while the position moves, which makes the selection and
        // leaves the caret at its end.
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection shows only once it is handed back.
        plain->setTextCursor(cursor);
    }
}

int EditBox::selection_start() const {
    auto* found = record_of(ControlKind::edit_box);
    if (auto* line = widget_as<QLineEdit>(found)) {
        // Without a selection QLineEdit reports a start of -1, so the caret position stands in for
        // it, as a text cursor does by itself.
        return line->hasSelectedText() ? static_cast<int>(line->selectionStart())
                                       : static_cast<int>(line->cursorPosition());
    }
    if (auto* plain = widget_as<QPlainTextEdit>(found)) {
        return plain->textCursor().selectionStart();
    }
    return 0;
}

// Counted in UTF-16 units: two Chinese characters give 2 here, though selected_text() returns them
// as 4 bytes of GBK.
int EditBox::selection_length() const {
    auto* found = record_of(ControlKind::edit_box);
    if (auto* line = widget_as<QLineEdit>(found)) {
        return static_cast<int>(line->selectedText().size());
    }
    if (auto* plain = widget_as<QPlainTextEdit>(found)) {
        const QTextCursor cursor = plain->textCursor();
        return cursor.selectionEnd() - cursor.selectionStart();
    }
    return 0;
}

std::string EditBox::selected_text() const {
    auto* found = record_of(ControlKind::edit_box);
    if (auto* line = widget_as<QLineEdit>(found)) {
        return to_gbk(line->selectedText());
    }
    if (auto* plain = widget_as<QPlainTextEdit>(found)) {
        // Qt separates the lines of a selection with U+2029; it is replaced before the conversion
        // so that callers see ordinary line ends.
        return to_gbk(
            plain->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    }
    return {};
}

// --- PictureBox

void PictureBox::set_picture(std::string_view bytes, int zoom) const {
    // Only the PictureLabel the built-in factory makes is accepted; a widget of another class from
    // a registered factory is left alone.
    if (auto* label = widget_as<detail::PictureLabel>(record_of(ControlKind::picture_box))) {
        label->set_picture(SharedPicture::of(bytes), zoom);
    }
}

// --- PictureButton

bool PictureButton::pressed() const {
    auto* button = widget_as<QAbstractButton>(record_of(ControlKind::picture_button));
    return button && button->isChecked();
}

void PictureButton::set_pressed(bool pressed) const {
    if (auto* button = widget_as<QAbstractButton>(record_of(ControlKind::picture_button))) {
        button->setChecked(pressed);
    }
}

void PictureButton::set_picture(std::string_view bytes, bool for_pressed_state) const {
    auto* button = widget_as<QAbstractButton>(record_of(ControlKind::picture_button));
    if (!button) {
        return;
    }
    const QPixmap pixmap = pixmap_from(bytes);
    // icon() returns a copy. Adding to it and setting it back keeps the picture of the other
    // state.
    QIcon icon = button->icon();
    icon.addPixmap(pixmap, QIcon::Normal, for_pressed_state ? QIcon::On : QIcon::Off);
    button->setIcon(icon);
    // Qt ignores a null pixmap in addPixmap(), so the size in use is kept too. Both states share
    // one icon size, that of the last picture set.
    if (!pixmap.isNull()) {
        button->setIconSize(pixmap.size());
    }
}

// --- CheckBox and RadioButton

std::string CheckBox::caption() const {
    auto* box = widget_as<QAbstractButton>(record_of(ControlKind::check_box, ControlKind::radio_button));
    return box ? shown_caption(detail::button_caption(*box)) : std::string();
}

void CheckBox::set_caption(std::string_view caption) const {
    if (auto* box =
            widget_as<QAbstractButton>(record_of(ControlKind::check_box, ControlKind::radio_button))) {
        detail::set_button_caption(*box, literal_caption(caption));
    }
}

bool CheckBox::checked() const {
    auto* box = widget_as<QAbstractButton>(record_of(ControlKind::check_box, ControlKind::radio_button));
    return box && box->isChecked();
}

void CheckBox::set_checked(bool checked) const {
    if (auto* box =
            widget_as<QAbstractButton>(record_of(ControlKind::check_box, ControlKind::radio_button))) {
        // Qt makes radio buttons under one parent exclusive: checking one unchecks the others, and
        // the checked one of several cannot be cleared with false.
        box->setChecked(checked);
    }
}

// --- GroupBox

std::string GroupBox::caption() const {
    auto* box = widget_as<QGroupBox>(record_of(ControlKind::group_box));
    return box ? shown_caption(detail::button_caption(*box)) : std::string();
}

void GroupBox::set_caption(std::string_view caption) const {
    if (auto* box = widget_as<QGroupBox>(record_of(ControlKind::group_box))) {
        detail::set_button_caption(*box, literal_caption(caption));
    }
}

// --- ProgressBar

int ProgressBar::value() const {
    auto* bar = widget_as<QProgressBar>(record_of(ControlKind::progress_bar));
    return bar ? bar->value() : 0;
}

void ProgressBar::set_value(int value) const {
    if (auto* bar = widget_as<QProgressBar>(record_of(ControlKind::progress_bar))) {
        // QProgressBar would ignore a value out of range, so it is moved to the nearest end: 120
        // in a range of 0 to 100 shows as 100.
        bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
    }
}

int ProgressBar::minimum() const {
    auto* bar = widget_as<QProgressBar>(record_of(ControlKind::progress_bar));
    return bar ? bar->minimum() : 0;
}

int ProgressBar::maximum() const {
    auto* bar = widget_as<QProgressBar>(record_of(ControlKind::progress_bar));
    return bar ? bar->maximum() : 0;
}

void ProgressBar::set_range(int minimum, int maximum) const {
    if (auto* bar = widget_as<QProgressBar>(record_of(ControlKind::progress_bar))) {
        // A maximum below the minimum is raised to it, so 10 and 5 give the range 10 to 10. Qt
        // resets the bar when its value falls outside the new range.
        bar->setRange(minimum, std::max(minimum, maximum));
    }
}

// --- PageContainer

int PageContainer::current_page() const {
    auto* pages = widget_as<QStackedWidget>(record_of(ControlKind::page_container));
    return pages ? pages->currentIndex() : -1;
}

void PageContainer::set_current_page(int page) const {
    auto* pages = widget_as<QStackedWidget>(record_of(ControlKind::page_container));
    // A page number out of range leaves the current page showing.
    if (pages && page >= 0 && page < pages->count()) {
        pages->setCurrentIndex(page);
    }
}

int PageContainer::page_count() const {
    auto* pages = widget_as<QStackedWidget>(record_of(ControlKind::page_container));
    return pages ? pages->count() : 0;
}

// --- Timer

int Timer::period() const {
    const auto* found = record_of(ControlKind::timer);
    return found ? found->def.period : 0;
}

void Timer::set_period(int milliseconds) const {
    auto* found = record_of(ControlKind::timer);
    auto* window = detail::find_window_widget(window_instance());
    // A timer has no widget, so the change goes through its window, and nothing happens once that
    // window is gone.
    if (found && window) {
        window->set_timer_period(*found, milliseconds);
    }
}

// --- BalloonTip

void BalloonTip::set_tip(const Control& target, std::string_view markup) const {
    // The balloon tip control itself only grants access: it must exist and share the target's
    // window. The text belongs to the target, so all balloon tips of a window see the same one.
    if (!record_of(ControlKind::balloon_tip) || target.window_instance() != window_instance()) {
        return;
    }
    auto* found = detail::find_record(target.window_instance(), target.id());
    if (!found) {
        return;
    }
    // Kept in full, and also for a target without a widget, so tip() returns the markup as given
    // even where the screen shows only a part. Empty markup removes the widget's tip.
    found->tip.assign(markup);
    if (found->widget) {
        // "<qt>" makes Qt read the game's markup as rich text even when it
        // starts with plain words. A tip is never larger than the screen.
        found->widget->setToolTip(markup.empty()
                                      ? QString()
                                      : QStringLiteral("<qt>") +
                                            to_qstring(screen_part(markup, QToolTip::font(), false)));
    }
}

std::string BalloonTip::tip(const Control& target) const {
    if (!record_of(ControlKind::balloon_tip) || target.window_instance() != window_instance()) {
        return {};
    }
    const auto* found = detail::find_record(target.window_instance(), target.id());
    return found ? found->tip : std::string();
}

// --- RichTextBox

namespace {

RichTextEdit* rich_edit(detail::ControlRecord* record) {
    return widget_as<RichTextEdit>(record);
}

} // namespace

RichTextBox::Format RichTextBox::content_format() const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    // A missing control reports rtf.
    return edit && edit->plain_format() ? Format::plain : Format::rtf;
}

void RichTextBox::set_content_format(Format format) const {
    if (auto* edit = rich_edit(record_of(ControlKind::rich_text_box))) {
        edit->set_plain_format(format == Format::plain);
    }
}

// The format in force at the time of the call decides how the content is read, so
// set_content_format() must come first.
void RichTextBox::set_content(std::string_view content) const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit) {
        return;
    }
    if (edit->plain_format()) {
        edit->set_plain(content);
    } else {
        edit->set_rtf(content);
    }
}

// In the RTF format this is the source that the edit keeps, not text rebuilt from the document.
std::string RichTextBox::content() const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit) {
        return {};
    }
    return edit->plain_format() ? plain_text() : edit->rtf_source();
}

// Goes to the RTF reader whatever the content format is, unlike set_content().
void RichTextBox::set_rtf(std::string_view rtf) const {
    if (auto* edit = rich_edit(record_of(ControlKind::rich_text_box))) {
        edit->set_rtf(rtf);
    }
}

void RichTextBox::set_rtf(std::string_view rtf, std::size_t text_bytes) const {
    if (auto* edit = rich_edit(record_of(ControlKind::rich_text_box))) {
        edit->set_rtf(rtf, text_bytes);
    }
}

std::string RichTextBox::plain_text() const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit) {
        return {};
    }
    // Text kept from a plain source is returned as it was stored, with no conversion from the
    // document; otherwise the shown text is converted.
    return edit->plain_source() ? *edit->plain_source() : to_gbk(edit->toPlainText());
}

int RichTextBox::selection_start() const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    return edit ? edit->textCursor().selectionStart() : 0;
}

int RichTextBox::selection_length() const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit) {
        return 0;
    }
    const QTextCursor cursor = edit->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void RichTextBox::select(int start, int length) const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit) {
        return;
    }
    // As in EditBox::select(), the closing separator is left out and a negative length reaches to
    // the end.
    const int size = edit->document()->characterCount() - 1;
    start = std::clamp(start, 0, size);
    length = length < 0 ? size - start : std::min(length, size - start);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

// The result depends on the selection: part of the content comes back as plain text, while all of
// it in the RTF format comes back as RTF source.
std::string RichTextBox::selected_text() const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit) {
        return {};
    }
    const QTextCursor cursor = edit->textCursor();
    // For 10 characters Qt counts 11, so a selection from 0 to 10 is the whole. An empty document
    // also passes, with start and end both 0.
    if (!edit->plain_format() && cursor.selectionStart() == 0 &&
        cursor.selectionEnd() >= edit->document()->characterCount() - 1) {
        // The whole content: the source as it was set.
        return edit->rtf_source().empty() ? to_gbk(edit->toPlainText()) : edit->rtf_source();
    }
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return to_gbk(text);
}

void RichTextBox::set_selection_paragraph_format(const ParagraphFormat& format) const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit) {
        return;
    }
    // Only the properties set below are in this format, and merging it leaves the paragraphs'
    // other properties as they were.
    QTextBlockFormat block;
    switch (format.alignment) {
    case Alignment::left:
        block.setAlignment(Qt::AlignLeft);
        break;
    case Alignment::centre:
        block.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::right:
        block.setAlignment(Qt::AlignRight);
        break;
    }
    // Twips to pixels at 96 dots per inch.
    block.setLeftMargin(format.start_indent / 15.0);
    // An inch has 1440 twips, so 1440 / 96 makes 15 to a pixel: an indent of 300 is 20 pixels.
    block.setRightMargin(format.right_indent / 15.0);
    // Applies to the first line only and adds to the left margin: with a start indent of 300 and
    // an offset of 150, the first line begins at 30 pixels and the rest at 20.
    block.setTextIndent(format.offset / 15.0);
    QTextCursor cursor = edit->textCursor();
    // Acts on every paragraph the selection touches, or on the caret's paragraph when nothing is
    // selected. It edits the document directly, so the cursor need not be set back.
    cursor.mergeBlockFormat(block);
}

// The search ignores case, as no find flags are passed. The result is a position that select()
// accepts, or -1 for no match, an empty text or a negative start.
int RichTextBox::find(std::string_view text, int from) const {
    auto* edit = rich_edit(record_of(ControlKind::rich_text_box));
    if (!edit || text.empty() || from < 0) {
        return -1;
    }
    const QTextCursor found = edit->document()->find(to_qstring(text), from);
    return found.isNull() ? -1 : found.selectionStart();
}

void RichTextBox::scroll_to_end() const {
    if (auto* edit = rich_edit(record_of(ControlKind::rich_text_box))) {
        // The maximum is that of the present content, so text added later needs another call.
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    }
}

void RichTextBox::use_log_layout() const {
    if (auto* edit = rich_edit(record_of(ControlKind::rich_text_box))) {
        edit->use_log_layout();
    }
}

void RichTextBox::scroll_to_top() const {
    if (auto* edit = rich_edit(record_of(ControlKind::rich_text_box))) {
        edit->verticalScrollBar()->setValue(0);
    }
}

// --- Copies

Control copy_control_raw(const Control& template_control) {
    auto* window = detail::find_window_widget(template_control.window_instance());
    if (!window) {
        return {};
    }
    const int id = window->copy_control(template_control.id());
    // An id of 0 means that no copy was made; the caller then gets an empty handle. A copy lives
    // in the same window as its template.
    return id == 0 ? Control() : Control(window->instance(), id);
}

} // namespace platform
