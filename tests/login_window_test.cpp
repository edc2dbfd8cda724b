// The login window: what it shows when it opens, its pages, the remembered
// account, the music button and the account login request and answer.
#include "shell/login_window.h"

#include "core/game_request.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "core/startup.h"
#include "platform/codepage.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/machine_identity.h"
#include "platform/secret_store.h"
#include "platform/sound.h"
#include "tests/support/login_road.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>

namespace {

using test_support::LoginRoadTest;
using test_support::Reply;

// Two zones make the login stop at the zone page; with a single zone the client would enter it at
// once.
constexpr const char* kTwoZoneClasses =
    R"({"b":1,"t":"登录成功","md5":"tok1","area":[{"area":1,"name":"一区","class":"电信"},)"
    R"({"area":2,"name":"二区","class":"网通"}]})";

// A secret store that keeps secrets in memory.
class MemorySecretStore final : public platform::SecretStore {
public:
    // The map stays with the test, which plants and inspects secrets in it directly. It has to
    // outlive the store, since only a pointer is kept.
    explicit MemorySecretStore(std::map<std::string, std::string>* secrets) : m_secrets(secrets) {}
    bool available() const override { return true; }
    bool store(std::string_view service, std::string_view account, std::string_view secret) override {
        (*m_secrets)[key(service, account)] = secret;
        return true;
    }
    std::optional<std::string> lookup(std::string_view service, std::string_view account) const override {
        const auto it = m_secrets->find(key(service, account));
        return it == m_secrets->end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void remove(std::string_view service, std::string_view account) override {
        m_secrets->erase(key(service, account));
    }

private:
    // Joins the names as "service/account". The tests build the same text by hand to reach an
    // entry, so a change here has to be made there too.
    static std::string key(std::string_view service, std::string_view account) {
        return std::string(service) + "/" + std::string(account);
    }
    std::map<std::string, std::string>* m_secrets;
};

// One second of silence as a WAV file.
std::string silent_wav() {
    // Writes the lowest byte first, as WAV headers require: le(16, 4) gives the bytes 10 00 00 00
    // in hexadecimal.
    const auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        return out;
    };
    // 22050 samples of two bytes each are 44100 bytes, one second of mono 16-bit sound.
    const std::uint32_t data_size = 22050 * 2;
    // The size after "RIFF" counts what follows it: 36 header bytes plus the data, here 44136. The
    // format block says PCM, one channel, 22050 samples and 44100 bytes a second, 2 bytes a sample
    // frame, 16 bits. All sizes must agree with the data or a decoder may refuse the file.
    return "RIFF" + le(36 + data_size, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(22050, 4) +
           le(44100, 4) + le(2, 2) + le(16, 2) + "data" + le(data_size, 4) + std::string(data_size, '\0');
}

// The form of an MD5 in lowercase hex; an uppercase digit fails it.
bool is_lower_hex32(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Adds nothing to the shared fixture, which supplies the server, the window, the directory and the
// recorded notices; it gives these tests a suite name of their own.
class LoginWindowTest : public LoginRoadTest {};

TEST_F(LoginWindowTest, OpensWithTheRememberedAccountAndSettings) {
    struct Case {
        const char* what;
        const char* settings;
        const char* stored_password; // in the secret store, or nullptr for no store
        const char* account;
        const char* password;
        bool ticked;
        const char* music_tag;
    };
    // The first row fixes the defaults: with no settings the remember box is ticked and the music
    // is on. The second row has a password in the store and still expects an empty box, because
    // the setting turns remembering off.
    const Case cases[] = {
        {"first start", "", nullptr, "", "", true, "开"},
        {"remembered account, password not remembered", "[记录名]\r\n最后读取名=张三\r\n记住密码=假\r\n",
         "pw", "张三", "", false, "开"},
        {"remembered password from the store", "[记录名]\r\n最后读取名=张三\r\n", "秘密1", "张三", "秘密1",
         true, "开"},
        {"no store: the password box stays empty", "[记录名]\r\n最后读取名=张三\r\n", nullptr, "张三", "",
         true, "开"},
        {"legacy password in the file is not used",
         "[记录名]\r\n最后读取名=abc\r\n记住密码=真\r\n密码=0a1b2c\r\n", nullptr, "abc", "", true, "开"},
        {"music off", "[系统]\r\n背景音乐=假\r\n", nullptr, "", "", true, "关"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> secrets;
        if (c.stored_password != nullptr) {
            platform::set_secret_store(std::make_unique<MemorySecretStore>(&secrets));
            // The secret is planted for 张三 in every row that has a store, so such a row must use
            // that account name.
            secrets[std::string(shell::kPasswordService) + "/张三"] = c.stored_password;
        }
        dir.write_settings(c.settings);
        open_window();
        EXPECT_EQ(window.caption(), "测试");
        EXPECT_EQ(window.height(), 390);
        EXPECT_EQ(window.page_container("选择夹1").current_page(), 0);
        EXPECT_EQ(window.label("标签_登录标题").caption(), "请登录");
        EXPECT_EQ(window.edit_box("编辑框1").text(), c.account);
        EXPECT_EQ(window.edit_box("编辑框2").text(), c.password);
        EXPECT_EQ(window.check_box("选择框1").checked(), c.ticked);
        EXPECT_EQ(window.button("按钮4").tag(), c.music_tag);
        EXPECT_EQ(window.timer("时钟1").period(), 0) << "started by the launcher: no update check";
        // With an account filled in, typing goes to the password box.
        const bool password_focused =
            window.own_control().widget()->focusWidget() == window.control("编辑框2").widget();
        // The string_view makes this a comparison of characters; comparing the two char pointers
        // would compare addresses.
        EXPECT_EQ(password_focused, std::string_view(c.account) != "");
        window.destroy();
        // The store points into this round's map, so it has to be taken out before the map goes
        // out of scope.
        platform::set_secret_store(nullptr);
    }
}

TEST_F(LoginWindowTest, PageSwitcherSetsPageAndTitle) {
    struct Case {
        int n;
        int page;
        const char* title;
        bool title_visible;
    };
    // Numbers 1 to 3 open the page one below them, while 4 to 6 open the page of the same number.
    // Anything else, tried with 0 and 7, lands on page 6. The rows share one window, so their
    // order matters: after 5 and 6 have hidden the title, 0 has to bring it back.
    const Case cases[] = {
        {1, 0, "请登录", true},   {2, 1, "创建新账号", true}, {3, 2, "修改密码", true},
        {4, 4, "创建角色", true}, {5, 5, "创建角色", false},  {6, 6, "创建角色", false},
        {0, 6, "创建角色", true}, {7, 6, "创建角色", true},
    };
    open_window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        shell::show_login_page(window, c.n);
        EXPECT_EQ(window.page_container("选择夹1").current_page(), c.page);
        EXPECT_EQ(window.label("标签_登录标题").caption(), c.title);
        EXPECT_EQ(window.label("标签_登录标题").visible(), c.title_visible);
    }
    EXPECT_EQ(shell::login_state().new_role_job, 1);
    EXPECT_EQ(shell::login_state().new_role_sex, 1);

    // The page buttons of the window reach the switcher.
    shell::show_login_page(window, 1);
    // Starting from page 0, each click has to move the window: to 1, back to 0, then to 2.
    click("按钮3");
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 1);
    click("按钮6");
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 0);
    click("按钮2");
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 2);
}

TEST_F(LoginWindowTest, LoginSendsFieldsInOrderWithCheckValueOverTypedTexts) {
    // A refusal ends the exchange after one request, so the last request is the account login
    // itself.
    server.on_action("account", "login", R"({"b":0,"t":"密码错误"})");
    open_window();
    log_in("张三", "pw1");
    ASSERT_EQ(server.request_count(), 1U);
    const auto request = server.last();
    std::vector<std::string> names;
    // Collected in the order of the body, since the test fixes the order of the fields and not
    // just their presence.
    for (const auto& [name, value] : request.fields()) {
        names.push_back(name);
    }
    const std::vector<std::string> expected = {"m", "a", "username", "password", "val", "var", "t", "server"};
    EXPECT_EQ(names, expected) << request.gbk_body();
    EXPECT_TRUE(request.gbk_body().starts_with("m=account&a=login&username=")) << request.gbk_body();

    // A missing field becomes an empty text, which then fails the hex check below instead of
    // dereferencing an empty optional.
    const std::string var = request.field("var").value_or("");
    const std::string t = request.field("t").value_or("");
    EXPECT_TRUE(is_lower_hex32(var)) << var;
    EXPECT_EQ(var, platform::compute_machine_fingerprint());
    // The check value covers the account and then password, var and t joined without separators,
    // all as typed and before any escaping for the request body.
    EXPECT_EQ(request.field("val"), test_support::expected_check_value("张三", "pw1" + var + t));
    EXPECT_TRUE(is_lower_hex32(request.field("val").value_or("")));
    // The stamp was taken when the request was built, so up to two seconds may have passed since.
    EXPECT_LE(std::llabs(std::stoll(t) - std::stoll(shell::unix_time_text(0))), 2);
    EXPECT_EQ(request.field("server"), "3");

    // A refused login: the failure was shown, nothing saved, the button back.
    EXPECT_EQ(notices, std::vector<std::string>{"密码错误"});
    EXPECT_FALSE(window.button("按钮1").disabled());
    EXPECT_EQ(setting("记录名", "最后读取名"), "<none>");
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 0);
}

// However long a refusal's text, the box lays out its start and its size,
// and the login page is there to try again.
TEST_F(LoginWindowTest, ARefusalOfAnySizeShowsItsStartAndSizeInTheBox) {
    // The client's own road: no notice hook, the refusal opens the message box.
    core::set_game_request_hooks({[] { return false; }, {}, {}});
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // The box shows at most 4000 bytes of text and then the full size, counted in the GBK
    // encoding. In the last row the two-byte 错 would occupy bytes 4000 and 4001, so the cut falls
    // back to 3999 and no half character is shown. The size is 3999 + 2 + 1048576 = 1052577; in
    // UTF-8, where 错 takes three bytes, it would be one more.
    const Case cases[] = {
        {"short", "密码错误", "密码错误"},
        {"eight megabytes", std::string(8 << 20, 'x'), std::string(4000, 'x') + "……（共8388608字节）"},
        {"a pair across the cut", std::string(3999, 'y') + "错" + std::string(1 << 20, 'y'),
         std::string(3999, 'y') + "……（共1052577字节）"},
    };
    open_window();
    for (const auto& c : cases) {
        notices.clear();
        // The text is pasted into the JSON as it is, so a case must not contain quotes or
        // backslashes. The answer serves one request, which gives each row its own.
        server.on_action_once("account", "login", R"({"b":0,"t":")" + c.text + R"("})");
        log_in("张三", "pw");
        EXPECT_EQ(notices, std::vector<std::string>{c.shown}) << c.name;
        EXPECT_FALSE(window.button("按钮1").disabled()) << c.name;
        EXPECT_EQ(window.page_container("选择夹1").current_page(), 0) << c.name;
    }
}

TEST_F(LoginWindowTest, ReservedCharactersInNameAndPasswordReachTheServerIntact) {
    server.on_action("account", "login", R"({"b":0,"t":"x"})");
    open_window();
    // These characters have a meaning in a form body: & and = separate fields, + stands for a
    // space and % starts an escape. The last password would add its own val and server fields if
    // it were sent unescaped.
    const std::pair<const char*, const char*> cases[] = {
        {"a&b", "p=q"}, {"50%", "a+b"}, {"张&三=%+", "密&码=1%2+3"}, {"x y", "&val=0&server=9"}};
    for (const auto& [account, password] : cases) {
        SCOPED_TRACE(account);
        server.clear_requests();
        log_in(account, password);
        const auto request = server.last();
        EXPECT_EQ(request.field("username"), account);
        EXPECT_EQ(request.field("password"), password);
        EXPECT_EQ(request.field("server"), "3");
        // An ampersand that slipped through unescaped would split a value and raise the count
        // above the eight regular fields.
        EXPECT_EQ(request.fields().size(), 8U) << request.gbk_body();
        const std::string extra = request.field("var").value_or("") + request.field("t").value_or("");
        // Computed from the raw account and password, so escaping must not have changed what goes
        // into the check value.
        EXPECT_EQ(request.field("val"), test_support::expected_check_value(account, password + extra));
    }
}

TEST_F(LoginWindowTest, EmptyAccountOrPasswordSendsNothing) {
    open_window();
    // One row for each missing half; either is enough to stop the login before a request is made.
    for (const auto& [account, password] : {std::pair{"", "pw"}, std::pair{"张三", ""}}) {
        notices.clear();
        log_in(account, password);
        EXPECT_EQ(notices, std::vector<std::string>{"账号或密码不能为空！"});
    }
    EXPECT_EQ(server.request_count(), 0U);
    EXPECT_FALSE(window.button("按钮1").disabled());
}

TEST_F(LoginWindowTest, SuccessfulLoginShowsZonesAndSavesTheAccountButNoPassword) {
    server.on_action("account", "login", kTwoZoneClasses);
    // A password entry from earlier settings, there to show that a successful login deletes it.
    dir.write_settings("[记录名]\r\n密码=6f1c2a\r\n");
    open_window();
    log_in("李四", "secret-pw");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(core::globals().session_token, "tok1");
    // Page 5 is the zone choice, which shows without the title.
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 5);
    EXPECT_FALSE(window.label("标签_登录标题").visible());
    EXPECT_FALSE(window.button("按钮1").disabled());
    EXPECT_EQ(setting("记录名", "最后读取名"), "李四");
    EXPECT_EQ(setting("记录名", "密码"), "<none>") << "the old reversible copy is removed";
    const std::string file = settings_text();
    // Searches the whole file, so the password may not turn up under some other key either.
    EXPECT_EQ(file.find("secret-pw"), std::string::npos);
    EXPECT_EQ(file.find("密码="), std::string::npos);
    // Without a secret store the player is told, once per run.
    log_in("李四", "secret-pw");
    const std::string log = core::message_log_text();
    const auto first = log.find("密码不会被记住");
    // Has to be fatal: npos + 1 wraps round to 0, and the next search would then start from the
    // beginning and pass on a log without the message.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("密码不会被记住", first + 1), std::string::npos);
}

TEST_F(LoginWindowTest, RememberedPasswordLivesInTheSecretStoreAndUntickingForgetsIt) {
    std::map<std::string, std::string> secrets;
    // The store is handed over, while the test keeps the map and can see what was written.
    platform::set_secret_store(std::make_unique<MemorySecretStore>(&secrets));
    server.on_action("account", "login", kTwoZoneClasses);
    open_window();
    log_in("王五", "pw-5");
    const std::string key = std::string(shell::kPasswordService) + "/王五";
    // Indexing creates an empty entry when none exists, so a missing secret shows as a failed
    // comparison.
    EXPECT_EQ(secrets[key], "pw-5");
    EXPECT_EQ(settings_text().find("pw-5"), std::string::npos);

    // The next start fills it in again.
    window.destroy();
    // The map and the settings file survive the closed window, which is all a new start would find
    // as well.
    open_window();
    EXPECT_EQ(window.edit_box("编辑框2").text(), "pw-5");

    // Unticking acts at once, without waiting for the next login: it writes the setting and
    // removes the stored password.
    click("选择框1");
    EXPECT_FALSE(window.check_box("选择框1").checked());
    EXPECT_EQ(setting("记录名", "记住密码"), "假");
    EXPECT_EQ(secrets.count(key), 0U);
    // Ticking again changes the setting back; the password itself returns to the store with a
    // later successful login.
    click("选择框1");
    EXPECT_EQ(setting("记录名", "记住密码"), "真");

    // Unticked: a login stores nothing.
    click("选择框1");
    log_in("王五", "pw-6");
    EXPECT_EQ(secrets.count(key), 0U);
    // Remembering the account name does not depend on the box, which governs the password alone.
    EXPECT_EQ(setting("记录名", "最后读取名"), "王五");
}

TEST_F(LoginWindowTest, AnswerWithoutUsableZoneListKeepsTheLoginPage) {
    // Each answer accepts the login and carries a token, but its zone list is missing, null,
    // empty, a text, or an object in place of an array. All five have to end in the same notice.
    const char* answers[] = {
        R"({"b":1,"md5":"tok9"})",
        R"({"b":1,"md5":"tok9","area":null})",
        R"({"b":1,"md5":"tok9","area":[]})",
        R"({"b":1,"md5":"tok9","area":"一区"})",
        R"({"b":1,"md5":"tok9","area":{"area":1}})",
    };
    open_window();
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        notices.clear();
        server.on_action_once("account", "login", answer);
        log_in("赵六", "pw");
        EXPECT_EQ(notices, std::vector<std::string>{"获取服务器信息出错，请稍后再试！"});
        // The token is taken over before the zone list is examined, so it is set even though the
        // login stops here.
        EXPECT_EQ(core::globals().session_token, "tok9");
        EXPECT_EQ(window.page_container("选择夹1").current_page(), 0);
        EXPECT_FALSE(window.button("按钮1").disabled());
        // The account is saved after a usable zone list has arrived, not merely after an accepted
        // password.
        EXPECT_EQ(setting("记录名", "最后读取名"), "<none>");
        // Cleared so that the next row has to set the token itself and cannot pass on this one's.
        core::globals().session_token.clear();
    }
}

TEST_F(LoginWindowTest, SingleZoneIsEnteredAtOnce) {
    // The zone number arrives as a text here and as a JSON number in the next test; the client has
    // to take both.
    server.on_action("account", "login",
                     R"({"b":1,"md5":"tok1","area":[{"area":"7","name":"七区","class":"电信"}]})");
    server.on_action("login", "login", R"({"b":1,"t":"进入游戏","md5":"tok2"})");
    open_window();
    log_in("甲", "pw");
    ASSERT_EQ(server.request_count(), 2U);
    // The token really goes out twice, and the comparison of the raw body holds the client to
    // that.
    EXPECT_EQ(server.last().gbk_body(), "m=login&a=login&area=7&md5=tok1&md5=tok1");
    EXPECT_EQ(core::globals().area_number, "7");
    ASSERT_EQ(entered.size(), 1U);
    EXPECT_EQ(entered[0].member("t").as_text(), "进入游戏");
    // The zone's answer brings a new token, which replaces the one from the account login.
    EXPECT_EQ(core::globals().session_token, "tok2");
    // With nothing to choose from, the zone page is skipped.
    EXPECT_NE(window.page_container("选择夹1").current_page(), 5);
}

TEST_F(LoginWindowTest, SingleZoneWhoseRequestFailsLeavesTheLoginPageForAnotherTry) {
    server.on_action("account", "login",
                     R"({"b":1,"md5":"tok1","area":[{"area":7,"name":"七区","class":"电信"}]})");
    // Refuses the first attempt to enter the zone; the reply is used up by it.
    server.on_action_once("login", "login", R"({"b":0,"t":"区服维护"})");
    open_window();
    log_in("甲", "pw");
    EXPECT_EQ(notices, std::vector<std::string>{"区服维护"});
    EXPECT_EQ(window.page_container("选择夹1").current_page(), 0);
    EXPECT_FALSE(window.button("按钮1").disabled());
    // A failure in the second request must release the pages as well as the button, or the player
    // could not try again.
    EXPECT_FALSE(window.page_container("选择夹1").disabled());
    log_in("甲", "pw");
    // Two requests a try, the account login and the zone login, make four for two tries.
    EXPECT_EQ(server.request_count(), 4U);
}

TEST_F(LoginWindowTest, EnterInThePasswordBoxLogsInOnlyWhileTheButtonIsEnabled) {
    server.on_action("account", "login", R"({"b":0,"t":"x"})");
    open_window();
    window.edit_box("编辑框1").set_text("甲");
    window.edit_box("编辑框2").set_text("pw");
    // Sends the key straight to the password box. sendEvent returns after the event has been
    // handled, so the event can live on the stack and the request count can be read right away.
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window.control("编辑框2").widget(), &event);
    };
    press(Qt::Key_A);
    EXPECT_EQ(server.request_count(), 0U);
    press(Qt::Key_Return);
    EXPECT_EQ(server.request_count(), 1U);
    // The button is disabled by hand to show that Enter respects it and does not start a second
    // login past it.
    window.button("按钮1").set_disabled(true);
    press(Qt::Key_Return);
    EXPECT_EQ(server.request_count(), 1U);
}

TEST_F(LoginWindowTest, UpdaterFilesAreCopiedAtTheFirstLoginOfARunOnly) {
    server.on_action("account", "login", R"({"b":0,"t":"x"})");
    dir.write("/data/updata.exe", "new launcher");
    dir.write("/更新游戏.bat", "repair");
    open_window();
    // An empty login sends no request, yet it counts as the first of the run: the files are copied
    // before the texts are checked.
    log_in("", "");
    EXPECT_EQ(platform::read_whole_file(platform::program_file("更新游戏.exe")), "new launcher");
    EXPECT_EQ(platform::read_whole_file(platform::program_file("修复游戏.bat")), "repair");
    // A changed source makes a second copy visible. The next login goes through to the server and
    // still has to leave the first copy in place.
    dir.write("/data/updata.exe", "newer launcher");
    log_in("甲", "pw");
    EXPECT_EQ(platform::read_whole_file(platform::program_file("更新游戏.exe")), "new launcher");
}

TEST_F(LoginWindowTest, MusicButtonPlaysAndStopsTheLoginMusic) {
    // The client plays the file by its content; in spite of its name it holds plain WAV data.
    dir.write("/data/login.dll", silent_wav());
    open_window();
    EXPECT_EQ(window.button("按钮4").tag(), "开");
    EXPECT_TRUE(platform::music_playing());
    // The tag, the saved setting and the sound itself have to change together, here to off and
    // with the second click back to on.
    click("按钮4");
    EXPECT_EQ(window.button("按钮4").tag(), "关");
    EXPECT_EQ(setting("系统", "背景音乐"), "假");
    EXPECT_FALSE(platform::music_playing());
    click("按钮4");
    EXPECT_EQ(window.button("按钮4").tag(), "开");
    EXPECT_EQ(setting("系统", "背景音乐"), "真");
    EXPECT_TRUE(platform::music_playing());
}

TEST_F(LoginWindowTest, StartWithoutLauncherRunsTheUpdateCheckOnce) {
    int checks = 0;
    // The hook stands in for the real check and counts its calls through a reference to the local
    // variable.
    shell::set_update_check_hook([&] { ++checks; });
    core::globals().started_without_launcher = true;
    open_window();
    EXPECT_EQ(window.timer("时钟1").period(), 10);
    // The wait spans many timer periods of 10, so a timer that failed to stop itself would push
    // the count above one.
    platform::wait_processing_events(150);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(window.timer("时钟1").period(), 0);
}

// Restores the process time zone after a test changed it.
class TimeZone {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // change holds for the whole process, and tzset makes the C time functions take it up.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from being set to an empty text; the
    // destructor then removes the variable.
    std::optional<std::string> m_old;
};

TEST(UnixTimeText, CountsFromEightInTheMorningOfTheLocalWallClock) {
    struct Case {
        const char* zone;
        int mode;
        long long offset; // from the Unix time
    };
    // POSIX zone texts count westward, so CST-8 is UTC+8 and EST5 is UTC-5. Mode 0 takes the local
    // clock less eight hours: for EST5 that is -18000 - 28800 = -46800. Mode 1 leaves the eight
    // hours in, which gives 28800 for CST-8.
    const Case cases[] = {
        {"CST-8", 0, 0},     // a clock at UTC+8 gives the Unix time
        {"UTC0", 0, -28800}, // at UTC the stamp is eight hours behind
        {"UTC0", 1, 0},      // mode 1 counts from midnight
        {"EST5", 0, -46800}, // UTC-5
        {"CST-8", 1, 28800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " mode " + std::to_string(c.mode));
        const TimeZone zone(c.zone);
        // Readings before and after bracket the stamp, so a second that ticks over in between does
        // not fail the test.
        const long long before = std::time(nullptr);
        const long long stamp = std::stoll(shell::unix_time_text(c.mode));
        const long long after = std::time(nullptr);
        EXPECT_GE(stamp, before + c.offset);
        EXPECT_LE(stamp, after + c.offset);
    }
}

} // namespace
