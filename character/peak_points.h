#pragma once
// Peak points, which a character of ten rebirths or more spends on five
// attributes from the box "外形框74", and the renaming of the character.
// The server checks both; its "user" section refreshes what they change.

#include <cstdint>

namespace character {

// type 1 attack, 2 magic, 3 Taoism, 4 defence, 5 magic defence.
void add_attribute_points(int type, std::int64_t amount);
// "确认改名": sends the typed name.
void rename_character();

// The ten "+1"/"+10" buttons (right button: 100/1000), "巅峰" and "确认改名".
void bind_peak_point_handlers();

} // namespace character
