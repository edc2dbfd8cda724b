// The arena page and its challenger cards on the entered main window, the
// ladder answered by the stand-in server (the demo world for the rest): the
// first opening's load and help, the top and opponent lists on their cards,
// emptied cards, a challenge replayed and the ladder reloaded, the claim
// refused during any fight; and the card's own rules (server lines, name
// places, medals, the own tower spot) with the two routines behind them.
#include "combat/arena_panel.h"
#include "combat/challenger_card.h"
#include "combat/combat_globals.h"
#include "combat/fight_replay.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "core/ranking_row_sprite.h"
#include "core/server_data.h"
#include "core/services/character.h"
#include "core/services/shell.h"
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

using combat::arena_panel;
using combat::ChallengerCard;

// An arena record as "pktop" and "pkplayer" carry it.
std::string player(int rank, int id, const char* name, int zhp = 1000) {
    // The name goes into the JSON unescaped, so it must hold no quote or backslash. Job and sex
    // are fixed at 2, which leaves rank, id, name and zhp to tell the records apart.
    return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","job":2,"sex":2,"ranking":)" +
           std::to_string(rank) + R"(,"zhp":)" + std::to_string(zhp) + "}";
}

// Keeps the records in the order given, so a test can send ranks out of order on purpose. An empty
// vector gives "[]".
std::string list(const std::vector<std::string>& records) {
    std::string text = "[";
    for (const std::string& r : records) {
        // The text already holds "[", so a size above 1 means a record stands before this one and
        // a comma is due.
        text += (text.size() > 1 ? "," : "") + r;
    }
    return text + "]";
}

// The tests share one arrangement: scripted answers are queued on the server first, then enter()
// opens the window, then buttons are clicked and both the cards and the sent requests are read
// back.
class ArenaRoad : public test_support::MainWindowRoad {
protected:
    ArenaRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Hides the base's enter() to bind the canvas as well, which can only happen once the window's
    // controls exist. A fatal failure ends just the function it occurs in, so the tests wrap this
    // call in the same macro to stop there too.
    void enter() {
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        canvas = platform::SpriteCanvas(main.control("动画框_竞技场"));
    }
    // The number must belong to an object on this canvas, whether a panel card or a card the test
    // created itself put it there.
    std::string text_of(int object) const { return canvas.object_state(object)->text; }
    // Counts from 1, as the ranks do: top(1) is element 0. The reference stays with the card's
    // place, so after a reload it shows whatever player has moved in.
    static const ChallengerCard& top(int n) {
        return arena_panel().top_cards()[static_cast<std::size_t>(n - 1)];
    }
    static const ChallengerCard& opponent(int n) {
        return arena_panel().opponent_cards()[static_cast<std::size_t>(n - 1)];
    }
    // A card as an empty one shows.
    void expect_empty(const ChallengerCard& card) const {
        EXPECT_EQ(text_of(card.name_object()), "");
        EXPECT_EQ(text_of(card.info_object()), "");
        EXPECT_EQ(card.avatar_picture(), 0);
        // Picture 64 is also the frame of a filled card at rank 9, so the frame alone does not
        // prove a card empty; the checks around it are needed.
        EXPECT_EQ(card.frame_picture(), 64);
        EXPECT_EQ(card.player_id(), 0);
        EXPECT_TRUE(card.record().is_null());
        EXPECT_EQ(card.challenge_button().tag(), std::to_string(card.card_id())) << "the tag names the card";
        EXPECT_FALSE(card.challenge_button().visible()) << "no challenge without a player";
    }

    // Bound to nothing until enter() has run, so text_of() must not be called before it.
    platform::SpriteCanvas canvas;
};

TEST_F(ArenaRoad, TheFirstOpeningLoadsTheLadderAndTheHelpOnce) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // Applied after entering, so it replaces the values the demo world supplied for the hero.
    core::character_services().apply_user_section(test_support::json(R"({"met":0,"lvl":9})"));
    click(main.button("按钮_竞技场"));
    EXPECT_NE(core::message_log_text().find("竞技场10级开放。"), std::string::npos);
    EXPECT_EQ(sent("m=pk&a=load").size(), 0U);
    EXPECT_FALSE(combat::arena_opened());

    // Level 1 is below the 10 the message names, yet the page opens: a met of 1 is enough to pass
    // the gate.
    core::character_services().apply_user_section(test_support::json(R"({"met":1,"lvl":1})"));
    click(main.button("按钮_竞技场"));
    EXPECT_EQ(main.page_container("选择夹1").current_page(), 7);
    EXPECT_EQ(sent("m=pk&a=load").size(), 1U);
    EXPECT_EQ(sent("m=user&a=help&id=53").size(), 1U);
    EXPECT_NE(main.rich_text_box("超级编辑框3").plain_text().find("竞技场"), std::string::npos);
    // The demo ladder: 8 top players and opponents from rank 52.
    EXPECT_EQ(text_of(top(1).name_object()), "乙");
    EXPECT_EQ(text_of(top(1).info_object()), "排名：1");
    EXPECT_EQ(text_of(opponent(1).info_object()), "排名：52");

    click(main.button("按钮_竞技场"));
    EXPECT_EQ(sent("m=pk&a=load").size(), 1U) << "a second opening only shows the page";
    EXPECT_EQ(sent("m=user&a=help&id=53").size(), 1U);
}

TEST_F(ArenaRoad, OpponentsFillFromTheLowestRankAndNewListsEmptyTheCardsTheyMiss) {
    // The answers queued here are used one per load, in this order: a full list, a shorter one,
    // then a refusal. In the first, top rank 9 has no place among the eight cards, and the
    // opponents come out of rank order on purpose.
    server.on_action_once("pk", "load",
                          R"({"b":1,"t":"今日剩余5次","pktop":)" +
                              list({player(1, 11, "一"), player(2, 12, "二"), player(3, 13, "三"),
                                    player(5, 15, "五"), player(9, 19, "九")}) +
                              R"(,"pkplayer":)" +
                              list({player(120, 220, "甲甲"), player(118, 218, "乙乙"),
                                    player(119, 219, "丙丙"), player(126, 226, "远")}) +
                              "}");
    server.on_action_once("pk", "load",
                          R"({"b":1,"pktop":)" +
                              list({player(1, 11, "一"), player(2, 12, "二"), player(5, 15, "五")}) +
                              R"(,"pkplayer":)" + list({player(119, 219, "丙丙")}) + "}");
    server.on_action_once("pk", "load", R"({"b":0,"t":"服务器忙"})");
    ASSERT_NO_FATAL_FAILURE(enter());
    click(main.button("按钮_竞技场"));

    // The lowest opponent rank, 118, takes card 1, and each card after it stands for the next
    // rank: 119 is card 2 and 120 is card 3, although 120 came first in the answer.
    EXPECT_EQ(text_of(opponent(1).name_object()), "乙乙");
    EXPECT_EQ(text_of(opponent(2).name_object()), "丙丙");
    EXPECT_EQ(text_of(opponent(3).name_object()), "甲甲");
    // These cards stand for ranks 121 to 125, which no record holds. Rank 126 would need card 126
    // - 118 + 1 = 9.
    for (int n = 4; n <= 8; ++n) {
        SCOPED_TRACE(n);
        expect_empty(opponent(n)); // 126 is 8 above the lowest
    }
    EXPECT_EQ(text_of(top(3).name_object()), "三");
    // Top cards go by rank and not by position in the list: the fourth record has rank 5, so card
    // 4 stays empty.
    expect_empty(top(4));
    EXPECT_NE(core::message_log_text().find("<黄>今日剩余5次"), std::string::npos);

    click(main.button("按钮_结算挂机8"));
    // The button must be usable again once the answer is in, as the test presses it once more for
    // the failing load.
    EXPECT_FALSE(main.button("按钮_结算挂机8").disabled());
    EXPECT_EQ(sent("m=pk&a=load").size(), 2U);
    EXPECT_EQ(text_of(top(5).name_object()), "五");
    // Card 3 held a player after the first load and must lose him now; the others had none and
    // must stay that way.
    for (int n : {3, 4, 6, 7, 8}) {
        SCOPED_TRACE(n);
        expect_empty(top(n));
    }
    // The lowest rank is now 119, so the same player moves from card 2 to card 1.
    EXPECT_EQ(text_of(opponent(1).name_object()), "丙丙");
    for (int n = 2; n <= 8; ++n) {
        SCOPED_TRACE(n);
        expect_empty(opponent(n));
    }
    // An emptied card's 挑战 challenges nobody.
    click(top(3).challenge_button());
    click(opponent(2).challenge_button());
    EXPECT_EQ(sent("m=pk&a=pk").size(), 0U);

    // A failed load leaves every card as it was.
    click(main.button("按钮_结算挂机8"));
    // The third request shows that the click did reach the server, so the unchanged cards below
    // are the result of the refusal and not of a dead button.
    EXPECT_EQ(sent("m=pk&a=load").size(), 3U);
    EXPECT_EQ(text_of(top(1).name_object()), "一");
    EXPECT_EQ(text_of(opponent(1).name_object()), "丙丙");
    EXPECT_EQ(opponent(1).player_id(), 219);
}

TEST_F(ArenaRoad, AChallengeIsReplayedAtItsPaceAndTheLadderLoadsAgain) {
    // The raw string runs over two lines; the line break falls between JSON members, where white
    // space is allowed.
    server.on_action_once("pk", "pk", R"({"b":1,"t":"挑战胜利","user":{"pkwar":140},
        "fight":{"result":1,"process":["1|400","2|100"]}})");
    ASSERT_NO_FATAL_FAILURE(enter());
    click(main.button("按钮_竞技场"));
    const ChallengerCard& card = opponent(2); // the demo's rank 53
    // Copied before the fight, because the reload that follows it fills the cards anew and the
    // reference would then show the new values.
    const std::int64_t id = card.player_id();
    const std::int64_t zhp = card.total_hp();
    ASSERT_GT(id, 0);

    click(card.challenge_button());
    ASSERT_EQ(sent("m=pk&a=pk").size(), 1U);
    // The request names the opponent twice, by rank in id and by player in user. The closing "&"
    // keeps a longer id that merely begins with the same digits from matching.
    EXPECT_EQ(sent("m=pk&a=pk&id=53&user=" + std::to_string(id) + "&").size(), 1U);
    EXPECT_TRUE(arena_panel().is_fighting());
    // The replay goes on under this timer after the click has returned. That is why the test can
    // press other buttons in the middle of it and has to wait for its end later.
    EXPECT_EQ(main.timer("时钟_幻境").period(), 500);
    const std::string own = core::user_data().member("name").as_text();
    EXPECT_NE(core::message_log_text().find("对方气血:<黄>(" + std::to_string(zhp) + ")"), std::string::npos);

    // While it replays, cards, refresh and claim are refused.
    click(card.challenge_button());
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
    // Called directly and not through the refresh button, so the refusal is shown to lie in load()
    // itself.
    arena_panel().load();
    EXPECT_NE(core::message_log_text().find("正在战斗，请稍后再点！"), std::string::npos);
    click(main.button("按钮_结算挂机7"));
    EXPECT_NE(core::message_log_text().find("正在战斗中，请稍后再领取。"), std::string::npos);
    // The refusals must come before any request: no claim has gone out, and the one load counted
    // is still that of the opening.
    EXPECT_EQ(sent("m=pk&a=dayup").size(), 0U);
    EXPECT_EQ(sent("m=pk&a=load").size(), 1U);

    ASSERT_TRUE(wait_until([] { return !arena_panel().is_fighting(); }, 4000));
    // Matches only the start of the attack line, up to where the damage follows, so the test does
    // not depend on how that is worded.
    EXPECT_NE(core::message_log_text().find("<黄>" + own + "<白> <白>攻击<黄> "), std::string::npos);
    EXPECT_NE(core::message_log_text().find("战斗胜利！"), std::string::npos);
    EXPECT_EQ(main.label("标签_累计战功").caption(), "累计战功：140");
    EXPECT_EQ(sent("m=pk&a=load").size(), 2U) << "reloaded after the fight";
    // The click made during the replay was dropped, not kept for later: still one challenge in
    // all.
    EXPECT_EQ(sent("m=pk&a=pk").size(), 1U);
}

TEST_F(ArenaRoad, TheDailyRewardIsRefusedDuringAnyFight) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // The state is set by hand, so the refusal is tested without a fight of the arena's own;
    // is_fighting() alone would not cover this case.
    combat::combat_globals().hang_up_state = 2; // a map-boss fight replays
    click(main.button("按钮_结算挂机7"));
    EXPECT_NE(core::message_log_text().find("正在战斗中，请稍后再领取。"), std::string::npos);
    EXPECT_EQ(sent("m=pk&a=dayup").size(), 0U);

    combat::combat_globals().hang_up_state = 1; // idle hunting is no fight
    click(main.button("按钮_结算挂机7"));
    EXPECT_EQ(sent("m=pk&a=dayup").size(), 1U);
    EXPECT_NE(core::message_log_text().find("<黄>领取成功"), std::string::npos);
    EXPECT_FALSE(main.button("按钮_结算挂机7").disabled());
    // The globals outlive the test, so the state is put back for whatever runs next in the same
    // process.
    combat::combat_globals().hang_up_state = 0;
}

TEST_F(ArenaRoad, TheAvatarOpensTheProfileOfTheCardsPlayer) {
    ASSERT_NO_FATAL_FAILURE(enter());
    click(main.button("按钮_竞技场"));
    const ChallengerCard& card = top(2); // 丙, id 1003
    // The point is given in the canvas's coordinates, one pixel inside the card's top left corner.
    // The left edge itself no longer counts, as the second click shows.
    arena_panel().cards_click(card.x() + 1, card.y() + 1);
    ASSERT_TRUE(wait_until([this] { return !sent("m=user&a=look").empty(); }, 3000));
    EXPECT_EQ(sent("m=user&a=look&id=1003").size(), 1U);
    // The card's edge is outside.
    arena_panel().cards_click(card.x(), card.y() + 1);
    EXPECT_EQ(sent("m=user&a=look").size(), 1U);
}

TEST_F(ArenaRoad, CardsShowServerLinesNamesMedalsAndTheOwnTowerSpot) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // How an area is shown depends on the own server number: 305 reads as 5 under number 3 and
    // stays 305 under number 1. The tower cases below set it for the same reason.
    core::server_data().server_number = 3;
    EXPECT_EQ(core::display_server_number(305), 5);
    core::server_data().server_number = 1;
    EXPECT_EQ(core::display_server_number(305), 305);
    EXPECT_EQ(core::avatar_picture_id(1, 2), 48);
    EXPECT_EQ(core::avatar_picture_id(2, 1), 43);
    EXPECT_EQ(core::avatar_picture_id(3, 2), 46);

    // Position and name offset are scaled separately and then added. The name check below does the
    // same sum, so it holds at any display scale.
    const int x = core::dpi_scale(300);
    const int y = core::dpi_scale(20);
    ChallengerCard tower;
    tower.create(canvas, 101, x, y);
    const std::string own = core::user_data().member("name").as_text();
    // Goes into the records without quotes, so it must be digits for the JSON to parse.
    const std::string area = core::globals().area_number;
    // An empty line means the info text is not checked for that case. The server number is set
    // before the record is given to the card.
    struct TowerCase {
        std::string record;
        int server;
        const char* line;
        int frame;
    };
    // The last two cases differ only in the area: a 9 appended to the own one, so that 1 would
    // become 19, makes it another zone, and the same name no longer earns frame 63.
    const TowerCase cases[] = {
        {R"({"userid":5,"id":9,"name":"某人","area":2})", 3, "服务器：永久", 64},
        {R"({"userid":5,"id":9,"name":"某人","area":305})", 3, "服务器：s5", 64},
        {R"({"userid":5,"id":9,"name":"某人","area":305})", 1, "服务器：s305", 64},
        {R"({"userid":5,"id":9,"name":")" + own + R"(","area":)" + area + "}", 1, "", 63},
        {R"({"userid":5,"id":9,"name":")" + own + R"(","area":)" + area + "9}", 1, "", 64},
    };
    for (const TowerCase& c : cases) {
        SCOPED_TRACE(c.record);
        core::server_data().server_number = c.server;
        // One card serves all the cases, so it is emptied first and nothing from the case before
        // can pass a check.
        tower.clear();
        tower.set_player(test_support::json(c.record));
        if (*c.line != 0) {
            EXPECT_EQ(text_of(tower.info_object()), c.line);
        }
        EXPECT_EQ(tower.frame_picture(), c.frame) << "the own spot needs name and zone";
        // The records carry both numbers: the player is taken from userid, 5, and not from id, 9.
        EXPECT_EQ(tower.player_id(), 5);
    }

    // Names start from the card's origin by their byte length.
    ChallengerCard card;
    card.create(canvas, 11, x, y);
    // Offsets before scaling: the ten-byte name starts 2 left of the card's origin, the shorter
    // one 17 to the right of it.
    for (const auto& [name, offset] :
         std::vector<std::pair<std::string, int>>{{"1234567890", -2}, {"甲乙", 17}}) {
        card.set_player(test_support::json(R"({"id":7,"ranking":3,"name":")" + name + "\"}"));
        EXPECT_EQ(canvas.object_left(card.name_object()), x + core::dpi_scale(offset)) << name;
    }
    // The ranks are picked at the borders: 4 and 5 differ, 5 and 8 share a medal, and 9 gets the
    // plain frame. The loop must end on 9 with the name 旧, since the checks after it expect those
    // to remain.
    for (const auto& [rank, medal] :
         std::vector<std::pair<int, int>>{{1, 61}, {4, 63}, {5, 62}, {8, 62}, {9, 64}}) {
        card.set_player(test_support::json(R"({"id":7,"name":"旧","job":2,"sex":1,"ranking":)" +
                                           std::to_string(rank) + "}"));
        EXPECT_EQ(card.frame_picture(), medal) << rank;
        EXPECT_EQ(text_of(card.info_object()), "排名：" + std::to_string(rank));
    }
    // A record without a rank changes the player, not what the card shows.
    card.set_player(test_support::json(R"({"id":3,"ranking":0,"name":"新","job":1,"sex":1,"zhp":70})"));
    EXPECT_EQ(card.player_id(), 3);
    EXPECT_EQ(card.total_hp(), 70);
    EXPECT_EQ(card.frame_picture(), 64);
    EXPECT_EQ(text_of(card.info_object()), "排名：9");
    // 43 belongs to job 2 and sex 1 of the record before; the new record's job 1 has not touched
    // the picture.
    EXPECT_EQ(card.avatar_picture(), 43);
    EXPECT_EQ(text_of(card.name_object()), "旧");
}

} // namespace
