// Sending a chat line, the two chat layouts with the log/chat switch, and
// opening a profile by clicking a name in the chat box.
#include "core/chat_poll.h"
#include "core/equip_slot.h"
#include "core/message_log.h"
#include "shell/chat_features.h"
#include "shell/chat_view.h"
#include "shell/player_profile.h"
#include "shell/settings_page.h"
#include "tests/support/main_window_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextEdit>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

// Each case drives the shell functions directly and is judged by the requests m_server recorded,
// the widgets of m_window and the text in chat_poll_state().
class ChatSend : public test_support::MainWindowFixture {
protected:
    // The poll and profile states live outside the fixture, so they are reset here and in
    // TearDown, or one test's chat text would leak into the next. The window is opened before the
    // check boxes are set, as they are reached through m_window.
    void SetUp() override {
        MainWindowFixture::SetUp();
        core::reset_chat_poll_state();
        shell::reset_player_profile_state();
        open_main_window();
        shell::bind_chat_view_handlers();
        shell::bind_player_profile_handlers();
        // Starting point is the narrow layout with broadcasts on; a test that needs the column or
        // silence changes the box itself.
        m_window.check_box("选择框_设置聊天界面").set_checked(false);
        m_window.check_box("选择框_允许广播").set_checked(true);
        // These answers stand for the whole test, unlike those of on_action_once. The empty "talk"
        // list matters: a poll then adds no lines, so chat_text holds just what the test put
        // there.
        m_server.on_action("user", "talk", R"({"b":1,"talk":[]})");
        m_server.on_action("user", "look", R"({"b":1,"user":{"name":"甲","id":8}})");
    }
    void TearDown() override {
        core::reset_chat_poll_state();
        shell::reset_player_profile_state();
        MainWindowFixture::TearDown();
    }

    platform::EditBox input() const { return m_window.edit_box("编辑框_聊天发送"); }
    platform::RichTextBox chat_box() const { return m_window.rich_text_box("超级编辑框_聊天"); }
    // Matches by prefix and keeps the order of sending, so "m=user&a=talk" counts polls whatever
    // "date" they carry.
    std::vector<std::string> bodies(const char* start) const {
        std::vector<std::string> out;
        for (const auto& request : m_server.requests()) {
            if (request.gbk_body().starts_with(start)) {
                out.push_back(request.gbk_body());
            }
        }
        return out;
    }
    // Returns whole requests rather than bodies, so a test can compare both the raw body and the
    // decoded fields.
    std::vector<test_support::RecordedRequest> looks() const {
        std::vector<test_support::RecordedRequest> out;
        for (const auto& request : m_server.requests()) {
            if (request.field("a") == "look") {
                out.push_back(request);
            }
        }
        return out;
    }
};

TEST_F(ChatSend, LineGoesOutEncodedIsShownAndPollsAtOnce) {
    m_server.on_action_once("user", "say", R"({"b":1,"t":"你说：大家好&a=x"})");
    input().set_text("大家好&a=x");

    // 13 is the Enter key; it takes the same sending path as the button.
    EXPECT_TRUE(shell::on_chat_input_key_pressed(13));

    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // The text travels as percent-encoded UTF-8 (大 is E5 A4 A7), and "&" and "=" become %26 and
    // %3D. Left raw, "&a=x" would arrive as a second "a" field; the count of three fields below
    // guards that.
    EXPECT_EQ(requests[0].gbk_body(), "m=user&a=say&say=%E5%A4%A7%E5%AE%B6%E5%A5%BD%26a%3Dx");
    EXPECT_EQ(requests[0].field("say"), "大家好&a=x");
    EXPECT_EQ(requests[0].fields().size(), 3U);
    // The poll follows the send without waiting for the timer. "date" is empty because the state
    // was just reset.
    EXPECT_EQ(requests[1].gbk_body(), "m=user&a=talk&date=");
    EXPECT_EQ(input().text(), "");
    EXPECT_FALSE(m_window.button("按钮_聊天发送").disabled());
    // Log and chat both show the server's "t", here with 你说： in front, and not the line as typed.
    EXPECT_EQ(log_text(), core::channel_prefix(7) + "你说：大家好&a=x<br>");
    EXPECT_EQ(core::chat_poll_state().chat_text, "<紫>「聊天」<白>你说：大家好&a=x<br>");
}

TEST_F(ChatSend, NothingToSendFailedSendAndEmptyAnswerText) {
    // Other keys and an empty input send nothing.
    EXPECT_TRUE(shell::on_chat_input_key_pressed(65));
    // The handler returns true even when nothing goes out, so its result does not tell whether a
    // line was sent.
    EXPECT_TRUE(shell::on_chat_input_key_pressed(13));
    EXPECT_EQ(m_server.request_count(), 0U);

    // A failed send keeps the line for another try and does not poll.
    m_server.on_action_once("user", "say", R"({"b":0,"t":"发言太快"})");
    input().set_text("再说一次");
    shell::on_chat_send_button();
    EXPECT_EQ(input().text(), "再说一次");
    EXPECT_TRUE(bodies("m=user&a=talk").empty());

    // An empty "t" is neither logged nor added, but the input clears and the chat is polled.
    m_server.on_action_once("user", "say", R"({"b":1,"t":""})");
    // Drops whatever the failed send logged, so the empty log checked below speaks for the second
    // send alone.
    core::reset_message_log();
    // The input is not filled again: this sends the line that the failure left there. Had it been
    // cleared, nothing would go out and the poll count below would be 0.
    shell::on_chat_send_button();
    EXPECT_EQ(input().text(), "");
    EXPECT_EQ(bodies("m=user&a=talk").size(), 1U);
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(core::chat_poll_state().chat_text, "");
}

// The single poll comes from the send itself. The period is set to 0 first, so a timer restarted
// by that poll would show as another value.
TEST_F(ChatSend, WithBroadcastsOffASentLinePollsOnceAndLeavesTheTimerStopped) {
    m_window.check_box("选择框_允许广播").set_checked(false);
    m_window.timer("时钟_推送").set_period(0);
    m_server.on_action("user", "say", R"({"b":1,"t":"ok"})");
    input().set_text("hi");
    shell::on_chat_send_button();
    EXPECT_EQ(bodies("m=user&a=talk").size(), 1U);
    EXPECT_EQ(m_window.timer("时钟_推送").period(), 0);
}

TEST_F(ChatSend, LayoutsPlaceTheChatAndSizeTheWindow) {
    struct Place {
        int left, top, width, height;
        bool operator==(const Place&) const = default;
    };
    const auto place_of = [](const platform::Control& c) {
        return Place{c.left(), c.top(), c.width(), c.height()};
    };
    // The scale is given when the window opens, so each round needs a new window.
    for (int dpi : {100, 150}) {
        m_window.destroy();
        open_main_window(dpi);
        // Integer division cuts fractions: at 150 % a width of 235 gives 352, not 353, and a left
        // of 7 gives 10. The layout must round the same way to match.
        const auto s = [dpi](int v) { return v * dpi / 100; };
        m_window.check_box("选择框_设置聊天界面").set_checked(true);
        shell::apply_chat_layout();
        EXPECT_EQ(m_window.width(), s(1250));
        // The wide window gains 250 units, and the chat column fills them: 994 + 250 ends at 1244,
        // just inside 1250.
        EXPECT_EQ(place_of(chat_box()), (Place{s(994), s(13), s(250), s(580)}));
        EXPECT_EQ(place_of(m_window.button("按钮_聊天发送")).left, s(1204));
        EXPECT_EQ(place_of(m_window.button("按钮_聊天发送")).width, s(38));
        EXPECT_EQ(place_of(input()).left, s(997));
        // Log and chat are visible together in this layout, so there is nothing to switch between.
        EXPECT_FALSE(m_window.button("按钮_聊天切换").visible());
        for (const char* name : {"按钮_战斗统计", "标签_挂机时间", "编辑框_聊天发送", "按钮_聊天发送",
                                 "超级编辑框_聊天", "超级编辑框_全部", "外形框_右侧聊天背景"}) {
            EXPECT_TRUE(m_window.control(name).visible()) << name;
        }
        // Nothing lies over the column: what is under each control's centre is that control.
        QWidget* top_level = m_window.own_control().widget();
        for (const char* name : {"编辑框_聊天发送", "按钮_聊天发送", "超级编辑框_聊天", "超级编辑框_全部"}) {
            QWidget* widget = m_window.control(name).widget();
            const QPoint centre = widget->mapTo(top_level, widget->rect().center());
            // childAt wants coordinates of the top level, hence mapTo above, and returns the
            // deepest child. For a text box that can be its viewport, so a descendant of the
            // control counts as a hit too.
            QWidget* under = top_level->childAt(centre);
            EXPECT_TRUE(under == widget || widget->isAncestorOf(under))
                << name << " lies under " << (under ? under->metaObject()->className() : "nothing") << " at "
                << dpi << " %";
        }

        // Goes back on the same window, so this also shows that the wide layout is undone: the
        // width shrinks from 1250 to 1000 and the column's background disappears.
        m_window.check_box("选择框_设置聊天界面").set_checked(false);
        shell::apply_chat_layout();
        EXPECT_EQ(m_window.width(), s(1000));
        EXPECT_EQ(place_of(chat_box()), (Place{s(7), s(327), s(235), s(256)}));
        EXPECT_EQ(place_of(m_window.button("按钮_聊天发送")).width, s(32));
        EXPECT_EQ(place_of(input()).left, s(6));
        EXPECT_TRUE(m_window.button("按钮_聊天切换").visible());
        EXPECT_FALSE(m_window.control("外形框_右侧聊天背景").visible());
        // Always ends in the log view.
        EXPECT_EQ(m_window.button("按钮_聊天切换").caption(), "聊天");
        EXPECT_TRUE(m_window.control("超级编辑框_全部").visible());
        EXPECT_FALSE(chat_box().visible());
    }
}

// The button's caption names the view it leads to, not the one shown: 聊天 while the log is visible,
// 全部 while the chat is.
TEST_F(ChatSend, SwitchTurnsBetweenTheLogAndTheChatView) {
    shell::apply_chat_layout();
    m_window.set_visible(true);
    m_window.activate();
    const auto toggle = m_window.button("按钮_聊天切换");
    const char* log_view[] = {"超级编辑框_全部", "按钮_战斗统计", "标签_挂机时间"};
    const char* chat_view[] = {"超级编辑框_聊天", "编辑框_聊天发送", "按钮_聊天发送"};

    shell::toggle_chat_view();
    EXPECT_EQ(toggle.caption(), "全部");
    for (const char* name : log_view) {
        EXPECT_FALSE(m_window.control(name).visible()) << name;
    }
    for (const char* name : chat_view) {
        EXPECT_TRUE(m_window.control(name).visible()) << name;
    }
    // A window's focusWidget() is the child that has or would get its focus, so the check holds
    // even if the desktop does not make the test window active. The user can type right after
    // switching.
    EXPECT_EQ(input().widget()->window()->focusWidget(), input().widget());

    shell::toggle_chat_view();
    EXPECT_EQ(toggle.caption(), "聊天");
    for (const char* name : log_view) {
        EXPECT_TRUE(m_window.control(name).visible()) << name;
    }
    for (const char* name : chat_view) {
        EXPECT_FALSE(m_window.control(name).visible()) << name;
    }
}

TEST_F(ChatSend, ClickOnABracketedNameOpensThatProfileEncoded) {
    m_window.check_box("选择框_设置聊天界面").set_checked(true);
    shell::apply_chat_layout();
    m_window.set_visible(true);
    // Shown: 「聊天」[甲]说：你好 (positions 0..10; 甲 is 5)
    core::append_chat_line("[甲]说：你好", 0);
    auto* edit = qobject_cast<QTextEdit*>(chat_box().widget());
    ASSERT_NE(edit, nullptr);
    QTextCursor cursor(edit->document());
    cursor.setPosition(5);
    // Caret position 5 lies just left of 甲. Two pixels further right is inside that character's
    // left half, so the click still resolves to 5.
    const QPoint at = edit->cursorRect(cursor).center() + QPoint(2, 0);
    QWidget* viewport = edit->viewport();
    // A QTextEdit gets its mouse events through its viewport, and cursorRect uses viewport
    // coordinates as well, so the click is sent there.
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);

    const auto requests = looks();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].gbk_body(), "m=user&a=look&name=%E7%94%B2");
    EXPECT_EQ(chat_box().selected_text(), "甲");
    // From the chat the panel stays at the left even with the chat column on.
    const auto panel = m_window.control("图片框_查看玩家");
    EXPECT_TRUE(panel.visible());
    EXPECT_EQ(panel.left(), 57);
    EXPECT_EQ(m_window.label("标签_姓名1").caption(), "甲");
    // The scripted answer holds only a name and an id, yet the slot list has its full length.
    EXPECT_EQ(shell::viewed_player_slots().size(), 13U);
}

// Calls the look-up directly with a set caret, so the distances can be tested without pixel
// positions.
TEST_F(ChatSend, CaretRulesDecideWhetherAClickNamesAPlayer) {
    struct Case {
        const char* line; // shown after the four characters 「聊天」
        // Position in the shown text, counted from 0. The heading takes 0 to 3, so the line's
        // first character is at 4 and caret 5 is just after it.
        int caret;
        const char* name; // nullptr: no look-up
    };
    // Both limits meet in "[abcdefghijklm]" at caret 11: "[" is at 4 and "]" at 18, each 7 away,
    // and the name is found. With "[ab]xxxxxxxxx" at 16 the "[" is 12 back, and no request goes
    // out.
    const Case cases[] = {
        {"[甲]说：你好", 5, "甲"},
        {"[甲]说：你好", 6, "甲"},
        {"[甲]说：你好", 4, nullptr},        // before the name
        {"[甲]说：你好", 11, "甲"},          // "[" within 7 before, "]" before the click
        {"[ab]xxxxxxxxx", 16, nullptr},      // "[" more than 7 before the click
        {"[abcdefghijklmnop]", 10, nullptr}, // "]" more than 7 after the click
        {"[abcdefghijklm]", 11, "abcdefghijklm"},
        {"a.b[乙]", 8, "b[乙"}, // "." wins over a nearer "["
        {"说[x&a=y]", 7, "x&a=y"},
        {"无名字", 5, nullptr},
    };
    for (const auto& c : cases) {
        // Carets are given for a box with one line, and looks() counts since the last clear, so
        // both start afresh for each case.
        core::reset_chat_poll_state();
        m_server.clear_requests();
        core::append_chat_line(c.line, 0);
        chat_box().select(c.caret, 0);
        shell::open_profile_from_chat(chat_box());
        const auto requests = looks();
        if (c.name == nullptr) {
            EXPECT_TRUE(requests.empty()) << c.line << " @" << c.caret;
            continue;
        }
        ASSERT_EQ(requests.size(), 1U) << c.line << " @" << c.caret;
        EXPECT_EQ(requests[0].field("name"), c.name) << c.line << " @" << c.caret;
        EXPECT_EQ(requests[0].field("a"), "look");
        // Three fields are m, a and name. In the row with "x&a=y" an unencoded name would add a
        // fourth.
        EXPECT_EQ(requests[0].fields().size(), 3U) << requests[0].gbk_body();
    }
}

TEST_F(ChatSend, SettingsPageLaysOutTheChatAndPollsThroughItsHooks) {
    shell::bind_chat_features();
    shell::SettingsPageHooks hooks;
    shell::add_chat_settings_hooks(hooks);
    // The hooks are filled first and installed afterwards; loading and saving below reach the chat
    // only through them.
    shell::set_settings_page_hooks(hooks);
    m_dir.write_settings("[系统]\r\n右侧聊天=假\r\n");
    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");

    shell::load_account_settings("张三");
    EXPECT_EQ(m_window.width(), 1000);
    EXPECT_EQ(m_window.button("按钮_聊天切换").caption(), "聊天");

    m_window.check_box("选择框_设置聊天界面").set_checked(true);
    // Saving polls once and leaves the timer at 10000, against the 0 it keeps when broadcasts are
    // off.
    shell::save_account_settings("张三");
    EXPECT_EQ(bodies("m=user&a=talk").size(), 1U);
    EXPECT_EQ(m_window.timer("时钟_推送").period(), 10000);
}

TEST(ChatChars, SplitCountsGbkCharactersAfterFoldingFullWidthForms) {
    // Old content must be replaced, not appended to, as the exact comparisons after each call
    // show.
    std::vector<std::string> chars{"left over"};
    EXPECT_EQ(shell::split_gbk_chars("a中b", chars), 3);
    EXPECT_EQ(chars, (std::vector<std::string>{"a", "中", "b"}));
    // The full-width bracket is two bytes in GBK but counts as one character and is folded to the
    // ASCII "[", so both bracket forms can be matched alike.
    EXPECT_EQ(shell::split_gbk_chars("［", chars), 1);
    EXPECT_EQ(chars, std::vector<std::string>{"["});
    EXPECT_EQ(shell::split_gbk_chars("x\xB0", chars), 2); // a lead byte at the end
    EXPECT_EQ(chars[1], "\xB0");
    EXPECT_EQ(shell::split_gbk_chars("", chars), 0);
    EXPECT_TRUE(chars.empty());
}

} // namespace
