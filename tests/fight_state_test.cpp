/*
 * Pins how core::is_fight_running sums up the hooks of core::combat_services: the first test sets
 * them all and lets one after another signal a fight, the second sets none and expects no fight
 * and battle state 0.
 */
#include "core/fight_state.h"

#include "core/services/combat.h"

#include <gtest/gtest.h>

namespace {

class FightState : public ::testing::Test {
protected:
    // The hooks are global and capture loop locals by reference, so none may stay behind for the
    // next test, which counts on unset hooks.
    void TearDown() override { core::reset_services(); }
};

TEST_F(FightState, HuntingAloneIsNoFightButABossChallengeOrABusyPanelIs) {
    struct Case {
        int battle_state;
        bool boss_requested; // a map-boss challenge waits for its answer
        bool arena_busy;
        bool tower_busy;
        bool running;
    };
    const Case cases[] = {
        {0, false, false, false, false}, {1, false, false, false, false}, {2, false, false, false, true},
        {1, true, false, false, true},   {1, false, true, false, true},   {0, false, false, true, true},
    };
    for (const auto& c : cases) {
        int asked = 0;
        auto& combat = core::combat_services();
        combat.map_battle_panel.battle_state.set([&] { return c.battle_state; });
        combat.map_battle_panel.is_requesting_fight.set([&] { return c.boss_requested; });
        combat.arena_panel.is_fighting.set([&] {
            ++asked;
            return c.arena_busy;
        });
        combat.legend_tower_panel.is_fighting.set([&] {
            ++asked;
            return c.tower_busy;
        });
        EXPECT_EQ(core::is_fight_running(), c.running)
            << c.battle_state << c.boss_requested << c.arena_busy << c.tower_busy;
        // In the third row battle state 2 already decides the result, yet both counting panels
        // must still be asked, so a short-circuiting || would fail here.
        EXPECT_EQ(asked, 2) << "every panel is asked every time";
    }
}

TEST_F(FightState, NoCombatPanelsMeansNoFight) {
    EXPECT_FALSE(core::is_fight_running());
    EXPECT_EQ(core::battle_state(), 0);
}

} // namespace
