// Skins: the three boxes of the settings page acting as one group, the
// stored choice, and the look applied to labels, page containers and shape
// boxes only while the marker file is there.
#include "shell/skins.h"

#include "core/main_tabs.h"
#include "core/startup.h"
#include "platform/control_kind.h"
#include "platform/profile.h"
#include "platform/skin_style.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/settings_page.h"
#include "tests/support/login_road.h"
#include "tests/support/main_window_fixture.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr const char* kAccount = "张三";
// The position in this list is the skin number, one less than the digit in the box's name: skin 0
// belongs to the box ending in 1.
constexpr const char* kBoxes[] = {"选择框_设置皮肤1", "选择框_设置皮肤2", "选择框_设置皮肤3"};

// Every label, page container and shape box of the window carries the
// skin's style (empty: none).
void expect_window_style(const platform::Window& window, const shell::SkinStyle* style) {
    struct KindStyle {
        platform::ControlKind kind;
        const char* declarations;
    };
    const KindStyle kinds[] = {
        {platform::ControlKind::label, style ? style->label : ""},
        {platform::ControlKind::transparent_label, style ? style->label : ""},
        {platform::ControlKind::page_container, style ? style->page_container : ""},
        {platform::ControlKind::shape_box, style ? style->shape_box : ""},
    };
    // Counts the controls checked, so a window without any of these kinds fails instead of passing
    // unseen.
    int seen = 0;
    for (const auto& k : kinds) {
        for (const auto& control : window.controls(k.kind)) {
            ++seen;
            EXPECT_EQ(platform::skin_style(control), k.declarations) << control.name();
        }
    }
    EXPECT_GT(seen, 0);
    // Nothing else is restyled.
    for (const auto& control : window.controls(platform::ControlKind::button)) {
        EXPECT_EQ(platform::skin_style(control), "") << control.name();
    }
}

class Skins : public test_support::MainWindowFixture {
protected:
    // The skin is reset before the window opens because the index lives outside the fixture and
    // would carry over from an earlier test.
    void SetUp() override {
        MainWindowFixture::SetUp();
        shell::set_skin_index(0);
        shell::set_account_settings_section(kAccount);
        m_server.on_action("user", "setguaji", R"({"b":1,"t":""})");
        open_main_window();
    }
    void TearDown() override {
        shell::set_skin_index(0);
        MainWindowFixture::TearDown();
    }

    // Clicks through Qt so the handlers run as for a player; QAbstractButton::click() does nothing
    // on a disabled box.
    void click_box(int n) const {
        qobject_cast<QAbstractButton*>(m_window.check_box(kBoxes[n]).widget())->click();
    }
    // The chosen box is both ticked and disabled, so a click cannot untick it and leave the group
    // without a choice.
    void expect_chosen(int n) const {
        for (int i = 0; i < 3; ++i) {
            const auto box = m_window.check_box(kBoxes[i]);
            EXPECT_EQ(box.checked(), i == n) << kBoxes[i];
            EXPECT_EQ(box.disabled(), i == n) << kBoxes[i];
        }
    }
    std::string stored_skin() const {
        return platform::read_profile_string(core::settings_file(), "系统", "皮肤", "<none>");
    }
};

TEST_F(Skins, TheBoxesActAsOneGroupAndTheChoiceIsSaved) {
    struct Case {
        int clicked;
        int chosen;
        const char* saved;
    };
    // Clicking the chosen box again changes nothing: it is disabled.
    const Case cases[] = {{2, 2, "2"}, {1, 1, "1"}, {1, 1, "1"}, {0, 0, "0"}, {2, 2, "2"}};
    for (const auto& c : cases) {
        click_box(c.clicked);
        expect_chosen(c.chosen);
        EXPECT_EQ(shell::skin_index(), c.chosen);
        shell::save_account_settings(kAccount);
        EXPECT_EQ(stored_skin(), c.saved);
    }
}

TEST_F(Skins, AnUnknownStoredSkinShowsTheClassicBoxAndIsKept) {
    // 7 has no box and no look of its own: box 0 and look 0 are shown for it, but saving writes 7
    // back. The later click on box 1 is what replaces it.
    shell::set_skin_index(7);
    // Without the marker load_skin would restyle nothing and the check for look 0 would fail.
    m_dir.write("Skin.dll", "");
    shell::load_account_settings(kAccount);
    expect_chosen(0);
    shell::load_skin(m_window);
    expect_window_style(m_window, &shell::skin_style_of(0));
    shell::save_account_settings(kAccount);
    EXPECT_EQ(stored_skin(), "7");

    click_box(1);
    shell::save_account_settings(kAccount);
    EXPECT_EQ(stored_skin(), "1");
}

TEST_F(Skins, WithoutTheMarkerFileNothingIsRestyled) {
    click_box(1);
    EXPECT_EQ(shell::skin_index(), 1);
    expect_window_style(m_window, nullptr);
}

TEST_F(Skins, EachPickRestylesTheMainWindow) {
    // Written after SetUp opened the window, so the pick itself has to notice the marker.
    m_dir.write("Skin.dll", "");
    // 0 comes last because it is already chosen at the start: its box is disabled, and a first
    // click on it would do nothing.
    for (const int n : {2, 1, 0}) {
        click_box(n);
        expect_window_style(m_window, &shell::skin_style_of(n));
    }
    // The three looks differ.
    EXPECT_STRNE(shell::skin_style_of(0).shape_box, shell::skin_style_of(1).shape_box);
    EXPECT_STRNE(shell::skin_style_of(1).shape_box, shell::skin_style_of(2).shape_box);
    // A number below the range falls back to look 0, like one above it.
    EXPECT_STREQ(shell::skin_style_of(-3).label, shell::skin_style_of(0).label);
}

TEST_F(Skins, TheChosenLookIsDrawn) {
    m_dir.write("Skin.dll", "");
    // The page has to be on show in a visible window, with pending events handled, before a
    // picture of the frame can be read.
    core::show_main_tab(core::main_page_settings);
    m_window.set_visible(true);
    QCoreApplication::processEvents();
    QWidget* frame = m_window.shape_box("外形框80").widget();
    ASSERT_NE(frame, nullptr);

    struct Case {
        int skin;
        QColor background;
    };
    const Case cases[] = {{1, QColor("#34405A")}, {2, QColor("#EEF6EF")}};
    for (const auto& c : cases) {
        click_box(c.skin);
        QCoreApplication::processEvents();
        // The whole window is grabbed, so the point below is mapped from the frame to window
        // coordinates. The picture is saved before the check, and a failure names the file.
        const QImage image = m_window.own_control().widget()->grab().toImage();
        const std::string file =
            std::string(QUARVEL_BINARY_DIR) + "/skins_test_" + std::to_string(c.skin) + ".png";
        image.save(QString::fromStdString(file));
        // Inside the frame, clear of its border and its controls.
        const QPoint inside = frame->mapTo(frame->window(), QPoint(frame->width() - 6, frame->height() - 6));
        EXPECT_EQ(image.pixelColor(inside), c.background) << file;
    }
}

class LoginSkin : public test_support::LoginRoadTest {
protected:
    void TearDown() override {
        shell::set_skin_index(0);
        LoginRoadTest::TearDown();
    }
};

TEST_F(LoginSkin, TheLoginWindowTakesTheStoredSkinWhenItOpens) {
    struct Case {
        const char* stored;
        bool marker;
        int skin;
        const shell::SkinStyle* style;
    };
    // 12.7 is cut to 12, which has no look of its own and draws look 0. A missing entry gives skin
    // 0. Without the marker the stored 1 is still read, but no style is applied.
    const Case cases[] = {
        {"皮肤=2", true, 2, &shell::skin_style_of(2)},
        {"皮肤=12.7", true, 12, &shell::skin_style_of(0)},
        {"", true, 0, &shell::skin_style_of(0)},
        {"皮肤=1", false, 1, nullptr},
    };
    for (const auto& c : cases) {
        dir.write_settings(std::string("[系统]\r\n") + c.stored + "\r\n");
        if (c.marker) {
            dir.write("Skin.dll", "");
        } else {
            // An earlier row left the marker behind; it has to go for this one.
            std::filesystem::remove(dir.path() / "Skin.dll");
        }
        open_window();
        EXPECT_EQ(shell::skin_index(), c.skin) << c.stored;
        expect_window_style(window, c.style);
        window.destroy();
        // Deferred deletes wait for an event loop, and none runs here, so they are delivered by
        // hand; otherwise old widgets could stay into the next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
