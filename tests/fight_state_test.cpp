#include "core/fight_state.h"

#include <gtest/gtest.h>

namespace {

class FightState : public ::testing::Test {
protected:
    void TearDown() override { core::clear_fight_state_queries(); }
};

TEST_F(FightState, HuntingAloneIsNoFightButABossReplayOrABusyPanelIs) {
    struct Case {
        int battle_state;
        bool arena_busy;
        bool tower_busy;
        bool running;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, false, false, false}, {2, false, false, true},
        {1, true, false, true},   {0, false, true, true},
    };
    for (const auto& c : cases) {
        int asked = 0;
        core::set_battle_state_query([&] { return c.battle_state; });
        core::set_fight_busy_query(core::FightPanel::arena, [&] {
            ++asked;
            return c.arena_busy;
        });
        core::set_fight_busy_query(core::FightPanel::legend_tower, [&] {
            ++asked;
            return c.tower_busy;
        });
        EXPECT_EQ(core::is_fight_running(), c.running) << c.battle_state << c.arena_busy << c.tower_busy;
        EXPECT_EQ(asked, 2) << "every panel is asked every time";
    }
}

TEST_F(FightState, NoCombatPanelsMeansNoFight) {
    EXPECT_FALSE(core::is_fight_running());
    EXPECT_EQ(core::battle_state(), 0);
}

} // namespace
