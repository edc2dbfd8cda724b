#pragma once
// The world boss (main page 22): one boss every player of the server fights,
// its level and remaining HP, the top-10 damage list and a reward board, on
// the realm pages' layout. "自动" repeats the challenge, up to the number of
// fights typed beside it.

#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "combat/realm_scene.h"
#include "core/board_cache.h"

#include <cstdint>

namespace combat {

class WorldBossPanel : public RealmScene {
public:
    void setup();
    // The bar's value; its maximum stays.
    void set_boss_hp(double hp);
    void set_boss_max_hp(double hp);
    void set_boss_level(std::int64_t level);
    void set_boss_picture(std::int64_t monster) { set_figure_picture(monster); }
    void animate();

    // The challenge with its one retry per click and its repeats, run as one
    // loop; `is_fighting` stays raised through the waits between tries.
    void fight();
    void reset_challenge_count();
    void on_fight_end(const FightResult& result);
    void load();
    void load_reward_list();
    // The entry button: the level gate, the page, the load and the rewards.
    void open();
    // The challenge button.
    void on_challenge_click();

    std::int64_t boss_level() const { return m_boss_level; }
    bool is_fighting() const { return m_fight.raised(); }
    std::int64_t challenge_count() const { return m_challenge_count; }
    const core::BoardCache& load_board() const { return m_boards[0]; }
    const core::BoardCache& reward_board() const { return m_boards[1]; }

private:
    std::int64_t m_boss_level = 0;
    core::BoardCache m_boards[2];
    FightFlag m_fight;
    std::int64_t m_challenge_count = 0;
    // Set while the replay starts; a fight end heard then asks the running
    // loop for the next try instead of nesting another.
    bool m_in_start = false;
    bool m_again = false;
};

WorldBossPanel& world_boss_panel();
void reset_world_boss_panel();
// The boss frame shown last, 1 to 4 (0 at start).
int& world_boss_frame();

void bind_world_boss_handlers();

} // namespace combat
