// The guild page's three lists on the road the program takes: the list of
// all guilds from board 8, the members and the applicants from the "hh"
// section, 12 rows a page; paging, hover, the selection the leader's
// actions act on, and the applicants' accept and reject buttons.
#include "core/display_scale.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "social/guild_panel.h"
#include "tests/support/answer_gate.h"
#include "tests/support/guild_road.h"

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using social::guild_panel;
using Bodies = std::vector<std::string>;

// 25 guilds: the first of level 3, the second of level 0, the last of 21.
std::string board_of_25() {
    // Ids run from 1 to 25, so at 12 rows a page the list splits into 12 + 12 + 1 and the third
    // page holds guild 25 alone. The other fields repeat: user 3 and alluser 40 show as 3/40,
    // sqlvl 25 as 25级.
    std::string list;
    for (int i = 1; i <= 25; ++i) {
        const int level = i == 1 ? 3 : (i == 2 ? 0 : (i == 25 ? 21 : 7));
        list += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"会)" +
                std::to_string(i) + R"(","lvl":)" + std::to_string(level) +
                R"(,"user":3,"alluser":40,"username":"长","offer":900,"sqlvl":25})";
    }
    return R"({"b":1,"time":"t25","phb":[)" + list + "]}";
}

// Common ground of the list tests: shortcuts to the panel's rows, pointer positions in the member
// and applicant lists, and counting of sent bodies. Rows are numbered from 1, and positions pass
// through dpi_scale so that they follow the display scale.
class GuildListsRoad : public test_support::GuildRoad {
protected:
    GuildListsRoad() : GuildRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static const social::GuildListRow& guild_row(int n) { return guild_panel().list_row(n); }
    static const social::GuildMemberRow& member_row(int n) { return guild_panel().member_row(n); }
    static const social::GuildMemberRow& applicant_row(int n) { return guild_panel().applicant_row(n); }
    // A point inside member or applicant row n, and one below the last row.
    static int row_y(int n) { return core::dpi_scale(29 * n + 2) + core::dpi_scale(13); }
    // Unscaled, this is 29 * 13 + 2 + 4 = 383: where a 13th row would begin, 20 past the point
    // row_y gives for row 12 (363).
    static int below_rows() { return core::dpi_scale(29 * 13 + 2) + core::dpi_scale(4); }
    static int row_x() { return core::dpi_scale(200); }
    bool mark_shown(std::string_view canvas, int object) const {
        return platform::SpriteCanvas(main.control(canvas)).object_visible(object);
    }
    static std::size_t count(const Bodies& bodies, std::string_view prefix) {
        std::size_t n = 0;
        for (const auto& body : bodies) {
            n += body.starts_with(prefix) ? 1 : 0;
        }
        return n;
    }
};

class GuildBoardRoad : public GuildListsRoad {
protected:
    void script() override {
        server.on("m=phb&a=phb", [](const test_support::RecordedRequest& request) -> test_support::Reply {
            if (request.field("type") == "8") {
                return board_of_25();
            }
            return test_support::Reply::error(404);
        });
    }
};

TEST_F(GuildBoardRoad, TwentyFiveGuildsMakeThreePagesOfTwelve) {
    press("按钮_行会列表");
    EXPECT_EQ(label("标签_行会页数"), "1/3");
    EXPECT_EQ(guild_row(1).name_label().text(), "会1");
    EXPECT_EQ(guild_row(1).members_label().text(), "3/40");
    EXPECT_EQ(guild_row(1).join_level_label().text(), "25级");
    EXPECT_TRUE(guild_row(12).apply_button().visible());

    press("按钮44");
    press("按钮44");
    EXPECT_EQ(label("标签_行会页数"), "3/3");
    EXPECT_EQ(guild_row(1).index_label().text(), "25") << "the running number counts the whole list";
    EXPECT_EQ(guild_row(1).guild_id(), 25);
    // Page 3 starts after 24 guilds and holds one, so rows 2 to 12 must lose the names and apply
    // buttons they had on page 2.
    for (int i = 2; i <= 12; ++i) {
        EXPECT_EQ(guild_row(i).name_label().text(), "") << i;
        EXPECT_FALSE(guild_row(i).apply_button().visible()) << i;
    }
    press("按钮44");
    EXPECT_EQ(guild_panel().page(social::guild_list), 3) << "past the last page nothing moves";
    EXPECT_EQ(guild_row(1).guild_id(), 25);

    // One press more than needed: 3 to 2, 2 to 1, and the third must stay at 1.
    for (int i = 0; i < 3; ++i) {
        press("按钮43");
    }
    EXPECT_EQ(guild_panel().page(social::guild_list), 1);
    EXPECT_EQ(label("标签_行会页数"), "1/3");
    EXPECT_EQ(guild_row(1).guild_id(), 1);
}

TEST_F(GuildBoardRoad, ALevelWithoutABadgeKeepsThePictureShownBefore) {
    press("按钮_行会列表");
    EXPECT_EQ(guild_row(1).badge_picture(), 143);
    EXPECT_EQ(guild_row(2).badge_picture(), 0) << "level 0 on a fresh row shows none";
    press("按钮44");
    press("按钮44");
    // Row 1 shows guild 1 (level 3, picture 143), then guild 13 (level 7, picture 147), then guild
    // 25, whose level 21 has no picture, so 147 stays.
    EXPECT_EQ(guild_row(1).badge_picture(), 147) << "level 21 keeps what the row showed on page 2";
    EXPECT_TRUE(mark_shown("动画框_行会列表", guild_row(1).level_badge()));
    EXPECT_FALSE(mark_shown("动画框_行会列表", guild_row(2).level_badge()))
        << "a cleared row hides its badge";
}

TEST_F(GuildBoardRoad, RowsLightUpUnderThePointerAndApplyWithTheirGuild) {
    press("按钮_行会列表");
    // Guild rows are 33 apart, not 29 as in the other two lists; unscaled, row 2 is hit at 64 + 15
    // = 79.
    const int y = core::dpi_scale(33 * 2 - 2) + core::dpi_scale(15);
    move_on("动画框_行会列表", core::dpi_scale(300), y);
    EXPECT_TRUE(guild_row(2).hovered());
    EXPECT_TRUE(mark_shown("动画框_行会列表", guild_row(2).focus_mark()));
    EXPECT_FALSE(guild_row(1).hovered());
    // Height 10 lies above row 1, which by the same formula begins at 31, so the pointer is on no
    // row and the mark must go out.
    move_on("动画框_行会列表", core::dpi_scale(300), core::dpi_scale(10));
    EXPECT_FALSE(mark_shown("动画框_行会列表", guild_row(2).focus_mark()));

    const std::size_t from = mark();
    click(guild_row(2).apply_button());
    EXPECT_EQ(sent_since(from), Bodies{"m=hh&a=applyin&id=2"});
}

class EmptyBoardRoad : public GuildListsRoad {
protected:
    // A valid answer with no guilds: this list then counts one page, while an emptied applicant
    // list counts none.
    void script() override { server.on("type=8", R"({"b":1,"time":"e","phb":[]})"); }
};

TEST_F(EmptyBoardRoad, AnEmptyBoardShowsOnePageOfClearedRows) {
    press("按钮_行会列表");
    EXPECT_EQ(label("标签_行会页数"), "1/1");
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(guild_row(i).name_label().text(), "") << i;
        EXPECT_FALSE(guild_row(i).apply_button().visible()) << i;
    }
}

TEST_F(GuildListsRoad, AClickSelectsAMemberAndOpensTheirProfile) {
    press("按钮_行会成员");
    // The demo guild's 15 members fill one page of 12 and three rows of a second.
    EXPECT_EQ(label("标签_行会页数1"), "1/2");
    EXPECT_EQ(member_row(1).role_label().text(), "会长");
    EXPECT_EQ(member_row(2).role_label().text(), "副会长");
    EXPECT_EQ(member_row(3).role_label().text(), "成员");
    EXPECT_EQ(member_row(2).level_label().text(), "5转150级");

    const std::size_t from = mark();
    release_on("动画框_成员列表", row_x(), row_y(2));
    EXPECT_EQ(guild_panel().selected_member_id(), 1002);
    EXPECT_TRUE(member_row(2).selected());
    EXPECT_EQ(sent_since(from), Bodies{"m=user&a=look&id=1002"});

    release_on("动画框_成员列表", row_x(), row_y(4));
    EXPECT_FALSE(member_row(2).selected());
    EXPECT_TRUE(member_row(4).selected());
    EXPECT_EQ(guild_panel().selected_member_id(), 10004);
}

TEST_F(GuildListsRoad, WithoutAMemberShownSelectedTheLeadersActionsRefuse) {
    press("按钮_行会成员");
    // Boxes are answered with yes, so a request that stays away was refused for want of a
    // selection and not cancelled by the player.
    confirm_boxes = true;
    struct Case {
        const char* how;
        int page; // where row 3 is selected first
        // The id expected in row 3 of that page: 1003 on page 1, and 10015 on page 2, the 12 + 3 =
        // 15th member. Row 5 there would be the 17th and is therefore cleared.
        std::int64_t selected;
        std::function<void()> step;
    };
    // Each way of losing the selection, after a member was selected.
    const Case cases[] = {
        {"a click below the rows", 1, 1003, [this] { release_on("动画框_成员列表", row_x(), below_rows()); }},
        {"a click on a cleared row", 2, 10015, [this] { release_on("动画框_成员列表", row_x(), row_y(5)); }},
        {"a page turn", 1, 1003, [this] { press("按钮48"); }},
        {"a new member list", 1, 1003, [this] { press("按钮_行会刷新"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A case may leave the list on another page than the next one needs, so the page is walked
        // back or forward with the list's own buttons before a row is clicked.
        while (guild_panel().page(social::member_list) > c.page) {
            press("按钮47");
        }
        while (guild_panel().page(social::member_list) < c.page) {
            press("按钮48");
        }
        release_on("动画框_成员列表", row_x(), row_y(3));
        // Without this stop, a click that selected nothing would let the zero check after the step
        // pass for the wrong reason.
        ASSERT_EQ(guild_panel().selected_member_id(), c.selected);
        c.step();
        EXPECT_EQ(guild_panel().selected_member_id(), 0);
        for (int i = 1; i <= 12; ++i) {
            EXPECT_FALSE(member_row(i).selected()) << i;
        }
        core::reset_message_log();
        const std::size_t from = mark();
        for (const char* button : {"按钮_行会请出", "按钮_行会转让", "按钮_任命副会长", "按钮_行会信息"}) {
            press(button);
        }
        const Bodies sent = sent_since(from);
        // One prefix for each of four actions; because they are matched from the start of the
        // body, a=seat does not also count a=fseat.
        EXPECT_EQ(count(sent, "m=hh&a=hhout") + count(sent, "m=hh&a=seat") + count(sent, "m=hh&a=fseat") +
                      count(sent, "m=hh&a=look"),
                  0U);
        EXPECT_EQ(count(sent, "m=user&a=look"), 0U) << "empty space opens no profile";
        EXPECT_NE(core::message_log_text().find("请选中一个行会成员。"), std::string::npos);
    }
}

TEST_F(GuildListsRoad, ExpellingNamesTheMemberAndRedrawsTheList) {
    press("按钮_行会成员");
    release_on("动画框_成员列表", row_x(), row_y(4));
    confirm_boxes = true;
    notices.clear();
    const std::size_t from = mark();
    press("按钮_行会请出");
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].find("确定踢出成员？"), std::string::npos);
    EXPECT_NE(notices[0].find("丁"), std::string::npos) << notices[0];
    const Bodies expected = {"m=hh&a=hhout&userid=10004", "m=hh&a=loadone", "m=hh&a=loaduser"};
    EXPECT_EQ(sent_since(from), expected);
    EXPECT_EQ(label("标签_行会页数1"), "1/2");
    EXPECT_EQ(guild_panel().selected_member_id(), 0) << "the redraw drops the selection";

    // Cancelled: nothing goes out.
    release_on("动画框_成员列表", row_x(), row_y(4));
    // The redraw dropped the selection, so row 4 had to be clicked again; otherwise the transfer
    // would be refused for lack of a member and the missing request would prove nothing about
    // cancelling.
    confirm_boxes = false;
    // The mark comes after the click because selecting a member sends a profile request of its
    // own.
    const std::size_t cancelled = mark();
    press("按钮_行会转让");
    EXPECT_TRUE(sent_since(cancelled).empty());
}

TEST_F(GuildListsRoad, MemberIdsBelowTenThousandAreRefused) {
    // 9999 and 10000 stand on either side of the limit: with row 1 the confirmed transfer sends
    // nothing, with row 2 it goes out and is followed by both reloads.
    apply(R"({"hh":{"hhuser":[{"id":9999,"name":"甲一","lvl":30},{"id":10000,"name":"甲二","lvl":30}]}})");
    guild_panel().list_type(social::member_list, true);
    guild_panel().show_page(social::member_list, 1);
    confirm_boxes = true;
    struct Case {
        int row;
        Bodies sent;
    };
    const Case cases[] = {{1, {}}, {2, {"m=hh&a=seat&userid=10000", "m=hh&a=loadone", "m=hh&a=loaduser"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        guild_panel().show_page(social::member_list, 1);
        release_on("动画框_成员列表", row_x(), row_y(c.row));
        const std::size_t from = mark();
        press("按钮_行会转让");
        EXPECT_EQ(sent_since(from), c.sent);
    }
}

class SlowAcceptRoad : public GuildListsRoad {
protected:
    void script() override { server.on_action("hh", "applyok", gate.hold(R"({"b":1,"t":"已通过"})")); }
    // The acceptance's answer waits until the test has looked at the button.
    test_support::AnswerGate gate;
};

TEST_F(SlowAcceptRoad, AcceptingDisablesItsButtonSendsTheApplicantAndRedrawsTheList) {
    press("按钮_行会申请列表");
    EXPECT_EQ(label("标签_行会页数2"), "1/1");
    EXPECT_EQ(applicant_row(2).time_label().text(), "2026-12-14 08:12:40");
    EXPECT_EQ(applicant_row(2).accept_button().tag(), "20002");
    EXPECT_FALSE(applicant_row(4).accept_button().visible());

    const platform::Button accept = applicant_row(1).accept_button();
    bool disabled_meanwhile = false;
    // The click returns only once the answer has been handled, so the button's state in between is
    // read from a timer that fires during the click. It must be set before the click, as it also
    // opens the gate the answer waits behind.
    QTimer::singleShot(150, [&] {
        disabled_meanwhile = accept.disabled();
        gate.open();
    });
    const std::size_t from = mark();
    click(accept);
    EXPECT_TRUE(disabled_meanwhile);
    EXPECT_FALSE(accept.disabled());
    EXPECT_EQ(sent_since(from), (Bodies{"m=hh&a=applyok&userid=20001", "m=hh&a=loadapply"}));

    const std::size_t rejected = mark();
    click(applicant_row(3).reject_button());
    EXPECT_EQ(sent_since(rejected), (Bodies{"m=hh&a=applyno&userid=20003", "m=hh&a=loadapply"}));

    // An applicant row selects like a member row.
    release_on("动画框_申请列表", row_x(), row_y(2));
    // Members and applicants share one selected id, so it now holds an applicant's.
    EXPECT_EQ(guild_panel().selected_member_id(), 20002);
}

TEST_F(GuildListsRoad, AnEmptyApplicantListHasNoPagesUntilTheNextList) {
    press("按钮_行会申请列表");
    apply(R"({"hh":{"apply":[]}})");
    guild_panel().show_page(social::applicant_list, 1);
    // The label shows the page asked for over a count of 0, while page() reports 0 after the press
    // below.
    EXPECT_EQ(label("标签_行会页数2"), "1/0");
    for (int i = 1; i <= 12; ++i) {
        EXPECT_FALSE(applicant_row(i).accept_button().visible()) << i;
        EXPECT_EQ(applicant_row(i).accept_button().tag(), "") << i;
    }
    press("按钮50");
    EXPECT_EQ(guild_panel().page(social::applicant_list), 0) << "next past no pages";
    EXPECT_EQ(label("标签_行会页数2"), "1/0") << "and nothing redrawn";
    // A new list alone brings the page back from 0 to 1, without a call to show_page.
    apply(R"({"hh":{"apply":[{"userid":20009,"name":"新人","lvl":20}]}})");
    EXPECT_EQ(guild_panel().page(social::applicant_list), 1);
    EXPECT_EQ(guild_panel().pages(social::applicant_list), 1);
}

} // namespace
