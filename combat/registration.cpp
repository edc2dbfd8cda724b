/*
 * Connects the combat panels to core at start. Each panel's block resets its state, registers that
 * reset under a name, stores its setup as an entry step, binds its window handlers and fills the
 * service slots core calls it through. The setups do not run here; they wait for their entry step.
 * The shared fight replay is prepared before the panels that hang their fight ends on it.
 */
#include "combat/registration.h"

#include "combat/arena_panel.h"
#include "combat/boss_home_panel.h"
#include "combat/city_siege_panel.h"
#include "combat/combat_globals.h"
#include "combat/escort_panel.h"
#include "combat/fight_replay.h"
#include "combat/legend_tower_panel.h"
#include "combat/map_battle_panel.h"
#include "combat/realm_panel.h"
#include "combat/world_boss_panel.h"
#include "core/game_entry.h"
#include "core/global_objects.h"
#include "core/services/combat.h"

#include <utility>

namespace combat {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.
    reset_map_battle_panel();
    // The reset just called is also given as both functions of the owner record, here and for the
    // later panels, so there is a single way back to the starting state.
    core::register_global_owner({"map_battle_panel", reset_map_battle_panel, reset_map_battle_panel});
    core::register_entry_step(core::PanelSetup::map_battle, [] { map_battle_panel().setup(); });
    bind_map_battle_handlers();

    // Has to be a reference: the functions are written into core's own service object, and a copy
    // would take them and be thrown away.
    auto& map = core::combat_services().map_battle_panel;
    map.battle_state.set([] { return map_battle_panel().battle_state(); });
    map.is_requesting_fight.set([] { return map_battle_panel().is_requesting_fight(); });
    map.set_hero_name.set([] { map_battle_panel().set_hero_name(); });
    // The service carries a whole number and the panel is handed a double; the cast is exact up to
    // 2^53.
    map.set_hero_hp.set([](std::int64_t hp) { map_battle_panel().set_hero_hp(static_cast<double>(hp)); });
    map.set_battle_state.set([](int state) { map_battle_panel().set_battle_state(state); });
    map.set_hunting_start_time.set(
        [](const std::string& date_time) { map_battle_panel().set_hunting_start_time(date_time); });
    map.set_hunting_map.set([](std::int64_t hunted) { map_battle_panel().set_hunting_map(hunted); });
    map.set_idle_hours_cap.set([](std::int64_t hours) { map_battle_panel().set_idle_hours_cap(hours); });
    map.set_highest_open_map.set([](std::int64_t open) { map_battle_panel().set_highest_open_map(open); });
    map.tick_boss_picture.set([] { map_battle_panel().tick_boss_picture(); });
    // Read straight from the combat globals, while the setter of the same name goes through the
    // panel.
    map.idle_hours_cap.set([] { return combat_globals().idle_hours_cap; });

    // The shared replay of the activity fights; each panel adds its fight end
    // under its kind.
    reset_fight_replay();
    // Must come before any panel adds its fight end. The arena block and bind_world_boss_handlers
    // add theirs further down, and clearing after them would leave their replays without a
    // handler.
    clear_fight_end_handlers();
    core::register_global_owner({"fight_replay", reset_fight_replay, reset_fight_replay});
    bind_fight_replay_handlers();

    // One reset and one owner record cover both realm panels, but each has its own entry step.
    reset_realm_panels();
    core::register_global_owner({"realm_panels", reset_realm_panels, reset_realm_panels});
    core::register_entry_step(core::PanelSetup::illusion_realm, [] { illusion_realm_panel().setup(); });
    core::register_entry_step(core::PanelSetup::secret_realm, [] { secret_realm_panel().setup(); });
    bind_realm_handlers();
    auto& services = core::combat_services();
    // Pairs each service with the panel that answers it, so both realms get the same set of
    // functions. The braced list compiles only while both pairs have one type, which means the two
    // services must keep sharing a type.
    for (const auto& realm : {std::pair{&services.illusion_realm_panel, &illusion_realm_panel()},
                              std::pair{&services.secret_realm_panel, &secret_realm_panel()}}) {
        // Named variables, not a structured binding: clang before 16 cannot
        // capture a binding in a lambda.
        auto* const service = realm.first;
        auto* const panel = realm.second;
        // The pointer is captured by value, because the loop's variables are gone when these
        // functions are called. They rely on the panel staying at its address, so a reset must
        // assign into the panel, not replace the object.
        service->is_fighting.set([panel] { return panel->is_fighting(); });
        service->set_own_hp.set([panel](double hp) { panel->set_own_hp(hp); });
        service->set_floor.set([panel](std::int64_t passed) { panel->set_floor(passed); });
        service->set_avatar.set([panel](int picture) { panel->set_avatar(picture); });
        service->animate.set([panel] { panel->animate(); });
        // One slot serves reading and writing: board_mode stores the value only when set is true
        // and returns the total either way.
        service->board_maximum.set(
            [panel](std::int64_t value, bool set) { return panel->board_mode(value, set); });
    }

    reset_arena_panel();
    core::register_global_owner({"arena_panel", reset_arena_panel, reset_arena_panel});
    core::register_entry_step(core::PanelSetup::arena, [] { arena_panel().setup(); });
    bind_arena_handlers();
    core::combat_services().arena_panel.is_fighting.set([] { return arena_panel().is_fighting(); });
    // The kind is the key that links a finished replay to this handler. The arena's is added here,
    // the world boss's inside its bind function.
    set_fight_end_handler("竞技场", [](const FightResult& result) { arena_panel().on_fight_end(result); });

    reset_world_boss_panel();
    core::register_global_owner({"world_boss_panel", reset_world_boss_panel, reset_world_boss_panel});
    core::register_entry_step(core::PanelSetup::world_boss, [] { world_boss_panel().setup(); });
    bind_world_boss_handlers();
    auto& boss = services.world_boss_panel;
    // The panel is fetched at each call, not captured. reset_world_boss_panel assigns a fresh
    // panel into the same static object, so these functions see the new state without being set
    // again.
    boss.is_fighting.set([] { return world_boss_panel().is_fighting(); });
    boss.set_own_hp.set([](double hp) { world_boss_panel().set_own_hp(hp); });
    boss.set_avatar.set([](int picture) { world_boss_panel().set_avatar(picture); });
    boss.animate.set([] { world_boss_panel().animate(); });
    boss.board_maximum.set(
        [](std::int64_t value, bool set) { return world_boss_panel().board_mode(value, set); });

    reset_legend_tower_panel();
    core::register_global_owner({"legend_tower_panel", reset_legend_tower_panel, reset_legend_tower_panel});
    // Registered under LateSetup, where the other panels use PanelSetup.
    core::register_entry_step(core::LateSetup::legend_tower, [] { legend_tower_panel().setup(); });
    bind_legend_tower_handlers();
    auto& tower = services.legend_tower_panel;
    tower.is_fighting.set([] { return legend_tower_panel().is_fighting(); });
    tower.show_challenge_count.set(
        [](std::int64_t count) { legend_tower_panel().show_challenge_count(count); });

    reset_city_siege_panel();
    core::register_global_owner({"city_siege_panel", reset_city_siege_panel, reset_city_siege_panel});
    core::register_entry_step(core::PanelSetup::city_siege, [] { city_siege_panel().setup(); });
    bind_city_siege_handlers();
    services.city_siege_panel.is_fighting.set([] { return city_siege_panel().is_fighting(); });

    reset_escort_panel();
    core::register_global_owner({"escort_panel", reset_escort_panel, reset_escort_panel});
    core::register_entry_step(core::PanelSetup::escort, [] { escort_panel().setup(); });
    bind_escort_handlers();
    // No slot for the hero's HP is filled here, unlike for the world boss and the boss home.
    auto& escort = services.escort_panel;
    escort.is_fighting.set([] { return escort_panel().is_fighting(); });
    escort.set_avatar.set([](int picture) { escort_panel().set_avatar(picture); });
    escort.animate.set([] { escort_panel().animate(); });

    reset_boss_home_panel();
    core::register_global_owner({"boss_home_panel", reset_boss_home_panel, reset_boss_home_panel});
    core::register_entry_step(core::PanelSetup::boss_home, [] { boss_home_panel().setup(); });
    bind_boss_home_handlers();
    // The same slots as the world boss, except board_maximum, which is not filled here.
    auto& boss_home = services.boss_home_panel;
    boss_home.is_fighting.set([] { return boss_home_panel().is_fighting(); });
    boss_home.set_avatar.set([](int picture) { boss_home_panel().set_avatar(picture); });
    boss_home.set_own_hp.set([](double hp) { boss_home_panel().set_own_hp(hp); });
    boss_home.animate.set([] { boss_home_panel().animate(); });
}

} // namespace combat
