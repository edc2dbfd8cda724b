#pragma once

namespace core {

// Plays entry n of the sound package once, when the settings page's
// "允许播放音效" box is ticked; otherwise the package is not touched.
void play_sound_effect(int n);

} // namespace core
