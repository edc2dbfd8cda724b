// The master-and-apprentice page on the road the program takes: the help
// text once a run, the board of masters and the relation on every opening,
// the bind form or the relation frame with both records, the activity,
// binding by name, the daily claim and the dissolution.
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "social/mentor_panel.h"
#include "tests/support/guild_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using social::mentor_panel;
using Bodies = std::vector<std::string>;
using test_support::RecordedRequest;
using test_support::Reply;

// Each record carries the other side's number: "tduser" in "sf" fills the apprentice's ID label
// with 777, and "sfuser" in "td" fills the master's with 555. Both have vip 2, but only the first
// has the date that earns a named tier.
constexpr const char* kRelation =
    R"({"b":1,"sf":{"name":"师甲","met":2,"lvl":90,"vip":2,"vipdate":"终身","csnum":3,"signdate":"s1","exp":995,)"
    R"("tduser":777},"td":{"sfuser":555,"name":"徒乙","met":0,"lvl":30,"vip":2,"vipdate":"2027-01-01",)"
    R"("signdate":"s2","indate":"2026-12-01"}})";
// The first row gives its number as "userid", the second as "id" and without "met" or "lvl", so
// one answer covers both shapes. The "time" value is the stamp that the next board request sends
// back.
constexpr const char* kBoard =
    R"({"b":1,"time":"m1","phb":[{"userid":10002,"name":"乙","job":1,"sex":1,)"
    R"("met":1,"lvl":50,"csnum":8},{"id":10003,"name":"丙","job":2,"sex":2,"csnum":4}]})";

class MentorRoad : public test_support::GuildRoad {
protected:
    MentorRoad() : GuildRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // The answers of the page's actions, read when each request comes.
    std::string relation = kRelation;
    std::string board = kBoard;
    std::string action_answer = R"({"b":1,"t":"好"})";

    // The handlers capture this and read the strings when a request comes, so a test can change an
    // answer between two presses without registering anything again.
    void script() override {
        server.on("m=st&a=load", [this](const RecordedRequest&) { return Reply(relation); });
        server.on("type=15", [this](const RecordedRequest&) { return Reply(board); });
        for (const char* action : {"m=st&a=setsf", "m=st&a=settd", "m=st&a=getexp", "m=st&a=fs"}) {
            server.on(action, [this](const RecordedRequest&) { return Reply(action_answer); });
        }
    }

    void open() const { press("按钮_师徒"); }
    bool shown(std::string_view frame) const { return main.control(frame).visible(); }
    int bar() const { return main.progress_bar("进度条1").value(); }
    // Sends a user update with only the rebirth count and the level, the two values that the info
    // line and the bind action depend on in these tests.
    void set_user(int met, int lvl) const {
        apply(R"({"user":{"met":)" + std::to_string(met) + R"(,"lvl":)" + std::to_string(lvl) + "}}");
    }
};

TEST_F(MentorRoad, TheHelpLoadsOnceAndTheBoardAndRelationOnEveryOpening) {
    // Starting from tab 0 makes the later check for tab 23 prove that the press itself switched
    // the page.
    core::show_main_tab(0);
    const std::size_t from = mark();
    open();
    EXPECT_EQ(core::current_main_tab(), 23);
    // The exact list fixes the order as well as the content. The stamp is empty because no board
    // has been received yet.
    EXPECT_EQ(sent_since(from), (Bodies{"m=user&a=help&id=33", "m=phb&a=phb&time=&type=15", "m=st&a=load"}));
    EXPECT_TRUE(mentor_panel().help_loaded());
    EXPECT_NE(main.rich_text_box("超级编辑框_师徒帮助").plain_text().find("师徒"), std::string::npos);
    // Position 0 means that the label begins with the name; other text may follow it. Rows count
    // from 1, while the board index below starts at 0.
    EXPECT_EQ(mentor_panel().row(1).name_label().text().find("乙"), 0U);
    EXPECT_EQ(mentor_panel().row(2).record().member("name").as_text(), "丙");
    EXPECT_EQ(mentor_panel().board_maximum(0, false), 8) << "the first row's count";

    const std::size_t again = mark();
    open();
    // The second opening drops the help request and sends back m1, the stamp of the first board
    // answer.
    EXPECT_EQ(sent_since(again), (Bodies{"m=phb&a=phb&time=m1&type=15", "m=st&a=load"}));

    // A board answer without a list leaves the rows as they were.
    board = R"({"b":1,"time":"m2"})";
    // The stamp still moves on to m2 although the rows keep the earlier list, so the two are
    // stored independently.
    open();
    EXPECT_EQ(mentor_panel().row(2).record().member("name").as_text(), "丙");
    EXPECT_EQ(mentor_panel().board_cache().stamp, "m2");
}

TEST_F(MentorRoad, ARelationFillsBothRecordsAndTheActivity) {
    open();
    EXPECT_TRUE(shown("外形框67"));
    EXPECT_FALSE(shown("外形框68"));
    EXPECT_FALSE(shown("外形框70"));
    EXPECT_FALSE(shown("按钮138"));
    // The expected texts show which field feeds which label, whatever the label is called: the
    // master's 职业 label shows "csnum", the apprentice's shows "indate". A rebirth count of 0 is
    // left out, so met 0 with level 30 reads 30级, while met 2 with level 90 reads 2转90级.
    const std::pair<const char*, const char*> labels[] = {
        {"标签_师父名字", "师甲"},
        {"标签_师父等级", "2转90级"},
        {"标签_师父会员等级", "终身超级会员(大龙珠)"},
        {"标签_师父ID", "555"},
        {"标签_师父职业", "3"},
        {"标签_师父最后离线时间", "s1"},
        {"标签_徒弟名字", "徒乙"},
        {"标签_徒弟等级", "30级"},
        {"标签_徒弟会员等级", "普通玩家(非会员)"},
        {"标签_徒弟ID", "777"},
        {"标签_徒弟职业", "2026-12-01"},
        {"标签_徒弟最后离线时间", "s2"},
        {"标签_贡献值28", "2026-12-01"},
        {"透明标签_经验3", "99/100"},
    };
    for (const auto& [name, text] : labels) {
        EXPECT_EQ(label(name), text) << name;
    }
    // The bar takes the raw 995 out of 1000, while the label shows a tenth of it cut down: 995 /
    // 10 gives 99, not 100.
    EXPECT_EQ(bar(), 995);
    EXPECT_EQ(main.progress_bar("进度条1").maximum(), 1000);
}

TEST_F(MentorRoad, TheInfoLineNamesTheOtherSideByTheOwnLevel) {
    struct Case {
        int lvl;
        const char* info;
        const char* name;
    };
    // The two cases sit on either side of the limit: with the same relation loaded, level 79 is
    // shown the master and level 80 the apprentice.
    const Case cases[] = {{79, "你当前的师傅是：", "师甲"}, {80, "你当前的徒弟是：", "徒乙"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lvl);
        set_user(0, c.lvl);
        open();
        EXPECT_EQ(label("标签_师徒信息"), c.info);
        EXPECT_EQ(label("标签_贡献值27"), c.name);
    }
}

TEST_F(MentorRoad, WithoutAnApprenticeOrAnswerTheBindFormShowsWithEmptyRecords) {
    // Three ways to have no relation: a master without "td", an empty master with a null "td", and
    // a refused request. The first still carries exp 500, yet the activity must read 0.
    const char* answers[] = {R"({"b":1,"sf":{"name":"师甲","exp":500}})", R"({"b":1,"sf":{},"td":null})",
                             R"({"b":0,"t":"忙"})"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        // Every round first loads the full relation and types a name, so the empty labels and
        // input checked below must have been cleared by the second opening, not left blank from
        // the start.
        relation = kRelation;
        open();
        type("编辑框_数量3", "某人");
        relation = answer;
        open();
        EXPECT_FALSE(shown("外形框67"));
        EXPECT_TRUE(shown("外形框68"));
        EXPECT_EQ(label("标签_师父名字"), "");
        EXPECT_EQ(label("标签_徒弟最后离线时间"), "");
        EXPECT_EQ(main.edit_box("编辑框_数量3").text(), "");
        EXPECT_EQ(label("透明标签_经验3"), "0/100");
        EXPECT_EQ(bar(), 0);
    }
}

TEST_F(MentorRoad, BindingAsksForAMasterOnlyBelowSixtyOneWithoutRebirth) {
    struct Case {
        int met;
        int lvl;
        const char* action;
    };
    // Level 60 without rebirth is the last that asks for a master. One level more, or a single
    // rebirth even at level 10, turns the same button into asking for an apprentice.
    const Case cases[] = {{0, 60, "setsf"}, {0, 61, "settd"}, {1, 10, "settd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + std::to_string(c.lvl));
        set_user(c.met, c.lvl);
        // The name holds &, = and %, which have a meaning in a request body. Sent unescaped, it
        // would split into a second name field and change the field count.
        type("编辑框_数量3", "甲&name=乙%");
        const std::size_t from = mark();
        press("按钮137");
        const auto requests = requests_since(from);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().field("a"), c.action);
        EXPECT_EQ(requests.front().field("name"), "甲&name=乙%") << "the typed name arrives as one field";
        EXPECT_EQ(requests.front().fields().size(), 4U);
        const Bodies sent = sent_since(from);
        EXPECT_EQ(sent.back(), "m=st&a=load") << "an answer with a text reloads";
    }
}

TEST_F(MentorRoad, AnEmptyNameSendsNothingAndAQuietAnswerDoesNotReload) {
    // Emptying the log first ensures that the message found below comes from this press.
    core::reset_message_log();
    type("编辑框_数量3", "");
    std::size_t from = mark();
    press("按钮137");
    EXPECT_TRUE(sent_since(from).empty());
    EXPECT_NE(core::message_log_text().find("请输入对方名字。"), std::string::npos);

    struct Case {
        const char* button;
        const char* answer;
    };
    // A reload needs both success and a non-empty text. Each case lacks one of them: an empty
    // text, a refusal, no text at all, and a refusal again.
    const Case cases[] = {{"按钮137", R"({"b":1,"t":""})"},
                          {"按钮137", R"({"b":0,"t":"没有这个人"})"},
                          {"按钮136", R"({"b":1})"},
                          {"按钮136", R"({"b":0,"t":"今日已领取"})"}};
    // With the line empty, the bind button would send nothing and the count of one request could
    // not be met.
    type("编辑框_数量3", "乙");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + c.answer);
        action_answer = c.answer;
        from = mark();
        press(c.button);
        EXPECT_EQ(sent_since(from).size(), 1U) << "no reload";
    }
    action_answer = R"({"b":1,"t":"领取成功"})";
    from = mark();
    press("按钮136");
    // This test has not opened the page before, so the reload after the claim is a first opening,
    // with the help request and an empty stamp.
    EXPECT_EQ(sent_since(from),
              (Bodies{"m=st&a=getexp", "m=user&a=help&id=33", "m=phb&a=phb&time=&type=15", "m=st&a=load"}));
}

TEST_F(MentorRoad, DissolvingAsksFirstAndReloadsEvenWhenItFails) {
    // Opening first uses up the help request and stores stamp m1, which is why the reload at the
    // end has no help and sends m1.
    open();
    // The road's own box watch answers the confirmation: cancel first.
    confirm_boxes = false;
    notices.clear();
    std::size_t from = mark();
    press("按钮135");
    EXPECT_TRUE(sent_since(from).empty());
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices.front().find("确定解除师徒关系？"), std::string::npos);

    confirm_boxes = true;
    // Unlike binding and claiming, a refused dissolution still reloads the page.
    action_answer = R"({"b":0,"t":"解除失败"})";
    from = mark();
    press("按钮135");
    EXPECT_EQ(sent_since(from), (Bodies{"m=st&a=fs", "m=phb&a=phb&time=m1&type=15", "m=st&a=load"}));
}

TEST(MembershipTier, OnlyATierForLifeHasAName) {
    struct Case {
        int vip;
        const char* date;
        const char* text;
    };
    // The date must match exactly, so a trailing space already gives the plain text, and only
    // tiers 1 to 3 have a name: 0 and 4 fall back even with the lifelong date.
    const Case cases[] = {
        {1, "终身", "终身会员(小龙珠)"},       {2, "终身", "终身超级会员(大龙珠)"},
        {3, "终身", "终身至尊会员(至尊龙珠)"}, {2, "2027-01-01", "普通玩家(非会员)"},
        {0, "终身", "普通玩家(非会员)"},       {4, "终身", "普通玩家(非会员)"},
        {2, "终身 ", "普通玩家(非会员)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vip) + c.date);
        EXPECT_EQ(social::membership_tier_text(c.vip, c.date), c.text);
    }
}

} // namespace
