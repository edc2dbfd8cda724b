#pragma once
// The texts the program sets on widgets: label and button captions, group
// box titles, the text of edit boxes. A widget lays out and draws only the
// part of its text that its box can show (an edit box, which scrolls, a
// bounded part with the mark of the cut): a server text of megabytes would
// otherwise be laid out and painted whole. The part shown follows the box
// and the font; the whole text stays readable here.

#include <string>
#include <string_view>

class QLabel;
class QWidget;

namespace platform::detail {

void set_label_caption(QLabel& label, std::string_view caption);
std::string label_caption(const QLabel& label);

// Buttons, check boxes, radio buttons (QAbstractButton) and group boxes
// (QGroupBox). The caption is in Qt's form: "&" marks the access key.
void set_button_caption(QWidget& button, std::string_view caption);
std::string button_caption(const QWidget& button);

// Single- and multi-line edit boxes (QLineEdit, QPlainTextEdit). What the
// player types replaces the whole text kept.
void set_edit_text(QWidget& edit, std::string_view text);
std::string edit_text(const QWidget& edit);

// The width a box that scrolls lays its lines out in, at most: its inside.
// Its viewport's width would be less by a scroll bar, but Qt sets it only
// when it lays the box out, which a box on a hidden page has not been yet.
int scrolling_width(const QWidget& box);

// A box that shows part of its text shows more or less of it when its size
// or font changes; a rich-text box does it through `fit_to_box`.
void follow_box(QWidget& box, bool follow);

} // namespace platform::detail
