#pragma once
// The character panel: the top bar and the character page, all derived from
// the user record. These are the displays with rules of their own; the user
// section writes the plain labels itself.

#include <cstdint>

namespace character {

// "等级：" with the rebirths and level, then the level-up caption.
void show_level_caption();
// `按钮7`: "转生" at a rebirth's level cap, "渡劫" at a tribulation's,
// otherwise "升级".
void update_levelup_button();
// Experience needed at a level (a level below 1 needs what level 1 needs).
std::int64_t experience_need(int level);
// The experience bar, its text and its balloon tip.
void show_experience();
// The member caption and picture; with a stored "map" also the idle
// experience of the next map.
void show_member_rank(int vip);
// The peak button (shown for good once seen) and the secret realm's floors.
void show_peak_state();
// `标签_属性_攻击31`: the idle experience of the map after the stored "map"
// (the last map when that is beyond the table).
void show_next_map_experience();

} // namespace character
