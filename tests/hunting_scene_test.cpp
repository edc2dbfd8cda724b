// The hunting scene on the entered main window: figures spawned from the
// hunted map's names, the hero walking to the nearest, fighting it for two
// ticks and clearing it, the fight-log lines of each step, quiet mode, and
// the scene's two plain routines.
#include "combat/combat_globals.h"
#include "combat/map_battle_panel.h"
#include "core/display_scale.h"
#include "platform/controls.h"
#include "platform/random_source.h"
#include "platform/sprite_canvas.h"
#include "tests/support/map_battle_road.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using combat::HeroWalkerSprite;
using combat::map_battle_panel;

class HuntingScene : public test_support::MapBattleRoad {
protected:
    HuntingScene() : MapBattleRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Starts a hunt through a user answer, as the server would, with the fixed clock's time as its
    // start. The log is emptied afterwards, so tests count only lines written by their own ticks.
    void hunt(std::int64_t map = 3) {
        apply_user(R"({"guajitime":")" + local_text(kNow) + R"(","guajimap":)" + std::to_string(map) +
                   R"(,"guaji":1})");
        combat::combat_globals().battle_log_lines.clear();
    }
    // Builds a new wrapper around the same control on each call; objects made through one are
    // found through the next by their numbers.
    platform::SpriteCanvas scene() const { return platform::SpriteCanvas(main.control("动画框1")); }
    static std::vector<combat::MonsterSprite>& figures() { return map_battle_panel().monsters(); }
    static const std::vector<std::string>& log_lines() { return combat::combat_globals().battle_log_lines; }

    // A figure named "甲乙" whose centre is (x, y).
    void place_figure(int x, int y) const {
        // The centre depends on the size of the drawn label, so a probe at (0, 0) measures it
        // first. If its centre were (30, 10), a figure wanted at (100, 80) would be placed at (70,
        // 70). The probe is removed again so that it leaves nothing on the canvas.
        combat::MonsterSprite probe;
        probe.create(scene());
        probe.set_label("甲乙", 0, 0);
        const int dx = probe.centre_x();
        const int dy = probe.centre_y();
        probe.remove();
        combat::MonsterSprite figure;
        figure.create(scene());
        figure.set_label("甲乙", x - dx, y - dy);
        figures().push_back(figure);
    }
    // Removes the sprites from the canvas before emptying the list, because the list holds the
    // objects needed to do so.
    void clear_figures() const {
        for (auto& figure : figures()) {
            figure.remove();
        }
        figures().clear();
    }
};

TEST_F(HuntingScene, FiguresSpawnTheHeroWalksToTheNearestFightsTwoTicksAndClearsIt) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    hunt(3);
    const auto& panel = map_battle_panel();
    const auto& names = panel.monster_names();
    // Each seed gives its own number and places of figures, and the trace names the seed that
    // failed, so that round can be replayed.
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        clear_figures();
        platform::seed_random(static_cast<std::uint64_t>(seed));
        // The round before may have left the hero walking to a figure that is now gone; only a
        // searching hero picks a new target.
        map_battle_panel().hero().update_state(HeroWalkerSprite::searching);
        combat::combat_globals().battle_log_lines.clear();
        // Where the hero stands while searching: once it walks, its place
        // moves on with the clock.
        const int hero_x = panel.hero().centre_x();
        const int hero_y = panel.hero().centre_y();

        tick("时钟_地图");
        const std::size_t spawned = figures().size();
        EXPECT_GE(spawned, 5u);
        EXPECT_LE(spawned, 8u);
        for (const auto& figure : figures()) {
            EXPECT_NE(std::find(names.begin(), names.end(), figure.label()), names.end()) << figure.label();
            const auto plate = scene().object_state(figure.plate_object());
            ASSERT_TRUE(plate);
            // The margins grow with the display scale. The right one is twice as wide as the
            // others, since left is the plate's left edge and the plate still needs room.
            EXPECT_GE(plate->left, core::dpi_scale(50));
            EXPECT_LE(plate->left, scene().width() - core::dpi_scale(100));
            EXPECT_GE(plate->top, core::dpi_scale(50));
            EXPECT_LE(plate->top, scene().height() - core::dpi_scale(50));
        }

        // The first tick approaches the figure nearest to where the hero
        // stood (it walks on meanwhile, and may have arrived on a slow run).
        const int target = panel.hero().target();
        // Works out the expected target independently of the panel. Figures are numbered from 1
        // and 0 means none, hence the "- 1" when the list is indexed further down.
        int nearest = 0;
        long long nearest_distance = 0;
        for (std::size_t i = 0; i < figures().size(); ++i) {
            // Distance is counted in steps along the axes, not as a straight line: 30 across and
            // 40 down make 70, not 50.
            const long long d = std::llabs(static_cast<long long>(hero_x) - figures()[i].centre_x()) +
                                std::llabs(static_cast<long long>(hero_y) - figures()[i].centre_y());
            // A figure on the hero's own spot gives way to any other.
            if (nearest == 0 || d < nearest_distance || nearest_distance == 0) {
                nearest = static_cast<int>(i) + 1;
                nearest_distance = d;
            }
        }
        EXPECT_EQ(target, nearest);
        EXPECT_EQ(panel.hero().state(), HeroWalkerSprite::walking);
        const auto& figure = figures()[static_cast<std::size_t>(target - 1)];
        // Has to be an ASSERT, because the next check reads the first line.
        ASSERT_EQ(log_lines().size(), 1u);
        EXPECT_NE(
            log_lines()[0].find("<黄>" + figure.label() + "<白> 出现在 " +
                                combat::direction_text(figure.centre_x(), figure.centre_y(), hero_x, hero_y) +
                                "，接近目标..."),
            std::string::npos)
            << log_lines()[0];
        // Copied now because `figure` refers into the list, and the second fighting tick takes
        // this entry out; the reference must not be used after that.
        const int slain_plate = figure.plate_object();
        const std::string slain_name = figure.label();

        // Other objects' moves are not the hero's arrival.
        move_stopped(figure.name().copies()[0]);
        EXPECT_EQ(panel.hero().state(), HeroWalkerSprite::walking);
        // Puts the hero's object where it already is and then reports its stop by hand, so the
        // arrival does not depend on how long the walk would take.
        scene().move_object(panel.hero().figure_object(), scene().object_left(panel.hero().figure_object()),
                            scene().object_top(panel.hero().figure_object()));
        move_stopped(panel.hero().figure_object());
        EXPECT_EQ(panel.hero().state(), HeroWalkerSprite::fighting);

        tick("时钟_地图");
        EXPECT_EQ(panel.hero().state(), HeroWalkerSprite::fighting);
        EXPECT_NE(log_lines().back().find("正在战斗中..."), std::string::npos);
        // The first tick of the fight only writes its line; the figure goes on the second.
        EXPECT_EQ(figures().size(), spawned);

        tick("时钟_地图");
        EXPECT_NE(log_lines().back().find("<黄>" + slain_name + "<白> 死亡，清理战场，继续探索..."),
                  std::string::npos);
        EXPECT_EQ(panel.hero().state(), HeroWalkerSprite::searching);
        EXPECT_FALSE(scene().object_exists(slain_plate));
        EXPECT_EQ(figures().size(), spawned - 1);
        // Five spawned figures leave four, and with fewer than five the next tick brings new ones
        // first, so the walk to the next figure is checked only for larger groups.
        if (spawned - 1 < 5) {
            continue;
        }
        tick("时钟_地图");
        EXPECT_EQ(panel.hero().state(), HeroWalkerSprite::walking) << "off to the next";
    }
}

// Four is the largest number that still gets new figures. The 5 to 8 newcomers join the four,
// which gives 9 to 12.
TEST_F(HuntingScene, FourFiguresLeftGetFiveToEightMore) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    hunt(3);
    for (int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        clear_figures();
        for (int i = 0; i < 4; ++i) {
            place_figure(100 + 40 * i, 80);
        }
        // Seeded after the figures are placed, right before the tick that draws, so each round
        // starts from a known point in the sequence.
        platform::seed_random(static_cast<std::uint64_t>(seed));
        tick("时钟_地图");
        EXPECT_GE(figures().size(), 9u);
        EXPECT_LE(figures().size(), 12u);
        tick("时钟_地图");
        EXPECT_GE(figures().size(), 9u) << "five or more are left alone";
    }
}

TEST_F(HuntingScene, QuietModeWritesNoLineButStillClearsFigures) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    hunt(3);
    // Set before the first tick, so even the line about the approached figure has to be missing.
    main.check_box("选择框_设置安静模式").set_checked(true);
    tick("时钟_地图");
    const std::size_t spawned = figures().size();
    const auto& hero = map_battle_panel().hero();
    ASSERT_EQ(hero.state(), HeroWalkerSprite::walking);
    scene().move_object(hero.figure_object(), scene().object_left(hero.figure_object()),
                        scene().object_top(hero.figure_object()));
    move_stopped(hero.figure_object());
    tick("时钟_地图");
    tick("时钟_地图");
    // The same arrival and two fighting ticks as in the normal mode; only the writing is left out.
    EXPECT_EQ(figures().size(), spawned - 1);
    EXPECT_TRUE(log_lines().empty());
    // The approached figure's name is recorded even when no line is written about it.
    EXPECT_EQ(combat::combat_globals().approached_monster_name.empty(), false);
}

TEST_F(HuntingScene, AMapWithoutMonsterNamesEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    hunt(0); // no map 0: no names
    ASSERT_TRUE(map_battle_panel().monster_names().empty());
    // The test support throws ProgramEnd where the program would end, so the exit code, the
    // message and the clock can still be checked. If tick() returns normally, the ADD_FAILURE
    // reports it.
    try {
        tick("时钟_地图");
        ADD_FAILURE() << "the program goes on";
    } catch (const test_support::ProgramEnd& end) {
        EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(plain_boxes, std::vector<std::string>{"预载入地图数据发生致命错误，请重新登录。"});
    // A period of 0 means the clock has been stopped, so no further tick can run into the same
    // error.
    EXPECT_EQ(period("时钟_地图"), 0);
}

TEST_F(HuntingScene, NearestFigureByStepsAlongTheAxes) {
    ASSERT_NO_FATAL_FAILURE(enter(3));
    // No hunt is started and no clock is ticked here, so the hero's centre can be read once and
    // used for all cases.
    const auto& hero = map_battle_panel().hero();
    const int hx = hero.centre_x();
    const int hy = hero.centre_y();
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> offsets; // figure centres from the hero's
        int nearest;
    };
    // In the tie both figures are 30 steps away, and only a strictly smaller distance replaces the
    // first. In the last case the distances are 0, 200 and 5: 0 is taken first, 200 replaces it
    // because 0 gives way to any other, and 5 then beats 200.
    const Case cases[] = {
        {"none", {}, 0},
        {"a tie keeps the earlier", {{30, 0}, {-10, -20}}, 1},
        {"the nearer later one", {{50, 0}, {20, 10}, {-5, -5}}, 3},
        {"one on the hero's centre gives way to any", {{0, 0}, {300, 40}}, 2},
        {"one on the hero's centre alone", {{0, 0}}, 1},
        {"a later figure takes over from one on the centre, then a nearer one",
         {{0, 0}, {200, 0}, {5, 0}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_figures();
        for (const auto& [dx, dy] : c.offsets) {
            place_figure(hx + dx, hy + dy);
        }
        EXPECT_EQ(map_battle_panel().nearest_monster(), c.nearest);
    }
    clear_figures();
}

TEST(DirectionText, EightArrowsAndThePlace) {
    struct Case {
        int ax, ay;
        const char* arrow;
    };
    // The arrow points from the second place, here (100, 100), to the first. Y grows downwards, so
    // (100, 50) lies above and gives "↑". Two equal places also give "↑".
    const Case cases[] = {
        {100, 50, "↑"}, {150, 50, "↗"}, {150, 100, "→"}, {150, 150, "↘"}, {100, 150, "↓"},
        {50, 150, "↙"}, {50, 100, "←"}, {50, 50, "↖"},   {100, 100, "↑"},
    };
    for (const Case& c : cases) {
        // The numbers in the text are the first place's own coordinates, not the offset: (150, 50)
        // reads "(X:150,Y:50)".
        EXPECT_EQ(combat::direction_text(c.ax, c.ay, 100, 100), std::string("<红>") + c.arrow +
                                                                    "<黄>(X:" + std::to_string(c.ax) +
                                                                    ",Y:" + std::to_string(c.ay) + ")<白>")
            << c.ax << "," << c.ay;
    }
}

TEST(RandomSource, DrawsStayInTheirRangeAndASeedReplaysThem) {
    // Both bounds belong to the range. The pairs include a single value and a range that crosses
    // zero.
    const std::pair<int, int> ranges[] = {{5, 8}, {0, 0}, {-3, 3}, {50, 635}};
    for (const auto& [low, high] : ranges) {
        bool low_seen = false;
        bool high_seen = false;
        for (int i = 0; i < 2000; ++i) {
            const int n = platform::random_int(low, high);
            ASSERT_GE(n, low);
            ASSERT_LE(n, high);
            low_seen = low_seen || n == low;
            high_seen = high_seen || n == high;
        }
        // With at most 20 values, 2000 draws practically cannot miss a bound. The range 50 to 635
        // has 586 values and could miss one by chance, so it is left out.
        if (high - low < 20) {
            EXPECT_TRUE(low_seen && high_seen) << low << ".." << high << ": both bounds are drawn";
        }
    }
    // Bounds in the wrong order give the lower argument back, here 9.
    EXPECT_EQ(platform::random_int(9, 2), 9);
    platform::seed_random(7);
    std::vector<int> first;
    for (int i = 0; i < 10; ++i) {
        first.push_back(platform::random_int(0, 1000));
    }
    platform::seed_random(7);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(platform::random_int(0, 1000), first[static_cast<std::size_t>(i)]);
    }
}

} // namespace
