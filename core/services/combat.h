#pragma once
// What the combat subsystem (combat/) offers the rest of the client: the
// map battle state and its setters, the fight scenes' own-hero setters, the
// busy flags behind `is_fight_running`, the page animations and the board
// maxima of the ranking rows. combat/ sets these at start.

#include "core/services/service.h"

#include <cstdint>
#include <string>

namespace core {

struct CombatServices {
    struct MapBattlePanel {
        // 0 idle, 1 idle hunting, 2 a map-boss fight being replayed.
        Service<void(int state)> set_battle_state;
        Service<int()> battle_state;
        // True while a map-boss challenge's request waits for its answer.
        Service<bool()> is_requesting_fight;
        Service<void()> set_hero_name;
        Service<void(std::int64_t hp)> set_hero_hp;
        Service<void(const std::string& date_time)> set_hunting_start_time;
        Service<void(std::int64_t map)> set_hunting_map;
        Service<void(std::int64_t map)> set_highest_open_map;
        Service<void(std::int64_t hours)> set_idle_hours_cap;
        // Hours after which a running clock shows its full text (0: none).
        Service<std::int64_t()> idle_hours_cap;
        Service<void()> tick_boss_picture;
    } map_battle_panel;

    // The calls the activity panels with a fight scene share.
    struct FightPanel {
        // 1 while the panel's fight request, replay or sweep runs.
        Service<bool()> is_fighting;
        Service<void(double hp)> set_own_hp;
        Service<void(std::int64_t cleared_floor)> set_floor;
        Service<void(int picture)> set_avatar;
        Service<void()> animate;
        // The board maximum of the panel's ranking rows, stored first when
        // `set` is true.
        Service<std::int64_t(std::int64_t value, bool set)> board_maximum;
    };
    FightPanel arena_panel;
    FightPanel illusion_realm_panel;
    FightPanel escort_panel;
    FightPanel boss_home_panel;
    FightPanel city_siege_panel;
    FightPanel world_boss_panel;
    FightPanel secret_realm_panel;
    struct LegendTowerPanel : FightPanel {
        Service<void(std::int64_t count)> show_challenge_count;
    } legend_tower_panel;
};

CombatServices& combat_services();

} // namespace core
