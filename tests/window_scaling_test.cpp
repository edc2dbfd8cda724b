// Display scaling of a window and its controls, by control kind.
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/window_scaling.h"
#include "platform/form_library.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using platform::ControlKind;

// A u8 literal has type const char8_t* in C++20 and does not convert to std::string_view, so its
// bytes are read as char. The view's length runs up to the terminating zero and it owns nothing,
// so the text must outlive it, as a string literal does.
std::string_view utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// One control of each kind, all at (63, 102) 96 x 32 with font size 9, so one
// row of expectations covers each rule.
void register_scaling_form() {
    // The static initialiser runs once per process, so the form is registered by the first test
    // that gets here. Later calls only check the remembered result.
    static const bool registered = platform::add_form_file("scaling_test_window.json", utf8(u8R"({
        "window": "ScalingTestWindow",
        "form": {"id": 1, "place": [50, 50, 350, 180]},
        "controls": [
            {"id": 2, "name": "button", "kind": "button", "place": [63, 102, 96, 32]},
            {"id": 3, "name": "label", "kind": "label", "place": [63, 102, 96, 32]},
            {"id": 4, "name": "transparent_label", "kind": "transparent_label", "place": [63, 102, 96, 32]},
            {"id": 5, "name": "check_box", "kind": "check_box", "place": [63, 102, 96, 32]},
            {"id": 6, "name": "radio_button", "kind": "radio_button", "place": [63, 102, 96, 32]},
            {"id": 7, "name": "group_box", "kind": "group_box", "place": [63, 102, 96, 32]},
            {"id": 8, "name": "edit_box", "kind": "edit_box", "place": [63, 102, 96, 32]},
            {"id": 9, "name": "page_container", "kind": "page_container", "place": [63, 102, 96, 32], "pages": ["a"]},
            {"id": 10, "name": "shape_box", "kind": "shape_box", "place": [63, 102, 96, 32]},
            {"id": 11, "name": "picture_box", "kind": "picture_box", "place": [63, 102, 96, 32]},
            {"id": 12, "name": "progress_bar", "kind": "progress_bar", "place": [63, 102, 96, 32]},
            {"id": 13, "name": "rich_text_box", "kind": "rich_text_box", "place": [63, 102, 96, 32]},
            {"id": 14, "name": "web_browser_box", "kind": "web_browser_box", "place": [63, 102, 96, 32]},
            {"id": 15, "name": "sprite_canvas", "kind": "sprite_canvas", "place": [63, 102, 96, 32]},
            {"id": 16, "name": "picture_button", "kind": "picture_button", "place": [63, 102, 96, 32]},
            {"id": 17, "name": "picture_button_small", "kind": "picture_button", "place": [10, 20, 40, 40]},
            {"id": 18, "name": "timer", "kind": "timer", "place": [63, 102, 96, 32], "period": 250},
            {"id": 19, "name": "balloon_tip", "kind": "balloon_tip", "place": [63, 102, 96, 32]},
            {"id": 20, "name": "inner", "kind": "button", "parent": "shape_box", "place": [10, 20, 40, 40]},
            {"id": 21, "name": "on_page", "kind": "label", "parent": "page_container", "page": 0,
             "place": [10, 20, 40, 40]}
        ]})"));
    ASSERT_TRUE(registered);
}

// Place and font size travel together so that one EXPECT_EQ checks all five numbers of a control.
struct Box {
    int left, top, width, height, font;
    friend bool operator==(const Box&, const Box&) = default;
};

// GoogleTest prints a failed comparison through this operator. Without it a mismatch would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.left << "," << box.top << ") " << box.width << "x" << box.height << " font "
               << box.font;
}

Box box_of(const platform::Control& control) {
    return {control.left(), control.top(), control.width(), control.height(), control.font_size()};
}

class WindowScaling : public ::testing::Test {
protected:
    void SetUp() override {
        register_scaling_form();
        // The tests destroy their window and load another in the same process, so losing the last
        // window must not end the application.
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
    }
    void TearDown() override {
        for (const auto& window : platform::loaded_windows()) {
            window.destroy();
        }
        // Deferred deletions normally wait for an event loop to run, and none runs between tests.
        // Delivering them here, with a null receiver meaning all objects, keeps widgets of one
        // test from lasting into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core::reset_globals();
    }
};

// Each row gives the expected result of one percentage, worked out by hand. Sizes are cut to whole
// numbers, not rounded: at 80 percent 96 x 32 is 76.8 x 25.6 and becomes 76 x 25. The window keeps
// its centre: 350 shrinks to 280, so left moves from 50 to 50 + 70 / 2 = 85.
TEST_F(WindowScaling, EachKindFollowsItsRuleAtEveryScale) {
    struct Case {
        int percent;
        Box window;       // left, top, width, height (font unused)
        Box scaled;       // a control with place and font scaled
        Box place_only;   // a control whose font stays
        // This button moves to the middle of the place a scaled button would take. At 150 percent
        // that place is (94, 153) 144 x 48, so left is 94 + (144 - 96) / 2 = 118 and top is 153 +
        // (48 - 32) / 2 = 161.
        Box picture;      // the 96 x 32 picture button
        Box small_inside; // (10, 20) 40 x 40 inside a container, font 9
    };
    // The window places assume an available screen area that starts at (0, 0), has room for 525 x
    // 270 and is narrower than 1050. At 115 percent not every whole product falls short: a height
    // of 180 becomes 206 instead of 207, but 20 still becomes 23 and 40 becomes 46.
    const Case cases[] = {
        {80,
         {85, 68, 280, 144, 0},
         {50, 81, 76, 25, 7},
         {50, 81, 76, 25, 9},
         {40, 78, 96, 32, 9},
         {8, 16, 32, 32, 7}},
        {100,
         {50, 50, 350, 180, 0},
         {63, 102, 96, 32, 9},
         {63, 102, 96, 32, 9},
         {63, 102, 96, 32, 9},
         {10, 20, 40, 40, 9}},
        // 1.15 is a little less than 115/100: 100 becomes 114, 9 becomes 10.
        {115,
         {24, 37, 402, 206, 0},
         {72, 117, 110, 36, 10},
         {72, 117, 110, 36, 9},
         {79, 119, 96, 32, 9},
         {11, 23, 46, 46, 10}},
        // Grown around its centre to (-37, 5), then moved onto the screen.
        {150,
         {0, 5, 525, 270, 0},
         {94, 153, 144, 48, 13},
         {94, 153, 144, 48, 9},
         {118, 161, 96, 32, 9},
         {15, 30, 60, 60, 13}},
        // Wider than the screen: its left and top edges stay on it.
        {300,
         {0, 0, 1050, 540, 0},
         {189, 306, 288, 96, 27},
         {189, 306, 288, 96, 9},
         {285, 338, 96, 32, 9},
         {30, 60, 120, 120, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        // Every round loads the window anew, so a percentage applies to the places in the form and
        // not to the result of the row before.
        const auto window = platform::load_window("ScalingTestWindow");
        core::scale_window(window, c.percent);
        EXPECT_EQ((Box{window.left(), window.top(), window.width(), window.height(), 0}), c.window);
        // These kinds scale both place and font. A new control kind belongs in this list or the
        // next one, according to whether its font follows the scale.
        for (const char* name : {"button", "label", "transparent_label", "check_box", "radio_button",
                                 "group_box", "edit_box", "page_container"}) {
            EXPECT_EQ(box_of(window.control(name)), c.scaled) << name;
        }
        // For these kinds only the place scales, and the font stays at 9 at every percentage.
        for (const char* name :
             {"shape_box", "picture_box", "progress_bar", "rich_text_box", "web_browser_box"}) {
            EXPECT_EQ(box_of(window.control(name)), c.place_only) << name;
        }
        EXPECT_EQ(box_of(window.control("picture_button")), c.picture);
        // A child's place is relative to its parent and is scaled once, with the same factor. Its
        // font follows its own kind: this button reaches 13 at 150 percent although the shape box
        // around it stays at 9.
        EXPECT_EQ(box_of(window.control("inner")), c.small_inside);
        EXPECT_EQ(box_of(window.control("on_page")), c.small_inside);
        // Timers and balloon tips keep their settings.
        EXPECT_EQ(box_of(window.control("timer")), (Box{63, 102, 96, 32, 9}));
        // A period is a time, not a length, so it must come through every scale unchanged.
        EXPECT_EQ(window.timer("timer").period(), 250);
        EXPECT_EQ(box_of(window.control("balloon_tip")), (Box{63, 102, 96, 32, 9}));
        window.destroy();
    }
}

TEST_F(WindowScaling, ScaledWindowIsMovedNotShrunkIntoTheAvailableScreenArea) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The available area leaves out space reserved by the desktop and need not start at (0, 0), so
    // all places below are offsets from its edges.
    const QRect area = screen->availableGeometry();
    struct Case {
        const char* where;
        int percent;
        QPoint place;        // of the 350 x 180 window before scaling
        bool fits;           // else only its left and top edges are on the screen
        QPoint grown_corner; // where growing around the centre puts it; -1: moved
    };
    // In the middle there is room to grow: 350 becomes 525, half of the added 175 is 87.5, and 200
    // - 87.5 is cut to 112, while the top goes from 150 to 150 - 45 = 105. The window "beyond
    // every edge" starts wholly off the screen, to the left and below, and must be brought back.
    const Case cases[] = {
        {"middle", 150, {area.left() + 200, area.top() + 150}, true, {area.left() + 112, area.top() + 105}},
        {"top left", 150, {area.left() + 50, area.top() + 50}, true, {-1, -1}},
        {"bottom right", 150, {area.right() - 200, area.bottom() - 100}, true, {-1, -1}},
        {"beyond every edge", 150, {area.left() - 400, area.bottom() + 300}, true, {-1, -1}},
        {"larger than the screen", 300, {area.left() + 50, area.top() + 50}, false, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto window = platform::load_window("ScalingTestWindow");
        window.move(c.place.x(), c.place.y());
        core::scale_window(window, c.percent);
        // The frame is known only once the window has been shown and its events have run. Read
        // earlier, frameGeometry() could leave out the title bar and borders, which have to fit on
        // the screen too.
        window.set_visible(true);
        QCoreApplication::processEvents();
        const QWidget* widget = window.own_control().widget();
        const QRect frame = widget->frameGeometry();
        // Multiplying before dividing keeps the integer arithmetic exact: 350 * 150 / 100 is 525,
        // while 150 / 100 first would give 1.
        EXPECT_EQ(window.width(), 350 * c.percent / 100); // moved, not shrunk
        EXPECT_EQ(window.height(), 180 * c.percent / 100);
        EXPECT_GE(frame.left(), area.left());
        EXPECT_GE(frame.top(), area.top());
        if (c.fits) {
            EXPECT_TRUE(area.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        } else {
            // With too little room the left edge has to sit exactly on the area's edge, and the
            // right side may run over.
            EXPECT_EQ(frame.left(), area.left());
        }
        if (c.grown_corner.x() >= 0) {
            EXPECT_EQ(frame.topLeft(), c.grown_corner);
        }
        window.destroy();
    }
}

TEST_F(WindowScaling, PictureButtonKeepsItsSizeCentredWhereTheScaledButtonWouldBe) {
    const auto window = platform::load_window("ScalingTestWindow");
    core::scale_window(window, 125);
    // A 40 x 40 button at (10, 20) would scale to (12, 25) 50 x 50. Keeping 40 x 40 centred there
    // adds 5 to each side: (17, 30).
    EXPECT_EQ(box_of(window.control("picture_button_small")), (Box{17, 30, 40, 40, 9}));
    // A button at the same place grows instead.
    EXPECT_EQ(box_of(window.control("inner")), (Box{12, 25, 50, 50, 11}));
}

TEST_F(WindowScaling, SpriteCanvasTakesTheDefaultFontAsItIs) {
    auto& globals = core::globals();
    globals.dpi_percent = 150;
    // Scaling this size a second time would give 19, so an expected 13 shows that it was taken
    // unchanged.
    globals.default_font.size = 13; // already scaled at start-up
    globals.default_font.bold = true;
    const auto window = platform::load_window("ScalingTestWindow");
    core::scale_window_for_dpi(window);
    const auto canvas = window.control("sprite_canvas");
    EXPECT_EQ(box_of(canvas), (Box{94, 153, 144, 48, 13}));
    // The size alone proves little, because the form's own 9 scaled by 1.5 is also cut to 13. The
    // bold flag, set only on the default font, tells the two apart.
    EXPECT_TRUE(canvas.font().bold);
    EXPECT_EQ(canvas.font().name, "宋体");
}

TEST_F(WindowScaling, WindowScaleAndDpiScaleDisagreeAt115AsDesigned) {
    core::globals().dpi_percent = 115;
    // The two scalings round differently: dpi_scale gives 115 for 100, and the window scaling
    // gives 114. Code that mixes them must expect to be one pixel apart, and making them agree
    // would break either this test or the table above.
    EXPECT_EQ(core::dpi_scale(100), 115);
    const auto window = platform::load_window("ScalingTestWindow");
    // No control in the form is 100 wide, so the width is set by hand, and before scaling so that
    // it is scaled with the rest.
    window.control("button").set_width(100);
    core::scale_window_for_dpi(window);
    EXPECT_EQ(window.control("button").width(), 114);
}

TEST_F(WindowScaling, NothingChangesAt100) {
    core::globals().dpi_percent = 100;
    const auto window = platform::load_window("ScalingTestWindow");
    core::scale_window_for_dpi(window);
    EXPECT_EQ((Box{window.left(), window.top(), window.width(), window.height(), 0}),
              (Box{50, 50, 350, 180, 0}));
    EXPECT_EQ(box_of(window.control("button")), (Box{63, 102, 96, 32, 9}));
}

} // namespace
