/*
 * Answers from the combat services whether a fight runs and what state the map battle panel is in,
 * storing nothing itself.
 */
#include "core/fight_state.h"

#include "core/services/combat.h"

namespace core {

int battle_state() {
    return combat_services().map_battle_panel.battle_state();
}

bool is_fight_running() {
    const CombatServices& c = combat_services();
    // Every panel is asked every time, in the fixed order.
    bool running = battle_state() == 2 || c.map_battle_panel.is_requesting_fight();
    for (const CombatServices::FightPanel* panel :
         {&c.arena_panel, &c.illusion_realm_panel, &c.escort_panel, &c.boss_home_panel, &c.city_siege_panel,
          &c.world_boss_panel, &c.secret_realm_panel,
          static_cast<const CombatServices::FightPanel*>(&c.legend_tower_panel)}) {
        // `running` is only ever raised in this loop, so one busy panel is enough and a later idle
        // one cannot undo it.
        if (panel->is_fighting()) {
            running = true;
        }
    }
    return running;
}

} // namespace core
