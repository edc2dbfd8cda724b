// The modal message box: modes, captions, answers per box, placement.
#include "core/globals.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/window_forms.h"
#include "platform/desktop.h"
#include "platform/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using BoxAction = std::function<void(const platform::Window& box)>;

void click(const platform::Control& control) {
    auto* button = qobject_cast<QAbstractButton*>(control.widget());
    ASSERT_NE(button, nullptr);
    button->click();
}

// Acts on the newest message box once its modal loop runs.
void when_box_opens(BoxAction action) {
    QTimer::singleShot(10, [action = std::move(action)] {
        const auto windows = platform::loaded_windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (it->definition() == "MessageBoxWindow") {
                action(*it);
                return;
            }
        }
        ADD_FAILURE() << "no message box is open";
    });
}

const BoxAction press_ok = [](const platform::Window& box) { click(box.button("按钮_确定")); };
const BoxAction press_cancel = [](const platform::Window& box) { click(box.button("按钮_取消")); };
const BoxAction press_notice_ok = [](const platform::Window& box) { click(box.button("按钮_提示确定")); };
const BoxAction close_box = [](const platform::Window& box) { box.own_control().widget()->close(); };

// A key pressed where the box has put the keyboard focus.
BoxAction press_key(Qt::Key key) {
    return [key](const platform::Window& box) {
        QWidget* focused = box.own_control().widget()->focusWidget();
        ASSERT_NE(focused, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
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
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
        core::globals().dpi_percent = 100;
        ASSERT_TRUE(core::register_window_forms());
    }
    void TearDown() override {
        for (const auto& window : platform::loaded_windows()) {
            window.destroy();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::set_plain_message_box_hook({});
        core::reset_globals();
    }
    platform::Window open_login_window() { return platform::load_window("LoginWindow"); }
};

TEST_F(MessageBox, EachModeAnswersTrueOnlyForItsOwnOk) {
    struct Case {
        const char* what;
        int mode;
        BoxAction action;
        bool answer;
    };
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
        EXPECT_EQ(input.selected_text(), "200");
        input.set_text("50");
        click(box.button("按钮_确定"));
    });
    EXPECT_TRUE(core::show_message_dialog("失败次数", core::message_input, "", "200"));
    EXPECT_EQ(core::message_box_input(), "50");

    // Enter in the line answers OK with what was typed; Escape cancels.
    when_box_opens([](const platform::Window& box) {
        box.edit_box("编辑框_信息框输入").set_text("60");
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
    EXPECT_TRUE(core::show_message_dialog("x", core::message_confirmation, "", "7"));
    EXPECT_EQ(core::message_box_input(), "7");
}

TEST_F(MessageBox, TitleReplacesTheCaptionForThatBoxOnly) {
    open_login_window();
    std::vector<std::string> captions;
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
        inner_answer = core::show_message_dialog("内层", core::message_confirmation);
        ASSERT_TRUE(outer.exists());
        click(outer.button("按钮_取消"));
    });
    EXPECT_FALSE(core::show_message_dialog("外层", core::message_confirmation));
    EXPECT_TRUE(inner_answer);
}

TEST_F(MessageBox, BoxIsScaledAndCentredOverItsOwner) {
    core::globals().dpi_percent = 150;
    const auto login = open_login_window();
    login.move(100, 80, 400, 500);
    when_box_opens([&](const platform::Window& box) {
        EXPECT_EQ(box.width(), 525);
        EXPECT_EQ(box.height(), 270);
        EXPECT_EQ(box.left(), 37); // 100 + (400 - 525) / 2 = 37.5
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
            if (!block.text().isEmpty()) {
                ++lines;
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
        const QColor ground = edit->viewport()->palette().color(edit->viewport()->backgroundRole());
        int fragments = 0;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                const QColor colour = format.hasProperty(QTextFormat::ForegroundBrush)
                                          ? format.foreground().color()
                                          : edit->palette().color(QPalette::Text);
                EXPECT_GE(lightness_gap(colour, ground), 100)
                    << it.fragment().text().toStdString() << " " << colour.name().toStdString() << " on "
                    << ground.name().toStdString();
                ++fragments;
            }
        }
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
    const std::string lines = [] {
        std::string out;
        for (int i = 0; i < 100000; ++i) {
            out += "错<br>";
        }
        return out;
    }();
    const Case cases[] = {
        {"short", "账号或密码错误！<br><黄>请重试", "账号或密码错误！<br><黄>请重试"},
        {"exactly the bound", std::string(4000, 'a'), std::string(4000, 'a')},
        {"one byte over", std::string(4001, 'a'), std::string(4000, 'a') + "……（共4001字节）"},
        {"a pair across the cut", std::string(3999, 'a') + "字", std::string(3999, 'a') + "……（共4001字节）"},
        {"five megabytes", std::string(5 << 20, 'x'), std::string(4000, 'x') + "……（共5242880字节）"},
        {"a hundred thousand lines", lines, lines.substr(0, 4000) + "……（共600000字节）"},
    };
    open_login_window();
    for (const auto& c : cases) {
        when_box_opens([&](const platform::Window& box) {
            const auto message = box.rich_text_box("超级编辑框_信息");
            EXPECT_EQ(message.content(), core::tags_to_rtf(c.shown, core::rtf_prologue_spaced())) << c.name;
            auto* edit = qobject_cast<QTextEdit*>(message.widget());
            ASSERT_NE(edit, nullptr);
            EXPECT_LE(edit->document()->characterCount(), 4100) << c.name;
            box.destroy();
        });
        core::show_message_dialog(c.text, core::message_notice);
    }
    // Without a window the plain box gets the same bound.
    std::string plain;
    platform::set_plain_message_box_hook([&](const std::string&, const std::string& text) { plain = text; });
    for (const auto& window : platform::loaded_windows()) {
        window.destroy();
    }
    core::show_message_dialog(std::string(5 << 20, 'x'), core::message_notice);
    EXPECT_EQ(plain, std::string(4000, 'x') + "……（共5242880字节）");
}

TEST_F(MessageBox, WithoutOwnerWindowThePlainBoxGetsTheRawText) {
    std::string shown;
    platform::set_plain_message_box_hook([&](const std::string&, const std::string& text) { shown = text; });
    EXPECT_FALSE(core::show_message_dialog("<红>载入核心数据出错！", core::message_confirmation));
    EXPECT_EQ(shown, "<红>载入核心数据出错！");
}

} // namespace
