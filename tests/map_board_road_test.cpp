// The map board and the boss page on the entered main window, against the
// demo world (21 maps): the board's pages and locks, the pointer over and
// clicks on its tiles, the boss page of a chosen map with its animation, and
// the buttons that move between the two pages.
#include "combat/combat_globals.h"
#include "combat/map_battle_panel.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/picture_decoder.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSize>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::wait_until;

using combat::map_battle_panel;

// Enters the demo world and drives the map board and the boss page with mouse events on their
// canvases, button clicks and direct calls on the panel. Outcomes are read from the panel, from
// the objects on the canvases and from the shared combat globals. Tests set hang_up_state there by
// hand: 0 is idle, 1 hunting, 2 a map boss fight, and it decides what clicks and page changes may
// do. The canvas handles are bound in enter(), so it has to run before board or boss_canvas is
// used. Waits go through wait_until, during which the window's timers keep ticking.
void wait_for(int ms) {
    QElapsedTimer clock;
    clock.start();
    wait_until([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

class MapBoardRoad : public test_support::MainWindowRoad {
protected:
    MapBoardRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void enter() {
        // A failed entry returns here, before the canvases are bound to controls that may not
        // exist. The macro leaves only this function, which is why the tests wrap their own call
        // to enter() in it too.
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        board = platform::SpriteCanvas(main.control("动画框_地图"));
        boss_canvas = platform::SpriteCanvas(main.control("动画框_BOSS图片"));
    }

    // The pointer over the board, as the canvas receives it.
    void pointer(QEvent::Type type, int x, int y) const {
        // The coordinates are widget pixels, so callers scale them first. As in Qt's own events, a
        // release no longer lists the button as held and a move names none. sendEvent delivers at
        // once, so the effect can be checked on the next line.
        QWidget* widget = board.widget();
        ASSERT_NE(widget, nullptr);
        const QPointF local(x, y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, widget->mapToGlobal(local), button,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    void click_board(int x, int y) const {
        pointer(QEvent::MouseButtonPress, x, y);
        pointer(QEvent::MouseButtonRelease, x, y);
    }
    // The middle of tile k (1 to 20).
    static std::pair<int, int> tile_centre(int k) {
        // Tiles stand in rows of four, 180 apart across and 85 down. Tile 6 has r = 5 / 4 + 1 = 2
        // and c = 5 % 4 + 1 = 2, so at scale 100 its corner is 195,98 and its middle 275,133.
        // Corner and half size are scaled separately and then added.
        const int r = (k - 1) / 4 + 1;
        const int c = (k - 1) % 4 + 1;
        return {core::dpi_scale(c * 180 - 165) + core::dpi_scale(80),
                core::dpi_scale(r * 85 - 72) + core::dpi_scale(35)};
    }
    // Hands a user section straight to the character service, so a test can change single fields
    // such as "map" without a request.
    void apply_user(const char* section) const {
        core::character_services().apply_user_section(test_support::json(section));
    }
    void click_main(const char* name) const { click(main.control(name)); }
    int page() const { return main.page_container("选择夹1").current_page(); }

    platform::SpriteCanvas board;
    platform::SpriteCanvas boss_canvas;
};

TEST_F(MapBoardRoad, TwentyOneMapsMakeTwoPagesAndTheSecondShowsOneTile) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // The numbers below rest on this count: 20 tiles fill the first page and one map is left for
    // the second.
    ASSERT_EQ(core::core_data_tables().map_table.count(), 21);
    click_main("按钮_地图");
    EXPECT_EQ(page(), 2);

    const auto& panel = map_battle_panel();
    EXPECT_EQ(panel.page_count(), 2);
    ASSERT_EQ(panel.page_buttons().size(), 2u);
    // Button 9 serves only as the pattern: it stays hidden, while the visible page buttons take
    // its top and width. They start at 15 and stand 45 apart, so the second is at 60 before
    // scaling.
    const platform::Button template_button = main.button("按钮9");
    EXPECT_FALSE(template_button.visible());
    for (std::size_t i = 0; i < 2; ++i) {
        const platform::Button copy = panel.page_buttons()[i];
        EXPECT_TRUE(copy.visible());
        EXPECT_EQ(copy.caption(), std::to_string(i + 1));
        EXPECT_EQ(copy.left(), core::dpi_scale(static_cast<int>(i) * 45 + 15));
        EXPECT_EQ(copy.top(), template_button.top());
        EXPECT_EQ(copy.width(), template_button.width());
    }
    for (int k = 1; k <= 20; ++k) {
        // Maps count from 1 and tiles() from 0, hence k - 1 throughout.
        const combat::MapTile& tile = panel.tiles()[k - 1];
        EXPECT_TRUE(tile.visible()) << k;
        EXPECT_TRUE(board.object_visible(tile.object())) << k;
        EXPECT_EQ(tile.text(), std::to_string(k));
    }

    click(panel.page_buttons()[1]);
    EXPECT_EQ(panel.current_page(), 2);
    EXPECT_FALSE(panel.page_buttons()[1].disabled()) << "enabled again after the change";
    EXPECT_TRUE(panel.tiles()[0].visible());
    // The same tiles serve each page: the first one now carries (2 - 1) * 20 + 1 = 21.
    EXPECT_EQ(panel.tiles()[0].text(), "21");
    // The panel's own flag and the canvas object are checked separately, since a tile hidden in
    // only one of them would still be drawn or still be taken as shown.
    for (int k = 2; k <= 20; ++k) {
        EXPECT_FALSE(panel.tiles()[k - 1].visible()) << k;
        EXPECT_FALSE(board.object_visible(panel.tiles()[k - 1].object())) << k;
    }

    // While a map-boss fight replays, the page buttons refuse.
    combat::combat_globals().hang_up_state = 2;
    click(panel.page_buttons()[0]);
    EXPECT_EQ(panel.current_page(), 2);
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
    // The same button works again once the fight is over, so the refusal leaves nothing locked
    // behind.
    combat::combat_globals().hang_up_state = 0;
    click(panel.page_buttons()[0]);
    EXPECT_EQ(panel.current_page(), 1);
}

TEST_F(MapBoardRoad, TilesOpenUpToTheMapAfterTheHighestCleared) {
    // A role record without "map": no user section has opened a map yet.
    server.on_action_once("user", "load",
                          R"({"b": 1, "t": "", "user": {"id": 1001, "name": "甲", "job": 1}})");
    // The scripted record must be in place before entry, because the role is loaded on the way in.
    ASSERT_NO_FATAL_FAILURE(enter());
    click_main("按钮_地图");
    auto& panel = map_battle_panel();
    for (const auto& tile : panel.tiles()) {
        EXPECT_TRUE(tile.locked()) << tile.id();
    }

    // "map" is the highest cleared map and opens one more: with 4, tiles 1 to 5 are open and 6 to
    // 20 locked.
    apply_user(R"({"map": 4})");
    EXPECT_EQ(panel.highest_open_map(), 5);
    for (int k = 1; k <= 20; ++k) {
        EXPECT_EQ(panel.tiles()[k - 1].locked(), k > 5) << k;
    }

    // The pointer lights a locked tile's hover flag, the locked picture stays,
    // and a click on it does nothing.
    const auto [x6, y6] = tile_centre(6);
    // Tile 6 is the first locked one; index 4 is the open tile to its left, which must not light
    // up with it.
    pointer(QEvent::MouseMove, x6, y6);
    EXPECT_TRUE(panel.tiles()[5].hovered());
    EXPECT_FALSE(panel.tiles()[4].hovered());
    // The width is kept to notice after the click whether the object was given another picture.
    const int locked_width = board.object_width(panel.tiles()[5].object());
    click_board(x6, y6);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(panel.selected_map(), 0);
    EXPECT_FALSE(panel.tiles()[5].hovered()) << "a click clears every hover";
    EXPECT_EQ(board.object_width(panel.tiles()[5].object()), locked_width);

    // The borders of an open tile belong to no tile.
    const int left = core::dpi_scale(15);
    // Corner of tile 1 from the formula in tile_centre: 180 - 165 = 15 across and 85 - 72 = 13
    // down. The four points lie on its left, right, top and bottom edge; the tile measures 160 by
    // 70.
    const int top = core::dpi_scale(13);
    const std::pair<int, int> borders[] = {{left, top + 10},
                                           {left + core::dpi_scale(160), top + 10},
                                           {left + 10, top},
                                           {left + 10, top + core::dpi_scale(70)}};
    for (const auto& [x, y] : borders) {
        click_board(x, y);
        EXPECT_EQ(page(), 2) << x << "," << y;
        EXPECT_EQ(combat::combat_globals().selected_map_tile, 0);
    }
    // One pixel inside the corner is enough to open map 1, so the hit area begins right behind the
    // border.
    click_board(left + 1, top + 1);
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(combat::combat_globals().selected_map_tile, 1);
    EXPECT_EQ(panel.selected_map(), 1);
    // Before the first map is cleared the boss page shows its guide.
    apply_user(R"({"map": 0})");
    // The map is shown again after the change so that the page is built with "map" at 0.
    panel.show_map_boss(1);
    EXPECT_TRUE(boss_canvas.object_visible(panel.help_object()));
    EXPECT_EQ(boss_canvas.object_state(panel.help_object())->tag, "help");
}

TEST_F(MapBoardRoad, ChoosingAMapShowsItsBossPageAndReturnGoesBack) {
    ASSERT_NO_FATAL_FAILURE(enter());
    click_main("按钮_地图");
    auto& panel = map_battle_panel();
    const auto [x, y] = tile_centre(3);
    click_board(x, y);
    ASSERT_EQ(page(), 3);
    EXPECT_EQ(panel.selected_map(), 3);
    // Both buttons carry the number of the chosen map as tag text, so a stale tag would make them
    // name another map than the page shows.
    EXPECT_EQ(main.button("按钮_开始挂机").tag(), "3");
    EXPECT_EQ(main.button("按钮_挑战BOSS").tag(), "3");
    EXPECT_FALSE(boss_canvas.object_visible(panel.help_object())) << "the demo role has cleared maps";

    const auto& tables = core::core_data_tables();
    // The map's "boss" field is the number of its row in the monster table. Expected texts are
    // built from these loaded tables, so the test does not depend on the figures of one boss.
    const core::JsonValue boss = tables.monster_table.element(
        static_cast<std::int32_t>(tables.map_table.element(3).member("boss").as_int64()));
    const auto n = [&boss](const char* key) { return platform::int64_to_text(boss.member(key).as_int64()); };
    EXPECT_EQ(panel.boss_title(), "<黄>" + boss.member("name").as_text() + "<品5>(Lv." + n("lvl") + ")<白>");
    const std::pair<const char*, std::string> labels[] = {
        {"标签_属性_boss气血", "气血：" + n("zhp")},
        {"标签_属性_boss法力", "法力：" + n("zmp")},
        {"标签_属性_boss等级", "等级：" + n("lvl")},
        {"标签_属性_boss转生", "转生：" + n("met")},
        {"标签_属性_boss攻击", "攻击：" + n("za1") + " - " + n("za2")},
        {"标签_属性_boss魔法", "魔法：" + n("zb1") + " - " + n("zb2")},
        {"标签_属性_boss道术", "道术：" + n("zc1") + " - " + n("zc2")},
        {"标签_属性_boss防御", "防御：" + n("zd1") + " - " + n("zd2")},
        {"标签_属性_boss魔防", "魔防：" + n("ze1") + " - " + n("ze2")},
        {"标签_属性_boss幸运", "幸运：" + n("zf1")},
    };
    for (const auto& [name, caption] : labels) {
        EXPECT_EQ(label(name), caption);
    }
    const combat::HpBarSprite& bar = panel.boss_hp_bar();
    // Outside a fight the bar starts full, with the boss's "zhp" as both maximum and current
    // value; the text therefore shows the same number twice.
    EXPECT_EQ(bar.max(), static_cast<double>(boss.member("zhp").as_int64()));
    EXPECT_EQ(bar.current(), bar.max());
    EXPECT_EQ(boss_canvas.object_state(bar.bar_objects()[0])->zoom_x, 1000) << "a full bar";
    EXPECT_EQ(boss_canvas.object_state(bar.text_objects()[6])->text, n("zhp") + "/" + n("zhp"));

    // While hunting, "返回" refuses; idle, it goes back and empties the figure.
    combat::combat_globals().hang_up_state = 1;
    click_main("按钮6");
    EXPECT_EQ(page(), 3);
    EXPECT_NE(core::message_log_text().find("<黄>请先停止战斗再返回地图！"), std::string::npos);
    combat::combat_globals().hang_up_state = 0;
    // Waits until the timer has put up a first frame. Without it the width of 0 checked below
    // could come from a figure that was never drawn.
    ASSERT_TRUE(wait_until([&] { return combat::combat_globals().map_boss_frame != 0; }));
    click_main("按钮6");
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(boss_canvas.object_width(panel.boss_object()), 0);
}

TEST_F(MapBoardRoad, BossFigureStepsThroughItsFramesOnlyOnTheBossPage) {
    ASSERT_NO_FATAL_FAILURE(enter());
    EXPECT_EQ(main.timer("时钟_boss动画").period(), 200);
    click_main("按钮_地图");
    auto& panel = map_battle_panel();
    const auto [x, y] = tile_centre(2);
    click_board(x, y);
    ASSERT_EQ(page(), 3);

    // Five frames in turn, each drawn at its own offset.
    std::vector<int> seen;
    // The frame number is polled and noted only when it changes, so several polls within one tick
    // count once. Frames count from 1, with 0 for none yet, hence the index frame - 1. Five frames
    // at 200 ms take about a second, well within the limit of 5000 ms.
    ASSERT_TRUE(wait_until(
        [&] {
            const int frame = combat::combat_globals().map_boss_frame;
            if (frame != 0 && (seen.empty() || seen.back() != frame)) {
                seen.push_back(frame);
                const core::PackImage& picture = panel.boss_frames()[static_cast<std::size_t>(frame - 1)];
                EXPECT_EQ(boss_canvas.object_left(panel.boss_object()), picture.x + core::dpi_scale(90));
                EXPECT_EQ(boss_canvas.object_top(panel.boss_object()), picture.y + core::dpi_scale(130));
                EXPECT_TRUE(boss_canvas.object_visible(panel.boss_object()));
            }
            return seen.size() >= 5;
        },
        5000));
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Four pictures in a ring: 1, 2 and 3 are followed by the next number, and 4 % 4 + 1 gives
        // 1 again. Five noted frames are sure to include that wrap.
        EXPECT_EQ(seen[i], seen[i - 1] % 4 + 1);
    }

    click_main("按钮6");
    ASSERT_EQ(page(), 2);
    const int frame = combat::combat_globals().map_boss_frame;
    // Long enough for three ticks of 200 ms but shorter than the 800 ms of a full round, so a
    // figure still stepping would not be back on the same number.
    wait_for(700);
    EXPECT_EQ(combat::combat_globals().map_boss_frame, frame) << "no tick off the boss page";
}

TEST_F(MapBoardRoad, BossFigureDecodesEachFrameOncePerBoss) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto& panel = map_battle_panel();
    click_main("按钮_地图");
    // Each tick shows its frame's picture at its frame's offset, and the
    // four pictures of one boss are decoded once however long it stands.
    const auto steps_through = [&](const char* which) {
        SCOPED_TRACE(which);
        std::vector<QSize> sizes;
        // Decodes the pictures once in the test itself to learn their sizes; each must hold a
        // single image.
        for (const core::PackImage& picture : panel.boss_frames()) {
            const auto frames = platform::decode_picture(picture.bytes);
            ASSERT_EQ(frames.size(), 1u);
            sizes.push_back(frames.front().image.size());
        }
        // Read after the test's own decoding, so that only the panel's work counts.
        const std::uint64_t decoded = platform::pictures_decoded();
        // Twelve direct ticks are three rounds of the four frames. Decoding on every tick would
        // give 12, far over the limit of 4.
        for (int tick = 0; tick < 12; ++tick) {
            panel.tick_boss_picture();
            const int frame = combat::combat_globals().map_boss_frame;
            const core::PackImage& picture = panel.boss_frames()[static_cast<std::size_t>(frame - 1)];
            const auto state = boss_canvas.object_state(panel.boss_object());
            // Ends only this lambda on failure; the test body itself would go on.
            ASSERT_TRUE(state);
            EXPECT_EQ(state->left, picture.x + core::dpi_scale(90));
            EXPECT_EQ(state->top, picture.y + core::dpi_scale(130));
            EXPECT_EQ(QSize(state->width, state->height), sizes[static_cast<std::size_t>(frame - 1)]);
            EXPECT_TRUE(state->visible);
            // The panel moves the figure by changing pictures, so the canvas must not run an
            // animation of its own on the object.
            EXPECT_FALSE(state->animating);
        }
        EXPECT_LE(platform::pictures_decoded() - decoded, 4u);
    };
    const auto [x2, y2] = tile_centre(2);
    click_board(x2, y2);
    ASSERT_EQ(page(), 3);
    steps_through("the first boss");

    // Another map's boss brings its own frames; "返回" empties the figure,
    // and the same boss shown again decodes its frames again.
    click_main("按钮6");
    click_main("按钮_地图");
    const auto [x3, y3] = tile_centre(3);
    click_board(x3, y3);
    ASSERT_EQ(page(), 3);
    steps_through("the second boss");
    click_main("按钮6");
    EXPECT_EQ(boss_canvas.object_width(panel.boss_object()), 0);
    click_main("按钮_地图");
    click_board(x3, y3);
    // The figure was emptied in between, so decoding again is allowed, but again at most once per
    // frame.
    steps_through("the second boss again");
}

TEST_F(MapBoardRoad, MapButtonFollowsTheHuntAndANumberWithoutMapChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto& panel = map_battle_panel();
    click_main("按钮_地图");
    EXPECT_EQ(page(), 2);
    const auto [x, y] = tile_centre(4);
    click_board(x, y);
    ASSERT_EQ(page(), 3);
    const std::string title = panel.boss_title();
    // Moves off the boss page, so that the page number after the next click tells whether the
    // button led anywhere.
    core::show_main_tab(0);

    // Hunting on a map the record does not name (user "guajimap" 0): the
    // boss page stays as it was, and the program goes on.
    combat::combat_globals().hang_up_state = 1;
    click_main("按钮_地图");
    EXPECT_EQ(page(), 0);
    // Map 4 is still the one chosen before: a hunt without a map number must not replace the
    // selection or the title.
    EXPECT_EQ(panel.selected_map(), 4);
    EXPECT_EQ(panel.boss_title(), title);

    // With a map on record the button goes straight to that map's boss page, 3, and not to the
    // board on page 2.
    apply_user(R"({"guajimap": 2})");
    click_main("按钮_地图");
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(panel.selected_map(), 2);

    // During a boss fight the button shows the fought map again.
    combat::combat_globals().hang_up_state = 2;
    core::show_main_tab(0);
    click_main("按钮_地图");
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(panel.selected_map(), 2);
    combat::combat_globals().hang_up_state = 0;
}

TEST_F(MapBoardRoad, PageNumbersOutsideTheBoardShowItsFirstOrLastPage) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto& panel = map_battle_panel();
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {2, 2}, {3, 2}, {1, 1}};
    for (const auto& [asked, shown] : cases) {
        panel.show_map_page(asked);
        EXPECT_EQ(panel.current_page(), shown) << asked;
        // The first tile's text shows that the tiles were filled for the page shown and that it is
        // not just the page number that was corrected.
        EXPECT_EQ(panel.tiles()[0].text(), shown == 1 ? "1" : "21") << asked;
    }
}

TEST_F(MapBoardRoad, SceneFiguresGoOnlyWhenTheMapChangesWhileNotHunting) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto& panel = map_battle_panel();
    const platform::SpriteCanvas scene(main.control("动画框1"));
    // Gives the first case its "map already shown".
    panel.show_map_boss(2);
    // Adds a labelled monster to the panel's list and returns the number of its plate on the
    // canvas. The number is kept outside the list, so the test can still ask for the plate after
    // the list has been emptied.
    const auto spawn = [&] {
        combat::MonsterSprite monster;
        monster.create(scene);
        monster.set_label("野鸡", 100, 60);
        panel.monsters().push_back(monster);
        return monster.plate_object();
    };
    struct Case {
        const char* what;
        int state;
        std::int64_t map;
        bool kept;
    };
    // The order matters: each case changes from the map the one before it left, 2 to 3 to 4 to 5.
    // The first two keep their figures, so the third starts with three in the list and must clear
    // them together. A boss fight counts as not hunting here.
    const Case cases[] = {
        {"the map already shown", 0, 2, true},
        {"another map while hunting", 1, 3, true},
        {"another map during a boss fight", 2, 4, false},
        {"another map, idle", 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int plate = spawn();
        combat::combat_globals().hang_up_state = c.state;
        panel.show_map_boss(c.map);
        EXPECT_EQ(scene.object_exists(plate), c.kept);
        EXPECT_EQ(panel.monsters().empty(), !c.kept);
        EXPECT_EQ(panel.selected_map(), c.map);
    }
    combat::combat_globals().hang_up_state = 0;
}

TEST_F(MapBoardRoad, ABossFightKeepsItsBarWhileAnotherBossPageShows) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto& panel = map_battle_panel();
    panel.show_map_boss(2);
    const double maximum = panel.boss_hp_bar().max();
    // Half the life makes the fight's bar differ from a freshly filled one, so a reset would show.
    panel.boss_hp_bar().set_current(maximum / 2);
    combat::combat_globals().hang_up_state = 2;
    panel.show_map_boss(7);
    // During the fight the bar belongs to the boss being fought: asking for map 7 must change
    // neither its maximum nor its current value, and the life label keeps that maximum too.
    EXPECT_EQ(panel.boss_hp_bar().max(), maximum);
    EXPECT_EQ(panel.boss_hp_bar().current(), maximum / 2);
    EXPECT_EQ(label("标签_属性_boss气血"), "气血：" + platform::double_to_text(maximum));
    combat::combat_globals().hang_up_state = 0;
    // The same call with the fight over fills the bar for map 7's boss. The check needs the bosses
    // of maps 2 and 7 to differ in life.
    panel.show_map_boss(7);
    EXPECT_NE(panel.boss_hp_bar().max(), maximum);
    EXPECT_EQ(panel.boss_hp_bar().current(), panel.boss_hp_bar().max());
}

} // namespace
