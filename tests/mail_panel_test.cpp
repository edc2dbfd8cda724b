// The mailbox on the road the program takes: entered through the demo world
// with every folder registered, the player opens the mailbox, pages the
// list, opens mails by clicking their rows and takes, claims and deletes;
// the requests, the rows, the view and the attachment cells show what
// happened. A mailbox of a million mails is kept at the cost of its parse.
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "economy/mail_panel.h"
#include "platform/controls.h"
#include "platform/http_client.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/kept_answer.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::mail_panel;

class MailRoad : public test_support::MainWindowRoad {
protected:
    MailRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        script();
        ASSERT_NO_FATAL_FAILURE(enter());
    }
    virtual void script() {}

    static const economy::MailRow& row(int n) { return mail_panel().row(n); }
    static const core::ItemCell& cell(int n) { return mail_panel().cell(n); }

    // A left click on row n of the list, released over its middle.
    void click_row(int n) const {
        const platform::SpriteCanvas canvas(main.control("动画框_镖车格子1"));
        QWidget* widget = canvas.widget();
        const QPointF at(core::dpi_scale(100), core::dpi_scale(33 * n + 4) + core::dpi_scale(12));
        QMouseEvent press_event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press_event);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
    // The mailbox's requests, in order (the chat poll may run between them).
    std::vector<std::string> mail_requests() const {
        std::vector<std::string> out;
        for (const auto& body : bodies()) {
            if (body.starts_with("m=mail&")) {
                out.push_back(body);
            }
        }
        return out;
    }
    std::vector<std::string> sent_since(std::size_t before) const {
        const auto all = mail_requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
    }
    std::string last_mail_request() const {
        const auto all = mail_requests();
        return all.empty() ? std::string() : all.back();
    }
    static bool logged(const std::string& text) {
        return core::message_log_text().find(text) != std::string::npos;
    }
    static bool shows(const economy::MailRow& r, int object) {
        return r.title_label().canvas().object_visible(object);
    }
};

TEST_F(MailRoad, ThirteenMailsMakeTwoPagesAndTheEndsChangeNothing) {
    press("按钮_邮箱");
    EXPECT_EQ(core::current_main_tab(), 14);
    EXPECT_EQ(last_mail_request(), with_token("m=mail&a=get"));
    EXPECT_EQ(label("标签_行会页数5"), "1/2");
    EXPECT_EQ(row(1).number_label().text(), "1");
    EXPECT_EQ(row(1).title_label().text(), "欢迎来到游戏");
    EXPECT_EQ(row(1).title_label().text_colour(), 0x00FFFFU);
    EXPECT_TRUE(shows(row(1), row(1).state_mark())) << "state 1";
    EXPECT_FALSE(shows(row(2), row(2).state_mark()));
    EXPECT_EQ(row(12).mail_id(), 812);

    press("按钮71");
    EXPECT_EQ(mail_panel().page(), 1);
    EXPECT_EQ(row(1).mail_id(), 801);
    press("按钮72");
    EXPECT_EQ(label("标签_行会页数5"), "2/2");
    EXPECT_EQ(row(1).number_label().text(), "13");
    EXPECT_EQ(row(1).mail_id(), 813);
    for (int i = 2; i <= 12; ++i) {
        EXPECT_EQ(row(i).mail_id(), 0) << i;
        EXPECT_TRUE(row(i).title_label().text().empty()) << i;
    }
    press("按钮72");
    EXPECT_EQ(mail_panel().page(), 2);
    EXPECT_EQ(label("标签_行会页数5"), "2/2");
}

TEST_F(MailRoad, OpeningAMailFillsTheViewAndItsAttachments) {
    press("按钮_邮箱");
    press("按钮72");
    click_row(1);
    EXPECT_EQ(last_mail_request(), with_token("m=mail&a=getone&id=813"));
    EXPECT_EQ(mail_panel().selected_row(), 1);
    EXPECT_TRUE(shows(row(1), row(1).selection_mark()));
    EXPECT_EQ(mail_panel().current_mail_id(), 813);
    EXPECT_EQ(label("标签_会员等级2"), " 开服庆典");
    EXPECT_EQ(label("标签_会员等级5"), " 系统[0]");
    EXPECT_EQ(label("标签_会员等级7"), " 2026-12-14 10:00:00");
    EXPECT_EQ(main.edit_box("编辑框2").text(), "亲爱的甲：\n开服庆典期间送上金创药两份，甲请查收。\n"
                                               "——《Quarvel》开发团队");

    // "32|10/32|20/38|2": both stacks of item 32 in one cell.
    EXPECT_EQ(cell(1).item_id(), 32);
    EXPECT_EQ(cell(1).count(), 30);
    EXPECT_EQ(cell(2).item_id(), 38);
    EXPECT_EQ(cell(2).count(), 2);
    EXPECT_FALSE(cell(3).has_item());
    EXPECT_EQ(main.button("按钮74").caption(), "提取道具");
    EXPECT_FALSE(main.button("按钮74").disabled());

    // Clicking the selected row opens it again and keeps its mark.
    click_row(1);
    EXPECT_EQ(last_mail_request(), with_token("m=mail&a=getone&id=813"));
    EXPECT_TRUE(shows(row(1), row(1).selection_mark()));

    // A taken mail disables the button; one without items leaves it so.
    press("按钮71");
    click_row(2);
    EXPECT_EQ(main.button("按钮74").caption(), "已领取");
    EXPECT_TRUE(main.button("按钮74").disabled());
    EXPECT_EQ(cell(1).item_id(), 46);
    click_row(3);
    EXPECT_EQ(main.button("按钮74").caption(), "已领取");
    EXPECT_TRUE(main.button("按钮74").disabled());
    EXPECT_FALSE(cell(1).has_item());
    EXPECT_FALSE(shows(row(2), row(2).selection_mark()));
}

// A mailbox of 1,000,000 mails (55 MB, mails as the demo world writes them)
// on the road the program takes. Held: what the parse of a mail costs
// (three members of 16 bytes, 8 for its entry and 12 for its table, names,
// and its title with 4 bytes of length: 97 bytes for the 55 of its text,
// 1.76 times), so at most 2 times the answer (before: 2.42 times); the most
// at once beside the answer's bytes as received, at most 4 times (before:
// 5.2 times).
class LargeMailbox : public MailRoad {
protected:
    static constexpr int kMails = 1'000'000;
    void script() override {
        const char* const titles[] = {"欢迎来到游戏", "新手礼包", "好友留言", "竞技场周奖励", "系统维护补偿"};
        std::string answer = R"({"b": 1, "t": "", "mail": [)";
        answer.reserve(53'000'000);
        for (int i = 1; i <= kMails; ++i) {
            answer += (i > 1 ? ", " : "") + std::string(R"({"id": )") + std::to_string(1'000'000 + i) +
                      R"(, "mailname": ")" + titles[i % 5] + R"(", "state": )" + std::to_string(i % 2) + "}";
        }
        answer += "]}";
        answer_bytes = answer.size();
        server.on_action("mail", "get", test_support::Reply(std::move(answer)));
    }
    std::size_t answer_bytes = 0;
};

TEST_F(LargeMailbox, AMillionMailsAreKeptAtTheCostOfTheirParse) {
    ASSERT_GT(answer_bytes, 45'000'000u);
    test_support::expect_kept_at_parse_cost([this] { press("按钮_邮箱"); }, answer_bytes);
    EXPECT_EQ(label("标签_行会页数5"), "1/83334");
    EXPECT_EQ(row(1).mail_id(), 1'000'001);
    EXPECT_EQ(row(1).title_label().text(), "新手礼包");

    const test_support::AllocationMeter page;
    press("按钮72");
    EXPECT_LT(page.peak_bytes(), 1'000'000u);
    EXPECT_EQ(label("标签_行会页数5"), "2/83334");
    EXPECT_EQ(row(12).mail_id(), 1'000'024);
    EXPECT_EQ(row(12).title_label().text(), "系统维护补偿");
}

class MailAttachments : public MailRoad {
protected:
    void script() override {
        server.on_action("mail", "getone", [](const test_support::RecordedRequest& request) {
            if (request.field("id") == "803") {
                return test_support::Reply(R"({"b":0,"t":"邮件不存在。"})");
            }
            // Nine different items, and pieces that name no stack.
            return test_support::Reply(
                R"({"b":1,"mailone":{"mailname":"九件","item":"1|1/2|2/3|3/4|4/5|5/6|6/7|7/8|8/9|9/10|/11/","itemst":1}})");
        });
    }
};

TEST_F(MailAttachments, EightCellsTakeTheFirstEightStacks) {
    press("按钮_邮箱");
    click_row(1);
    for (int i = 1; i <= economy::MailPanel::kCells; ++i) {
        EXPECT_EQ(cell(i).item_id(), i);
        EXPECT_EQ(cell(i).count(), i);
    }
    EXPECT_TRUE(main.edit_box("编辑框2").text().empty()) << "a mail without a body";
}

TEST_F(MailAttachments, AfterAFailedOpenDeleteActsOnTheMailStillShown) {
    press("按钮_邮箱");
    click_row(1);
    ASSERT_EQ(mail_panel().current_mail_id(), 801);
    click_row(3);
    EXPECT_EQ(last_mail_request(), with_token("m=mail&a=getone&id=803"));
    EXPECT_EQ(mail_panel().current_mail_id(), 801);
    EXPECT_EQ(label("标签_会员等级2"), " 九件");
    press("按钮73");
    EXPECT_EQ(sent_since(mail_requests().size() - 2),
              (std::vector<std::string>{with_token("m=mail&a=del&id=801"), with_token("m=mail&a=get")}));
    EXPECT_TRUE(logged("邮件已删除。"));
    EXPECT_EQ(mail_panel().current_mail_id(), 0);
    EXPECT_TRUE(label("标签_会员等级2").empty());
    EXPECT_FALSE(cell(1).has_item());
}

TEST_F(MailRoad, ActionsOnNoOpenMailSendNothing) {
    press("按钮_邮箱");
    const std::size_t before = mail_requests().size();
    press("按钮74");
    press("按钮73");
    EXPECT_TRUE(sent_since(before).empty());
    EXPECT_TRUE(logged(core::channel_prefix(7) + "没有道具提取。"));
    EXPECT_FALSE(main.button("按钮74").disabled());
}

TEST_F(MailRoad, TakingClaimingAndDeletingReloadWhatTheyChanged) {
    press("按钮_邮箱");
    press("按钮72");
    click_row(1);
    std::size_t before = mail_requests().size();
    press("按钮74");
    EXPECT_EQ(sent_since(before), (std::vector<std::string>{with_token("m=mail&a=getitem&id=813"),
                                                            with_token("m=mail&a=getone&id=813")}));
    EXPECT_TRUE(logged("提取成功"));
    EXPECT_EQ(mail_panel().current_mail_id(), 813) << "the mail stays open";
    EXPECT_FALSE(main.button("按钮74").disabled());

    struct Case {
        const char* button;
        const char* action;
        const char* line;
    };
    const Case cases[] = {
        {"按钮249", "m=mail&a=getall", "所有邮件的道具已提取。"},
        {"按钮178", "m=mail&a=delall", "已清空已领取道具的邮件。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        click_row(1);
        before = mail_requests().size();
        press(c.button);
        EXPECT_EQ(sent_since(before),
                  (std::vector<std::string>{with_token(c.action), with_token("m=mail&a=get")}));
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(mail_panel().current_mail_id(), 0);
        EXPECT_EQ(mail_panel().page(), 1) << "the list is shown from its first page";
        EXPECT_FALSE(main.button(c.button).disabled());
    }

    // During a fight the three box-wide buttons only log.
    core::combat_services().arena_panel.is_fighting.set([] { return true; });
    click_row(1);
    before = mail_requests().size();
    core::reset_message_log();
    for (const char* button : {"按钮73", "按钮178", "按钮249"}) {
        press(button);
    }
    EXPECT_TRUE(sent_since(before).empty());
    EXPECT_EQ(core::message_log_text().find(core::channel_prefix(7) + "战斗结束后再点。"), 0U);
}

TEST(MailPlaceholders, NameAndTeamReplaceLeftToRightOnWholeCharacters) {
    core::character_services().user_data.set([] {
        core::JsonValue user;
        user.set_member("name", core::JsonCodec::make_text("{Gm}甲"));
        return user;
    });
    core::globals().game_caption = "Q";
    struct Case {
        std::string body;
        std::string expanded;
    };
    const Case cases[] = {
        {"{Name}与{Name}，{Gm}", "{Gm}甲与{Gm}甲，《Q》开发团队"},
        {"{NAME}{gm}{Name", "{NAME}{gm}{Name"},
        {"{{Name}}", "{{Gm}甲}"},
        // The second byte of a GBK character can read "{": no placeholder
        // starts inside a character.
        {"\x81{Name}", "\x81{Name}"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(economy::expand_mail_placeholders(c.body), c.expanded) << c.body;
    }
    core::reset_services();
    core::reset_globals();
}

} // namespace
