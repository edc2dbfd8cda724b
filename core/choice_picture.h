#pragma once
// The faces of the picture buttons that choose a job or a sex (role
// creation at login, hero creation in the main window).

#include <string>
#include <string_view>

namespace core {

// A width x height PNG face with the choice's character (GBK); the pressed
// face is lit and framed in gold.
std::string choice_picture(std::string_view gbk_glyph, int width, bool pressed, int height = 36);

} // namespace core
