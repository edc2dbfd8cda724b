#pragma once
// Every question and notice put to the player in a window of its own: the
// modal MessageBoxWindow with a colour-tagged message, an optional input line
// and one or two buttons.

#include <string>
#include <string_view>

namespace core {

enum MessageBoxMode : int { message_notice = 0, message_confirmation = 1, message_input = 2 };

// Shows the box modal over the MainWindow, or over the LoginWindow before the
// main window exists, and returns when it is closed: true only when its own
// OK button closed it (a notice's single button answers false). Without
// either window the raw text goes to the plain system box and the answer is
// false. Timers keep running meanwhile, and a handler may open another box;
// each call answers for its own box.
bool show_message_dialog(std::string_view text, int mode, std::string_view title = {},
                         std::string_view input = {});

// The input line of the last box: its preset text while it is open or after
// it was cancelled; after its OK, the text the player left in it.
const std::string& message_box_input();

} // namespace core
