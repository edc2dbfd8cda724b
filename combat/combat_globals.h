#pragma once
// The combat subsystem's program-wide values, kept in one place; a fresh run
// (and every test) starts them with reset_combat_globals().

namespace combat {

struct CombatGlobals {
    // `hang_up_state`: 0 idle, 1 idle hunting, 2 a map-boss fight being
    // replayed.
    int hang_up_state = 0;
    // The id of the map tile last hit by a click.
    int selected_map_tile = 0;
    // The boss frame last shown on the boss page, 1 to 4 (0 before the first).
    int map_boss_frame = 0;
    // 1 once the hero's name plate is drawn.
    int hero_name_plate_drawn = 0;
};

CombatGlobals& combat_globals();
void reset_combat_globals();

} // namespace combat
