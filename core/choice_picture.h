#pragma once
// The faces of the picture buttons that choose a job or a sex (role
// creation at login, hero creation in the main window), and of other
// picture buttons the window data gives no picture.

#include <string>
#include <string_view>

namespace core {

// A width x height PNG face with the choice's character (GBK), or a word
// drawn smaller when it would not fit; the pressed face is lit and framed
// in gold.
std::string choice_picture(std::string_view gbk_glyph, int width, bool pressed, int height = 36);

} // namespace core
