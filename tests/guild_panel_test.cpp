// The guild panel on the road the program takes: the demo role leads
// 演示行会; its "hh" sections fill the page, the dispatcher sends each guild
// action or refuses it, the tabs, the role buttons and the level gate of
// the guild button.
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/social.h"
#include "items/equipment_doll.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "social/guild_panel.h"
#include "social/guild_record.h"
#include "tests/support/guild_road.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using social::guild_panel;
using Bodies = std::vector<std::string>;

// Runs the tests against the demo guild, whose leader 甲 is the player. The actions listed in
// script() get a plain success with no text, so that the requests following them can be checked.
class GuildPanelRoad : public test_support::GuildRoad {
protected:
    GuildPanelRoad() : GuildRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void script() override {
        // Actions the guild's later tabs answer; here only their road counts.
        for (const char* action : {"loadskill", "loadlog", "dellog", "skillup", "itembuy", "itemset", "guaji",
                                   "guajioff", "loaditem"}) {
            server.on_action("hh", action, R"({"b":1,"t":""})");
        }
    }

    std::string box(std::string_view name) const { return main.edit_box(name).text(); }
    // The guild and role line is drawn on the doll's canvas and is no label, so it is read from
    // the canvas object that carries the name.
    std::string doll_line() const {
        const platform::SpriteCanvas canvas(main.control("动画框_纸娃娃"));
        return canvas.object_state(items::equipment_doll().name_object())->text;
    }
};

TEST_F(GuildPanelRoad, EnteringLoadsTheGuildAndItsSectionFillsThePage) {
    EXPECT_EQ(label("标签2"), "行会：演示行会");
    EXPECT_EQ(label("标签_行会"), "演示行会");
    EXPECT_EQ(label("标签_行会会长"), "行会会长：甲");
    EXPECT_EQ(label("标签_行会等级"), "行会等级：5级");
    EXPECT_EQ(box("编辑框_升级所需物资"), "3000,0000");
    EXPECT_EQ(box("编辑框_行会限制等级"), "30");
    EXPECT_EQ(label("标签_行会物资"), "总物资：35000000");
    EXPECT_EQ(core::social_services().guild_panel.supplies(0, false), 35000000);
    EXPECT_EQ(label("标签_行会成员"), "成员数：15/30");
    EXPECT_EQ(label("标签_贡献值"), "贡献值：1200/5600");
    // The total contribution 5600 from the label above, times 100.
    EXPECT_EQ(box("编辑框_行会名称3"), "560000");
    EXPECT_EQ(label("标签_属性_攻击3"), "攻击加成：10 - 20");
    EXPECT_EQ(label("标签_属性_幸运值2"), "幸运值加成： +2");
    EXPECT_EQ(doll_line(), "演示行会 会长");
    EXPECT_EQ(core::social_services().guild_info().member("id").as_int64(), 7);
}

TEST_F(GuildPanelRoad, ALabelOfTwoKeysShowsBothStoredValues) {
    struct Case {
        const char* section;
        const char* control;
        const char* shown;
    };
    // The supplies figures fit 120 times the level squared: 3 gives 1080, 5 gives the 3000 seen on
    // entering, 10 gives 12000, and level 0 gives 0 rather than an empty box; ,0000 follows each.
    const Case cases[] = {
        {R"({"lvl":3})", "编辑框_升级所需物资", "1080,0000"},
        {R"({"lvl":0})", "编辑框_升级所需物资", "0,0000"},
        {R"({"lvl":10})", "编辑框_升级所需物资", "12000,0000"},
        {R"({"a1":11})", "标签_属性_攻击3", "攻击加成：11 - 20"},
        {R"({"za2":99})", "标签_属性_攻击2", "攻击加成：30 - 99"},
        {R"({"ze1":1,"ze2":2})", "标签_属性_魔防2", "魔防加成：1 - 2"},
        {R"({"alluser":35})", "标签_行会成员", "成员数：15/35"},
        {R"({"useroffer":"77"})", "标签_贡献值", "贡献值：77/5600"},
        {R"({"alloffer":7})", "编辑框_行会名称3", "700"},
        {R"({"gg":null,"name":"新名"})", "标签2", "行会：新名"},
        {R"({"guajitime":"2026-12-14 11:00:00"})", "标签_贡献值12", "2026-12-14 11:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // A section carries just one key or two and the record is not reset between cases, so the
        // other half of a label comes from what was stored before: a1 = 11 joins the 20 received
        // on entering.
        apply(std::string(R"({"hh":)") + c.section + "}");
        const platform::Control control = main.control(c.control);
        const std::string shown =
            control.kind() == platform::ControlKind::edit_box ? box(c.control) : label(c.control);
        EXPECT_EQ(shown, c.shown);
    }
    EXPECT_EQ(box("编辑框_行会公告"), "欢迎加入演示行会！每晚八点集合攻城，记得捐献物资。")
        << "a null key is passed over";
    EXPECT_EQ(label("标签_贡献值"), "贡献值：77/7");
}

// The guild record outlives the answer it was read from: a member the
// server sends as a list or an object keeps its own bytes, not the answer.
TEST_F(GuildPanelRoad, AKeptMemberHoldsNoPartOfTheAnswer) {
    const test_support::KeptMember kept[] = {
        {"gg", R"(["公告",{"x":1}])"},
        {"date", R"({"day":"2026-12-14"})"},
        {"lvl", R"([5])"},
    };
    test_support::apply_bulky_section("hh", R"("id":7)", kept);
    test_support::expect_members_hold_only_themselves(social::guild_info(), kept);
    EXPECT_LT(social::guild_info().retained_bytes(), 65536u) << "the whole record";
    // The kept object must still be readable by key, not just hold its bytes.
    EXPECT_EQ(social::guild_info().member("date").member("day").as_text(), "2026-12-14");
}

TEST_F(GuildPanelRoad, TheRoleKeysRedrawTheDollLineAndDiggingStartsAndStopsTheClock) {
    // username names the leader and fname the vice leader. The next section sends fname alone, so
    // 乙 stays leader and the player 甲, now neither, becomes a plain member.
    apply(R"({"hh":{"username":"乙","fname":"甲"}})");
    EXPECT_EQ(doll_line(), "演示行会 副会长");
    apply(R"({"hh":{"fname":"丙"}})");
    EXPECT_EQ(doll_line(), "演示行会 成员");

    const platform::Timer clock(main.control("时钟_挖矿"));
    const platform::Button button = main.button("按钮_开始挖矿");
    // guaji 1 starts the clock with a period of 1000 and 0 stops it with a period of 0; the
    // button's caption changes along with it.
    apply(R"({"hh":{"guaji":1}})");
    EXPECT_EQ(clock.period(), 1000);
    EXPECT_EQ(button.caption(), "停止挖矿");
    apply(R"({"hh":{"guaji":0}})");
    EXPECT_EQ(clock.period(), 0);
    EXPECT_EQ(button.caption(), "开始挖矿");
}

TEST_F(GuildPanelRoad, EachActionSendsItsBodyAndRunsItsAfterStep) {
    struct Case {
        int action;
        const char* text;
        Bodies sent;
    };
    // Numbers are cut, not rounded, where a whole number is needed: 2.9 buys 2, 7abc sets price 7
    // and log page 3.7 is 3. Values too low are raised: -3 becomes 0, and log pages 0 and -2
    // become 1. A donation is checked as a number but goes out as typed, hence 1abc. Actions 17
    // and 100 send nothing.
    const Case cases[] = {
        {2, "明晚攻城", {"m=hh&a=ggg&gg=%E6%98%8E%E6%99%9A%E6%94%BB%E5%9F%8E&lvl="}},
        {3, "1", {"m=hh&a=gave&num=1"}},
        {3, "1abc", {"m=hh&a=gave&num=1abc"}},
        {3, "0.99999999", {"m=hh&a=gave&num=0.99999999"}},
        {4, "", {"m=hh&a=out"}},
        {5, "20", {"m=hh&a=ggg&gg=&lvl=20"}},
        {8, "", {"m=hh&a=lvlup"}},
        {9, "33", {"m=hh&a=skillup&id=33", "m=hh&a=loadskill", "m=hh&a=loadone"}},
        {10, "107", {"m=hh&a=applyin&id=107"}},
        {11, "20001", {"m=hh&a=applyno&userid=20001", "m=hh&a=loadapply"}},
        {12, "20002", {"m=hh&a=applyok&userid=20002", "m=hh&a=loadapply"}},
        {14, "", {"m=hh&a=dellog", "m=hh&a=loadlog&page=1"}},
        {15, "2.9", {"m=hh&a=itembuy&id=0&num=2"}},
        {15, "-3", {"m=hh&a=itembuy&id=0&num=0"}},
        {16, "7abc", {"m=hh&a=itemset&id=0&price=7"}},
        {18, "", {"m=hh&a=guaji"}},
        {19, "", {"m=hh&a=guajioff&type=1"}},
        {21, "", {"m=hh&a=applyhz"}},
        {99, "0", {"m=hh&a=loadlog&page=1"}},
        {99, "-2", {"m=hh&a=loadlog&page=1"}},
        {99, "3.7", {"m=hh&a=loadlog&page=3"}},
        {17, "", {}},
        {100, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " " + c.text);
        const std::size_t from = mark();
        guild_panel().command(c.action, c.text);
        EXPECT_EQ(sent_since(from), c.sent);
    }
    EXPECT_EQ(box("编辑框_行会名称1"), "3") << "the page sent";
    // The log is not cleared in the loop, so the message of the leave action, number 4, is still
    // in it at the end.
    EXPECT_NE(core::message_log_text().find("「提示」<白><绿>你已退出行会。"), std::string::npos)
        << "the answer's message";
}

TEST_F(GuildPanelRoad, FoundingLoadsTheGuildAndOpensItsPage) {
    const std::size_t from = mark();
    type("编辑框_行会名称", "新行会");
    press("按钮45");
    // The name goes out percent-encoded as UTF-8. Both loadone requests, and the help request that
    // comes with the page's first opening, belong to the expected order.
    const Bodies expected = {"m=hh&a=new&name=%E6%96%B0%E8%A1%8C%E4%BC%9A", "m=hh&a=loadone",
                             "m=hh&a=loadone", "m=user&a=help&id=50"};
    EXPECT_EQ(sent_since(from), expected);
    EXPECT_EQ(core::current_main_tab(), 11);
    EXPECT_EQ(main.page_container("选择夹2").current_page(), 3) << "the info tab";
    EXPECT_FALSE(main.control("按钮45").disabled());
}

TEST_F(GuildPanelRoad, RefusalsLogTheirMessageAndSendNothing) {
    struct Case {
        int action;
        const char* text;
        const char* message;
    };
    // A donation must reach 1, but 0.99999999 is sent in the test above while 0.9999998 is refused
    // here: only the former rounds to 1 in single precision. The level limit does not round 19.99
    // up to 20. An announcement equal to the stored one counts as unchanged, and the last four
    // actions need a selected member, which a fresh panel lacks.
    const Case cases[] = {
        {1, "", "请输入行会名称！"},
        {2, "", "请输入行会公告！"},
        {2, "欢迎加入演示行会！每晚八点集合攻城，记得捐献物资。", "公告未修改。"},
        {3, "0.5", "请输入正确的捐赠数量！"},
        {3, "abc", "请输入正确的捐赠数量！"},
        {3, "0.9999998", "请输入正确的捐赠数量！"},
        {5, "19", "请输入行会限制加入的等级,最低不能低于20级！"},
        {5, "19.99", "请输入行会限制加入的等级,最低不能低于20级！"},
        {6, "", "请选中一个行会成员。"},
        {7, "", "请选中一个行会成员。"},
        {13, "", "请选中一个行会成员。"},
        {20, "", "请选中一个行会成员。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " " + c.text);
        // Several cases share one message, so a log kept from the case before could pass for this
        // one's.
        core::reset_message_log();
        const std::size_t from = mark();
        guild_panel().command(c.action, c.text);
        EXPECT_TRUE(sent_since(from).empty());
        EXPECT_EQ(core::message_log_text().find(c.message) != std::string::npos, true)
            << core::message_log_text();
    }
}

TEST_F(GuildPanelRoad, TypedTextsGoOutAsTypedAndCannotAddFields) {
    struct Case {
        int action;
        const char* text;
        const char* field;
        std::size_t fields; // m, a, the action's own, md5
    };
    // Actions 2 and 5 send gg and lvl together, so they count five fields, the others four. An &
    // in the text must stay inside its value: were it not encoded, 5&num=9999 would add a second
    // num. Three blanks do not count as an empty name and are sent.
    const Case cases[] = {
        {1, "a&b=c%d", "name", 4},   {1, "   ", "name", 4},    {2, "公告&lvl=99", "gg", 5},
        {3, "5&num=9999", "num", 4}, {5, "30&gg=x", "lvl", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t from = mark();
        guild_panel().command(c.action, c.text);
        const auto requests = requests_since(from);
        ASSERT_FALSE(requests.empty());
        // Only the first request is the action itself; reloads may follow it.
        EXPECT_EQ(requests.front().field(c.field), c.text);
        EXPECT_EQ(requests.front().fields().size(), c.fields);
    }
}

TEST_F(GuildPanelRoad, TheButtonsShowTheRoleOfThePlayer) {
    struct Case {
        const char* leader;
        const char* vice;
        bool officer;
        bool leads;
    };
    // The player 甲 is leader, then vice leader, then neither. An officer is either of the first
    // two; only the leader leads.
    const Case cases[] = {{"甲", "乙", true, true}, {"乙", "甲", true, false}, {"乙", "丙", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leader + std::string(" ") + c.vice);
        apply(std::string(R"({"hh":{"username":")") + c.leader + R"(","fname":")" + c.vice + R"("}})");
        guild_panel().apply_role_buttons();
        EXPECT_EQ(main.control("按钮_行会申请列表").visible(), c.officer);
        EXPECT_EQ(main.control("按钮_行会请出").visible(), c.officer);
        EXPECT_EQ(main.button("按钮_行会公告修改").caption(), c.leads ? "修改公告" : "接管行会");
        EXPECT_EQ(main.control("按钮_行会退出").visible(), !c.leads);
        for (const char* name : {"按钮_任命副会长", "按钮_行会转让", "按钮_行会清空日志"}) {
            EXPECT_EQ(main.control(name).visible(), c.leads) << name;
        }

        // The announcement button sends what its caption says.
        const std::size_t from = mark();
        type("编辑框_行会公告", "新公告");
        press("按钮_行会公告修改");
        const auto sent = sent_since(from);
        ASSERT_FALSE(sent.empty());
        // The leader's request ends in the new text, so its start is compared; applyhz carries
        // nothing more and is compared whole. The vice leader and a plain member both send
        // applyhz, even with a text typed.
        EXPECT_EQ(sent.front().starts_with("m=hh&a=ggg&gg="), c.leads) << sent.front();
        EXPECT_EQ(sent.front() == "m=hh&a=applyhz", !c.leads);
        EXPECT_FALSE(main.control("按钮_行会公告修改").disabled());
    }
}

TEST_F(GuildPanelRoad, TheGuildButtonOpensFromLevelTwentyOrWithARebirth) {
    struct Case {
        int met;
        int lvl;
        bool opens;
    };
    // Level 19 without a rebirth is one short, 20 is just enough, and a single rebirth opens the
    // page even at level 5.
    const Case cases[] = {{0, 19, false}, {0, 20, true}, {1, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.met) + " " + std::to_string(c.lvl));
        expect_level_gate("按钮_行会按钮", c.met, c.lvl, c.opens, 11, "行会20级开放。");
    }
}

TEST_F(GuildPanelRoad, OpeningShowsTheLastTabAndFetchesTheHelpOnce) {
    press("按钮_行会按钮");
    EXPECT_EQ(main.page_container("选择夹2").current_page(), 3);
    EXPECT_NE(main.rich_text_box("超级编辑框_行会帮助").plain_text().find("20级后可以创建或申请加入行会"),
              std::string::npos);
    press("按钮_行会技能");
    // Tab numbers and container pages differ: the skills tab is 6 here but shows as page 5 of 选择夹2
    // below.
    EXPECT_EQ(guild_panel().current_tab(), 6);
    press("按钮_行会列表");
    EXPECT_EQ(core::current_main_tab(), 10);
    EXPECT_EQ(guild_panel().current_tab(), 6) << "the guild list is no tab of the own guild";

    const std::size_t from = mark();
    press("按钮_行会按钮");
    EXPECT_EQ(core::current_main_tab(), 11);
    EXPECT_EQ(main.page_container("选择夹2").current_page(), 5);
    // The panel reopens on the skills tab and asks for its data again, while the help text is not
    // fetched a second time.
    EXPECT_EQ(sent_since(from), Bodies{"m=hh&a=loadskill"}) << "no second help request";
}

// Answers the guild query with id 0, which the panel takes as having no guild.
class NoGuildRoad : public test_support::GuildRoad {
protected:
    NoGuildRoad() : GuildRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}
    void script() override { server.on_action("hh", "loadone", R"({"b":1,"t":"","hh":{"id":0}})"); }
};

TEST_F(NoGuildRoad, APlayerWithoutAGuildSeesTheListAskedForTwice) {
    const std::size_t from = mark();
    press("按钮_行会按钮");
    // The list is asked for first with an empty time, and again with time=1008 once loadone has
    // answered that there is no guild.
    const Bodies expected = {"m=phb&a=phb&time=&type=8", "m=hh&a=loadone", "m=phb&a=phb&time=1008&type=8"};
    EXPECT_EQ(sent_since(from), expected);
    EXPECT_EQ(core::current_main_tab(), 10);
    EXPECT_EQ(guild_panel().current_list(), social::guild_list);
    EXPECT_EQ(label("标签_行会页数"), "1/2");
    EXPECT_FALSE(main.control("动画框_行会列表").disabled());
}

} // namespace
