#pragma once
// The map battle panel: the board of map tiles on main page 2 (paged by 20),
// the boss page of the chosen map on main page 3 (the boss figure, title, HP
// bar and stats), and the hunting scene's hero. One long-lived object,
// `map_battle_panel()`, set up once when the game is entered; idle hunting,
// the map-boss fight and the scene's moves add their operations to it.

#include "combat/fight_flag.h"
#include "combat/hero_walker_sprite.h"
#include "combat/hp_bar_sprite.h"
#include "combat/map_tile.h"
#include "combat/monster_sprite.h"
#include "core/json_value.h"
#include "core/resource_pack.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace combat {

inline constexpr int kMapTiles = 20;

class MapBattlePanel {
public:
    // Page buttons, the 20 tiles and page 1, the boss and help objects, the
    // boss bar and the hero.
    void setup();
    // Clamped to 1 .. page count.
    void show_map_page(int page);
    // Maps up to user "map" + 1 open.
    void set_highest_open_map(std::int64_t map);
    std::int64_t selected_map() const { return m_selected_map_number; }
    // The boss page of the map, shown on main page 3; a number without a map
    // leaves it as it was.
    void show_map_boss(std::int64_t map);
    // Draws user "name" on the hero's plate; `hero_name` reads it there.
    void set_hero_name();
    // The hero's bar, full at hp.
    void set_hero_hp(double hp);
    int battle_state() const;

    // Idle hunting. The requests leave the state to the answer's "guaji".
    void start_hunting();
    void stop_hunting();
    // A text that is no date and time leaves no start: the clock counts
    // from 0.
    void set_hunting_start_time(std::string_view date_time);
    std::int64_t hunting_map() const { return m_hunting_map_number; }
    void set_hunting_map(std::int64_t map) { m_hunting_map_number = map; }
    // 0 idle, 1 hunting, 2 a map-boss replay; every call re-runs its branch.
    void set_battle_state(int state);
    void set_idle_hours_cap(std::int64_t hours);
    // The hunting clock in state 1, the next replay line in state 2.
    void tick_battle_timer();

    // The map-boss fight, replayed one line per tick of the battle clock.
    void challenge_map_boss();
    // True while the challenge's request waits; state 2 marks the replay.
    bool is_requesting_fight() const { return m_boss_request.raised(); }
    void finish_boss_fight();
    void sweep_map_boss();

    // The hunting scene, once a second while hunting.
    void tick_hunting_animation();
    // 1-based index of the figure nearest the hero, 0 when there is none.
    int nearest_monster() const;
    void on_hero_move_stopped(int object_id);
    // The next of the boss's four frames.
    void tick_boss_picture();
    void clear_boss_picture();
    void hover_map_tiles(int x, int y);
    void click_map_tile(int x, int y);
    void unselect_map_tiles();

    const std::array<MapTile, kMapTiles>& tiles() const { return m_tiles; }
    int current_page() const { return m_current_page; }
    int page_count() const { return m_page_count; }
    const std::vector<platform::Button>& page_buttons() const { return m_page_buttons; }
    std::int64_t highest_open_map() const { return m_highest_open_map; }
    const std::string& boss_title() const { return m_boss_title; }
    const HpBarSprite& boss_hp_bar() const { return m_boss_hp_bar; }
    HpBarSprite& boss_hp_bar() { return m_boss_hp_bar; }
    int boss_object() const { return m_boss_object; }
    int help_object() const { return m_help_object; }
    const std::array<core::PackImage, 4>& boss_frames() const { return m_boss_frames; }
    const std::vector<std::string>& monster_names() const { return m_monster_names; }
    // The name the fight lines give the hero: the one its plate shows.
    const std::string& hero_name() const { return m_hero.name().text(); }
    const HeroWalkerSprite& hero() const { return m_hero; }
    HeroWalkerSprite& hero() { return m_hero; }
    std::vector<MonsterSprite>& monsters() { return m_monsters; }
    std::int64_t hunting_seconds() const { return m_hunting_seconds; }
    const std::vector<std::string>& boss_fight_lines() const { return m_boss_fight_lines; }
    int boss_fight_index() const { return m_boss_fight_index; }
    double hero_hp() const { return m_hero_hp; }

private:
    int m_boss_object = 0;
    std::array<core::PackImage, 4> m_boss_frames;
    // Whether the boss object holds the four frames, shown in turn; none
    // until the first tick after the frames were loaded.
    std::optional<bool> m_boss_frames_on_figure;
    std::int64_t m_selected_map_number = 0;
    std::int64_t m_hunting_seconds = 0;
    std::optional<std::int64_t> m_hunting_start;
    std::int64_t m_highest_open_map = 0;
    std::array<MapTile, kMapTiles> m_tiles;
    std::int64_t m_hunting_map_number = 0;
    std::vector<std::string> m_boss_fight_lines;
    std::string m_boss_title;
    core::JsonValue m_boss_fight_answer;
    HpBarSprite m_boss_hp_bar;
    double m_hero_hp = 0;
    HeroWalkerSprite m_hero;
    std::vector<MonsterSprite> m_monsters;
    std::vector<std::string> m_monster_names;
    int m_boss_fight_index = 0;
    int m_help_object = 0;
    int m_current_page = 1;
    int m_page_count = 0;
    std::vector<platform::Button> m_page_buttons;
    FightFlag m_boss_request;
};

// Where a is seen from b (y grows downward): one of eight red arrows, then
// "(X:" + ax + ",Y:" + ay + ")".
std::string direction_text(int ax, int ay, int bx, int by);

// The map's "present" names, empty pieces left out.
std::vector<std::string> monster_names_of(const core::JsonValue& map);

MapBattlePanel& map_battle_panel();
// A fresh panel and fresh combat globals.
void reset_map_battle_panel();

// The main window's handlers of the board and the boss page.
void bind_map_battle_handlers();

} // namespace combat
