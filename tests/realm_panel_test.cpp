// The illusion and secret realms on the entered main window: opening a
// realm loads its boards, the user section moves the floor and its
// guardian, the fight and sweep requests, the automatic reset input, the
// automatic chain of fights and sweeps, and the board reload every 50 wins.
#include "combat/realm_panel.h"
#include "core/fight_state.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "tests/support/map_battle_road.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using combat::illusion_realm_panel;
using combat::secret_realm_panel;

// A refusal: b is 0 and only a text comes with it. Boards, fights and sweeps share this one
// answer.
constexpr const char* kFailed = R"({"b":0,"t":"不行"})";

// The process list is empty, so one timer tick ends the replay. Result 1 counts as a win and 2 as
// a loss. The default user section has no hj_lvl, the field that moves the floor.
std::string fight_answer(int result, const std::string& user = R"({"hj_num":2})") {
    return R"({"b":1,"t":"打完了","user":)" + user + R"(,"fight":{"process":[],"result":)" +
           std::to_string(result) + "}}";
}

// hj_top falls from 199 for id 101 to 190 for id 110. The time of 77 is the stamp that the next
// request for this board must carry.
std::string top_board() {
    std::string list;
    for (int i = 1; i <= 10; ++i) {
        list += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(100 + i) + R"(,"name":"玩家)" +
                std::to_string(i) + R"(","lvl":50,"job":1,"sex":1,"hj_top":)" + std::to_string(200 - i) + "}";
    }
    return R"({"b":1,"time":"77","phb":[)" + list + "]}";
}

// The 36 entries share 16 item ids: i = 1 gives 5102, i = 15 gives 5116 and i = 16 wraps to 5101.
// The stamp differs from the top board's, so a mix-up would show.
std::string reward_board() {
    std::string list;
    for (int i = 1; i <= 36; ++i) {
        list += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(9000 + i) + R"(,"itemid":)" +
                std::to_string(5101 + (i % 16)) + R"(,"num":1})";
    }
    return R"({"b":1,"time":"78","phb":[)" + list + "]}";
}

class RealmPanels : public test_support::MapBattleRoad {
protected:
    RealmPanels() : MapBattleRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Entered, with the illusion realm's page open on both boards.
    void open_illusion() {
        // Both answers are queued before the click that asks for them. Entering sends no game
        // bodies itself, so the first two are the boards.
        server.on_once("&type=6", top_board());
        server.on_once("&type=7", reward_board());
        ASSERT_NO_FATAL_FAILURE(enter());
        click_main("按钮_幻境");
    }
    // Both iterators must come from the same vector, hence the single copy. first must not exceed
    // the number of bodies.
    std::vector<std::string> bodies_since(std::size_t first) const {
        const auto all = game_bodies();
        return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
    }
};

TEST_F(RealmPanels, OpeningLoadsBothBoardsAndDrawsTenRowsAndAllCells) {
    ASSERT_NO_FATAL_FAILURE(open_illusion());
    EXPECT_EQ(game_bodies(),
              (std::vector<std::string>{"m=phb&a=phb&time=&type=6", "m=phb&a=phb&time=&type=7"}));
    const auto& panel = illusion_realm_panel();
    for (const auto& row : panel.rows()) {
        EXPECT_FALSE(row.record().is_null()) << "row " << row.row_number();
    }
    // The expected 199 is hj_top of the first record, 200 - 1, and not the sum over the ten, which
    // would be 1945.
    EXPECT_EQ(panel.share_total(), 199);
    int filled = 0;
    for (const auto& cell : panel.reward_cells()) {
        filled += cell.has_item() ? 1 : 0;
    }
    EXPECT_EQ(filled, 36);
    EXPECT_EQ(panel.top_board().stamp, "77");

    // A second opening sends the kept stamps; a failed board keeps what is drawn.
    server.on_once("&type=6", kFailed);
    server.on_once("&type=7", kFailed);
    click_main("按钮_幻境");
    const auto later = bodies_since(2);
    ASSERT_GE(later.size(), 2u);
    EXPECT_EQ(later[0], "m=phb&a=phb&time=77&type=6");
    EXPECT_EQ(later[1], "m=phb&a=phb&time=78&type=7");
    EXPECT_TRUE(panel.reward_cells().back().has_item());
}

TEST_F(RealmPanels, LowLevelsAreRefusedAtBothEntries) {
    ASSERT_NO_FATAL_FAILURE(enter());
    apply_user(R"({"met":0,"lvl":9})");
    click_main("按钮_幻境");
    click_main("按钮_秘境");
    EXPECT_TRUE(game_bodies().empty());
    // Only lvl changes, so the step from 9 to 10 alone opens the page; the two bodies are its two
    // board requests.
    apply_user(R"({"lvl":10})");
    click_main("按钮_秘境");
    EXPECT_EQ(game_bodies().size(), 2u);
}

TEST_F(RealmPanels, TheUserSectionMovesTheFloorAndItsGuardian) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto& illusion = illusion_realm_panel();
    EXPECT_EQ(secret_realm_panel().floor(), 1) << "the demo role passed no secret floor";
    EXPECT_EQ(secret_realm_panel().enemy_hp(), 10100);
    EXPECT_GE(secret_realm_panel().figure_number(), 38);
    EXPECT_LE(secret_realm_panel().figure_number(), 42);

    struct Case {
        int passed;
        double hp;
        std::vector<int> band;
    };
    // The guardian has 20 hit points per floor in these cases: 30 passed floors lead to floor 31
    // with 31 * 20 = 620, and 250 lead to 251 * 20 = 5020. Any figure of the band will do, so the
    // test does not depend on which one is drawn.
    const Case cases[] = {
        {30, 620, {4, 5, 6, 7, 15, 20, 17, 18}},
        {0, 20, {1, 2, 3, 4, 5, 17}},
        {250, 5020, {16}},
    };
    for (const Case& c : cases) {
        apply_user(R"({"hj_lvl":)" + std::to_string(c.passed) + "}");
        EXPECT_EQ(illusion.floor(), c.passed + 1);
        EXPECT_EQ(illusion.counter().shown_text(), std::to_string(c.passed + 1));
        EXPECT_EQ(illusion.enemy_hp(), c.hp);
        EXPECT_EQ(illusion.enemy_hp_bar().max(), c.hp);
        EXPECT_NE(std::find(c.band.begin(), c.band.end(), illusion.figure_number()), c.band.end())
            << "floor " << c.passed + 1 << " drew " << illusion.figure_number();
    }
    // The floor already shown: nothing is drawn again.
    illusion.set_guardian_hp(1);
    // A redraw would put the 5020 back, so the 1 that stays shows that an unchanged floor leaves
    // the guardian alone.
    apply_user(R"({"hj_lvl":250})");
    EXPECT_EQ(illusion.enemy_hp(), 1);
}

TEST_F(RealmPanels, FightCarriesTheFloorAndTheResetCount) {
    confirm_boxes = true;
    server.on_action("hj", "fight", kFailed);
    ASSERT_NO_FATAL_FAILURE(enter());
    apply_user(R"({"hj_lvl":30})");
    click_main("按钮_挑战幻境");
    EXPECT_EQ(game_bodies().back(), "m=hj&a=fight&id=31&cz=0");

    struct Case {
        const char* input;
        bool accepted;
    };
    // 0, 201 and abc are refused and leave the count at 0. 1.5 is accepted but counts as 1, with
    // the fraction dropped.
    for (const Case c : {Case{"0", false}, Case{"201", false}, Case{"abc", false}, Case{"1.5", true}}) {
        box_input = c.input;
        const auto box = main.check_box("选择框_设置幻境重置");
        // Each round starts unticked, so that the click ticks the box; on a ticked box it would
        // clear the count instead.
        box.set_checked(false);
        click_main("选择框_设置幻境重置");
        EXPECT_EQ(box.checked(), c.accepted) << c.input;
        EXPECT_EQ(illusion_realm_panel().reset_count(), c.accepted ? 1 : 0) << c.input;
    }
    // The label repeats the input as typed, 1.5, while the next request carries the whole count,
    // cz=1.
    EXPECT_EQ(label("标签_幻境扫荡提示"), "失败1.5次自动重置");
    click_main("按钮_挑战幻境");
    EXPECT_EQ(game_bodies().back(), "m=hj&a=fight&id=31&cz=1");

    // Unticking clears the count.
    click_main("选择框_设置幻境重置");
    EXPECT_EQ(illusion_realm_panel().reset_count(), 0);
    EXPECT_EQ(label("标签_幻境扫荡提示"), "提示：只有终身会员才能扫荡");
}

TEST_F(RealmPanels, TheAutomaticChainHandsOverBetweenSweepsAndFightsAndEndsOnAFailedFight) {
    // The queued answers drive the chain: the first fight reports a sweep through sd, so a sweep
    // request follows; its failure hands back to a fight, and the failure of that fight ends the
    // chain. The fourth answer waits for the second click.
    server.on_action_once("hj", "fight", R"({"b":1,"sd":1,"t":"扫荡中"})");
    server.on_action_once("hj", "auto", kFailed);
    server.on_action_once("hj", "fight", kFailed);
    server.on_action_once("hj", "fight", R"({"b":1,"t":"没有战斗"})");
    ASSERT_NO_FATAL_FAILURE(enter());
    apply_user(R"({"hj_lvl":30})");
    main.check_box("选择框_设置自动BOSS幻境").set_checked(true);
    const std::size_t before = game_bodies().size();
    click_main("按钮_挑战幻境");
    EXPECT_EQ(bodies_since(before), (std::vector<std::string>{"m=hj&a=fight&id=31&cz=0", "m=hj&a=auto&id=31",
                                                              "m=hj&a=fight&id=31&cz=0"}));
    EXPECT_FALSE(illusion_realm_panel().is_fighting());
    EXPECT_FALSE(core::is_fight_running());
    EXPECT_FALSE(main.button("按钮_挑战幻境").disabled());

    // An answer with neither a fight nor a sweep: no win, and the chain ends.
    click_main("按钮_挑战幻境");
    EXPECT_EQ(illusion_realm_panel().win_count(), 0);
    EXPECT_FALSE(illusion_realm_panel().is_fighting());
    EXPECT_EQ(game_bodies().back(), "m=hj&a=fight&id=31&cz=0");
}

TEST_F(RealmPanels, AFightReplaysAndOnlyTheFiftiethWinReloadsBothBoards) {
    server.on_action_once("hj", "fight", fight_answer(1));
    server.on_action_once("hj", "fight", fight_answer(2));
    // One win, one loss and 49 more wins make 51 answers and exactly 50 wins, so the reload falls
    // on the last of them.
    for (int i = 0; i < 49; ++i) {
        server.on_action_once("hj", "fight", fight_answer(1));
    }
    ASSERT_NO_FATAL_FAILURE(enter());
    apply_user(R"({"hj_lvl":30})");
    click_main("按钮_挑战幻境");
    EXPECT_TRUE(illusion_realm_panel().is_fighting());
    EXPECT_TRUE(core::is_fight_running());
    click_main("按钮_挑战幻境");
    EXPECT_EQ(game_bodies().size(), 1u) << "the guard refuses a second fight";
    tick("时钟_幻境");
    EXPECT_FALSE(illusion_realm_panel().is_fighting());
    EXPECT_EQ(illusion_realm_panel().win_count(), 1);

    click_main("按钮_挑战幻境");
    tick("时钟_幻境");
    EXPECT_EQ(illusion_realm_panel().win_count(), 1) << "a loss is no win";

    for (int i = 0; i < 49; ++i) {
        click_main("按钮_挑战幻境");
        tick("时钟_幻境");
    }
    // 1 + 49 reaches 50, which sets the count back to 0 and sends the two board requests. Their
    // time is empty because this test never opened the realm page and so holds no stamps.
    EXPECT_EQ(illusion_realm_panel().win_count(), 0);
    const auto all = game_bodies();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "m=phb&a=phb&time=&type=6");
    EXPECT_EQ(all.back(), "m=phb&a=phb&time=&type=7");
}

} // namespace
