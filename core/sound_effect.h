#pragma once

#include <functional>

namespace core {

// Plays entry n of the sound package once, when the settings page's
// "允许播放音效" box is ticked; otherwise the package is not touched.
void play_sound_effect(int n);

// Hears the entry number of every effect that plays (the box ticked), just
// before it plays; an empty listener stops listening. For tests, which
// cannot hear the dummy audio driver.
void set_sound_effect_listener(std::function<void(int n)> listener);

} // namespace core
