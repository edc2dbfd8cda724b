#pragma once
// The caption of a label widget. A label lays out and draws only the part of
// its caption that its box can show: a server text of megabytes would
// otherwise be laid out and painted whole. The part shown follows the box
// and the font; the whole caption stays readable.

#include <string>
#include <string_view>

class QLabel;

namespace platform::detail {

void set_label_caption(QLabel& label, std::string_view caption);
std::string label_caption(const QLabel& label);

} // namespace platform::detail
