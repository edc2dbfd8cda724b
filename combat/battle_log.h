#pragma once
// The fight log `超级编辑框2` of the boss page: the last five lines of the
// map-boss replay and the hunting scene.

#include <string_view>

namespace combat {

// Appends the channel's prefix and the text as one line, drops the oldest
// beyond five and shows the lines scrolled to the end.
void append_battle_log(std::string_view text, int channel);

} // namespace combat
