#pragma once
// Whether a fight is running: actions that move or spend items, change the
// hero or start a fight ask it first. The combat panels register how to read
// their state.

#include <functional>

namespace core {

// The panels asked, in this order, after the idle-hunting state.
enum class FightPanel {
    arena,
    illusion_realm,
    escort,
    boss_home,
    city_siege,
    world_boss,
    secret_realm,
    legend_tower
};

// 0 idle, 1 idle hunting, 2 a map-boss fight being replayed.
void set_battle_state_query(std::function<int()> query);
void set_fight_busy_query(FightPanel panel, std::function<bool()> query);
void clear_fight_state_queries();

// True while a map-boss fight replays or any activity panel is busy; idle
// hunting alone does not count.
bool is_fight_running();

// The idle-hunting state (0 when no combat panel has registered).
int battle_state();

} // namespace core
