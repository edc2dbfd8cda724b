// The boss key: key names, capturing a key in the settings box, the hot-key
// registry and the boss key hiding and showing the main window. The key
// grabs themselves need an X server: those cases run in a child test
// program on a private Xvfb display.
#include "shell/hot_keys.h"

#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/global_hot_key.h"
#include "platform/tray_icon.h"
#include "shell/main_window.h"
#include "shell/settings_page.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/xvfb_child.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

using test_support::on_x11;

// Must match the section header in the settings text the tests write.
constexpr const char* kAccount = "张三";
constexpr const char* kBossKeyBox = "编辑框_设置老板键";
// Windows virtual-key codes, in which F1 is 112. They are neither Qt keys nor X keysyms, which
// appear further down for the same keys.
constexpr int kF9 = 120;
constexpr int kF10 = 121;

// Going there and back over all 256 codes also shows that no two codes share a name, since a
// shared name could give back only one of them. Code 0 stands for no key: it has no name itself,
// and an unknown name turns into it.
TEST(KeyNames, EveryNameGivesBackItsCode) {
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        const std::string name = shell::key_code_to_name(code);
        if (name.empty()) {
            EXPECT_EQ(shell::key_name_to_code(name), 0);
            continue;
        }
        ++named;
        EXPECT_EQ(shell::key_name_to_code(name), code) << name;
    }
    // Pins the size of the name table, so a key added or dropped has to be counted here too.
    EXPECT_EQ(named, 87);

    struct Case {
        int code;
        const char* name;
    };
    // Digits carry 键 in front and letters behind, as in 键0 and A键. Codes 9, 128 and 0 have no
    // name.
    const Case cases[] = {
        {121, "F10键"},    {48, "键0"},       {57, "键9"},     {65, "A键"},
        {90, "Z键"},       {127, "F16键"},    {3, "Break键"},  {13, "回车键"},
        {32, "空格键"},    {37, "左光标键"},  {106, "乘号键"}, {145, "ScrollLock键"},
        {192, "反撇号键"}, {222, "单引号键"}, {9, ""},         {128, ""},
        {0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::key_code_to_name(c.code), c.name) << c.code;
    }
    // Names match only as a whole: a missing 键, a lower-case letter, the wrong order or a trailing
    // space each give 0.
    for (const char* text : {"F12", "f10键", "0键", "", "F10键 "}) {
        EXPECT_EQ(shell::key_name_to_code(text), 0) << text;
    }
}

class BossKey : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        shell::reset_hot_keys();
        shell::set_account_settings_section(kAccount);
        open_main_window();
    }
    // The hot keys go before the base fixture is torn down, because registrations are made for its
    // window.
    void TearDown() override {
        shell::reset_hot_keys();
        MainWindowFixture::TearDown();
    }

    // sendEvent delivers the press before it returns and does not take ownership, so the event can
    // live on the stack and the caller can read the box at once.
    void press_in_box(Qt::Key key, const QString& text = {}) const {
        QWidget* box = m_window.edit_box(kBossKeyBox).widget();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &press);
    }
};

TEST_F(BossKey, TheBoxShowsTheNameOfTheLastKeyPressedAndNothingTyped) {
    const auto box = m_window.edit_box(kBossKeyBox);
    struct Case {
        Qt::Key key;
        const char* text;
        const char* shown;
    };
    // The order matters, as each press must replace the name left by the one before. Tab follows
    // F10 so that there is a name to clear: its code 9 has none, and the box ends up empty.
    const Case cases[] = {
        {Qt::Key_F10, "", "F10键"},     {Qt::Key_A, "a", "A键"},       {Qt::Key_Control, "", "Ctrl键"},
        {Qt::Key_F10, "", "F10键"},     {Qt::Key_Tab, "", ""},         {Qt::Key_5, "5", "键5"},
        {Qt::Key_Space, " ", "空格键"}, {Qt::Key_Escape, "", "Esc键"},
    };
    for (const auto& c : cases) {
        press_in_box(c.key, QString::fromLatin1(c.text));
        EXPECT_EQ(box.text(), c.shown) << c.shown;
    }
}

TEST_F(BossKey, WithoutGlobalKeysTheBossKeyIsQuietlyAbsent) {
    // Offscreen there is no desktop to grab keys from.
    m_dir.write_settings("[张三]\r\n老板键=真\r\n老板键内容=F10键\r\n");
    // The settings ask for the boss key, so an id of 0 here comes from the failed grab and not
    // from the key being switched off.
    shell::load_account_settings(kAccount);
    EXPECT_EQ(shell::boss_hot_key_id(), 0);
    EXPECT_EQ(shell::hot_key_last_id(), 0);
    EXPECT_TRUE(shell::hot_key_table().empty());

    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
    // Saving is a second road to registration and has to fail just as silently, with no message
    // box and no log line.
    shell::save_account_settings(kAccount);
    EXPECT_EQ(shell::boss_hot_key_id(), 0);
    EXPECT_EQ(shell::register_hot_key(m_window, 0, kF10, [] {}), 0);
    EXPECT_EQ(shell::hot_key_last_id(), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(log_text().find("老板键"), std::string::npos);
    EXPECT_FALSE(platform::press_global_hot_key_for_tests(0, kF10));
}

TEST_F(BossKey, HotKeyIdsThatNameNoRecordArePassedOver) {
    m_window.set_visible(true);
    // The table is empty after SetUp, so 1 and 2 are as unknown as the rest. An id taken as an
    // index without a range check would read outside the table for each of them.
    for (const int id : {0, -1, 1, 2, 1 << 30}) {
        shell::hot_key_window_proc(m_window, id);
    }
    EXPECT_TRUE(m_window.visible());
}

TEST_F(BossKey, TogglesTheWindowAndTheTrayIcon) {
    platform::set_tray_available_for_tests(true);
    m_window.set_visible(true);
    shell::update_tray_tooltip();
    // Without an icon on show at the start, its absence after the first toggle would prove
    // nothing.
    ASSERT_TRUE(platform::tray_icon_shown());

    shell::toggle_boss_key();
    EXPECT_FALSE(m_window.visible());
    EXPECT_FALSE(platform::tray_icon_shown());

    shell::toggle_boss_key();
    EXPECT_TRUE(m_window.visible());
    // Coming back to the front must not leave the window pinned above the others.
    EXPECT_FALSE(m_window.always_on_top());
    EXPECT_TRUE(platform::tray_icon_shown());
    EXPECT_NE(platform::tray_icon_tooltip().find("一区"), std::string::npos);
}

TEST_F(BossKey, FromTheTrayTheWindowComesBackRestored) {
    platform::set_tray_available_for_tests(true);
    m_window.set_visible(true);
    m_window.check_box("选择框_设置小图标").set_checked(true);
    // With the small-icon option checked, minimizing hides the window altogether. The change is
    // seen only once events have been processed.
    m_window.set_state(platform::WindowState::iconified);
    QCoreApplication::processEvents();
    ASSERT_FALSE(m_window.visible()); // in the tray

    shell::toggle_boss_key();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window.visible());
    // Showing the window is not enough here: it was minimized when it was hidden, so it must also
    // return to its normal state.
    EXPECT_EQ(m_window.state(), platform::WindowState::normal);
    EXPECT_TRUE(platform::tray_icon_shown());

    shell::toggle_boss_key();
    EXPECT_FALSE(m_window.visible());
    EXPECT_FALSE(platform::tray_icon_shown());
}

TEST_F(BossKey, WhileTheKeyIsBeingChosenItOnlyAsksToLeaveTheSettings) {
    m_window.set_visible(true);
    m_window.activate();
    core::show_main_tab(core::main_page_settings);
    const auto box = m_window.edit_box(kBossKeyBox);
    // Qt reports focus only for a widget in the active window. The window is therefore shown and
    // activated first, and the events are processed before the focus is checked.
    box.focus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(box.widget()->hasFocus());

    shell::toggle_boss_key();
    EXPECT_TRUE(m_window.visible());
    EXPECT_NE(log_text().find("请离开设置界面老板键生效！"), std::string::npos);

    // The box without the focus, or another page: the key works.
    core::reset_message_log();
    // Still the settings page, but another box has the focus, so the toggle hides the window.
    m_window.edit_box("编辑框_设置dpi").focus();
    QCoreApplication::processEvents();
    shell::toggle_boss_key();
    EXPECT_FALSE(m_window.visible());
    shell::toggle_boss_key();
    // The opposite case: the key box is given the focus, but a different main tab is shown before
    // the toggle.
    box.focus();
    core::show_main_tab(0);
    shell::toggle_boss_key();
    EXPECT_FALSE(m_window.visible());
    // The log was emptied after the first hint, so this covers all three later toggles.
    EXPECT_EQ(log_text().find("请离开"), std::string::npos);
}

// ---- On an X server ------------------------------------------------------

// Another program on the same display.
class OtherXClient {
public:
    // The null display name makes xcb use DISPLAY, which leads to the same server as the program
    // under test. A connection of its own is what makes this another client, and key grabs
    // conflict only between clients.
    OtherXClient() : m_connection(xcb_connect(nullptr, nullptr)) {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    // The symbol table belongs to the connection, so it is freed first.
    ~OtherXClient() {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    // A copy would free the table and close the connection a second time.
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    xcb_keycode_t keycode(xcb_keysym_t keysym) const {
        // The list is allocated for the caller, who has to free it. A keysym may sit on several
        // keycodes, of which the first is used; 0 means the keyboard has none.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    // True when the server lets this client grab the key with exactly these
    // modifiers; false when another client holds it.
    bool grab(xcb_keysym_t keysym, std::uint16_t modifiers) const {
        // The checked request and the check after it wait for the server's verdict, so a key held
        // elsewhere shows up here as an error and not later as an event.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, modifiers, keycode(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }
    void ungrab(xcb_keysym_t keysym, std::uint16_t modifiers) const {
        // Checked, so the server has let the key go before the next client
        // asks for it on its own connection.
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_ungrab_key_checked(m_connection, keycode(keysym), m_root, modifiers));
        std::free(error);
    }

private:
    xcb_connection_t* m_connection;
    // Grabs are made on the root window, so they apply whichever window has the focus.
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

// X has no fixed NumLock bit; by common convention the key sits on Mod2.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;

class BossKeyOnX11 : public BossKey {
protected:
    // GoogleTest still calls TearDown after a skip in SetUp, so the inherited TearDown also runs
    // where the base SetUp did not.
    void SetUp() override {
        if (!on_x11()) {
            GTEST_SKIP() << "runs in the child program on Xvfb";
        }
        BossKey::SetUp();
    }

    // A press as the X server delivers it for a grab, then the queued call.
    bool press(int modifiers, int key, bool caps_lock = false, bool num_lock = false) const {
        const bool taken = platform::press_global_hot_key_for_tests(modifiers, key, caps_lock, num_lock);
        QCoreApplication::processEvents();
        return taken;
    }
};

TEST_F(BossKeyOnX11, TheConfiguredKeyHidesAndRestoresTheMainWindow) {
    // No key is named in these settings, yet F10 is expected below: it is the default.
    m_dir.write_settings("[张三]\r\n老板键=真\r\n");
    shell::load_account_settings(kAccount);
    ASSERT_EQ(shell::boss_hot_key_id(), 1);
    m_window.set_visible(true);

    // The key is really held on the server, with CapsLock and NumLock too.
    OtherXClient other;
    // X compares the modifiers of a grab exactly, lock keys included. Holding F10 whatever the
    // locks therefore takes four grabs: none, CapsLock, NumLock and both.
    const std::uint16_t lock_variants[] = {0, XCB_MOD_MASK_LOCK, kNumLock, XCB_MOD_MASK_LOCK | kNumLock};
    for (const std::uint16_t locks : lock_variants) {
        EXPECT_FALSE(other.grab(XK_F10, locks)) << locks;
    }
    EXPECT_TRUE(other.grab(XK_F10, XCB_MOD_MASK_CONTROL)); // not ours
    other.ungrab(XK_F10, XCB_MOD_MASK_CONTROL);

    EXPECT_TRUE(press(0, kF10));
    EXPECT_FALSE(m_window.visible());
    EXPECT_TRUE(press(0, kF10, true, true));
    EXPECT_TRUE(m_window.visible());
    // Neither Ctrl+F10 nor F9 is registered, so both presses are passed over and the window stays
    // as it was.
    EXPECT_FALSE(press(platform::hot_key_ctrl, kF10));
    EXPECT_FALSE(press(0, kF9));
    EXPECT_TRUE(m_window.visible());

    // Saving with the boss key off lets the key go.
    m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
    m_window.check_box("选择框_设置老板键").set_checked(false);
    shell::save_account_settings(kAccount);
    EXPECT_EQ(shell::boss_hot_key_id(), 0);
    // The other client can have the key only if the server has really let it go. It gives the key
    // back at once, so that the press below finds it held by nobody.
    EXPECT_TRUE(other.grab(XK_F10, 0));
    other.ungrab(XK_F10, 0);
    EXPECT_FALSE(press(0, kF10));
    EXPECT_TRUE(m_window.visible());
}

TEST_F(BossKeyOnX11, IdsCountSuccessfulRegistrationsAndAKeyIsHeldOnce) {
    std::vector<int> ran;
    // `n` is copied into the inner lambda because the parameter is gone once `action` returns.
    // `ran` is shared by reference, so it records the order of all the actions.
    const auto action = [&ran](int n) { return [&ran, n] { ran.push_back(n); }; };

    EXPECT_EQ(shell::register_hot_key(m_window, 0, kF10, action(1)), 1);

    // A key another program holds is refused and uses no id.
    OtherXClient other;
    ASSERT_TRUE(other.grab(XK_F9, 0));
    EXPECT_EQ(shell::register_hot_key(m_window, 0, kF9, action(2)), 0);
    EXPECT_EQ(shell::register_hot_key(m_window, 0, 0, action(2)), 0);
    // Two registrations were refused, one for a held key and one for key code 0, and neither used
    // up a number. The next success therefore gets 2.
    EXPECT_EQ(shell::hot_key_last_id(), 1);
    other.ungrab(XK_F9, 0);
    EXPECT_EQ(shell::register_hot_key(m_window, 0, kF9, action(2)), 2);

    // F10 again: the first registration is released, its record stays.
    EXPECT_EQ(shell::register_hot_key(m_window, 0, kF10, action(3)), 3);
    // Records are kept after release, so id n stays at index n - 1: the first still names F10
    // although id 3 now holds that key.
    ASSERT_EQ(shell::hot_key_table().size(), 3u);
    EXPECT_EQ(shell::hot_key_table()[0].key_code, kF10);
    EXPECT_EQ(shell::hot_key_table()[2].id, 3);

    EXPECT_TRUE(press(0, kF10));
    EXPECT_TRUE(press(0, kF9));
    // Had the first F10 registration stayed active, a 1 would appear here as well.
    EXPECT_EQ(ran, (std::vector<int>{3, 2}));

    shell::unregister_hot_key(m_window, 2);
    EXPECT_FALSE(press(0, kF9));
    EXPECT_TRUE(other.grab(XK_F9, 0));
}

TEST(BossKeyOnXvfb, RunsTheX11CasesInAChildProgram) {
    // With an X server at hand the X11 cases run directly in this program, so no child is needed.
    if (on_x11()) {
        GTEST_SKIP() << "already on X";
    }
    // Has to stay alive until the child has ended, since the child draws on this display.
    const test_support::XvfbDisplay xvfb;
    if (xvfb.display().empty()) {
        GTEST_SKIP() << "no Xvfb here";
    }
    const test_support::ChildRun run = test_support::run_self_on(xvfb.display(), "BossKeyOnX11.*");
    // The exit code means something only after a normal exit, so a child killed by a signal has to
    // stop the test here.
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    // An exit status of 0 is not enough, as it is also what a run gives when its cases are
    // skipped. The number must equal the count of BossKeyOnX11 cases, so adding one means changing
    // it here.
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
}

} // namespace
