// The boss home on the entered main window against the demo world (with
// scripted answers where a case needs them): the entry's gate, the first
// opening and the board, pages of 12 over the boss table, the rows that
// choose a boss, and fights with "自动" chained by the challenges left and
// the typed limit.
#include "combat/boss_home_panel.h"
#include "combat/fight_replay.h"
#include "core/core_data.h"
#include "core/fight_state.h"
#include "core/json_codec.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using combat::boss_home_panel;
using combat::BossListRow;
using test_support::wait_until;

// Each test calls enter first and then, in most cases, open_page. A fatal assertion in a helper
// returns from that helper alone, so the tests wrap these calls in ASSERT_NO_FATAL_FAILURE to stop
// as well.
class BossHomeRoad : public test_support::MainWindowRoad {
protected:
    BossHomeRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Hides the base's enter and calls it first: the canvas is bound to a control of the main
    // window, so the window has to be entered before that.
    void enter() {
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        rows = platform::SpriteCanvas(main.control("动画框_镖车格子2"));
    }
    void open_page() {
        click(main.button("按钮_boss之家"));
        ASSERT_EQ(main.page_container("选择夹1").current_page(), 15);
    }
    // Rows count from 1 here and from 0 in the panel. Passing 0 would wrap to a huge index in the
    // cast, so n must be at least 1.
    static const BossListRow& row(int n) { return boss_home_panel().rows()[static_cast<std::size_t>(n - 1)]; }
    bool selected(int n) const { return rows.object_visible(row(n).selection_mark()); }
    // Hands the panel a point one pixel inside the row's top left corner, without a mouse event.
    void click_row(int n) { boss_home_panel().rows_click(row(n).x() + 1, row(n).y() + 1); }
    // A fight answer of one line that leaves `mapboss` challenges.
    static std::string fight(int mapboss, int result = 1) {
        // fight(10, 2), for example, gives "mapboss" 10 and "result" 2, with a single line to
        // replay so that chains end quickly.
        return R"({"b":1,"user":{"mapboss":)" + std::to_string(mapboss) + R"(},"fight":{"result":)" +
               std::to_string(result) + R"(,"process":["1|10"]}})";
    }
    // The box and the limit are set before the press that starts the first fight. Callers count
    // requests as soon as this returns, so the wait has to last until the whole chain is over.
    void start_chain(const char* limit) {
        main.check_box("选择框_设置自动BOSS幻境1").set_checked(true);
        main.edit_box("编辑框_boss挑战次数").set_text(limit);
        click(main.button("按钮_开始押镖2"));
        ASSERT_TRUE(wait_until([] { return !boss_home_panel().is_fighting(); }, 8000));
    }

    platform::SpriteCanvas rows;
};

TEST_F(BossHomeRoad, TheEntryIsGatedAndTheFirstVisitShowsTheFirstBoss) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // Level 19 is the last one refused and level 20, below, the first let in, so the pair of calls
    // pins the gate's edge.
    core::character_services().apply_user_section(test_support::json(R"({"met":0,"lvl":19})"));
    click(main.button("按钮_boss之家"));
    EXPECT_NE(core::message_log_text().find("BOSS之家20级以后开放。"), std::string::npos);
    EXPECT_FALSE(combat::boss_home_opened());
    EXPECT_EQ(sent("m=phb").size(), 0U);

    core::character_services().apply_user_section(test_support::json(R"({"met":0,"lvl":20,"zhp":5000})"));
    ASSERT_NO_FATAL_FAILURE(open_page());
    EXPECT_EQ(boss_home_panel().own_hp(), 5000);
    EXPECT_EQ(boss_home_panel().selected_boss(), 1);
    // Elements of a JSON array count from 1 here, so this is the first boss.
    const core::JsonValue first = core::core_data_tables().boss_table.element(1);
    EXPECT_EQ(label("标签_属性_boss气血1"), "气血：" + first.member("zhp").as_text());
    EXPECT_EQ(label("标签_属性_boss攻击1"),
              "攻击：" + first.member("za1").as_text() + " - " + first.member("za2").as_text());
    EXPECT_EQ(label("标签_属性_boss幸运1"), "幸运：" + first.member("zf1").as_text());
    EXPECT_EQ(boss_home_panel().boss_hp(), first.member("zhp").as_double());
    // 15 bosses at 12 to a page fill one page and start a second.
    EXPECT_EQ(label("标签_行会页数6"), "1/2") << "the demo's 15 bosses";
    EXPECT_EQ(row(1).name_label().text(), first.member("name").as_text());
    EXPECT_EQ(row(1).name_label().text_colour(), 0x80E000u);
    EXPECT_EQ(row(1).level_label().text(), first.member("lvl").as_text() + "级");
    // The "&" after 11 keeps longer numbers that begin with 11 from matching, and the empty "time"
    // shows that no stamp was held yet.
    EXPECT_EQ(sent("m=phb&a=phb&time=&type=11&").size(), 1U);
    EXPECT_TRUE(boss_home_panel().reward_cells()[0].has_item());

    click(main.button("按钮77"));
    // The page was turned to 2 before this second visit, so a visit that started over would read
    // "1/2".
    ASSERT_NO_FATAL_FAILURE(open_page());
    EXPECT_EQ(label("标签_行会页数6"), "2/2") << "later visits keep the page";
    EXPECT_EQ(sent("m=phb&a=phb").size(), 2U) << "the board loads at every visit";
}

// 25 bosses leave one on a third page, 24 fill two pages exactly without adding an empty third,
// and 0 still give one page, with no boss selected.
TEST_F(BossHomeRoad, BossesArePagedByTwelve) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // A copy, so that the demo's bosses are still at hand after the loop has replaced the table.
    const core::JsonValue demo = core::core_data_tables().boss_table.copy();
    struct Paging {
        int bosses;
        const char* last_label;
        int shown_on_last;
        std::int64_t first_shown; // the boss shown at the first opening
    };
    const Paging cases[] = {{25, "3/3", 1, 1}, {24, "2/2", 12, 1}, {0, "1/1", 0, 0}};
    for (const Paging& c : cases) {
        SCOPED_TRACE(c.bosses);
        core::JsonValue table = test_support::json("[]");
        for (int n = 1; n <= c.bosses; ++n) {
            // Wraps around the demo's bosses: with 15 of them, n = 16 gives 15 % 15 + 1 = 1, the
            // first one again.
            core::JsonValue boss = demo.element((n - 1) % demo.count() + 1);
            // Numbered afresh, since bosses used twice would otherwise share an id; it also makes
            // the first boss shown number 1.
            boss.set_member("id", core::JsonCodec::make_int64(n));
            table.append(boss);
        }
        // The new table has to be in place before the panel is reset, set up and opened, because
        // the opening selects from it.
        core::core_data_tables().boss_table = table;
        combat::reset_boss_home_panel();
        boss_home_panel().setup();
        boss_home_panel().open();
        EXPECT_EQ(boss_home_panel().selected_boss(), c.first_shown);
        click(main.button("按钮76")); // before the first page: nothing changes
        EXPECT_EQ(boss_home_panel().page(), 1);
        // Four presses are more than the two that 25 bosses need, so this also checks that paging
        // stops at the last page.
        for (int i = 0; i < 4; ++i) {
            click(main.button("按钮77"));
        }
        EXPECT_EQ(label("标签_行会页数6"), c.last_label);
        for (int n = 1; n <= combat::kBossRows; ++n) {
            // A row without a boss has id 0.
            EXPECT_EQ(row(n).boss_id() != 0, n <= c.shown_on_last) << n;
        }
    }
}

TEST_F(BossHomeRoad, ARowShowsItsBossAndAnEmptyRowKeepsTheBoss) {
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_page());
    click_row(4);
    EXPECT_EQ(boss_home_panel().selected_boss(), row(4).boss_id());
    EXPECT_EQ(boss_home_panel().selected_row(), 4);
    EXPECT_TRUE(selected(4));
    const core::JsonValue fourth = core::core_data_tables().boss_table.element(4);
    EXPECT_EQ(label("标签_属性_boss等级1"), "等级：" + fourth.member("lvl").as_text());
    click_row(4);
    EXPECT_TRUE(selected(4)) << "the same row again keeps its mark";
    click_row(2);
    EXPECT_FALSE(selected(4));
    EXPECT_TRUE(selected(2));

    click(main.button("按钮77")); // page 2: bosses 13 to 15
    EXPECT_FALSE(selected(2)) << "a new page deselects";
    click_row(3);
    // Row 3 of page 2 holds boss 15, the last. Row 8 is empty: it takes the mark, yet the boss
    // shown stays.
    const std::int64_t shown = boss_home_panel().selected_boss();
    click_row(8);
    EXPECT_TRUE(selected(8));
    EXPECT_EQ(boss_home_panel().selected_boss(), shown) << "an empty row selects no boss";
    // Rows are 25 high: the gap below one belongs to none.
    EXPECT_EQ(boss_home_panel().rows_click(row(1).x() + 1, row(1).y() + 27), combat::kBossRows);
}

TEST_F(BossHomeRoad, AFightReplaysWithBothBarsAndTheListWaits) {
    // Three lines keep the replay going long enough for the clicks made below while it runs.
    server.on_action_once("fight", "boss",
                          R"({"b":1,"fight":{"result":1,"process":["1|10","1|10","1|10"]}})");
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_page());
    click_row(3);
    const std::int64_t boss = boss_home_panel().selected_boss();
    click(main.button("按钮_开始押镖2"));
    EXPECT_EQ(sent("m=fight&a=boss&id=" + std::to_string(boss) + "&").size(), 1U);
    EXPECT_TRUE(boss_home_panel().is_fighting());
    EXPECT_TRUE(combat::fight_replay().bars_attached());
    EXPECT_EQ(main.timer("时钟_幻境").period(), 200);

    // A click during a fight changes neither the boss nor the fight, but it does take the mark off
    // row 3.
    click_row(5);
    EXPECT_EQ(boss_home_panel().selected_boss(), boss);
    EXPECT_FALSE(selected(5));
    EXPECT_FALSE(selected(3)) << "every mark is hidden";
    EXPECT_NE(core::message_log_text().find("正在战斗中，请稍后再点！"), std::string::npos);
    // A second press while fighting is answered in the log; the count of one request below
    // confirms that it sent nothing.
    click(main.button("按钮_开始押镖2"));
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
    ASSERT_TRUE(wait_until([] { return !boss_home_panel().is_fighting(); }, 5000));
    EXPECT_EQ(sent("m=fight&a=boss").size(), 1U) << "without 自动 one fight";
    EXPECT_EQ(label("标签_boss次数"), "");
}

// Five answers are ready and each leaves 10 challenges, so nothing but the limit of 3 can end the
// chain. The lost second fight counts like the others.
TEST_F(BossHomeRoad, AutomaticFightsStopAtTheLimitAndUntickTheBox) {
    for (int i = 0; i < 5; ++i) {
        server.on_action_once("fight", "boss", fight(10, i == 1 ? 2 : 1)); // the second one lost
    }
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_page());
    ASSERT_NO_FATAL_FAILURE(start_chain("3"));
    EXPECT_EQ(sent("m=fight&a=boss").size(), 3U);
    EXPECT_EQ(label("标签_boss次数"), "已挑战3次");
    EXPECT_FALSE(main.check_box("选择框_设置自动BOSS幻境1").checked());
}

TEST_F(BossHomeRoad, WithoutALimitFightsRunUntilNoChallengeIsLeft) {
    // The fourth answer leaves 0 and ends the chain. The fifth is a spare that would show up as a
    // fifth request if the chain went on.
    for (const int left : {3, 2, 1, 0, 5}) {
        server.on_action_once("fight", "boss", fight(left));
    }
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_page());
    ASSERT_NO_FATAL_FAILURE(start_chain(""));
    EXPECT_EQ(sent("m=fight&a=boss").size(), 4U);
    EXPECT_EQ(label("标签_boss次数"), "") << "no limit counts nothing";
    // Running out of challenges leaves the box ticked, unlike reaching the limit.
    EXPECT_TRUE(main.check_box("选择框_设置自动BOSS幻境1").checked());
}

// The second answer has no "fight". Challenges, limit and a third answer would all allow another
// fight, so the missing replay is what ends the chain: two requests, one counted.
TEST_F(BossHomeRoad, AnAnswerWithoutAFightEndsTheChainUncounted) {
    server.on_action_once("fight", "boss", fight(10));
    server.on_action_once("fight", "boss", R"({"b":1,"t":"BOSS还没有刷新","user":{"mapboss":10}})");
    server.on_action_once("fight", "boss", fight(10));
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_page());
    ASSERT_NO_FATAL_FAILURE(start_chain("5"));
    EXPECT_EQ(sent("m=fight&a=boss").size(), 2U);
    EXPECT_EQ(label("标签_boss次数"), "已挑战1次");
    EXPECT_FALSE(core::is_fight_running());
}

} // namespace
