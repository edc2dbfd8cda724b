/*
 * Holds the one shared CombatGlobals object and resets it in place.
 */
#include "combat/combat_globals.h"

namespace combat {

CombatGlobals& combat_globals() {
    static CombatGlobals globals;
    return globals;
}

void reset_combat_globals() {
    combat_globals() = CombatGlobals{};
}

} // namespace combat
