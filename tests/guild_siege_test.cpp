// The guild siege page on the road the program takes: the level gate of
// "Varnhold", the holder section with the lord's avatar and the reward
// boards, the sign-ups and the battle log paged by the server, one battle's
// log, and the guild ranking from board 12 paged locally.
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "social/guild_siege_panel.h"
#include "tests/support/guild_road.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using social::guild_siege_panel;
using Bodies = std::vector<std::string>;

// Drives the siege page by pressing controls by name, then checks the requests sent, the label
// texts and the state of the panel. Tests take a mark first and compare the bodies sent since it,
// so the order of requests counts too. The panel keeps its state between steps, so each press
// starts from the outcome of the one before and the steps within a test can't be reordered.
// Derived fixtures override script() to answer with failing, long or empty lists.
class SiegeRoad : public test_support::GuildRoad {
protected:
    SiegeRoad() : GuildRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static const social::SiegeListRow& signup(int n) { return guild_siege_panel().signup_row(n); }
    static const social::SiegeListRow& battle(int n) { return guild_siege_panel().battle_log_row(n); }
    static const social::SiegeListRow& ranked(int n) { return guild_siege_panel().ranking_row(n); }
    static const core::ItemCell& win(int n) { return guild_siege_panel().win_cell(n); }
    // A point inside row n of a list canvas.
    static int row_y(int n) { return core::dpi_scale(33 * n + 4) + core::dpi_scale(12); }
    // The x is the same for each row, as the row is chosen by y alone: row 2 starts at 33 * 2 + 4
    // = 70 before scaling, and the click falls 12 further down.
    static int row_x() { return core::dpi_scale(100); }
    static void section(const std::string& members) { apply(R"({"vhd":{)" + members + "}}"); }
};

TEST_F(SiegeRoad, VarnholdOpensFromLevelTenOrWithARebirth) {
    struct Case {
        int met;
        int lvl;
        bool opens;
    };
    // The first two cases stand on either side of level 10 without a rebirth; the third shows that
    // with met at 2 even level 1 is enough.
    const Case cases[] = {{0, 9, false}, {0, 10, true}, {2, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.met) + " " + std::to_string(c.lvl));
        expect_level_gate("按钮57", c.met, c.lvl, c.opens, 12, "Varnhold10级后开放。");
    }
}

TEST_F(SiegeRoad, OnlyTheFirstOpeningLoadsTheSignUpsAndTheHolderFillsThePage) {
    const std::size_t from = mark();
    press("按钮57");
    press("按钮57");
    // The first press asks for the holder section and sign-up page 1, the second for the holder
    // section again but no list, so two presses make three requests.
    EXPECT_EQ(sent_since(from), (Bodies{"m=hh&a=vhd", "m=hh&a=loadsignlog&type=1&page=1", "m=hh&a=vhd"}));
    EXPECT_EQ(label("标签_贡献值18"), "演示行会");
    EXPECT_EQ(label("标签_贡献值15"), "2026-12-12 21:30:00");
    EXPECT_EQ(label("标签_贡献值20"), "2026-12-19 20:00:00");
    EXPECT_EQ(label("标签_Varn城城主"), "乙");
    // The label shows the lord's name and carries his id in its tag; the avatar click below has to
    // send this same id.
    EXPECT_EQ(main.control("标签_Varn城城主").tag(), "10002");
    EXPECT_EQ(social::siege_lord_picture(), 44);
    EXPECT_EQ(label("标签_行会页数3"), "1");
    EXPECT_EQ(signup(1).first_label().text(), "龙腾四海");
    EXPECT_EQ(signup(1).second_label().text(), "12-13 09:00") << "the year 2018 is dropped";
    EXPECT_EQ(signup(2).second_label().text(), "2026-12-13 10:04") << "other years stay";
    EXPECT_EQ(social::siege_info().member("vhd_id").as_int64(), 3);

    // The lord's avatar opens the lord's profile.
    const std::size_t looked = mark();
    QWidget* avatar = main.control("图片框12").widget();
    ASSERT_NE(avatar, nullptr);
    release_on("图片框12", 10, 10);
    EXPECT_EQ(sent_since(looked), Bodies{"m=user&a=look&id=10002"});
}

// Sections are applied one after another and a case names just what changes, so it depends on the
// cases before it. Job 1 meets the stored sex 2 and gives 48; the next case sends sex 1 alone,
// keeps job 1 and gives 47. In another order the expected pictures would no longer fit.
TEST_F(SiegeRoad, TheAvatarFollowsTheStoredJobAndSex) {
    struct Case {
        const char* members;
        int picture;
    };
    const Case cases[] = {{R"("hhsex":2,"hhjob":2)", 44}, {R"("hhjob":5)", 47}, {R"("hhjob":1)", 48},
                          {R"("hhsex":1)", 47},           {R"("hhjob":3)", 45}, {R"("hhjob":-1)", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        section(c.members);
        EXPECT_EQ(social::siege_lord_picture(), c.picture);
    }
}

// The holder record outlives the answer it was read from: a member the
// server sends as a list or an object keeps its own bytes, not the answer.
TEST_F(SiegeRoad, AKeptMemberHoldsNoPartOfTheAnswer) {
    const test_support::KeptMember kept[] = {
        {"vhd_name", R"(["演示行会",{"x":1}])"},
        {"one", R"({"item":"32|1"})"},
        {"hhjob", R"([2])"},
    };
    test_support::apply_bulky_section("vhd", R"("vhd_id":3)", kept);
    test_support::expect_members_hold_only_themselves(social::siege_info(), kept);
    EXPECT_LT(social::siege_info().retained_bytes(), 16384u) << "the whole record";
    EXPECT_EQ(social::siege_info().member("one").member("item").as_text(), "32|1");
}

TEST_F(SiegeRoad, RewardTextsFillTheirCellsAndAddUpTheStacksOfOneItem) {
    // A slash parts the stacks and a bar parts item id from count: one of item 31 for cell 1, two
    // of item 32 for cell 2.
    section(R"("win":"31|1/32|2")");
    EXPECT_EQ(win(1).item_id(), 31);
    EXPECT_EQ(win(1).count(), 1);
    EXPECT_EQ(win(2).count(), 2);
    section(R"("win":"31|1/32|2")");
    EXPECT_EQ(win(1).count(), 1) << "the same text updates the same cells";
    EXPECT_FALSE(win(3).has_item());

    section(R"("one":"33|1/33|2")");
    EXPECT_EQ(guild_siege_panel().one_cell(1).item_id(), 33);
    EXPECT_EQ(guild_siege_panel().one_cell(1).count(), 3) << "one item's stacks in one cell";
    EXPECT_FALSE(guild_siege_panel().one_cell(2).has_item());

    // Cells 1 and 2 still hold 31 and 32, as a new text doesn't clear them. Of the seven new
    // items, 2, 3, 4 and 5 go to cells 3 to 6, which is why cell 6 holds 5, while 7, 11 and 13
    // find no cell.
    section(R"("win":"2|1/3|1/4|1/5|1/7|1/11|1/13|1")");
    for (int n = 3; n <= 6; ++n) {
        EXPECT_TRUE(win(n).has_item()) << n;
    }
    EXPECT_EQ(win(6).item_id(), 5) << "six cells hold the first six; the rest is dropped";
}

TEST_F(SiegeRoad, TheBattleLogOpensOneBattleAndAnEmptyRowClosesIt) {
    press("按钮57");
    press("按钮61");
    // The button switches between two lists, and its caption names the one the next press will
    // bring, not the one on show.
    EXPECT_EQ(main.button("按钮61").caption(), "攻城行会");
    EXPECT_TRUE(main.control("动画框_Varnhold战役").visible());
    EXPECT_FALSE(main.control("动画框_Varnhold行会").visible());
    EXPECT_EQ(guild_siege_panel().list_mode(), social::siege_battle_log);
    EXPECT_EQ(battle(2).vs_label().text(), "VS");
    EXPECT_EQ(battle(2).battle_id(), 502);

    const std::size_t from = mark();
    // Row 2 holds battle 502, and the click has to send that battle id rather than the row number.
    release_on("动画框_Varnhold战役", row_x(), row_y(2));
    EXPECT_EQ(sent_since(from), Bodies{"m=hh&a=pklog&id=502"});
    EXPECT_EQ(guild_siege_panel().battle_log_selection(), 2);
    EXPECT_TRUE(main.control("外形框45").visible());
    EXPECT_NE(label("标签_行会会长11").find(" VS "), std::string::npos);
    EXPECT_NE(main.rich_text_box("超级编辑框5").plain_text().find("攻城战开始"), std::string::npos);

    const std::size_t empty = mark();
    // Row 9 holds no battle, so the click sends nothing, closes the box of the open battle and
    // must not leave a selection mark behind.
    release_on("动画框_Varnhold战役", row_x(), row_y(9));
    EXPECT_TRUE(sent_since(empty).empty());
    EXPECT_FALSE(main.control("外形框45").visible());
    EXPECT_FALSE(platform::SpriteCanvas(main.control("动画框_Varnhold战役"))
                     .object_visible(battle(9).selection_mark()));

    press("按钮61");
    EXPECT_EQ(main.button("按钮61").caption(), "战役日志");
    EXPECT_TRUE(main.control("动画框_Varnhold行会").visible());
    EXPECT_EQ(guild_siege_panel().list_mode(), social::siege_signups);
}

TEST_F(SiegeRoad, SignUpPagesComeFromTheServerAndAFailedOneStepsBack) {
    press("按钮57");
    press("按钮60");
    EXPECT_EQ(guild_siege_panel().signup_page(), 2);
    // Numbering runs on across pages: page 2 begins at 13, so a page has 12 rows.
    EXPECT_EQ(signup(1).index_label().text(), "13");
    EXPECT_EQ(signup(3).first_label().text(), "") << "the page's rows are cleared first";

    // Signing up reloads the page on show.
    const std::size_t signed_up = mark();
    press("按钮62");
    EXPECT_EQ(sent_since(signed_up), (Bodies{"m=hh&a=vhdin", "m=hh&a=loadsignlog&type=1&page=2"}));
    EXPECT_NE(core::message_log_text().find("报名攻城成功"), std::string::npos);

    // From page 2 the first press goes back to 1 and the second has nowhere left to go.
    press("按钮59");
    press("按钮59");
    EXPECT_EQ(guild_siege_panel().signup_page(), 1) << "no page below 1";
}

class FailingSignUpsRoad : public SiegeRoad {
protected:
    void script() override {
        server.on_action(
            "hh", "loadsignlog", [](const test_support::RecordedRequest& request) -> test_support::Reply {
                if (request.field("page") == "1") {
                    return R"({"b":1,"t":"","vhd":{"signlog":[{"hhname":"甲会","date":"2017-05-01 20:00"}]}})";
                }
                return R"({"b":0,"t":"读取失败"})";
            });
    }
};

// The page number goes back from 2 to 1 when the answer fails. The rows were cleared for page 2 by
// then and page 1 isn't loaded again, so the label says 1 above an empty list.
TEST_F(FailingSignUpsRoad, AFailedPageStepsBackAndLeavesItsRowsEmpty) {
    press("按钮57");
    EXPECT_EQ(signup(1).second_label().text(), "05-01 20:00");
    press("按钮60");
    EXPECT_EQ(guild_siege_panel().signup_page(), 1);
    EXPECT_EQ(label("标签_行会页数3"), "1");
    EXPECT_EQ(signup(1).first_label().text(), "");
}

class RankingRoad : public SiegeRoad {
protected:
    void script() override {
        std::string list;
        // Guild i gets 100 - i as its pk, from 99 down to 75, so a row's text tells which entry it
        // came from.
        for (int i = 1; i <= 25; ++i) {
            list += (i > 1 ? "," : "") + std::string(R"({"name":"会)") + std::to_string(i) + R"(","pk":)" +
                    std::to_string(100 - i) + "}";
        }
        server.on("type=12", R"({"b":1,"time":"r","phb":[)" + list + "]}");
    }
};

TEST_F(RankingRoad, TwentyFiveGuildsMakeThreeLocalPages) {
    press("按钮57");
    press("按钮80");
    EXPECT_TRUE(main.control("动画框_Varnhold战役1").visible());
    EXPECT_FALSE(main.control("动画框_Varnhold行会").visible());
    EXPECT_EQ(label("标签_行会页数3"), "1/3");
    EXPECT_EQ(ranked(1).first_label().text(), "会1");
    EXPECT_EQ(ranked(1).second_label().text(), "99");
    // Two steps reach the last page: entries 1 to 12, then 13 to 24, then 25 alone, which leaves
    // row 2 blank.
    press("按钮60");
    press("按钮60");
    EXPECT_EQ(label("标签_行会页数3"), "3/3");
    EXPECT_EQ(ranked(1).index_label().text(), "25");
    EXPECT_EQ(ranked(2).first_label().text(), "");
    const std::size_t from = mark();
    press("按钮60");
    EXPECT_EQ(guild_siege_panel().ranking_page(), 3);
    EXPECT_TRUE(sent_since(from).empty()) << "the ranking pages locally";
}

class EmptyRankingRoad : public SiegeRoad {
protected:
    void script() override { server.on("type=12", R"({"b":1,"time":"r","phb":[]})"); }
};

TEST_F(EmptyRankingRoad, AnEmptyRankingHasNoPages) {
    press("按钮57");
    press("按钮80");
    EXPECT_EQ(label("标签_行会页数3"), "1/0");
    // The step forward stops at the page count, 3 in the test above and 0 here, so the page goes
    // from 1 to 0 while the label keeps its text. The step back stops at 1, which brings the page
    // up again.
    press("按钮60");
    EXPECT_EQ(guild_siege_panel().ranking_page(), 0);
    EXPECT_EQ(label("标签_行会页数3"), "1/0") << "nothing redrawn";
    press("按钮59");
    EXPECT_EQ(guild_siege_panel().ranking_page(), 1);
}

} // namespace
