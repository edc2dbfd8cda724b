#pragma once
// Whether a fight is running: actions that move or spend items, change the
// hero or start a fight ask it first. The combat panels' state is read
// through their services (core/services/combat.h).

namespace core {

// True while a fight request waits for its answer, a map-boss fight replays
// or any activity panel is busy; idle hunting alone does not count.
bool is_fight_running();

// The idle-hunting state: 0 idle, 1 idle hunting, 2 a map-boss fight being
// replayed (0 until the map battle panel registers).
int battle_state();

} // namespace core
