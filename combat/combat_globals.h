#pragma once
// The combat subsystem's program-wide values, kept in one place; a fresh run
// (and every test) starts them with reset_combat_globals().

#include <cstdint>
#include <string>
#include <vector>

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
    // `idle_hours_cap`: hours after which the hunting clock shows the hunt
    // as full; 0 or less, no cap.
    std::int64_t idle_hours_cap = 0;
    // The monster of the hunting scene's last approach line and where it
    // stood, for the line that reports it slain.
    std::string approached_monster_name;
    std::string approached_monster_direction;
    // `battle_log_lines`: the fight log's lines, at most 5.
    std::vector<std::string> battle_log_lines;
};

CombatGlobals& combat_globals();
void reset_combat_globals();

} // namespace combat
