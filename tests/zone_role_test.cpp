// Zone and role choice: group and zone buttons from the login answer, the
// zone request and its three answers, role buttons and the role request.
#include "core/globals.h"
#include "platform/qt_text.h"
#include "shell/login_window.h"
#include "shell/role_chooser.h"
#include "shell/zone_chooser.h"
#include "tests/support/login_road.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <gtest/gtest.h>

namespace {

using test_support::LoginRoadTest;

// Holds copies of what the player sees of a button, so a list taken before a click can still be
// compared after it.
struct ShownButton {
    std::string caption;
    std::string tag;
    int top;
    bool operator==(const ShownButton&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownButton& b) {
    return out << "{" << b.caption << ", " << b.tag << ", " << b.top << "}";
}

// Hidden buttons are skipped and the order is kept, so a comparison checks the number, order and
// position of the shown buttons at once.
template <class Buttons> std::vector<ShownButton> visible(const Buttons& buttons) {
    std::vector<ShownButton> shown;
    for (const auto& button : buttons) {
        if (button.visible()) {
            shown.push_back({button.caption(), button.tag(), button.top()});
        }
    }
    return shown;
}

class ZoneRoleTest : public LoginRoadTest {
protected:
    // Logs in with the given zone list and lands on the zone page.
    void log_in_with_zones(const std::string& zones) {
        // The zone list goes into the answer as raw JSON, so a test can also pass odd shapes. The
        // token "tok1" is the one the zone request must send back.
        server.on_action_once("account", "login", R"({"b":1,"md5":"tok1","area":)" + zones + "}");
        open_window();
        log_in("甲", "pw");
    }
    const shell::ZoneChooser& zones() const { return shell::zone_chooser(); }
    // Clicks the shown zone button with that caption.
    void click_zone(const std::string& caption) {
        for (const auto& button : zones().zone_buttons()) {
            if (button.visible() && button.caption() == caption) {
                // The search ends with the click, because the click may change the buttons being
                // walked through.
                click(button);
                return;
            }
        }
        // This failure does not stop the test, so the checks after the call still run.
        ADD_FAILURE() << "no zone button " << caption;
    }
};

// The area numbers skip from 2 to 5, so a zone button tagged with its position instead of its area
// number would be noticed.
constexpr const char* kTwoClasses = R"([{"area":1,"name":"一区","class":"电信"},)"
                                    R"({"area":2,"name":"二区","class":"网通"},)"
                                    R"({"area":5,"name":"五区","class":"网通"}])";

TEST_F(ZoneRoleTest, TwoZoneClassesShowGroupButtonsWithTheLastSelected) {
    log_in_with_zones(kTwoClasses);
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 5);
    EXPECT_EQ(zones().group_names(), (std::vector<std::string>{"电信", "网通"}));
    // Groups count from 1, and the last one is selected at first. Its two zones are therefore the
    // ones shown.
    EXPECT_EQ(zones().selected_group(), 2);
    // At 100 percent group buttons start at 38 - 25 = 13 and follow every 38 pixels. Zone buttons
    // start at 36 - 17 = 19 and follow every 36.
    EXPECT_EQ(visible(zones().group_buttons()),
              (std::vector<ShownButton>{{"电信", "1", 13}, {"网通", "2", 51}}));
    EXPECT_EQ(visible(zones().zone_buttons()),
              (std::vector<ShownButton>{{"二区", "2", 19}, {"五区", "5", 55}}));
    for (const auto& button : zones().zone_buttons()) {
        EXPECT_EQ(button.left(), 111);
        EXPECT_EQ(button.width(), 237);
    }
    EXPECT_FALSE(window.button("按钮11").visible()) << "templates stay hidden";
    EXPECT_FALSE(window.button("按钮10").visible());

    // A click on the first group's button shows its zones.
    click(zones().group_buttons()[0]);
    EXPECT_EQ(zones().selected_group(), 1);
    EXPECT_EQ(visible(zones().zone_buttons()), (std::vector<ShownButton>{{"一区", "1", 19}}));
}

TEST_F(ZoneRoleTest, GroupsFollowFirstAppearanceAndShowAtMostNineZones) {
    std::string list = R"([{"area":1,"class":"A","name":"a1"},{"area":2,"class":"B","name":"b1"},)"
                       R"({"area":3,"class":"A","name":"a2"},{"area":4,"class":"C","name":"c1"})";
    // Adds b2 to b13 with areas 101 to 112, so group B has 13 zones with b1, more than the page
    // shows.
    for (int i = 1; i <= 12; ++i) {
        list += R"(,{"area":)" + std::to_string(100 + i) + R"(,"class":"B","name":"b)" +
                std::to_string(i + 1) + "\"}";
    }
    list += "]";
    shell::zone_chooser().build_zone_buttons(open_window(), parse(list));
    EXPECT_EQ(zones().group_names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(visible(zones().zone_buttons()), (std::vector<ShownButton>{{"c1", "4", 19}}));
    shell::zone_chooser().select_zone_group(2);
    const auto shown = visible(zones().zone_buttons());
    ASSERT_EQ(shown.size(), 9U);
    EXPECT_EQ(shown.front(), (ShownButton{"b1", "2", 19}));
    // The ninth zone of the group is b9 with area 108, at 19 + 8 * 36 = 307. The four zones after
    // it get no visible button.
    EXPECT_EQ(shown.back(), (ShownButton{"b9", "108", 307}));
    // Numbers outside the groups change nothing.
    for (int group : {0, 4, -1}) {
        shell::zone_chooser().select_zone_group(group);
        EXPECT_EQ(zones().selected_group(), 2);
    }
}

TEST_F(ZoneRoleTest, ButtonTopsScaleEachTermOnItsOwn) {
    // The scale is set before the window opens, so the window and the buttons are built with the
    // same one.
    core::globals().dpi_percent = 150;
    const auto w = open_window();
    shell::zone_chooser().build_zone_buttons(w, parse(kTwoClasses));
    // dpi_scale(38) + dpi_scale(-25) = 57 - 37; dpi_scale(76) - 37 = 114 - 37.
    EXPECT_EQ(zones().group_buttons()[0].top(), 20);
    EXPECT_EQ(zones().group_buttons()[1].top(), 77);
    // dpi_scale(36) + dpi_scale(-17) = 54 - 25.
    EXPECT_EQ(visible(zones().zone_buttons()).front().top, 29);
    // Three roles: base = dpi_scale(78) = 117; tops dpi_scale(38 i) + 117.
    shell::role_chooser().build_role_buttons(w, parse(R"([{"id":1},{"id":2},{"id":3}])"));
    const auto roles = visible(shell::role_chooser().role_buttons());
    ASSERT_EQ(roles.size(), 3U);
    // Role buttons count from 1, so the first is at dpi_scale(38) + 117 = 174 and the third at
    // dpi_scale(114) + 117 = 288.
    EXPECT_EQ(roles[0].top, 57 + 117);
    EXPECT_EQ(roles[2].top, 171 + 117);
}

TEST_F(ZoneRoleTest, ZoneAnsweredWithRoleListShowsRoleButtons) {
    // The three roles cover the wording of the captions: "met" 10 shows as "巅峰" while 2 and 11
    // show as a number, and a level sent as text reads like one sent as a number.
    server.on_action_once("login", "login",
                          R"({"b":1,"t":"选择角色","md5":"tok2","role":[)"
                          R"({"id":77,"name":"甲","met":2,"lvl":35},)"
                          R"({"id":78,"name":"乙","met":10,"lvl":5},)"
                          R"({"id":79,"name":"丙","met":11,"lvl":"5"}]})");
    log_in_with_zones(kTwoClasses);
    click_zone("五区");
    // A token that is not empty goes out twice under the same field name. The request still
    // carries "tok1", and "tok2" from the answer replaces it only afterwards.
    EXPECT_EQ(server.last().gbk_body(), "m=login&a=login&area=5&md5=tok1&md5=tok1");
    EXPECT_EQ(core::globals().area_number, "5");
    EXPECT_EQ(core::globals().session_token, "tok2");
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 6);
    EXPECT_FALSE(window.page_container("选择夹1").disabled());
    // A role button's tag is its position in the list, not the role's id. The id is looked up when
    // the role is picked, which is why the next request says user=77.
    EXPECT_EQ(visible(shell::role_chooser().role_buttons()),
              (std::vector<ShownButton>{
                  {"甲(2转35级)", "1", 116}, {"乙(巅峰5级)", "2", 154}, {"丙(11转5级)", "3", 192}}));
    EXPECT_TRUE(entered.empty()) << "a role list is not applied";

    // Picking a role sends the role request and enters the game.
    server.on_action_once("login", "login", R"({"b":1,"t":"欢迎","md5":"tok3","user":{"name":"甲"}})");
    click(shell::role_chooser().role_buttons()[0]);
    EXPECT_EQ(server.last().gbk_body(), "m=login&a=login&area=5&user=77&md5=tok2&md5=tok2");
    EXPECT_EQ(core::globals().session_token, "tok3");
    // The check must stop the test on failure, since the next line reads the first entry.
    ASSERT_EQ(entered.size(), 1U);
    EXPECT_EQ(entered[0].member("user").member("name").as_text(), "甲");
    EXPECT_FALSE(window.page_container("选择夹1").disabled());
}

TEST_F(ZoneRoleTest, RoleNamesShowAsTheServerSendsThem) {
    server.on_action_once(
        "login", "login",
        R"({"b":1,"t":"选择角色","md5":"tok2","role":[{"id":77,"name":"A&B","met":1,"lvl":5},)"
        R"({"id":78,"name":"&&甲&","met":0,"lvl":9}]})");
    log_in_with_zones(kTwoClasses);
    click_zone("五区");
    const auto& buttons = shell::role_chooser().role_buttons();
    ASSERT_EQ(buttons.size(), 2U);
    const struct {
        const char* caption;
        const char* qt_text; // Qt draws "&&" as one "&"
    } shown[] = {{"A&B(1转5级)", "A&&B(1转5级)"}, {"&&甲&(0转9级)", "&&&&甲&&(0转9级)"}};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].caption(), shown[i].caption);
        // No "&" of a name becomes an access key: the button draws every one.
        const auto* widget = qobject_cast<const QAbstractButton*>(buttons[i].widget());
        ASSERT_NE(widget, nullptr);
        // Qt takes a single "&" in a button's text as the mark of an access key, so the widget
        // holds each one doubled. The control's own caption still gives the name as it was sent.
        EXPECT_EQ(platform::to_gbk(widget->text()), shown[i].qt_text);
        EXPECT_TRUE(QKeySequence::mnemonic(widget->text()).isEmpty()) << shown[i].caption;
    }
}

TEST_F(ZoneRoleTest, ZoneAnswerDecidesTheNextStep) {
    struct Case {
        const char* what;
        const char* answer;
        int page;
        std::size_t entered;
        const char* notice;
        const char* token;
    };
    // With "b" at 1 the text picks the step, and the token is replaced even when the answer has
    // none, which leaves it empty. A refused or unparsable answer keeps "tok1". An empty role list
    // is still a list and opens the role page, while a missing, null or wrongly typed one brings
    // the notice.
    const Case cases[] = {
        {"new role wanted", R"({"b":1,"t":"请创建角色","md5":"t2"})", 4, 0, nullptr, "t2"},
        {"enters at once", R"({"b":1,"t":"欢迎回来","md5":"t3"})", 5, 1, nullptr, "t3"},
        {"enters without token", R"({"b":1,"t":""})", 5, 1, nullptr, ""},
        {"role list missing", R"({"b":1,"t":"选择角色","md5":"t4"})", 5, 0,
         "获取服务器信息出错，请稍后再试！", "t4"},
        {"role list null", R"({"b":1,"t":"选择角色","role":null})", 5, 0, "获取服务器信息出错，请稍后再试！",
         ""},
        {"role list not a list", R"({"b":1,"t":"选择角色","role":{"id":1}})", 5, 0,
         "获取服务器信息出错，请稍后再试！", ""},
        {"empty role list", R"({"b":1,"t":"选择角色","role":[]})", 6, 0, nullptr, ""},
        {"refused", R"({"b":0,"t":"区服已满"})", 5, 0, "区服已满", "tok1"},
        {"unparsable", "<html>", 5, 0, nullptr, "tok1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.on_action_once("login", "login", c.answer);
        log_in_with_zones(kTwoClasses);
        // Cleared after the login, so that only what the zone answer causes is counted.
        notices.clear();
        entered.clear();
        click_zone("二区");
        EXPECT_EQ(window.page_container("选择夹1").current_page(), c.page);
        EXPECT_FALSE(window.page_container("选择夹1").disabled());
        EXPECT_EQ(entered.size(), c.entered);
        // Rows without a notice leave the list unchecked. They do not claim that it stayed empty.
        if (c.notice != nullptr) {
            EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        }
        EXPECT_EQ(core::globals().session_token, c.token);
        if (c.page == 4) {
            EXPECT_EQ(window.label("标签_登录标题").caption(), "创建角色");
            EXPECT_EQ(shell::login_state().new_role_job, 1);
        }
        if (c.page == 6) {
            EXPECT_TRUE(visible(shell::role_chooser().role_buttons()).empty());
        }
        window.destroy();
        // The next row logs in again in the same process and must not start with the token or
        // login state of this one.
        core::globals().session_token.clear();
        shell::reset_login_state();
    }
}

TEST_F(ZoneRoleTest, ZoneRequestWithEmptyTokenCarriesOneEmptyMd5Field) {
    // This answer stays in place for every request of the action, unlike the ones queued for a
    // single use.
    server.on_action("login", "login", R"({"b":1,"t":"请创建角色"})");
    shell::enter_zone(open_window(), 7);
    // Nobody has logged in, so the token is empty. The field is then sent once without a value,
    // not twice as with a token.
    EXPECT_EQ(server.last().gbk_body(), "m=login&a=login&area=7&md5=");
}

TEST_F(ZoneRoleTest, OddAnswerShapesNeitherCrashNorLeaveTheWindowStuck) {
    // The lists hold entries that are no objects, fields of the wrong type, and numbers that
    // overflow or are negative and fractional. Getting through the clicks below without a crash is
    // the main check.
    const char* zone_lists[] = {
        R"([1,2,"x"])",
        R"([{"area":"abc","class":null},{"class":{"x":1}},[]])",
        R"([{"area":1e400,"name":"big","class":"A"},{"area":-3.9,"class":"A"}])",
    };
    for (const char* list : zone_lists) {
        SCOPED_TRACE(list);
        // How many requests the clicks cause depends on the list, so the answer stays available
        // for all of them. Its roles are broken in the same manner.
        server.on_action("login", "login", R"({"b":1,"t":"选择角色","role":[1,{"name":null},{"met":"x"}]})");
        log_in_with_zones(list);
        for (const auto& button : zones().group_buttons()) {
            click(button);
        }
        for (const auto& button : zones().zone_buttons()) {
            if (button.visible()) {
                click(button);
                // One zone is enough, because the click already leads on to the role page.
                break;
            }
        }
        for (const auto& button : shell::role_chooser().role_buttons()) {
            click(button);
        }
        EXPECT_FALSE(window.page_container("选择夹1").disabled());
        window.destroy();
        shell::reset_login_state();
    }
    // Text is read as far as it forms a number and cut towards zero. A value too large for a
    // double gives 0.
    EXPECT_EQ(shell::text_to_whole("1e400"), 0);
    EXPECT_EQ(shell::text_to_whole("-3.9"), -3);
    EXPECT_EQ(shell::text_to_whole("12abc"), 12);
}

TEST_F(ZoneRoleTest, ASecondZoneListReplacesTheButtonsOfTheFirst) {
    const auto w = open_window();
    shell::zone_chooser().build_zone_buttons(w, parse(kTwoClasses));
    // The old buttons are kept here because the second build replaces the chooser's list, and they
    // must still be asked whether they are hidden.
    const auto first_groups = zones().group_buttons();
    shell::zone_chooser().build_zone_buttons(w, parse(R"([{"area":9,"name":"九区","class":"新"}])"));
    for (const auto& button : first_groups) {
        EXPECT_FALSE(button.visible());
    }
    int shown = 0;
    for (const auto& control : w.controls()) {
        // Tag "2" belonged to a group and to a zone of the first list, and no button of the second
        // list has it. Searching all controls of the window also finds a leftover button that the
        // chooser no longer lists.
        shown += control.visible() && control.tag() == "2";
    }
    EXPECT_EQ(shown, 0) << "no button of the first list is left clickable";
    EXPECT_EQ(visible(zones().group_buttons()), (std::vector<ShownButton>{{"新", "1", 13}}));
}

} // namespace
