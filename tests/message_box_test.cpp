// The modal message box: modes, captions, answers per box, placement.
#include "core/globals.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/window_forms.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_child.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using BoxAction = std::function<void(const platform::Window& box)>;

// The click runs the button's handlers before it returns, so a box opened by one of them has
// already closed again by then. A failed ASSERT leaves only this helper, not the calling test.
void click(const platform::Control& control) {
    auto* button = qobject_cast<QAbstractButton*>(control.widget());
    ASSERT_NE(button, nullptr);
    button->click();
}

// Acts on the newest message box once its modal loop runs.
void when_box_opens(BoxAction action) {
    // This must be called before the box is opened, because opening blocks the caller in the modal
    // loop; the timer then fires inside that loop. The action is moved into the lambda, so it
    // outlives this call.
    QTimer::singleShot(10, [action = std::move(action)] {
        const auto windows = platform::loaded_windows();
        // The search runs from the back of the list, where the newest window stands, so with
        // nested boxes the inner one is found first.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (it->definition() == "MessageBoxWindow") {
                action(*it);
                // The action usually destroys the box, so the search ends here and does not touch
                // the window list again.
                return;
            }
        }
        ADD_FAILURE() << "no message box is open";
    });
}

const BoxAction press_ok = [](const platform::Window& box) { click(box.button("按钮_确定")); };
const BoxAction press_cancel = [](const platform::Window& box) { click(box.button("按钮_取消")); };
const BoxAction press_notice_ok = [](const platform::Window& box) { click(box.button("按钮_提示确定")); };
// Closes the window itself instead of pressing a button, as the close button of a window frame
// would.
const BoxAction close_box = [](const platform::Window& box) { box.own_control().widget()->close(); };

// A key pressed where the box has put the keyboard focus.
BoxAction press_key(Qt::Key key) {
    return [key](const platform::Window& box) {
        // The key goes to whatever widget has the focus inside the box, so the test also depends
        // on the box having set a focus when it opened.
        QWidget* focused = box.own_control().widget()->focusWidget();
        ASSERT_NE(focused, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The event is delivered directly, before the call returns, so it does not depend on the
        // display giving the box the real keyboard focus.
        QApplication::sendEvent(focused, &press);
        // A key that answers nothing fails the test instead of leaving it waiting.
        QTimer::singleShot(500, [box] {
            if (box.exists()) {
                ADD_FAILURE() << "the key left the box open";
                box.destroy();
            }
        });
    };
}

// How far apart two colours are in lightness (0 to 255).
int lightness_gap(const QColor& a, const QColor& b) {
    return std::abs(a.lightness() - b.lightness());
}

class MessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests here destroy every window they opened, and without this the application could end
        // with the last one while more tests are waiting.
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
        // A fixed 100 percent keeps sizes unscaled whatever the machine's setting; the scaling
        // test raises it itself.
        core::globals().dpi_percent = 100;
        ASSERT_TRUE(core::register_window_forms());
    }
    void TearDown() override {
        for (const auto& window : platform::loaded_windows()) {
            window.destroy();
        }
        // No event loop runs between tests, so deletions that were put off would stay queued into
        // the next one. They are carried out here, after all windows are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The hooks set by tests capture local strings by reference, so none may stay installed
        // once the test body has returned.
        platform::set_plain_message_box_hook({});
        core::reset_globals();
    }
    // Gives the box a window to open over. With no window loaded, the text goes to the plain box
    // instead and no MessageBoxWindow appears.
    platform::Window open_login_window() { return platform::load_window("LoginWindow"); }
};

// The main window as the player has it, and a box opened from it the way
// the player opens one: "将本角色转到永久区" asks first.
class BoxOverMainWindow : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        open_main_window();
        m_window.set_visible(true);
        // Comes last, after the main window is open: from here the fixture no longer answers
        // boxes, so the action of a test finds its box still open.
        stop_answering_boxes();
    }
    // `action` runs on the box while it is open and closes it.
    void ask(BoxAction action) {
        // The action is armed before the click, because the click returns only after the box has
        // closed. An action that leaves the box open would block here.
        when_box_opens(std::move(action));
        click(m_window.button("按钮245"));
    }
};

QWindow* handle_of(const platform::Window& window) {
    // Qt gives a widget this handle only once its native window exists, so it is asked for while
    // the windows are shown.
    return window.own_control().widget()->windowHandle();
}

// Every window that held the activation, in order, while it lives.
class ActivationTrail {
public:
    ActivationTrail() {
        // The guard object is the context of the connection: when the trail is destroyed, Qt drops
        // the connection and the lambda can no longer reach a dead list.
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &m_guard,
                         [this](QWindow* window) { m_trail.push_back(window); });
    }
    // Only addresses are compared, so an entry for a window that has since been destroyed does no
    // harm. Null entries, for moments when no window was active, simply do not match.
    bool saw(const QWindow* window) const {
        return std::find(m_trail.begin(), m_trail.end(), window) != m_trail.end();
    }

private:
    QObject m_guard;
    std::vector<QWindow*> m_trail;
};

// A click on a window under a box: the window manager activates that window.
// The box must come back on top and hold the activation.
void expect_box_takes_back_the_activation(const platform::Window& clicked, const platform::Window& box) {
    // The trail has to exist before the activation, or the change to the clicked window would be
    // missed.
    const ActivationTrail trail;
    clicked.own_control().widget()->activateWindow();
    EXPECT_TRUE(test_support::wait_until([&] {
        // Both halves are needed. The box holds the activation before the click, so looking only
        // at the current window could succeed before anything had happened; the trail proves that
        // the clicked window really had it in between.
        return trail.saw(handle_of(clicked)) && QGuiApplication::focusWindow() == handle_of(box);
    })) << "the click left "
        << clicked.definition() << " active above the box";
}

TEST_F(MessageBox, EachModeAnswersTrueOnlyForItsOwnOk) {
    struct Case {
        const char* what;
        int mode;
        BoxAction action;
        bool answer;
    };
    // Only a confirmation's OK is expected to give true here: the notice's own button and Enter in
    // a notice both give false. The cancels and the closing come after an OK, so an answer kept
    // from an earlier box would show.
    const Case cases[] = {
        {"notice", core::message_notice, press_notice_ok, false},
        {"confirmation OK", core::message_confirmation, press_ok, true},
        {"confirmation cancel", core::message_confirmation, press_cancel, false},
        {"close box after an OK", core::message_confirmation, close_box, false},
        {"input cancel", core::message_input, press_cancel, false},
        {"notice Enter", core::message_notice, press_key(Qt::Key_Return), false},
        {"confirmation Enter", core::message_confirmation, press_key(Qt::Key_Return), true},
        {"confirmation keypad Enter", core::message_confirmation, press_key(Qt::Key_Enter), true},
        {"confirmation Escape", core::message_confirmation, press_key(Qt::Key_Escape), false},
        {"notice Escape", core::message_notice, press_key(Qt::Key_Escape), false},
    };
    open_login_window();
    for (const auto& c : cases) {
        when_box_opens(c.action);
        EXPECT_EQ(core::show_message_dialog("确认要购买1个么？", c.mode), c.answer) << c.what;
        // The box must be gone before the next round, whose action would otherwise have an old box
        // to find.
        EXPECT_FALSE(platform::find_window("MessageBoxWindow").exists()) << c.what;
    }
}

TEST_F(MessageBox, ButtonsAndInputLineFollowTheMode) {
    struct Case {
        int mode;
        bool ok, cancel, notice, input;
    };
    const Case cases[] = {{core::message_notice, false, false, true, false},
                          {core::message_confirmation, true, true, false, false},
                          {core::message_input, true, true, false, true}};
    open_login_window();
    for (const auto& c : cases) {
        // Capturing by reference is fine although the action runs later: the dialog call below
        // does not return until the box is destroyed, so the case outlives the action.
        when_box_opens([&](const platform::Window& box) {
            EXPECT_EQ(box.button("按钮_确定").visible(), c.ok) << c.mode;
            EXPECT_EQ(box.button("按钮_取消").visible(), c.cancel) << c.mode;
            EXPECT_EQ(box.button("按钮_提示确定").visible(), c.notice) << c.mode;
            EXPECT_EQ(box.edit_box("编辑框_信息框输入").visible(), c.input) << c.mode;
            box.destroy();
        });
        core::show_message_dialog("x", c.mode);
    }
}

TEST_F(MessageBox, InputModeShowsThePresetSelectedAndKeepsWhatWasTyped) {
    open_login_window();
    when_box_opens([](const platform::Window& box) {
        const auto input = box.edit_box("编辑框_信息框输入");
        EXPECT_EQ(input.text(), "200");
        // The preset is selected as a whole, so that typing replaces 200 instead of adding to it.
        EXPECT_EQ(input.selected_text(), "200");
        input.set_text("50");
        click(box.button("按钮_确定"));
    });
    EXPECT_TRUE(core::show_message_dialog("失败次数", core::message_input, "", "200"));
    EXPECT_EQ(core::message_box_input(), "50");

    // Enter in the line answers OK with what was typed; Escape cancels.
    when_box_opens([](const platform::Window& box) {
        box.edit_box("编辑框_信息框输入").set_text("60");
        // Builds the key action and runs it at once on this box, after the text is set, so Enter
        // finds 60 in the line.
        press_key(Qt::Key_Return)(box);
    });
    EXPECT_TRUE(core::show_message_dialog("失败次数", core::message_input, "", "200"));
    EXPECT_EQ(core::message_box_input(), "60");
    when_box_opens([](const platform::Window& box) {
        box.edit_box("编辑框_信息框输入").set_text("70");
        press_key(Qt::Key_Escape)(box);
    });
    EXPECT_FALSE(core::show_message_dialog("失败次数", core::message_input, "", "200"));
    EXPECT_EQ(core::message_box_input(), "200"); // the preset, as after any cancel

    // A confirmation's OK leaves the preset.
    when_box_opens(press_ok);
    // The stored input is set in this mode too, although a confirmation shows no input line: the
    // result is the preset 7, not the 200 of the box before.
    EXPECT_TRUE(core::show_message_dialog("x", core::message_confirmation, "", "7"));
    EXPECT_EQ(core::message_box_input(), "7");
}

TEST_F(MessageBox, TitleReplacesTheCaptionForThatBoxOnly) {
    open_login_window();
    std::vector<std::string> captions;
    // The caption is read while the box is open and the box is then destroyed, which ends the
    // call. The second box has no title and must show the default caption, not the one given to
    // the first.
    const BoxAction read_caption = [&](const platform::Window& box) {
        captions.push_back(box.caption());
        box.destroy();
    };
    when_box_opens(read_caption);
    core::show_message_dialog("x", core::message_notice, "提示");
    when_box_opens(read_caption);
    core::show_message_dialog("x", core::message_notice);
    EXPECT_EQ(captions, (std::vector<std::string>{"提示", "信息框"}));
}

TEST_F(MessageBox, NestedBoxesEachAnswerForThemselves) {
    open_login_window();
    bool inner_answer = false;
    when_box_opens([&](const platform::Window& outer) {
        // A handler running while the first box is open asks its own question.
        when_box_opens(press_ok);
        // This call runs its own modal loop inside the outer one and returns when the inner box is
        // answered. The inner answer is OK and the outer one Cancel, so a result shared between
        // the two would spoil one of the checks.
        inner_answer = core::show_message_dialog("内层", core::message_confirmation);
        // Closing the inner box must leave the outer one open; without it there would be no button
        // to press.
        ASSERT_TRUE(outer.exists());
        click(outer.button("按钮_取消"));
    });
    EXPECT_FALSE(core::show_message_dialog("外层", core::message_confirmation));
    EXPECT_TRUE(inner_answer);
}

// The window system sees each box as a dialog that belongs to the window it
// opened over, so it keeps the box above that window; a box asked for while
// another is open belongs to that one.
TEST_F(BoxOverMainWindow, BelongsToTheWindowItOpenedOverAndTakesBackTheActivation) {
    const auto main = m_window;
    ask([&](const platform::Window& outer) {
        EXPECT_EQ(handle_of(outer)->type(), Qt::Dialog);
        // The transient parent is what tells the window system which window the box belongs to.
        EXPECT_EQ(handle_of(outer)->transientParent(), handle_of(main));
        expect_box_takes_back_the_activation(main, outer);

        // A handler running while the first box is open asks its own question.
        when_box_opens([&](const platform::Window& inner) {
            // The inner box belongs to the outer box, not to the main window, which makes a chain
            // of main window, outer box and inner box. Clicks on either window below must bring
            // the activation back to the inner box.
            EXPECT_EQ(handle_of(inner)->transientParent(), handle_of(outer));
            expect_box_takes_back_the_activation(main, inner);
            expect_box_takes_back_the_activation(outer, inner);
            inner.destroy();
        });
        core::show_message_dialog("内层", core::message_notice);
        ASSERT_TRUE(outer.exists());
        outer.destroy();
    });
}

TEST_F(MessageBox, BoxIsScaledAndCentredOverItsOwner) {
    // Set before the login window is loaded, so both windows are built at the same scale.
    core::globals().dpi_percent = 150;
    const auto login = open_login_window();
    login.move(100, 80, 400, 500);
    when_box_opens([&](const platform::Window& box) {
        // At 150 percent, 525 by 270 corresponds to an unscaled box of 350 by 180.
        EXPECT_EQ(box.width(), 525);
        EXPECT_EQ(box.height(), 270);
        EXPECT_EQ(box.left(), 37); // 100 + (400 - 525) / 2 = 37.5
        // 80 + (500 - 270) / 2 = 195. The box is centred on the owner's own position and size, not
        // on the screen.
        EXPECT_EQ(box.top(), 195);
        box.destroy();
    });
    core::show_message_dialog("x", core::message_notice);
}

TEST_F(MessageBox, MessageIsCentredRichTextWithSpacedParagraphs) {
    open_login_window();
    const std::string text = "第一行<br><黄>第二行";
    when_box_opens([&](const platform::Window& box) {
        const auto message = box.rich_text_box("超级编辑框_信息");
        EXPECT_EQ(message.content(), core::tags_to_rtf(text, core::rtf_prologue_spaced()));
        auto* edit = qobject_cast<QTextEdit*>(message.widget());
        ASSERT_NE(edit, nullptr);
        int lines = 0;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            // Empty paragraphs are passed over, so only the two with text are counted and checked.
            if (!block.text().isEmpty()) {
                ++lines;
                // The mask drops the vertical bits, so only the horizontal part of the alignment
                // is compared.
                EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            }
        }
        EXPECT_EQ(lines, 2);
        box.destroy();
    });
    core::show_message_dialog(text, core::message_notice);
}

TEST_F(MessageBox, EveryColourOfTheMessageStandsOutFromItsGround) {
    open_login_window();
    const std::string text = "账号注册成功，请返回登录。<br><白>白<黄>黄<绿>绿<红>红<灰>灰";
    when_box_opens([&](const platform::Window& box) {
        auto* edit = qobject_cast<QTextEdit*>(box.rich_text_box("超级编辑框_信息").widget());
        ASSERT_NE(edit, nullptr);
        // The colour is taken from the viewport, because that is the widget the text is painted
        // on, and its background role says which palette entry fills it.
        const QColor ground = edit->viewport()->palette().color(edit->viewport()->backgroundRole());
        int fragments = 0;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                // A fragment without a colour of its own is drawn in the palette's text colour, so
                // that is the one to compare. The opening sentence, which has no tag, is checked
                // this way or with whatever colour the prologue gives it.
                const QColor colour = format.hasProperty(QTextFormat::ForegroundBrush)
                                          ? format.foreground().color()
                                          : edit->palette().color(QPalette::Text);
                EXPECT_GE(lightness_gap(colour, ground), 100)
                    << it.fragment().text().toStdString() << " " << colour.name().toStdString() << " on "
                    << ground.name().toStdString();
                ++fragments;
            }
        }
        // Five different colour tags give at least five fragments, so the loop cannot succeed by
        // finding nothing to check.
        EXPECT_GE(fragments, 5);
        box.destroy();
    });
    core::show_message_dialog(text, core::message_notice);
}

// A text of any size lays out a few thousand bytes: its start, cut between
// characters, and its whole size. Short texts show as they are.
TEST_F(MessageBox, ALongTextShowsItsStartAndItsSize) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown; // as the box gets it, tags and all
    };
    // One line takes 6 bytes here, two for the character and four for the tag, so 100000 lines
    // make the 600000 bytes named in the expected text.
    const std::string lines = [] {
        std::string out;
        for (int i = 0; i < 100000; ++i) {
            out += "错<br>";
        }
        return out;
    }();
    // The bound is 4000 bytes, and the size shown is that of the whole text. 3999 letters and one
    // two-byte character make 4001, so the cut goes back to 3999 rather than splitting the pair.
    // In the long list, 666 lines end at byte 3996 and the next character at 3998; its tag would
    // run to 4002, past the bound, so the cut falls at 3998.
    const Case cases[] = {
        {"short", "账号或密码错误！<br><黄>请重试", "账号或密码错误！<br><黄>请重试"},
        {"exactly the bound", std::string(4000, 'a'), std::string(4000, 'a')},
        {"one byte over", std::string(4001, 'a'), std::string(4000, 'a') + "……（共4001字节）"},
        {"a pair across the cut", std::string(3999, 'a') + "字", std::string(3999, 'a') + "……（共4001字节）"},
        {"five megabytes", std::string(5 << 20, 'x'), std::string(4000, 'x') + "……（共5242880字节）"},
        // The bound falls inside a "<br>": the cut goes before the tag.
        {"a hundred thousand lines", lines, lines.substr(0, 3998) + "……（共600000字节）"},
    };
    open_login_window();
    for (const auto& c : cases) {
        when_box_opens([&](const platform::Window& box) {
            const auto message = box.rich_text_box("超级编辑框_信息");
            EXPECT_EQ(message.content(), core::tags_to_rtf(c.shown, core::rtf_prologue_spaced())) << c.name;
            auto* edit = qobject_cast<QTextEdit*>(message.widget());
            ASSERT_NE(edit, nullptr);
            // Leaves room for the 4000 letters and the size note, but would fail if the whole text
            // had been laid out behind the cut.
            EXPECT_LE(edit->document()->characterCount(), 4100) << c.name;
            box.destroy();
        });
        core::show_message_dialog(c.text, core::message_notice);
    }
    // Without a window the plain box gets the same bound.
    std::string plain;
    platform::set_plain_message_box_hook([&](const std::string&, const std::string& text) { plain = text; });
    // With every window gone the box has no owner, which sends the next call to the hook.
    for (const auto& window : platform::loaded_windows()) {
        window.destroy();
    }
    core::show_message_dialog(std::string(5 << 20, 'x'), core::message_notice);
    EXPECT_EQ(plain, std::string(4000, 'x') + "……（共5242880字节）");
}

TEST_F(MessageBox, WithoutOwnerWindowThePlainBoxGetsTheRawText) {
    std::string shown;
    // No window is opened in this test, so the hook receives the text with its colour tag still in
    // it. Even a confirmation answers false here.
    platform::set_plain_message_box_hook([&](const std::string&, const std::string& text) { shown = text; });
    EXPECT_FALSE(core::show_message_dialog("<红>载入核心数据出错！", core::message_confirmation));
    EXPECT_EQ(shown, "<红>载入核心数据出错！");
}

// ---- On an X server ------------------------------------------------------

// What another client of the display (a window manager, xprop) sees.
class XView {
public:
    // Opens a connection of its own, separate from the one Qt uses, to the display named in the
    // environment. It therefore sees only what has really reached the X server.
    XView() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XView() { xcb_disconnect(m_connection); }
    // A copy would share the connection, and both destructors would close it.
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;

    xcb_window_t transient_for(xcb_window_t window) const {
        const auto value = property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        // 0 stands for no owner, since it is not a valid window id.
        return value.empty() ? 0 : value.front();
    }
    bool has_type(xcb_window_t window, const char* type) const {
        const auto types = property(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
        // The property holds a list of atoms, so the wanted type may stand at any place in it.
        return std::find(types.begin(), types.end(), atom(type)) != types.end();
    }
    // Whether `upper` is stacked above `lower` among the top-level windows.
    bool above(xcb_window_t upper, xcb_window_t lower) const {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (tree == nullptr) {
            // A failed query counts as not above, so a caller that polls simply asks again.
            return false;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const xcb_window_t* end = children + xcb_query_tree_children_length(tree);
        // Bottom to top.
        const bool is_above = std::find(std::find(children, end, lower), end, upper) != end;
        std::free(tree);
        return is_above;
    }
    // What a window manager does on a click: raise the window, focus it.
    void click(xcb_window_t window) const {
        const std::uint32_t on_top = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &on_top);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        // xcb only buffers requests, so without the flush the click could stay unsent until some
        // later call.
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return found;
    }
    std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        std::vector<std::uint32_t> values;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 32), nullptr);
        // A missing property comes back with format 0 and is returned as an empty list, the same
        // as a failed request.
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The length is given in bytes, so a single window id of 4 bytes becomes one value.
            // The data lies inside the reply and must be copied before the reply is freed.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

class BoxOverMainWindowOnX11 : public BoxOverMainWindow {
protected:
    void SetUp() override {
        // Checked before the base SetUp, so elsewhere no main window is opened. The skip leaves
        // this function and the test body does not run.
        if (!test_support::on_x11()) {
            GTEST_SKIP() << "runs in the child program on Xvfb";
        }
        BoxOverMainWindow::SetUp();
    }
};

TEST_F(BoxOverMainWindowOnX11, TheWindowSystemKeepsTheBoxAboveTheMainWindow) {
    const XView x;
    // On X11, winId() is the server's own window id, so it can be used on the second connection.
    const auto main_id = static_cast<xcb_window_t>(m_window.own_control().widget()->winId());
    ask([&](const platform::Window& box) {
        const auto box_id = static_cast<xcb_window_t>(box.own_control().widget()->winId());
        // Qt sets the property over its own connection, which may be handled after this one's
        // requests, so the check is repeated until it holds or the time runs out.
        EXPECT_TRUE(test_support::wait_until([&] { return x.transient_for(box_id) == main_id; }))
            << "WM_TRANSIENT_FOR of the box: " << x.transient_for(box_id);
        EXPECT_TRUE(x.has_type(box_id, "_NET_WM_WINDOW_TYPE_DIALOG"));
        // The raise and the stacking queries go over the same connection, which the server handles
        // in order, so a poll cannot see the stacking from before the click.
        x.click(main_id);
        EXPECT_TRUE(test_support::wait_until([&] { return x.above(box_id, main_id); }))
            << "the click left the main window above the box";
        box.destroy();
    });
}

TEST(BoxOverMainWindowOnXvfb, RunsTheX11CasesInAChildProgram) {
    // Also keeps the child program from starting another child if its filter ever matched this
    // test.
    if (test_support::on_x11()) {
        GTEST_SKIP() << "already on X";
    }
    // The display has to live until the child has finished, so the object stays in scope for the
    // whole test.
    const test_support::XvfbDisplay xvfb;
    if (xvfb.display().empty()) {
        GTEST_SKIP() << "no Xvfb here";
    }
    const auto run = test_support::run_self_on(xvfb.display(), "BoxOverMainWindowOnX11.*");
    // The exit code means something only after a normal exit, so a child killed by a signal is
    // caught first and its output shown.
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    // A skipped test also leaves exit code 0, so the output must report one passed test and no
    // skipped one. The count is part of the text: a second test in BoxOverMainWindowOnX11 means
    // changing it here.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
}

} // namespace
