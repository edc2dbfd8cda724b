// Role creation on the login window's page 4: the picture buttons as radio
// groups, the one request, a refusal that keeps the page, and entering the
// game with the creation answer.

#include "core/form_encoding.h"
#include "core/game_entry.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/role_creation.h"
#include "tests/support/enter_road.h"
#include "tests/support/login_road.h"

#include <QAbstractButton>
#include <QIcon>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::Reply;

// Starts each test on page 4 with a known token, so a test needs to do no more than fill in the
// name, press buttons and read the request, the notices and the entries recorded in entered.
class RoleCreation : public test_support::LoginRoadTest {
protected:
    // The base class sets up first, since the rest builds on it. The handlers are bound before the
    // window opens, and the page is shown last. The token "t2" stands for the one the zone gave:
    // requests must carry it, and it must still be there after a refusal.
    void SetUp() override {
        LoginRoadTest::SetUp();
        shell::bind_role_creation_handlers();
        open_window();
        core::globals().session_token = "t2";
        shell::show_login_page(window, 4);
    }

    // Creation answers after those a test scripts first.
    void accept_creations() {
        // The md5 in this answer becomes the new session token, so after an accepted creation the
        // token is "t3" and no longer "t2".
        server.on_action("login", "reg", Reply(R"({"b":1,"t":"创建成功","md5":"t3"})"));
    }

    // The order is that of the button numbers: the first three places are the jobs, the last two
    // the sexes. A valid state therefore has one true among the first three and one among the last
    // two.
    std::vector<bool> pressed() const {
        std::vector<bool> out;
        for (const char* name : {"图形按钮1", "图形按钮2", "图形按钮3", "图形按钮4", "图形按钮5"}) {
            out.push_back(window.picture_button(name).pressed());
        }
        return out;
    }
};

// Each case is checked twice, by the buttons that look pressed and by the job and sex in the
// request, so the two cannot drift apart. Taking "女 and 道士": button 5 releases 4 and gives sex 2,
// button 3 releases 1 and gives job 3, while neither click touches the other group. A second click
// on a chosen button must leave it pressed, as with radio buttons.
TEST_F(RoleCreation, PictureButtonsActAsTwoRadioGroups) {
    struct Case {
        const char* name;
        std::vector<const char*> clicks;
        int job;
        int sex;
        std::vector<bool> pressed;
    };
    const Case cases[] = {
        {"untouched", {}, 1, 1, {true, false, false, true, false}},
        {"法师 twice", {"图形按钮2", "图形按钮2"}, 2, 1, {false, true, false, true, false}},
        {"道士 then 战士", {"图形按钮3", "图形按钮1"}, 1, 1, {true, false, false, true, false}},
        {"女 then 男", {"图形按钮5", "图形按钮4"}, 1, 1, {true, false, false, true, false}},
        {"女 and 道士", {"图形按钮5", "图形按钮3"}, 3, 2, {false, false, true, false, true}},
        {"战士 already chosen", {"图形按钮1"}, 1, 1, {true, false, false, true, false}},
    };
    accept_creations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the designed state of the page.
        click("图形按钮1");
        // All cases share one window, so the choice of the case before is undone by clicking the
        // defaults, job 1 and sex 1, before the page is shown again.
        click("图形按钮4");
        shell::show_login_page(window, 4);
        // Cleared before the clicks of the case, so the count of one below also proves that
        // choosing a picture sends nothing.
        server.clear_requests();
        for (const char* name : c.clicks) {
            click(name);
        }
        EXPECT_EQ(pressed(), c.pressed);
        click("按钮9");
        ASSERT_EQ(server.request_count(), 1U);
        EXPECT_EQ(server.last().field("job"), std::to_string(c.job));
        EXPECT_EQ(server.last().field("sex"), std::to_string(c.sex));
    }
}

// The faces are drawn when the page is shown, not when the window opens:
// each window that shows the page has both faces on all five buttons.
TEST_F(RoleCreation, ShowingThePageGivesEveryButtonBothFaces) {
    // An icon lists no sizes for a state it has no picture for, so the pair tells whether the
    // released (Off) and the pressed (On) face are both there.
    const auto faces = [this](const char* name) {
        auto* button = qobject_cast<QAbstractButton*>(window.control(name).widget());
        return std::pair{!button->icon().availableSizes(QIcon::Normal, QIcon::Off).isEmpty(),
                         !button->icon().availableSizes(QIcon::Normal, QIcon::On).isEmpty()};
    };
    const auto names = {"图形按钮1", "图形按钮2", "图形按钮3", "图形按钮4", "图形按钮5"};
    for (const char* name : names) {
        EXPECT_EQ(faces(name), std::pair(true, true)) << name;
    }
    // The second window has new buttons, so faces given to the first do not help it. It shows page
    // 1 before page 4, which checks that the faces arrive when the page is reached by a change of
    // pages.
    window.destroy();
    open_window();
    shell::show_login_page(window, 1);
    shell::show_login_page(window, 4);
    for (const char* name : names) {
        EXPECT_EQ(faces(name), std::pair(true, true)) << "second window, " << name;
    }
}

TEST_F(RoleCreation, RequestCarriesTheTypedNameEncodedAndTheTokenTwice) {
    accept_creations();
    // An empty name is sent like any other. "a&job=3" would add a second job field if it went out
    // unencoded, and the percent and plus signs have a meaning of their own in form data.
    for (const char* name : {"小明", "", "a&job=3", "百分%之+百"}) {
        SCOPED_TRACE(name);
        server.clear_requests();
        // The accepted creation of the round before left "t3" behind; without this the next body
        // would carry that token and not match.
        core::globals().session_token = "t2";
        window.edit_box("编辑框11").set_text(name);
        click("按钮9");
        ASSERT_EQ(server.request_count(), 1U);
        const auto request = server.last();
        // The whole body is compared, which fixes the order of the fields and the token at both
        // places. The name is then read back decoded, so the check does not rest on form_encode
        // alone.
        EXPECT_EQ(request.gbk_body(),
                  "m=login&a=reg&md5=t2&name=" + core::form_encode(name) + "&job=1&sex=1&md5=t2");
        EXPECT_EQ(request.field("name"), name);
        ASSERT_FALSE(entered.empty());
        EXPECT_EQ(core::globals().session_token, "t3");
    }
}

TEST_F(RoleCreation, RefusalKeepsThePageAndEnablesTheButton) {
    // Scripted before the standing answer, so the first press gets the refusal and the second the
    // success.
    server.on_action_once("login", "reg", Reply(R"({"b":0,"t":"名字已存在"})"));
    accept_creations();
    window.edit_box("编辑框11").set_text("甲");
    // Read before the press, because a successful creation moves the bar and a refusal must leave
    // it where it was.
    const int bar_top = window.progress_bar("进度条1").top();
    click("按钮9");
    EXPECT_EQ(notices, std::vector<std::string>{"名字已存在"});
    EXPECT_TRUE(entered.empty());
    EXPECT_FALSE(window.button("按钮9").disabled());
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 4);
    EXPECT_EQ(window.edit_box("编辑框11").text(), "甲");
    EXPECT_EQ(window.progress_bar("进度条1").top(), bar_top);
    // The refusal carries no token, and the old one has to survive it, since the next attempt is
    // sent with it.
    EXPECT_EQ(core::globals().session_token, "t2");

    // Pressed again, it goes through.
    click("按钮9");
    EXPECT_EQ(entered.size(), 1U);
}

// The answer succeeds but has no md5 field. The token must then stay as it was and not be emptied,
// and the game is entered all the same.
TEST_F(RoleCreation, AnswerWithoutTokenKeepsTheZoneToken) {
    server.on_action("login", "reg", Reply(R"({"b":1,"t":"创建成功"})"));
    click("按钮9");
    ASSERT_EQ(entered.size(), 1U);
    EXPECT_EQ(core::globals().session_token, "t2");
    EXPECT_EQ(window.progress_bar("进度条1").top(), 280) << "the bar moves above the button";
}

class RoleCreationEntry : public test_support::EnterRoadTest {
protected:
    RoleCreationEntry() : EnterRoadTest(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}
};

TEST_F(RoleCreationEntry, CreatingARoleEntersTheGameTheSameWay) {
    int bar_top = 0;
    // The bar's place has to be read while the entry is under way: by the end of the test the
    // login window no longer exists.
    core::register_entry_step(core::PanelSetup::bag, [&bar_top] {
        bar_top = platform::find_window(shell::kLoginWindow).progress_bar("进度条1").top();
    });
    serve_demo_world();
    open_window();
    // The demo world asks the account "new" for a role.
    log_in("new", "demo");
    ASSERT_EQ(window.page_container("选择夹1").current_page(), 4);
    window.edit_box("编辑框11").set_text("新人");
    click("图形按钮3");
    click("图形按钮5");
    click("按钮9");

    // Everything sent after the creation request, in order. The size is asserted first because the
    // checks below read by index; with eleven bodies the last one, the talk request, is at index
    // 10.
    const auto after =
        bodies_after("m=login&a=reg&md5=tok&name=" + core::form_encode("新人") + "&job=3&sex=2");
    // The panel setups (the forge asks for its first help text, the
    // achievements for their first category), the loads, then the hall of
    // top equipment's first page.
    ASSERT_EQ(after.size(), 11U);
    EXPECT_EQ(after.front(), "m=user&a=help&id=1&md5=tok");
    EXPECT_EQ(after[1], "m=achieve&a=loadsys&type=1&md5=tok");
    EXPECT_EQ(after[2], "m=achieve&a=load&type=1&md5=tok");
    EXPECT_TRUE(after[3].starts_with("m=user&a=load&val="));
    EXPECT_EQ(after[8], "m=skill&a=wx&md5=tok");
    EXPECT_EQ(after[9], "m=item&a=loadtop&page=1&md5=tok");
    EXPECT_EQ(after.back(), "m=user&a=talk&date=&md5=tok");
    EXPECT_EQ(bar_top, 280);
    EXPECT_FALSE(platform::find_window(shell::kLoginWindow).exists());
    const auto main = platform::find_window(shell::kMainWindow);
    EXPECT_TRUE(main.visible());
    EXPECT_EQ(main.caption(), "Quarvel(一区 - 新人[3001])")
        << "the new role enters under its own name and id";
    EXPECT_TRUE(notices.empty());
}

} // namespace
