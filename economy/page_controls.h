#pragma once
// What the economy pages share in reaching the main window's controls and
// reading the numbers players type.

#include "platform/control.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace economy {

platform::Window main_window();
// The main window's control of that name; an empty handle without one.
platform::Control main_control(std::string_view name);

// A typed text read as a number and truncated: "2.7" is 2, "abc" 0.
std::int64_t truncated_number(std::string_view text);

// Runs `work` with the button disabled, then enables it again.
void with_disabled(const platform::Control& button, const std::function<void()>& work);

// Gives a picture button without a picture of its own a face with `word`,
// the same in both states; width and height as designed (scaled here).
void set_button_face(std::string_view button, std::string_view word, int width, int height);

// While a fight runs: logs "战斗结束后再点。" on channel 7 and gives true.
bool refused_during_fight();

} // namespace economy
