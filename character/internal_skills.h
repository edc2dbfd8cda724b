#pragma once
// The internal-skill sub-page (`图片框_内功` of the character page): the
// passive skills 40 "金钟罩" and 41 "铁布衫" with their level, effect and the
// cost of their next level, filled from every "skill" answer section, the
// page's one load and the two upgrade buttons.

#include "core/json_value.h"

namespace character {

// Writes the boxes of skills 40 and 41 found in the list; other entries and
// a list without them leave the boxes as they are.
void show_passive_bonuses(const core::JsonValue& list);
// n: 40 or 41.
void upgrade_internal_skill(int n);
// Loads the page the first time it opens (again after a failed load), then
// shows it in place of the other sub-pages.
void open_internal_skill_subpage();
bool internal_skill_page_loaded();

// The page not loaded (a new run, a test).
void reset_internal_skills();
void bind_internal_skill_handlers();

} // namespace character
