// The login and message-box windows as their embedded definitions build them.
#include "core/window_forms.h"
#include "platform/form.h"
#include "platform/form_library.h"
#include "platform/handler_registry.h"
#include "platform/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using platform::ControlKind;

// Each test gets a freshly loaded login window. A fatal failure in SetUp skips the test body, so
// the bodies can use m_window without checking it again, while TearDown still runs and clears
// whatever was loaded.
class LoginWindowForm : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown destroys the windows after each test, and the process has to outlive that to
        // run the next one.
        platform::set_exit_when_last_window_destroyed(false);
        ASSERT_TRUE(core::register_window_forms());
        m_window = platform::load_window("LoginWindow");
        ASSERT_TRUE(m_window.exists());
    }
    void TearDown() override {
        // This goes through the loaded windows rather than m_window alone, because a test may load
        // a second one, as the message box test does.
        for (const auto& window : platform::loaded_windows()) {
            window.destroy();
        }
        // No event loop runs between tests, so objects given to deleteLater() would linger into
        // the next one. A null receiver delivers the pending deletions of every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Handlers are bound by window name, not to one window object, and the ones bound here
        // capture locals of a test body by reference. Left bound, they could be called by the next
        // test's window after those locals are gone.
        platform::unbind_all_handlers("LoginWindow");
        platform::unbind_all_handlers("MessageBoxWindow");
    }

    platform::Window m_window;
};

// Expected state of one control. The place is relative to the control's parent, not to the window:
// "标签1" has top 13 although the box it sits in starts at 233.
struct PlacedControl {
    const char* name;
    ControlKind kind;
    int left, top, width, height;
    bool visible;
};

// Visibility here is the control's own setting, not whether it can be seen now. "编辑框1" and "编辑框4"
// have different pages as parents and so are not shown together, yet both are expected to be
// visible.
TEST_F(LoginWindowForm, EveryControlHasItsKindPlaceAndVisibility) {
    const PlacedControl table[] = {
        {"标签_登录标题", ControlKind::transparent_label, 28, 9, 280, 36, true},
        {"进度条1", ControlKind::progress_bar, -1, 353, 364, 10, false},
        {"选择夹1", ControlKind::page_container, -2, 0, 370, 400, true},
        // The two boxes make room for their captions, in the column of the account forms' boxes.
        {"标签_账号", ControlKind::transparent_label, 32, 59, 58, 32, true},
        {"编辑框1", ControlKind::edit_box, 92, 59, 240, 32, true},
        {"标签_密码", ControlKind::transparent_label, 32, 102, 58, 32, true},
        {"编辑框2", ControlKind::edit_box, 92, 102, 240, 32, true},
        {"选择框1", ControlKind::check_box, 32, 144, 184, 24, true},
        {"按钮4", ControlKind::button, 301, 139, 30, 30, true},
        {"按钮2", ControlKind::button, 32, 182, 145, 35, true},
        {"按钮1", ControlKind::button, 187, 182, 145, 35, true},
        {"外形框1", ControlKind::shape_box, -1, 233, 664, 135, true},
        {"标签1", ControlKind::label, 34, 13, 304, 32, true},
        {"按钮3", ControlKind::button, 33, 58, 300, 40, true},
        {"标签_dpi提示", ControlKind::label, 5, 103, 360, 16, false},
        {"标签3", ControlKind::transparent_label, 31, 67, 82, 170, true},
        {"编辑框4", ControlKind::edit_box, 92, 59, 240, 32, true},
        {"编辑框5", ControlKind::edit_box, 92, 102, 240, 32, true},
        {"编辑框6", ControlKind::edit_box, 92, 146, 240, 32, true},
        {"编辑框3", ControlKind::edit_box, 92, 189, 240, 32, true},
        {"选择框2", ControlKind::check_box, 32, 241, 184, 24, true},
        {"按钮5", ControlKind::button, 32, 295, 145, 35, true},
        {"按钮6", ControlKind::button, 187, 295, 145, 35, true},
        {"标签4", ControlKind::transparent_label, 3, 67, 82, 170, true},
        {"编辑框10", ControlKind::edit_box, 92, 59, 240, 32, true},
        {"编辑框9", ControlKind::edit_box, 92, 102, 240, 32, true},
        {"编辑框8", ControlKind::edit_box, 92, 146, 240, 32, true},
        {"编辑框7", ControlKind::edit_box, 92, 189, 240, 32, true},
        {"选择框3", ControlKind::check_box, 32, 241, 250, 24, true},
        {"按钮7", ControlKind::button, 32, 295, 145, 35, true},
        {"按钮8", ControlKind::button, 187, 295, 145, 35, true},
        {"标签_姓名4", ControlKind::label, 33, 74, 160, 21, true},
        {"编辑框11", ControlKind::edit_box, 32, 97, 300, 32, true},
        {"图形按钮1", ControlKind::picture_button, 115, 144, 44, 36, true},
        {"图形按钮2", ControlKind::picture_button, 160, 144, 44, 36, true},
        {"图形按钮3", ControlKind::picture_button, 205, 144, 46, 36, true},
        {"标签_姓名1", ControlKind::label, 114, 183, 138, 21, true},
        {"图形按钮4", ControlKind::picture_button, 136, 215, 44, 36, true},
        {"图形按钮5", ControlKind::picture_button, 182, 215, 44, 36, true},
        {"标签_姓名2", ControlKind::label, 136, 252, 90, 21, true},
        {"按钮9", ControlKind::button, 32, 291, 300, 40, true},
        {"按钮11", ControlKind::button, 13, 13, 85, 35, false},
        {"分组框1", ControlKind::group_box, 104, 10, 250, 336, true},
        {"按钮10", ControlKind::button, 111, 24, 237, 32, false},
        {"按钮_选择角色", ControlKind::button, 44, 35, 275, 35, false},
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(expected.name);
        // The lookup is by name over the whole window, so a control nested in a page or a box is
        // found without naming its container.
        const auto control = m_window.control(expected.name);
        // A missing control ends the test here, since the checks below would have nothing to read.
        // Those are non-fatal, so one run reports each wrong value of a control, with its name
        // from the trace.
        ASSERT_TRUE(control.exists());
        EXPECT_EQ(control.kind(), expected.kind);
        EXPECT_EQ(control.left(), expected.left);
        EXPECT_EQ(control.top(), expected.top);
        EXPECT_EQ(control.width(), expected.width);
        EXPECT_EQ(control.height(), expected.height);
        EXPECT_EQ(control.visible(), expected.visible);
    }
    // Plus the timer, which has no place.
    EXPECT_EQ(m_window.controls().size(), std::size(table) + 1);
    EXPECT_EQ(m_window.timer("时钟1").period(), 0);
}

TEST_F(LoginWindowForm, WindowHasItsDesignPlaceAndSevenPagesStartingAtTheFirst) {
    EXPECT_EQ(m_window.left(), 50);
    EXPECT_EQ(m_window.top(), 50);
    EXPECT_EQ(m_window.width(), 369);
    EXPECT_EQ(m_window.height(), 433);
    const auto pages = m_window.page_container("选择夹1");
    EXPECT_EQ(pages.page_count(), 7);
    EXPECT_EQ(pages.current_page(), 0);
    // Page 4 is chosen before the bad index so that the outcomes can be told apart: pages count
    // from 0 to 6, so clamping 7 would give 6 and a reset would give 0, while ignoring it leaves
    // 4.
    pages.set_current_page(4);
    EXPECT_EQ(pages.current_page(), 4);
    pages.set_current_page(7); // out of range: no change
    EXPECT_EQ(pages.current_page(), 4);
}

TEST_F(LoginWindowForm, ControlsSitOnTheirPagesAndContainers) {
    const std::pair<const char*, const char*> inside[] = {
        {"标签1", "外形框1"}, {"按钮3", "外形框1"}, {"标签_dpi提示", "外形框1"}};
    for (const auto& [child, parent] : inside) {
        EXPECT_EQ(m_window.control(child).widget()->parentWidget(), m_window.control(parent).widget())
            << child;
    }
    // The definition's page numbers are not read back. Two controls count as being on one page
    // when their widgets share a parent, so each pair takes controls from the same form on the
    // page.
    const std::pair<const char*, const char*> same_page[] = {{"编辑框1", "按钮1"},
                                                             {"编辑框4", "按钮6"},
                                                             {"编辑框10", "按钮8"},
                                                             {"编辑框11", "按钮9"},
                                                             {"按钮11", "分组框1"}};
    for (const auto& [one, other] : same_page) {
        EXPECT_EQ(m_window.control(one).widget()->parentWidget(),
                  m_window.control(other).widget()->parentWidget())
            << one;
    }
    // Without this check, a build that put the controls of several pages on one parent would still
    // satisfy the pairs above.
    EXPECT_NE(m_window.control("编辑框1").widget()->parentWidget(),
              m_window.control("编辑框4").widget()->parentWidget());
    // The title's parent is the window itself rather than a page, so changing the page does not
    // hide it.
    EXPECT_EQ(m_window.control("标签_登录标题").widget()->parentWidget(), m_window.own_control().widget());
}

TEST_F(LoginWindowForm, FlagsAndTextsFollowTheDefinition) {
    EXPECT_FALSE(m_window.edit_box("编辑框1").password());
    // The names are those of the password boxes on three different pages. "编辑框1" above is the
    // counterexample that shows the flag is not simply set on each edit box.
    for (const char* name : {"编辑框2", "编辑框5", "编辑框6", "编辑框9", "编辑框8", "编辑框7"}) {
        EXPECT_TRUE(m_window.edit_box(name).password()) << name;
    }
    EXPECT_TRUE(m_window.picture_button("图形按钮1").pressed());
    EXPECT_FALSE(m_window.picture_button("图形按钮2").pressed());
    EXPECT_TRUE(m_window.picture_button("图形按钮4").pressed());
    // The leading space belongs to the caption and must survive loading. The same goes for the
    // runs of spaces in "标签_姓名1" below, one label that spans 114 to 252 while the three picture
    // buttons span 115 to 251.
    EXPECT_EQ(m_window.check_box("选择框1").caption(), " 记住我的账户");
    EXPECT_EQ(m_window.button("按钮3").caption(), "创建免费账号");
    EXPECT_EQ(m_window.label("标签_dpi提示").caption(), "如果界面太大 可修改文件pz.ini里的dpi=100");
    EXPECT_EQ(m_window.label("标签_姓名1").caption(), "   战士     法师     道士");
}

// The test binds handlers by name only. Which control event calls which name comes from the
// embedded definition, so this also checks that wiring.
TEST_F(LoginWindowForm, PasswordEnterReachesTheBoundHandlerWithKeyCode13) {
    int key_seen = 0;
    platform::bind_handler("LoginWindow", "on_password_key_pressed", [&](const platform::Event& event) {
        // Qt's own code for Return is not 13, so the value seen here shows that the toolkit
        // translates the key before it calls the handler. Starting from 0 makes a handler that was
        // not called fail as well.
        key_seen = event.key;
        return true;
    });
    int logins = 0;
    platform::bind_handler("LoginWindow", "on_login_button", [&] { ++logins; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_window.control("编辑框2").widget(), &enter);
    EXPECT_EQ(key_seen, 13);
    // click() emits its signal before it returns, so the count can be read at once. The counter
    // was bound before Enter was sent, so a total of 1 also shows that Enter alone did not call
    // the login handler.
    qobject_cast<QAbstractButton*>(m_window.control("按钮1").widget())->click();
    EXPECT_EQ(logins, 1);
}

// The message box is loaded beside the login window of the fixture. Reading each control through
// the accessor of its kind checks the kind along with the place or caption.
TEST_F(LoginWindowForm, MessageBoxWindowIsCentredWithItsButtons) {
    const auto box = platform::load_window("MessageBoxWindow");
    ASSERT_TRUE(box.exists());
    EXPECT_EQ(box.width(), 350);
    EXPECT_EQ(box.height(), 180);
    EXPECT_EQ(box.caption(), "信息框");
    EXPECT_EQ(box.rich_text_box("超级编辑框_信息").left(), 7);
    EXPECT_EQ(box.button("按钮_确定").left(), 63);
    EXPECT_EQ(box.button("按钮_取消").left(), 185);
    EXPECT_EQ(box.button("按钮_提示确定").caption(), "确定");
    EXPECT_EQ(box.edit_box("编辑框_信息框输入").width(), 218);
}

// The login window's files are handed over alone at start and the rest
// later: each embedded file names the window its contents say, and handing
// a window's files over again, or all of them after, merges nothing twice.
TEST(EmbeddedForms, FilesAreHandedOverByWindowOnce) {
    // The window a file is listed under is stored apart from its JSON. If the two disagreed,
    // asking for one window's files would leave out a file or hand over another window's.
    for (const auto& file : core::embedded_form_files()) {
        EXPECT_EQ(platform::parse_form_file(file.json_utf8).window_name, file.window) << file.name;
    }
    // This test has no fixture, and earlier tests in the same process may have registered the
    // forms already. The calls must therefore succeed whether or not they are the first.
    EXPECT_TRUE(core::register_window_forms_of("LoginWindow"));
    EXPECT_TRUE(core::register_window_forms_of("LoginWindow"));
    EXPECT_TRUE(core::register_window_forms());
    EXPECT_TRUE(core::register_window_forms_of("MainWindow"));
    for (const char* window : {"LoginWindow", "MainWindow", "MessageBoxWindow", "BubbleWindow"}) {
        EXPECT_NE(platform::find_form(window), nullptr) << window;
    }
}

} // namespace
