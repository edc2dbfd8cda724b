// The registration and password-change forms of the login window: the local
// checks, the request bodies, the answer shown and the way back.
#include "shell/account_forms.h"

#include "core/form_encoding.h"
#include "core/globals.h"
#include "tests/support/answer_gate.h"
#include "tests/support/demo_world.h"
#include "tests/support/login_road.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::LoginRoadTest;
using test_support::Reply;

// Opens a fresh login window for each test. The forms are pages of one container: 0 is the login
// page, 1 the registration and 2 the password change.
class AccountForms : public LoginRoadTest {
protected:
    void SetUp() override {
        // The base set-up comes first, as the window is opened on what it prepares.
        LoginRoadTest::SetUp();
        open_window();
    }

    void fill(std::initializer_list<std::pair<const char*, std::string>> boxes) const {
        for (const auto& [name, text] : boxes) {
            window.edit_box(name).set_text(text);
        }
    }
    int page() const { return window.page_container("选择夹1").current_page(); }
};

TEST_F(AccountForms, RegistrationSendsTheTypedTextsEncodedWithCheckValueAndSettings) {
    struct Case {
        const char* settings;
        const char* account;
        const char* password;
        const char* email;
        const char* t_and_stg;
    };
    // The settings are read as whole numbers: 12.7 is sent as 12, a missing or unreadable value as
    // 0, and -2 keeps its sign. The accounts and passwords carry characters that would break the
    // body if they were sent unencoded.
    const Case cases[] = {
        {"[系统]\r\nt=12.7\r\nstg=3\r\n", "张三&a=b", "p=1%+", "z@q.cn", "&t=12&stg=3"},
        {"", "lisi", "", "", "&t=0&stg=0"}, // empty passwords match; the server judges
        {"[系统]\r\nt=abc\r\nstg=-2\r\n", "王五", "密码 x", "a b@c", "&t=0&stg=-2"},
    };
    for (const auto& c : cases) {
        // The window is already open and serves all the cases, so the form has to pick up settings
        // written after it was opened.
        dir.write_settings(c.settings);
        // Cleared for each case, so the counts and notices below belong to this case alone.
        server.clear_requests();
        notices.clear();
        server.on_action_once("account", "register", R"({"b":1,"t":"注册成功"})");
        click("按钮3");
        ASSERT_EQ(page(), 1);
        fill(
            {{"编辑框4", c.account}, {"编辑框5", c.password}, {"编辑框6", c.password}, {"编辑框3", c.email}});
        click("按钮5");

        ASSERT_EQ(server.request_count(), 1U) << c.account;
        const auto request = server.last();
        // The whole body is compared, so the order of the fields counts as well as their values.
        // The check value is computed from the texts as typed, before encoding.
        EXPECT_EQ(request.gbk_body(),
                  "m=account&a=register&username=" + core::form_encode(c.account) +
                      "&password=" + core::form_encode(c.password) + "&email=" + core::form_encode(c.email) +
                      "&val=" + test_support::expected_check_value(c.account, c.password) + c.t_and_stg +
                      "&server=3");
        // What the server decodes is what was typed.
        EXPECT_EQ(request.field("username"), c.account);
        EXPECT_EQ(request.field("password"), c.password);
        EXPECT_EQ(request.field("email"), c.email);
        EXPECT_EQ(notices, std::vector<std::string>{"注册成功"});
        // A successful registration leads back to the login page, from which the next case opens
        // the form again.
        EXPECT_EQ(page(), 0);
    }
}

// The new password is typed twice but sent once, and the check value is built from the account and
// the old password.
TEST_F(AccountForms, PasswordChangeSendsOldAndConfirmedNewPassword) {
    // In a raw string the backslashes reach the JSON parser untouched, so the test covers the
    // decoding of the escapes.
    server.on_action("account", "xiugai", R"({"b":1,"t":"\u4fee\u6539\u6210\u529f"})");
    click("按钮2");
    ASSERT_EQ(page(), 2);
    fill({{"编辑框10", "张三"}, {"编辑框9", "old&1"}, {"编辑框8", "new=2"}, {"编辑框7", "new=2"}});
    click("按钮7");

    ASSERT_EQ(server.request_count(), 1U);
    // The "&" in "old&1" must go out as %26 and the "=" in "new=2" as %3D, or they would read as
    // field separators.
    EXPECT_EQ(server.last().gbk_body(), "m=account&a=xiugai&username=" + core::form_encode("张三") +
                                            "&password=old%261&newpassword=new%3D2&val=" +
                                            test_support::expected_check_value("张三", "old&1"));
    // The server's "\u" escapes are shown as their characters.
    EXPECT_EQ(notices, std::vector<std::string>{"修改成功"});
    EXPECT_EQ(page(), 0);
}

TEST_F(AccountForms, MismatchedPasswordsAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* button;
        std::vector<std::pair<const char*, std::string>> boxes;
        const char* message;
    };
    // The second case differs by a trailing space alone, so the texts are compared without
    // trimming. The last one has matching new passwords that equal the old one, which gets its own
    // message.
    const Case cases[] = {
        {"按钮5",
         {{"编辑框4", "甲"}, {"编辑框5", "abc"}, {"编辑框6", "abd"}},
         "两次输入的密码不一致，请修改。"},
        {"按钮5",
         {{"编辑框4", "甲"}, {"编辑框5", "abc"}, {"编辑框6", "abc "}},
         "两次输入的密码不一致，请修改。"},
        {"按钮7",
         {{"编辑框9", "x"}, {"编辑框8", "abc"}, {"编辑框7", "abd"}},
         "两次输入的密码不一致，请修改。"},
        // The mismatch is told first, whatever the old password is.
        {"按钮7",
         {{"编辑框9", "abc"}, {"编辑框8", "abc"}, {"编辑框7", "abd"}},
         "两次输入的密码不一致，请修改。"},
        {"按钮7", {{"编辑框9", "abc"}, {"编辑框8", "abc"}, {"编辑框7", "abc"}}, "请输入一个新的密码。"},
    };
    for (const auto& c : cases) {
        notices.clear();
        // The page is set directly, without the button that normally opens it. The button name is
        // compared as a std::string because two char pointers would compare addresses.
        window.page_container("选择夹1").set_current_page(c.button == std::string("按钮5") ? 1 : 2);
        for (const auto& [name, text] : c.boxes) {
            window.edit_box(name).set_text(text);
        }
        click(c.button);
        EXPECT_EQ(notices, std::vector<std::string>{c.message}) << c.button;
        // The refusal is local: the server is not asked, and the form stays open.
        EXPECT_EQ(server.request_count(), 0U);
        EXPECT_NE(page(), 0);
    }
}

// Covers two kinds of failure: an answer with "b" at 0, whose text is shown, and a connection
// dropped without any answer.
TEST_F(AccountForms, AFailedRequestKeepsTheFormAndItsInputs) {
    server.on_action("account", "register", R"({"b":0,"t":"账号已存在"})");
    server.on_action("account", "xiugai", Reply::dropped());
    click("按钮3");
    fill({{"编辑框4", "甲"}, {"编辑框5", "pw"}, {"编辑框6", "pw"}});
    click("按钮5");
    EXPECT_EQ(notices, std::vector<std::string>{"账号已存在"});
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(window.edit_box("编辑框4").text(), "甲");

    notices.clear();
    click("按钮2");
    fill({{"编辑框10", "甲"}, {"编辑框9", "a"}, {"编辑框8", "b"}, {"编辑框7", "b"}});
    click("按钮7");
    EXPECT_EQ(page(), 2);
    // After a dropped request the button must be usable again, so the player can retry with the
    // texts still in the boxes.
    EXPECT_FALSE(window.button("按钮7").disabled());
    EXPECT_EQ(window.edit_box("编辑框7").text(), "b");
}

// The login and registration forms have separate boxes for account and password. A successful
// registration must not copy the new account into the login boxes.
TEST_F(AccountForms, TheLoginBoxesStayAsTheyWere) {
    server.on_action("account", "register", R"({"b":1,"t":"ok"})");
    fill({{"编辑框1", "旧账号"}, {"编辑框2", "旧密码"}});
    click("按钮3");
    fill({{"编辑框4", "新账号"}, {"编辑框5", "新密码"}, {"编辑框6", "新密码"}});
    click("按钮5");
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(window.edit_box("编辑框1").text(), "旧账号");
    EXPECT_EQ(window.edit_box("编辑框2").text(), "旧密码");
}

TEST_F(AccountForms, TheButtonIsDisabledWhileItsRequestRuns) {
    struct Case {
        const char* page_button;
        const char* button;
        const char* action;
        std::vector<std::pair<const char*, std::string>> boxes;
    };
    // Only the boxes that the local checks look at are filled, just enough for the request to be
    // sent.
    const Case cases[] = {
        {"按钮3", "按钮5", "register", {{"编辑框5", "a"}, {"编辑框6", "a"}}},
        {"按钮2", "按钮7", "xiugai", {{"编辑框9", "a"}, {"编辑框8", "b"}, {"编辑框7", "b"}}},
    };
    for (const auto& c : cases) {
        // The answer waits until the second click has been made.
        test_support::AnswerGate gate;
        // The held answer keeps the request running until the gate opens, which gives the timer a
        // moment in which to look at the button.
        server.on_action("account", c.action, gate.hold(R"({"b":1,"t":"ok"})"));
        click(c.page_button);
        for (const auto& [name, text] : c.boxes) {
            window.edit_box(name).set_text(text);
        }
        std::vector<bool> disabled_meanwhile;
        QObject timer_guard; // the timer must not outlive the locals it captures
        // The click further down returns only after the answer has come, and events are still
        // handled meanwhile. That is why a timer started beforehand can run in the middle of the
        // request.
        QTimer::singleShot(150, &timer_guard, [&] {
            disabled_meanwhile.push_back(window.button(c.button).disabled());
            // A second click meanwhile sends nothing.
            click(c.button);
            // Opened last, so the second click surely falls within the running request. Without
            // this the first click would go on waiting.
            gate.open();
        });
        server.clear_requests();
        click(c.button);
        // Exactly one entry shows that the timer ran once, and that it ran before the click
        // returned.
        EXPECT_EQ(disabled_meanwhile, std::vector<bool>{true}) << c.button;
        EXPECT_EQ(server.request_count(), 1U);
        EXPECT_FALSE(window.button(c.button).disabled());
    }
}

TEST_F(AccountForms, TheDemoWorldAnswersBothForms) {
    test_support::DemoWorld world;
    std::string error;
    // Stops here when the demo data cannot be loaded, since the clicks below need its answers.
    ASSERT_TRUE(world.load(std::string(QUARVEL_SOURCE_DIR) + "/tools/demo_world", error)) << error;
    world.install(server);

    click("按钮3");
    fill({{"编辑框4", "demo2"}, {"编辑框5", "pw"}, {"编辑框6", "pw"}, {"编辑框3", "d@q.cn"}});
    click("按钮5");
    click("按钮2");
    // The change names the account and password registered just before, so the two forms are tried
    // as a player would use them one after the other.
    fill({{"编辑框10", "demo2"}, {"编辑框9", "pw"}, {"编辑框8", "pw2"}, {"编辑框7", "pw2"}});
    click("按钮7");
    // The notices are not cleared in between, so both answers are expected in the order of the
    // clicks.
    EXPECT_EQ(notices,
              (std::vector<std::string>{"账号注册成功，请返回登录。", "密码修改成功，请用新密码登录。"}));
    EXPECT_EQ(page(), 0);
}

} // namespace
