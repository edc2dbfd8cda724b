// The achievement page on the road the program takes: category 1 loaded
// while entering, categories cached once, claimed numbers marking rows,
// reward stacks in the cells, claims and their refusals.
#include "character/achievement_panel.h"
#include "core/main_tabs.h"
#include "core/services/combat.h"
#include "platform/sprite_canvas.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using character::achievement_panel;

// Category 5's definitions in these tests: the reward texts the rows must
// read, then a definition without a number.
constexpr const char* kRewardDefinitions = R"({"b":1,"sysachieve":[
    {"cid":1,"name":"五件","type":201,"num":10,"item":"32|1/33|2/34|3/35|4/36|5","class":5},
    {"cid":2,"name":"两件","type":6,"num":600,"item":"32|7/33|8","class":5},
    {"cid":3,"name":"缺数","type":201,"num":30,"item":"32/33|2","class":5},
    {"cid":4,"name":"无奖","type":999,"num":40,"item":"","class":5},
    {"cid":0,"name":"无号","type":201,"num":50,"item":"32|1","class":5}]})";

// Enters the game through the main window and reads the rows straight from the panel. The page's
// buttons are pressed by name: 按钮114 opens it, 按钮121 turns to the next page, and 按钮129, 按钮127 and
// 按钮125 choose categories 1, 3 and 5.
class Achievements : public test_support::MainWindowRoad {
protected:
    Achievements() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static const character::AchievementRow& row(int n) { return achievement_panel().row(n); }
    static std::string caption(int n) { return row(n).claim_button().caption(); }
    platform::SpriteCanvas canvas() const { return platform::SpriteCanvas(main.control("动画框_成就")); }
    // Counts the visible reward frames of a row. A frame can show around an empty cell, so this is
    // kept apart from the items that rewards() reads.
    int shown_frames(int r) const {
        int n = 0;
        for (int k = 1; k <= character::AchievementRow::kRewards; ++k) {
            n += canvas().object_visible(row(r).frame(k)) ? 1 : 0;
        }
        return n;
    }
    // The item numbers of row r's cells, 0 for an empty one.
    static std::vector<std::int64_t> rewards(int r) {
        std::vector<std::int64_t> items;
        for (int k = 1; k <= character::AchievementRow::kRewards; ++k) {
            items.push_back(
                row(r).reward(k).has_item() ? row(r).reward(k).record().member("itemid").as_int64() : 0);
        }
        return items;
    }
};

TEST_F(Achievements, EnteringLoadsCategoryOneAndClaimedRowsReadClaimed) {
    enter();
    // Both requests go out while entering, before the page is opened: first the definitions, then
    // the claimed number.
    EXPECT_EQ(sent("m=achieve"), (std::vector<std::string>{with_token("m=achieve&a=loadsys&type=1"),
                                                           with_token("m=achieve&a=load&type=1")}));
    press("按钮114");
    EXPECT_EQ(core::current_main_tab(), 21);
    EXPECT_EQ(label("标签_行会页数11"), "1/2");
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        // One number per category tells what is claimed: a row counts as claimed when its own
        // number is not above it.
        const bool claimed = r <= 3; // the demo has claimed up to 3
        EXPECT_EQ(caption(r), claimed ? "已领取" : "领  取");
        EXPECT_EQ(row(r).claim_button().disabled(), claimed);
        EXPECT_TRUE(row(r).claim_button().visible());
    }
    EXPECT_EQ(row(1).title_label().text(), "成就：初入江湖");
    EXPECT_EQ(row(1).requirement_label().text(), "要求：等级达到10级");
    press("按钮121");
    EXPECT_EQ(label("标签_行会页数11"), "2/2");
    EXPECT_TRUE(row(1).claim_button().visible());
    // Page 2 holds just the ninth definition. Row 2 was filled on page 1, so its button, title and
    // frames must all be taken away again.
    EXPECT_FALSE(row(2).claim_button().visible());
    EXPECT_EQ(row(2).title_label().text(), "");
    EXPECT_EQ(shown_frames(2), 0);
}

TEST_F(Achievements, DefinitionsAreAskedForUntilAListWithEntriesCame) {
    enter();
    server.clear_requests();
    press("按钮127"); // category 3: the demo has no definitions
    EXPECT_EQ(label("标签_行会页数11"), "0/0");
    for (int r = 1; r <= 8; ++r) {
        EXPECT_FALSE(row(r).claim_button().visible()) << r;
    }
    press("按钮127");
    press("按钮129");
    press("按钮129");
    // An empty list is not kept, so both presses for category 3 ask for the definitions again.
    // Category 1 was filled on entering, so its two presses ask for the claimed number alone.
    EXPECT_EQ(sent("m=achieve"),
              (std::vector<std::string>{
                  with_token("m=achieve&a=loadsys&type=3"), with_token("m=achieve&a=load&type=3"),
                  with_token("m=achieve&a=loadsys&type=3"), with_token("m=achieve&a=load&type=3"),
                  with_token("m=achieve&a=load&type=1"), with_token("m=achieve&a=load&type=1")}));
}

TEST_F(Achievements, ClaimedNumbersGoToTheCategoryTheAnswerNames) {
    // The four answers are used up in this order: one while entering, then one for each press of
    // 按钮129.
    server.on_action_once("achieve", "load", R"({"b":1,"achieve_type":1,"achieve_cid":5})");
    server.on_action_once("achieve", "load", R"({"b":1,"achieve_type":13,"achieve_cid":9,"t":"十三"})");
    server.on_action_once("achieve", "load", R"({"b":1,"achieve_cid":9})");
    server.on_action_once("achieve", "load", R"({"b":1,"achieve_type":2,"achieve_cid":2})");
    enter();
    EXPECT_EQ(achievement_panel().claimed(1), 5);
    press("按钮114");
    // With 5 claimed, row 5 is the last claimed one and row 6 the first still open.
    EXPECT_EQ(caption(5), "已领取");
    EXPECT_EQ(caption(6), "领  取");
    press("按钮129");
    // The answer's text is logged even though its category, 13, is not stored.
    EXPECT_TRUE(logged(7, "十三"));
    press("按钮129");
    EXPECT_EQ(achievement_panel().claimed(1), 5) << "neither a 13th nor a missing category stores anything";
    press("按钮129");
    EXPECT_EQ(achievement_panel().claimed(2), 2) << "stored under the category the answer names";
    // The answer for category 2 came while category 1 was shown, and leaves the shown rows as they
    // were.
    EXPECT_EQ(caption(5), "已领取");
}

TEST_F(Achievements, RewardStacksFillTheFirstFourCellsAndEveryFrameShows) {
    // Takes the load made while entering, which leaves the category 5 answer for the press below.
    server.on_action_once("achieve", "loadsys", R"({"b":1,"sysachieve":[]})");
    server.on_once("a=loadsys&type=5", kRewardDefinitions);
    enter();
    press("按钮114");
    press("按钮125");
    // The definition lists five stacks for four cells, so item 36 is dropped.
    EXPECT_EQ(rewards(1), (std::vector<std::int64_t>{32, 33, 34, 35}));
    EXPECT_EQ(row(1).reward(4).count(), 4);
    EXPECT_EQ(rewards(2), (std::vector<std::int64_t>{32, 33, 0, 0}));
    // The text "32/33|2" leaves cell 1 empty and puts item 33 in cell 2: a skipped stack keeps its
    // place, and the later ones do not move up.
    EXPECT_EQ(rewards(3), (std::vector<std::int64_t>{0, 33, 0, 0})) << "a stack without a count is left out";
    EXPECT_EQ(rewards(4), (std::vector<std::int64_t>{0, 0, 0, 0}));
    for (int r = 1; r <= 5; ++r) {
        // The frames follow the definition, not the items: row 4 has no reward and still shows all
        // four.
        EXPECT_EQ(shown_frames(r), 4) << r;
    }
    EXPECT_EQ(row(2).requirement_label().text(), "要求：累计充值达到600元宝");
    // Type 999 has no wording of its own, so the text falls back to the bare number.
    EXPECT_EQ(row(4).requirement_label().text(), "要求：达到40");

    // The pointer over a reward cell.
    const core::ItemCell& cell = row(1).reward(1);
    // The point lies 5 right of and below the cell's corner. The second move goes to the canvas's
    // corner, outside the cell, and must end the hover.
    pointer_move("动画框_成就", cell.x() + 5, cell.y() + 5);
    EXPECT_TRUE(cell.pointer_inside());
    pointer_move("动画框_成就", 5, 5);
    EXPECT_FALSE(cell.pointer_inside());
}

TEST_F(Achievements, AClaimReloadsTheShownPage) {
    enter();
    press("按钮114");
    press("按钮121");
    server.clear_requests();
    click(row(1).claim_button());
    // Row 1 of page 2 is definition 8 + 1 = 9, so the claim must send the definition's number and
    // not the row's. Afterwards the claimed number is asked for again, but not the definitions.
    EXPECT_EQ(sent("m=achieve"), (std::vector<std::string>{with_token("m=achieve&a=achieve&type=1&id=9"),
                                                           with_token("m=achieve&a=load&type=1")}));
    // The reload stays on page 2 instead of going back to the first.
    EXPECT_EQ(label("标签_行会页数11"), "2/2");
    EXPECT_EQ(caption(1), "已领取");
    EXPECT_TRUE(row(1).claim_button().disabled());
    EXPECT_TRUE(logged(0, "<绿>领取成功，奖励已放入背包。"));
}

// The definitions are kept for the whole session: the list keeps its own
// bytes, not the answer it came in.
TEST_F(Achievements, KeptDefinitionsHoldNoPartOfTheAnswer) {
    // The one definition arrives inside a much larger answer, so a list that still held on to that
    // answer would show in its size.
    server.on_once(
        "a=loadsys&type=5",
        test_support::bulky_answer(
            R"("sysachieve":[{"cid":1,"name":"五件","type":201,"num":10,"item":"32|1","class":5}])"));
    enter();
    press("按钮114");
    press("按钮125");
    const core::JsonValue kept = achievement_panel().definitions(5);
    EXPECT_EQ(kept.count(), 1);
    // The limit leaves ample room for one definition but not for the bulky answer around it.
    EXPECT_LT(kept.retained_bytes(), 2048u);
    EXPECT_EQ(row(1).title_label().text(), "成就：五件");
}

TEST_F(Achievements, RefusedClaimsLeaveTheButtonUsable) {
    server.on_action_once("achieve", "loadsys", R"({"b":1,"sysachieve":[]})");
    server.on_once("a=loadsys&type=5", kRewardDefinitions);
    // Below 0 nothing counts as claimed, the definition without a number too.
    server.on("a=load&type=5", R"({"b":1,"achieve_type":5,"achieve_cid":-1})");
    server.on_action_once("achieve", "achieve", R"({"b":0,"t":"条件未达成"})");
    enter();
    press("按钮114");
    press("按钮125");
    server.clear_requests();

    bool fighting = true;
    // The flag is captured by reference, so the test can end the fight later without setting the
    // service again.
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });
    click(row(1).claim_button());
    EXPECT_TRUE(logged(8, "<黄>战斗结束后再点！"));
    EXPECT_FALSE(row(1).claim_button().disabled());
    fighting = false;

    click(row(1).claim_button());
    // The list holds one request after two clicks, which shows that the click during the fight
    // sent nothing.
    EXPECT_EQ(sent("m=achieve"), std::vector<std::string>{with_token("m=achieve&a=achieve&type=5&id=1")});
    EXPECT_FALSE(row(1).claim_button().disabled()) << "a failed claim reloads nothing";

    // Row 5 is the definition with number 0. Its button can be clicked because the claimed number
    // is -1, and the claim is refused locally, so the request count stays at 1.
    click(row(5).claim_button());
    EXPECT_TRUE(logged(0, "交易编号发生错误，请刷新列表。"));
    EXPECT_FALSE(row(5).claim_button().disabled());
    EXPECT_EQ(sent("m=achieve").size(), 1U);
}

} // namespace
