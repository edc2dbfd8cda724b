#pragma once
// A skin's look on one control: style declarations ("color: #102030;
// background-color: ...") that apply to that control alone, not to the
// controls inside it.

#include <string>
#include <string_view>

namespace platform {

class Control;

// Replaces the control's skin style; empty declarations remove it. Controls
// without a widget (timers, balloon tips) are passed over.
void set_skin_style(const Control& control, std::string_view declarations);

// The declarations last set on the control, or empty.
std::string skin_style(const Control& control);

} // namespace platform
