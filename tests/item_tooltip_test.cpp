// The item tooltip bubbles: their own markup conversion, the bubble windows
// (parked, translucent, on top), showing and parking, and the periodic check
// that parks both bubbles once the pointer has left every item grid.
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/window_forms.h"
#include "platform/form_library.h"
#include "platform/qt_text.h"
#include "platform/rtf_reader.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Must equal the "window" value in the form below, since load_window finds the form by this name.
constexpr const char* kGridWindow = "ItemTooltipGridWindow";

// Called from each SetUp, but the static runs the registration once per process and keeps its
// result. A failure therefore shows in every later test that uses the fixture too. The function
// returns void because ASSERT_TRUE needs that.
void register_test_forms() {
    // The grid covers the left 200 by 200 pixels and the button starts at x 250, so one window
    // offers a point on a grid and a point off it. The && skips the test form if the core forms
    // could not be registered.
    static const bool registered =
        core::register_window_forms() && platform::add_form_file("item_tooltip_grid_window.json", R"({
        "window": "ItemTooltipGridWindow",
        "form": {"id": 1, "place": [300, 300, 400, 300]},
        "controls": [
            {"id": 2, "name": "grid", "kind": "sprite_canvas", "place": [0, 0, 200, 200]},
            {"id": 3, "name": "button", "kind": "button", "place": [250, 20, 100, 30]}]})");
    ASSERT_TRUE(registered);
}

// The tags become RTF control words, each followed by one space that RTF takes as the delimiter
// and does not show. The head tag switches to colour 1 and bold, and the tail tag undoes both. A
// tag this converter does not know passes through as plain text.
TEST(TooltipTagsToRtf, ConvertsItsOwnTagsUnderItsOwnHead) {
    core::reset_globals();
    struct Case {
        int percent;
        const char* text;
        const char* body;
    };
    const Case cases[] = {
        {100, "<头>青锋<尾>12", "\\cf1\\b\\fs18 青锋\\cf0\\b0\\fs18 12"},
        {150, "<头>青锋<尾>", "\\cf1\\b\\fs27 青锋\\cf0\\b0\\fs27 "},
        {100, "a<br>b", "a\\par b"},
        {100, "<白>1<黄>2<绿>3<紫>4<红>5<橙>6<蓝>7<浅>8<灰>9",
         "\\cf0 1\\cf1 2\\cf2 3\\cf3 4\\cf4 5\\cf5 6\\cf6 7\\cf7 8\\cf8 9"},
        {100, "<品1>a<品2>b<品3>c<品4>d<品5>e", "\\cf9 a\\cf10 b\\cf11 c\\cf12 d\\cf13 e"},
        // Tags of the message log stay as they are.
        {100, "<字20><粗>x<细><画>y</画>", "<字20><粗>x<细><画>y</画>"},
        // The text's own RTF syntax is escaped before tags are replaced.
        {100, "{\\b}<黄>", "\\{\\\\b\\}\\cf1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Set before the head is built, because the sizes depend on it: 18 at 100 % becomes 27 at
        // 150 %, in the head as well as in the title tags.
        core::globals().dpi_percent = c.percent;
        const std::string head = core::tooltip_rtf_head();
        EXPECT_TRUE(head.ends_with(std::string("\\viewkind4\\uc1\\pard\\qc\\fs") +
                                   (c.percent == 100 ? "18 " : "27 ")));
        EXPECT_EQ(head.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
        EXPECT_EQ(core::tooltip_tags_to_rtf(c.text), head + c.body);
    }
    core::reset_globals();
}

// Guards the space after the size. Without it, "\fs18" and "100" would join into one control word
// with the size 18100, and the digits would vanish from the bubble. A real document is loaded
// because comparing strings would not show how a reader splits them.
TEST(TooltipTagsToRtf, DigitsAfterTheTailStayText) {
    core::reset_globals();
    core::globals().dpi_percent = 100;
    QTextDocument document;
    platform::load_rtf_into_document(core::tooltip_tags_to_rtf("<头>名<尾>100"), document);
    EXPECT_EQ(platform::to_gbk(document.toPlainText()), "名100");
    core::reset_globals();
}

// Both bubbles, the list of item grids and the globals are process-wide, so they are reset before
// and after each test. 100 % is the base scale; a test that needs another sets it before it
// creates a bubble.
class ItemTooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_forms();
        // TearDown destroys all windows, and without this the last one to go would make the
        // program exit in the middle of the run.
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
        core::globals().dpi_percent = 100;
        core::item_tooltip_a() = core::ItemTooltip();
        core::item_tooltip_b() = core::ItemTooltip();
        core::clear_item_grids();
    }
    // Windows go first, then Qt handles what is pending, and after that the bubbles are replaced
    // by empty ones and the grids forgotten. The next test thus starts without handles to
    // destroyed windows.
    void TearDown() override {
        for (const auto& window : platform::loaded_windows()) {
            window.destroy();
        }
        QCoreApplication::processEvents();
        core::item_tooltip_a() = core::ItemTooltip();
        core::item_tooltip_b() = core::ItemTooltip();
        core::clear_item_grids();
        core::reset_globals();
    }

    // Takes a point inside the control and moves the real pointer there, since the off-grid check
    // works from the pointer and is given no position.
    static void point_at(const platform::Control& control, int x, int y) {
        QCursor::setPos(control.widget()->mapToGlobal(QPoint(x, y)));
    }
    // Parked: hidden, where a window manager cannot pull it onto the screen.
    static bool parked(const core::ItemTooltip& tooltip) {
        // The bubble's own flag is compared with the real window, so a flag that says parked while
        // the window still shows counts as a failure.
        return tooltip.parked() && !tooltip.window().visible() && tooltip.window().left() == -999 &&
               tooltip.window().top() == -999;
    }
};

TEST_F(ItemTooltipTest, CreatedBubblesWaitParkedTranslucentAndOnTop) {
    // Has to come before create(), which sizes the window and stores the RTF head for the scale of
    // that moment.
    core::globals().dpi_percent = 150;
    ASSERT_TRUE(core::item_tooltip_a().create());
    ASSERT_TRUE(core::item_tooltip_b().create());
    for (const auto* tooltip : {&core::item_tooltip_a(), &core::item_tooltip_b()}) {
        const platform::Window& window = tooltip->window();
        EXPECT_TRUE(parked(*tooltip));
        // Left out of the task bar and of the window manager's placement,
        // and the pointer goes through to what lies below.
        EXPECT_EQ(window.own_control().widget()->windowType(), Qt::ToolTip);
        EXPECT_TRUE(window.own_control().widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(window.always_on_top());
        EXPECT_EQ(window.width(), 234); // 156 at 150 %
        EXPECT_NEAR(window.own_control().widget()->windowOpacity(), 220 / 255.0, 0.01);
        // Showing a bubble must not take the keyboard focus from the window the player is using.
        EXPECT_TRUE(window.own_control().widget()->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(tooltip->text_box().exists());
        EXPECT_TRUE(tooltip->frame().exists());
        EXPECT_EQ(tooltip->rtf_head(), core::tooltip_rtf_head());
    }
    EXPECT_NE(core::item_tooltip_a().window(), core::item_tooltip_b().window());
}

// With a height of 54 the window becomes 68 high (+14), the frame 84 (+30) and the text box 154
// (+100). The frame is also 4 wider than the 156 of the window.
TEST_F(ItemTooltipTest, ShowPlacesAndSizesTheBubbleAndXZeroOnlyParksIt) {
    // Before the windows exist nothing happens.
    core::item_tooltip_a().show(100, 100, 54, "x");
    EXPECT_FALSE(core::item_tooltip_a().window().exists());

    auto& tooltip = core::item_tooltip_a();
    ASSERT_TRUE(tooltip.create());
    // Three text lines of 16 plus 6, which fits the two line breaks in the text below.
    const int h = core::dpi_scale(16 * 3 + 6);
    tooltip.show(120, 80, h, "<头>青锋<尾><br><绿>攻击+5<br>{x}");
    EXPECT_FALSE(tooltip.parked());
    EXPECT_TRUE(tooltip.window().visible());
    EXPECT_EQ(tooltip.window().left(), 120);
    EXPECT_EQ(tooltip.window().top(), 80);
    EXPECT_EQ(tooltip.window().width(), 156);
    EXPECT_EQ(tooltip.window().height(), 68);
    EXPECT_EQ(tooltip.frame().left(), 0);
    EXPECT_EQ(tooltip.frame().top(), 0);
    EXPECT_EQ(tooltip.frame().width(), 160);
    EXPECT_EQ(tooltip.frame().height(), 84);
    EXPECT_EQ(tooltip.text_box().height(), 154);
    const std::string shown = tooltip.text_box().plain_text();
    EXPECT_NE(shown.find("青锋"), std::string::npos);
    // The braces survive only because the text is escaped first; RTF would otherwise read them as
    // a group and show just the x.
    EXPECT_NE(shown.find("{x}"), std::string::npos);

    // An x of 0 means park and nothing else: the height 999 and the empty text are ignored, so the
    // old size and text stay.
    tooltip.show(0, 500, 999, "");
    EXPECT_TRUE(parked(tooltip));
    EXPECT_EQ(tooltip.window().height(), 68);
    EXPECT_EQ(tooltip.text_box().height(), 154);
    EXPECT_EQ(tooltip.text_box().plain_text(), shown);
}

TEST_F(ItemTooltipTest, TimerParksBothBubblesOncePointerLeavesEveryGrid) {
    ASSERT_TRUE(core::item_tooltip_a().create());
    ASSERT_TRUE(core::item_tooltip_b().create());
    const platform::Window grids = platform::load_window(kGridWindow);
    ASSERT_TRUE(grids.exists());
    const platform::Control grid = grids.control("grid");
    core::register_item_grid(grid);

    struct Case {
        const char* where;
        std::function<void()> point;
        bool parks;
    };
    const Case cases[] = {
        {"on a slot of the grid", [&] { point_at(grid, 50, 50); }, false},
        {"on a button beside the grid", [&] { point_at(grids.control("button"), 10, 10); }, true},
        // Another program's window, or the bare desktop: no grid either.
        {"off the program's windows", [] { QCursor::setPos(-5000, -5000); }, true},
    };
    // Both bubbles are shown anew in each round, since the case before may have parked them. They
    // open 220 pixels in, past the right edge of the 200-pixel grid, so they do not cover the slot
    // under the pointer.
    for (const auto& c : cases) {
        // Bubbles shown beside a slot of the grid.
        point_at(grid, 50, 50);
        core::item_tooltip_a().show(grids.left() + 220, grids.top() + 60, 22, "<头>甲");
        core::item_tooltip_b().show(grids.left() + 220, grids.top() + 160, 22, "<头>乙");
        // Makes sure the bubble really was out, or a case that expects parking could pass without
        // the check doing anything.
        ASSERT_EQ(core::item_tooltip_a().window().left(), grids.left() + 220);
        c.point();
        core::hide_item_tooltips_off_grid();
        EXPECT_EQ(parked(core::item_tooltip_a()), c.parks) << c.where;
        EXPECT_EQ(parked(core::item_tooltip_b()), c.parks) << c.where;
    }

    // With the first bubble parked (or left of the screen) the check does nothing.
    core::item_tooltip_a().show(0, 0, 0, {});
    // The pointer is still where the last case left it, off the grid, so the second bubble would
    // be parked if the position of the first did not stop the check.
    core::item_tooltip_b().show(grids.left() + 220, grids.top() + 160, 22, "<头>乙");
    core::hide_item_tooltips_off_grid();
    EXPECT_FALSE(parked(core::item_tooltip_b()));
    // A negative x is a real position, unlike 0, so the bubble is shown at -40; the check then
    // leaves it there.
    core::item_tooltip_a().show(-40, 10, 22, "<头>甲");
    core::hide_item_tooltips_off_grid();
    EXPECT_EQ(core::item_tooltip_a().window().left(), -40);
    EXPECT_FALSE(parked(core::item_tooltip_a()));
}

TEST_F(ItemTooltipTest, AGridThatGoesAwayNoLongerHoldsTheBubbles) {
    ASSERT_TRUE(core::item_tooltip_a().create());
    const platform::Window grids = platform::load_window(kGridWindow);
    const platform::Control grid = grids.control("grid");
    core::register_item_grid(grid);
    point_at(grid, 50, 50);
    core::item_tooltip_a().show(600, 60, 22, "甲");
    // The control still exists and the pointer still rests on it. That the bubble parks shows that
    // being on the list counts, not what lies under the pointer.
    core::unregister_item_grid(grid);
    core::hide_item_tooltips_off_grid();
    EXPECT_TRUE(parked(core::item_tooltip_a()));
}

} // namespace
