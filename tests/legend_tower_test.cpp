// The legend tower on the entered main window against the demo world (with
// scripted answers where a case needs them): the first opening's requests
// and the floor it opens, the top with its single card, reward board and
// help, the own spot's claim, challenges replayed and the floor reloaded
// only after a win, the day's challenge count, and the cards' avatars.
#include "combat/fight_replay.h"
#include "combat/legend_tower_panel.h"
#include "core/fight_state.h"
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
#include <vector>

namespace {

using test_support::wait_until;

using combat::ChallengerCard;
using combat::legend_tower_panel;

// A tower record as "cstuser" carries it.
std::string holder(int id, int userid, const char* name, int area = 7) {
    // The name is pasted in unescaped, so it must hold no quote or backslash. Job and sex are the
    // same in every record; a case varies the ids, the name and the zone.
    return R"({"id":)" + std::to_string(id) + R"(,"userid":)" + std::to_string(userid) + R"(,"name":")" +
           name + R"(","job":2,"sex":1,"area":)" + std::to_string(area) + "}";
}

// The cards are read from two places: their state from the global panel, their texts and
// visibility from the canvas. That canvas is empty until enter() binds it, so text_of() and
// card_visible() may be used only after enter().
class TowerRoad : public test_support::MainWindowRoad {
protected:
    TowerRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Hides the base's enter() and adds the canvas, which can be bound only once the main window's
    // controls exist.
    void enter() {
        // A fatal assertion leaves just the function it stands in. The wrapper passes the stop on,
        // so the canvas is not bound to a window that failed to open; the tests wrap this function
        // and open_tower() for the same reason.
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        canvas = platform::SpriteCanvas(main.control("动画框_竞技场1"));
    }
    void open_tower() {
        click(main.button("按钮5"));
        ASSERT_TRUE(combat::tower_opened());
    }
    std::string text_of(int object) const { return canvas.object_state(object)->text; }
    // Cards are counted from 1 as on the screen, the array from 0. A card number of 0 would wrap
    // to a huge index in the cast.
    static const ChallengerCard& card(int n) {
        return legend_tower_panel().cards()[static_cast<std::size_t>(n - 1)];
    }
    bool card_visible(int n) const { return canvas.object_visible(card(n).name_object()); }

    platform::SpriteCanvas canvas;
};

TEST_F(TowerRoad, TheFirstOpeningLoadsTheStateTheHelpAndThePlayersFloorOnce) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // Taken after entering, so that the requests of the entry itself stay out of the comparison.
    const std::size_t before = request_mark();
    ASSERT_NO_FATAL_FAILURE(open_tower());
    const std::vector<std::string> opening = bodies_since(before);
    // The order matters: the user state comes first because it names the floor to load, here 2,
    // and it is asked for again once that floor has arrived.
    const std::vector<std::string> expected = {"m=cst&a=loaduser&", "m=user&a=help&id=54&",
                                               "m=cst&a=load&id=2&", "m=cst&a=loaduser&"};
    // Fatal on purpose: the loop below indexes the expected list by the position in the sent one.
    ASSERT_EQ(opening.size(), expected.size());
    for (std::size_t i = 0; i < opening.size(); ++i) {
        // A reverse search limited to position 0 is a test for a prefix. Whatever a body carries
        // after these members is not compared.
        EXPECT_EQ(opening[i].rfind(expected[i], 0), 0u) << opening[i];
    }
    EXPECT_EQ(main.page_container("选择夹1").current_page(), 8);
    EXPECT_EQ(main.label("标签_幻境次数5").caption(), "当前层数：2");
    EXPECT_NE(main.rich_text_box("超级编辑框_传说塔帮助").plain_text().find("传说塔"), std::string::npos);
    EXPECT_FALSE(main.control("超级编辑框_传说塔帮助").visible()) << "the help shows on the top only";
    EXPECT_FALSE(main.control("动画框_幻境5").visible());
    for (int n = 1; n <= combat::kTowerCards; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(card_visible(n));
        EXPECT_FALSE(text_of(card(n).name_object()).empty());
    }
    // The demo's second place is the role's own (same name, same zone).
    EXPECT_EQ(card(2).challenge_button().caption(), "◇领取◇");
    EXPECT_EQ(card(1).challenge_button().caption(), "挑战");
    // The tag holds the record's id, not the player's. It is what a challenge later sends as
    // "user": card 5 of this floor sends 205.
    EXPECT_EQ(card(1).challenge_button().tag(), "201");

    // Leaves the tower's page first, so that the second click has to bring page 8 back by itself.
    main.page_container("选择夹1").set_current_page(0);
    click(main.button("按钮5"));
    EXPECT_EQ(bodies().size(), before + expected.size()) << "a second opening only shows the page";
    EXPECT_EQ(main.page_container("选择夹1").current_page(), 8);
}

// The floor is raw JSON text, so a case that wants a string there has to bring its own quotes.
struct OpeningFloor {
    const char* floor; // the user state's "floor"
    const char* load;  // the floor load it leads to
};

class TowerOpeningFloor : public TowerRoad, public ::testing::WithParamInterface<OpeningFloor> {};

TEST_P(TowerOpeningFloor, OpensOnThePlayersFloorOrTheFirst) {
    // Answers the first user state request only; the one that follows the floor load gets the demo
    // world's answer again.
    server.on_action_once("cst", "loaduser",
                          R"({"b":1,"user":{"floor":)" + std::string(GetParam().floor) + "}}");
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    // The two counts work together: the expected floor was loaded once, and no other floor was
    // loaded before or after it.
    EXPECT_EQ(sent(GetParam().load).size(), 1U);
    EXPECT_EQ(sent("m=cst&a=load&").size(), 1U);
}

// Zero, a negative number and a text all lead to floor 1, while 4 and 6 are taken as they are.
// Floor 6 is the top, the highest one used here.
INSTANTIATE_TEST_SUITE_P(Floors, TowerOpeningFloor,
                         ::testing::Values(OpeningFloor{"0", "m=cst&a=load&id=1&"},
                                           OpeningFloor{"-3", "m=cst&a=load&id=1&"},
                                           OpeningFloor{"\"abc\"", "m=cst&a=load&id=1&"},
                                           OpeningFloor{"4", "m=cst&a=load&id=4&"},
                                           OpeningFloor{"6", "m=cst&a=load&id=6&"}));

TEST_F(TowerRoad, TheTopShowsOneCardWithTheLastHolderTheRewardBoardAndTheHelp) {
    // Three records for a floor that shows one card. Their ids, 61 to 63, tell which of them was
    // kept: the last, so card 3 ends up with tag 63.
    server.on_once("m=cst&a=load&id=6", R"({"b":1,"t":"塔顶风大","cstuser":[)" + holder(61, 5001, "先") +
                                            "," + holder(62, 5002, "中") + "," + holder(63, 5003, "后") +
                                            "]}");
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    click(main.button("按钮247"));
    // The floor button is usable again as soon as the click has been dealt with.
    EXPECT_FALSE(main.button("按钮247").disabled());

    EXPECT_EQ(main.label("标签_幻境次数5").caption(), "当前层数：塔顶");
    EXPECT_TRUE(main.control("动画框_幻境5").visible());
    EXPECT_TRUE(main.control("超级编辑框_传说塔帮助").visible());
    // The board is loaded before the floor.
    const std::vector<std::string> after = bodies_after("m=phb&a=phb&time=&type=21");
    // Guards the call of front() on the next line, which must not be made on an empty vector.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().rfind("m=cst&a=load&id=6&", 0), 0u);
    // The first cell, one in the middle and the last stand for the whole board; like the cards
    // they are counted from 1.
    for (const int n : {1, 28, combat::kTowerRewardCells}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(legend_tower_panel().reward_cells()[static_cast<std::size_t>(n - 1)].has_item());
    }
    // The stamp comes with the board's answer. The first request had an empty "time"; the next one
    // sends this stamp back as time=1021.
    EXPECT_EQ(legend_tower_panel().board().stamp, "1021");
    for (int n = 1; n <= combat::kTowerCards; ++n) {
        SCOPED_TRACE(n);
        // The single card keeps the third place and does not move to the first, so the loop
        // expects true for n == 3 alone.
        EXPECT_EQ(card_visible(n), n == 3);
        EXPECT_EQ(card(n).challenge_button().visible(), n == 3);
    }
    EXPECT_EQ(text_of(card(3).name_object()), "后");
    EXPECT_EQ(card(3).challenge_button().tag(), "63");
    EXPECT_NE(core::message_log_text().find("<黄>塔顶风大"), std::string::npos);

    // Down to the first floor: every card again, board and help hidden, the
    // top's holder gone from card 3.
    click(main.button("按钮229"));
    EXPECT_EQ(main.label("标签_幻境次数5").caption(), "当前层数：1");
    EXPECT_FALSE(main.control("动画框_幻境5").visible());
    EXPECT_FALSE(main.control("超级编辑框_传说塔帮助").visible());
    for (int n = 1; n <= combat::kTowerCards; ++n) {
        EXPECT_TRUE(card_visible(n)) << n;
    }
    EXPECT_NE(text_of(card(3).name_object()), "后");
}

TEST_F(TowerRoad, AFailedOrEmptyFloorLoadLeavesClearedCards) {
    // Two ways to get a floor without records: a refusal, and a success that has no "cstuser" at
    // all. Both must wipe what the floor before them had put on the cards.
    server.on_once("m=cst&a=load&id=3", R"({"b":0,"t":"服务器忙"})");
    server.on_once("m=cst&a=load&id=4", R"({"b":1,"t":""})");
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    for (const char* button : {"按钮180", "按钮226"}) {
        SCOPED_TRACE(button);
        // Opening the tower has already asked for the user state twice. Of these two clicks only
        // the one for floor 4 adds another, which makes the three counted below.
        click(main.button(button));
        for (int n = 1; n <= combat::kTowerCards; ++n) {
            EXPECT_EQ(text_of(card(n).name_object()), "");
            // Tag 0 stands for no record, next to the empty name and picture 0.
            EXPECT_EQ(card(n).challenge_button().tag(), "0");
            EXPECT_EQ(card(n).avatar_picture(), 0);
        }
    }
    // The failed load stops before the user state; the empty one does not.
    EXPECT_EQ(sent("m=cst&a=loaduser").size(), 3U);
    // A cleared card challenges nobody when its avatar is clicked.
    legend_tower_panel().cards_click(card(1).x() + 1, card(1).y() + 1);
    EXPECT_EQ(sent("m=user&a=look").size(), 0U);
}

TEST_F(TowerRoad, AnEmptiedCardOffersNoChallengeAndSendsNone) {
    // One record for a whole floor: card 1 gets it and the other cards have nobody to challenge.
    server.on_once("m=cst&a=load&id=3", R"({"b":1,"cstuser":[)" + holder(31, 5001, "独行") + "]}");
    server.on_once("m=cst&a=pk&id=3&user=31",
                   R"({"b":1,"t":"挑战胜利","fight":{"result":1,"bname":"独行","ahp":100,"bhp":100,)"
                   R"("process":["1|50","2|10","1|50"]}})");
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    click(main.button("按钮180"));
    EXPECT_TRUE(card(1).challenge_button().visible());
    EXPECT_EQ(card(1).challenge_button().caption(), "挑战");
    for (int n = 2; n <= combat::kTowerCards; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(card_visible(n)) << "the card itself stays";
        EXPECT_FALSE(card(n).challenge_button().visible());
    }
    // The button is hidden but the click is sent to it all the same, so this checks that an empty
    // card refuses by itself and does not rely on being out of sight.
    click(card(2).challenge_button());
    EXPECT_EQ(sent("m=cst&a=pk").size(), 0U);
    click(card(1).challenge_button());
    EXPECT_EQ(sent("m=cst&a=pk&id=3&user=31&").size(), 1U);
    EXPECT_TRUE(legend_tower_panel().is_fighting());
    // Steps the replay by hand instead of waiting for its timer. The limit of 100 turns a replay
    // that never ends into a failed check below instead of a hanging test.
    for (int tick = 0; tick < 100 && combat::fight_replay().running(); ++tick) {
        combat::fight_replay().step();
    }
    EXPECT_FALSE(legend_tower_panel().is_fighting());
}

TEST_F(TowerRoad, TheOwnSpotClaimsTheDailyRewardWithoutAFight) {
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    ASSERT_EQ(card(2).challenge_button().caption(), "◇领取◇");
    EXPECT_EQ(card(2).frame_picture(), 63);
    // The same button sends a different request on the role's own spot: "dayup" for the reward in
    // place of "pk". No replay starts, so nothing is left to wait for.
    click(card(2).challenge_button());
    EXPECT_EQ(sent("m=cst&a=dayup").size(), 1U);
    EXPECT_EQ(sent("m=cst&a=pk").size(), 0U);
    EXPECT_FALSE(legend_tower_panel().is_fighting());
    EXPECT_FALSE(card(2).challenge_button().disabled());
    EXPECT_NE(core::message_log_text().find("<黄>领取成功"), std::string::npos);
}

// The name becomes the end of the test's name, where googletest takes only letters, digits and
// underscores. The two flags are separate because a lost fight is replayed too but reloads
// nothing.
struct ChallengeCase {
    const char* name;
    const char* answer;
    bool replays;
    bool reloads;
    // The answer's sections apply at the end; a reload brings the demo's
    // user state after them.
    const char* count_shown;
};

class TowerChallenge : public TowerRoad, public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(TowerChallenge, IsReplayedAtItsPaceAndOnlyAWinReloadsTheFloor) {
    server.on_action_once("cst", "pk", GetParam().answer);
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    // The opening has loaded floor 2 already, so the reload is judged by the difference from this
    // count.
    const std::size_t loads = sent("m=cst&a=load&").size();

    click(card(5).challenge_button());
    EXPECT_EQ(sent("m=cst&a=pk&id=2&user=205&").size(), 1U);
    EXPECT_FALSE(card(5).challenge_button().disabled());
    // During a replay a second challenge, on another card, is refused with a message and sends
    // nothing. An answer without a fight leaves no such time to test.
    if (GetParam().replays) {
        EXPECT_TRUE(legend_tower_panel().is_fighting());
        EXPECT_TRUE(core::is_fight_running());
        EXPECT_EQ(main.timer("时钟_幻境").period(), 500);
        click(card(6).challenge_button());
        EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
        EXPECT_EQ(sent("m=cst&a=pk").size(), 1U);
    }
    // Here the replay runs on its own timer to the end. Without a fight the condition holds from
    // the start and the wait is over at once.
    ASSERT_TRUE(wait_until([] { return !legend_tower_panel().is_fighting(); }, 4000));
    EXPECT_EQ(sent("m=cst&a=load&").size(), loads + (GetParam().reloads ? 1U : 0U));
    // A win first applies the answer's 12 and then the reloaded user state with 2, hence "2/10".
    // Without a reload the 12 stays, and it is shown as "12/10", not cut to the limit.
    EXPECT_EQ(main.label("透明标签_经验6").caption(), GetParam().count_shown);
}

// Result 1 is a win, 2 a loss and 0 a draw, which reloads as little as a loss does. The last
// answer succeeds but has no fight section.
INSTANTIATE_TEST_SUITE_P(
    Results, TowerChallenge,
    ::testing::Values(
        ChallengeCase{"win", R"({"b":1,"user":{"pknum":12},"fight":{"result":1,"process":["1|10","2|5"]}})",
                      true, true, "2/10"},
        ChallengeCase{"loss", R"({"b":1,"user":{"pknum":12},"fight":{"result":2,"process":["2|50"]}})", true,
                      false, "12/10"},
        ChallengeCase{"draw", R"({"b":1,"user":{"pknum":12},"fight":{"result":0,"process":["1|1"]}})", true,
                      false, "12/10"},
        ChallengeCase{"no_fight", R"({"b":1,"t":"今日次数已用完","user":{"pknum":12}})", false, false,
                      "12/10"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TowerRoad, AChallengeOnTheTopReloadsTheRewardBoardAtOnce) {
    server.on_once("m=cst&a=load&id=6", R"({"b":1,"cstuser":[)" + holder(61, 5001, "塔主") + "]}");
    // A loss, so no floor reload at the end can be mistaken for the cause of the board's request.
    // Several rounds keep the replay going while the checks below run.
    server.on_action_once("cst", "pk", R"({"b":1,"fight":{"result":2,"process":["2|50","2|50","2|50"]}})");
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    click(main.button("按钮247"));
    EXPECT_EQ(sent("m=phb&a=phb").size(), 1U);
    click(card(3).challenge_button());
    EXPECT_EQ(sent("m=cst&a=pk&id=6&user=61&").size(), 1U);
    // Must be checked before the wait below; afterwards it could not tell a reload at once from
    // one at the replay's end.
    EXPECT_EQ(sent("m=phb&a=phb&time=1021&type=21").size(), 1U) << "while the replay runs";
    EXPECT_TRUE(legend_tower_panel().is_fighting());
    ASSERT_TRUE(wait_until([] { return !legend_tower_panel().is_fighting(); }, 4000));
}

TEST_F(TowerRoad, TheChallengeCountShowsBesideItsBar) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // Feeds the user section in directly: the count follows the role's data and needs neither the
    // tower opened nor a request.
    core::character_services().apply_user_section(test_support::json(R"({"pknum":7})"));
    EXPECT_EQ(main.label("透明标签_经验6").caption(), "7/10");
    EXPECT_EQ(main.progress_bar("进度条5").value(), 7);
    core::character_services().apply_user_section(test_support::json(R"({"pknum":12})"));
    EXPECT_EQ(main.label("透明标签_经验6").caption(), "12/10");
}

TEST_F(TowerRoad, TheAvatarOpensTheHoldersProfile) {
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(open_tower());
    const ChallengerCard& third = card(3);
    const std::int64_t userid = third.player_id();
    // A cleared or unread card would have no holder to look up, and the comparison at the end
    // would then say little.
    ASSERT_GT(userid, 0);
    // The miss goes first, so that a request it wrongly caused would be counted along with the
    // real one below.
    legend_tower_panel().cards_click(third.x() + 1, third.y() + 200); // below every card of the row
    legend_tower_panel().cards_click(third.x() + 1, third.y() + 1);
    // The request need not have gone out when the click returns, so the test waits for it before
    // counting.
    ASSERT_TRUE(wait_until([this] { return !sent("m=user&a=look").empty(); }, 3000));
    EXPECT_EQ(sent("m=user&a=look&id=" + std::to_string(userid) + "&").size(), 1U);
}

} // namespace
