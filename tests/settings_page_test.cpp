// The settings page: the account's options in "pz.ini", the display-scale
// check, the loot filter sent to the server and what a save reports.
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "core/startup.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "shell/main_window.h"
#include "shell/settings_page.h"
#include "tests/support/main_window_fixture.h"

#include <QAbstractButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

constexpr const char* kAccount = "张三";

// The account's section is chosen before the window opens, so anything that runs during opening
// already sees this account.
class SettingsPage : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        shell::set_account_settings_section(kAccount);
        open_main_window();
    }

    platform::CheckBox box(const char* name) const { return m_window.check_box(name); }
    platform::EditBox edit(const char* name) const { return m_window.edit_box(name); }
    bool settings_written() const { return platform::file_exists(core::settings_file()); }
    std::string stored(const char* section, const char* key) const {
        return platform::read_profile_string(core::settings_file(), section, key, "<none>");
    }
    // Returns the loot filter requests in order of arrival and leaves out whatever else the window
    // sent to the server.
    std::vector<std::string> filter_requests() const {
        std::vector<std::string> bodies;
        for (const auto& request : m_server.requests()) {
            if (request.gbk_body().starts_with("m=user&a=setguaji")) {
                bodies.push_back(request.gbk_body());
            }
        }
        return bodies;
    }
};

TEST_F(SettingsPage, FirstStartOfAnAccountShowsTheDefaults) {
    // The boss key option is off by default, so loading must not call the hook, and the id stays 0
    // although the key field already shows F10键.
    int registrations = 0;
    shell::set_settings_page_hooks(
        {.register_boss_key = [&](const std::string&) { return ++registrations; }});
    shell::load_account_settings(kAccount);

    struct Case {
        const char* control;
        bool ticked;
    };
    const Case cases[] = {
        {"选择框_设置音效", true},   {"选择框_设置死亡音效", true},  {"选择框_设置使用仓库", false},
        {"选择框_设置小图标", true}, {"选择框_设置老板键", false},   {"选择框_显示装备对比", true},
        {"选择框_允许广播", true},   {"选择框_设置整理装备", false}, {"选择框_设置空闲警告", true},
        {"选择框_设置音效1", false}, {"选择框_设置安静模式", false}, {"选择框_设置聊天界面", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box(c.control).checked(), c.ticked) << c.control;
    }
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(edit(("编辑框_设置老板键" + n).c_str()).text(), "仓库" + n);
    }
    EXPECT_EQ(edit("编辑框_设置老板键").text(), "F10键");
    EXPECT_EQ(edit("编辑框_设置dpi").text(), "100");
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(shell::boss_hot_key_id(), 0);
}

// The texts "1" and "true" count as unticked. Both sound options are ticked by default, so finding
// them unticked shows that the stored text was read and the default not used. The chat layout
// comes from the section 系统, not from the account's. A ticked boss key is registered during
// loading, with the key text from the file, and the id the hook returns is kept.
TEST_F(SettingsPage, OnlyTheExactTrueTextTicksABox) {
    m_dir.write_settings("[张三]\r\n音效=1\r\n死亡音效=true\r\n使用仓库=真\r\n小图标=假\r\n老板键=真\r\n"
                         "老板键内容=F9键\r\n仓库3=金库\r\n[系统]\r\n右侧聊天=假\r\n");
    std::vector<std::string> keys;
    shell::set_settings_page_hooks({.register_boss_key = [&](const std::string& key) {
        keys.push_back(key);
        return 4;
    }});
    shell::load_account_settings(kAccount);

    EXPECT_FALSE(box("选择框_设置音效").checked());
    EXPECT_FALSE(box("选择框_设置死亡音效").checked());
    EXPECT_TRUE(box("选择框_设置使用仓库").checked());
    EXPECT_FALSE(box("选择框_设置小图标").checked());
    EXPECT_FALSE(box("选择框_设置聊天界面").checked());
    EXPECT_EQ(edit("编辑框_设置老板键3").text(), "金库");
    EXPECT_EQ(keys, std::vector<std::string>{"F9键"});
    EXPECT_EQ(shell::boss_hot_key_id(), 4);
}

TEST_F(SettingsPage, SaveRewritesTheAccountSectionInGbkAndKeepsOtherSections) {
    m_dir.write_settings("[李四]\r\n音效=假\r\n");
    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
    shell::load_account_settings(kAccount);
    box("选择框_设置音效").set_checked(false);
    box("选择框_设置安静模式").set_checked(true);
    // An emptied name must be stored as empty and not fall back to its default 仓库2.
    edit("编辑框_设置老板键2").set_text("");
    edit("编辑框_设置老板键5").set_text("材料库");

    shell::save_account_settings(kAccount);

    // Compared as one unbroken text, so the order of the keys and the CRLF line ends are part of
    // what is checked.
    const std::string expected_section =
        "[张三]\r\n音效=假\r\n死亡音效=真\r\n使用仓库=假\r\n小图标=真\r\n老板键=假\r\n老板键内容=F10键\r\n"
        "安静模式=真\r\n装备对比=真\r\n允许广播=真\r\n空闲警告=真\r\n整理装备=假\r\n禁止红包=假\r\n"
        "仓库1=仓库1\r\n仓库2=\r\n仓库3=仓库3\r\n仓库4=仓库4\r\n仓库5=材料库\r\n";
    const std::string file = platform::read_whole_file(core::settings_file()).value_or("");
    EXPECT_NE(file.find(expected_section), std::string::npos) << file;
    EXPECT_NE(file.find("[李四]\r\n音效=假\r\n"), std::string::npos) << file;
    // Display scale and chat layout are shared by all accounts, so they are stored under 系统 and
    // not in the account's section.
    EXPECT_EQ(stored("系统", "dpi"), "100");
    EXPECT_EQ(stored("系统", "右侧聊天"), "真");
    EXPECT_NE(log_text().find("保存成功！"), std::string::npos);
}

// Both limits are allowed: 80 and 300 are saved, 79 and 301 are not. 79.9999 is refused as well,
// so the value is not rounded before it is compared. A refused value stops the whole save: no
// settings file, no request to the server, and the field goes back to 100.
TEST_F(SettingsPage, DisplayScaleOutsideEightyToThreeHundredStopsTheSave) {
    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
    struct Case {
        const char* typed;
        bool saved;
    };
    const Case cases[] = {{"79", false}, {"301", false}, {"abc", false},  {"79.9999", false},
                          {"80", true},  {"300", true},  {"120.50", true}};
    for (const auto& c : cases) {
        // Removing the file and clearing the requests makes each case speak only of its own save.
        // Removing a file that does not exist is not an error here.
        std::filesystem::remove(core::settings_file());
        m_server.clear_requests();
        // Notices pile up over the cases, so the count before the save is the index of the first
        // notice this save shows. The ASSERT_GT below guards that access.
        const auto boxes_before = box_texts().size();
        edit("编辑框_设置dpi").set_text(c.typed);

        shell::save_account_settings(kAccount);

        EXPECT_EQ(settings_written(), c.saved) << c.typed;
        EXPECT_EQ(filter_requests().size(), c.saved ? 1u : 0u) << c.typed;
        ASSERT_GT(box_texts().size(), boxes_before) << c.typed;
        const std::string& notice = box_texts()[boxes_before];
        if (c.saved) {
            // A changed scale asks for a restart and keeps the running one.
            EXPECT_NE(notice.find("修改缩放后重新打开游戏生效！"), std::string::npos) << c.typed;
            EXPECT_EQ(core::globals().dpi_percent, 100);
        } else {
            EXPECT_EQ(notice, "缩放比例范围再80-300之间，你输入的内容有误！") << c.typed;
            EXPECT_EQ(edit("编辑框_设置dpi").text(), "100") << c.typed;
        }
    }
    // The last case typed 120.50. The scale is stored as a number written out again, without the
    // trailing zero.
    EXPECT_EQ(stored("系统", "dpi"), "120.5");
}

TEST_F(SettingsPage, LootFilterRequestCarriesOnlyTheTickedFilters) {
    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
    struct Case {
        bool coefficient, luck, talent;
        const char* body;
    };
    const Case cases[] = {
        {false, true, false, "m=user&a=setguaji&xishu=0&xingyun=5&fujia=0"},
        {true, true, true, "m=user&a=setguaji&xishu=3.5&xingyun=5&fujia=15"},
        {true, false, true, "m=user&a=setguaji&xishu=3.5&xingyun=0&fujia=15"},
    };
    for (const auto& c : cases) {
        m_server.clear_requests();
        box("选择框_设置过滤系数").set_checked(c.coefficient);
        box("选择框_设置过滤幸运").set_checked(c.luck);
        box("选择框_设置过滤附加").set_checked(c.talent);
        edit("编辑框_设置系数").set_text("3.5");
        edit("编辑框_设置幸运").set_text("5");
        edit("编辑框_设置附加").set_text("1.5");

        shell::save_account_settings(kAccount);

        EXPECT_EQ(filter_requests(), std::vector<std::string>{c.body});
        EXPECT_EQ(edit("编辑框_设置系数").text(), c.coefficient ? "3.5" : "0");
        EXPECT_EQ(edit("编辑框_设置幸运").text(), c.luck ? "5" : "0");
        EXPECT_EQ(edit("编辑框_设置附加").text(), c.talent ? "1.5" : "0");
    }
}

// The settings file is written whatever the server answers. An empty message gives the client's
// own success text, a message from the server is logged in its place, and a refusal or an HTTP
// error gives the failure text without any claim of success.
TEST_F(SettingsPage, SaveReportsWhatTheServerDid) {
    struct Case {
        const char* what;
        Reply reply;
        const char* logged;
        bool says_saved;
    };
    const Case cases[] = {
        {"empty message", R"({"b":1,"t":""})", "保存成功！", true},
        {"server's message", R"({"b":1,"t":"挂机设置已更新"})", "挂机设置已更新", false},
        {"refused", R"({"b":0,"t":"参数错误"})", "过滤设置未能保存到服务器", false},
        {"server down", Reply::error(500), "过滤设置未能保存到服务器", false},
    };
    for (const auto& c : cases) {
        // A fresh log keeps one case's success text from satisfying or spoiling the check of the
        // next.
        core::reset_message_log();
        m_server.on_action_once("user", "setguaji", c.reply);

        shell::on_save_settings_button();

        EXPECT_NE(log_text().find(c.logged), std::string::npos) << c.what << ": " << log_text();
        EXPECT_EQ(log_text().find("保存成功！") != std::string::npos, c.says_saved) << c.what;
        EXPECT_TRUE(settings_written()) << c.what;
        // The save button must be usable after every outcome, failures included, so that the
        // player can try again.
        EXPECT_FALSE(m_window.button("按钮29").disabled()) << c.what;
    }
}

TEST_F(SettingsPage, BroadcastOptionStartsOrStopsThePoll) {
    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
    int polls = 0;
    shell::set_settings_page_hooks({.poll_chat = [&] { ++polls; }});
    const auto timer = m_window.timer("时钟_推送");
    // A running period is set first, so that the 0 after the save shows the timer was stopped and
    // not merely never started.
    timer.set_period(30000);

    box("选择框_允许广播").set_checked(false);
    shell::save_account_settings(kAccount);
    EXPECT_EQ(timer.period(), 0);
    EXPECT_EQ(polls, 0);

    box("选择框_允许广播").set_checked(true);
    shell::save_account_settings(kAccount);
    // Turning the option on polls once during the save itself, without waiting for the timer.
    EXPECT_EQ(polls, 1);
}

// The hook hands out ids 1 and 2. The first save has nothing to release; the second releases 1
// before it registers F9键 as 2; the third releases 2, registers nothing and leaves the id at 0.
// Releasing must come first, or the old key would still be held while the new one is registered.
TEST_F(SettingsPage, SavingReplacesTheBossKeyRegistration) {
    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
    std::vector<std::string> calls;
    int next_id = 0;
    shell::set_settings_page_hooks({
        .register_boss_key =
            [&](const std::string& key) {
                calls.push_back("register " + key);
                return ++next_id;
            },
        .unregister_hot_key = [&](int id) { calls.push_back("release " + std::to_string(id)); },
    });
    box("选择框_设置老板键").set_checked(true);
    shell::save_account_settings(kAccount);
    edit("编辑框_设置老板键").set_text("F9键");
    shell::save_account_settings(kAccount);
    box("选择框_设置老板键").set_checked(false);
    shell::save_account_settings(kAccount);

    EXPECT_EQ(calls, (std::vector<std::string>{"register F10键", "release 1", "register F9键", "release 2"}));
    EXPECT_EQ(shell::boss_hot_key_id(), 0);
}

TEST_F(SettingsPage, TheNButtonOpensTheSettingsPage) {
    // Clicks the Qt widget instead of calling a handler, so the connection from button to page is
    // tested too.
    qobject_cast<QAbstractButton*>(m_window.button("按钮28").widget())->click();
    EXPECT_EQ(m_window.page_container("选择夹1").current_page(), 6);
}

} // namespace
