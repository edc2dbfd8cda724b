#pragma once

namespace combat {

// Offers the combat subsystem's services and entry steps to core (core/services/,
// core/game_entry.h). Called once at start, before the first window.
void register_with_core();

} // namespace combat
