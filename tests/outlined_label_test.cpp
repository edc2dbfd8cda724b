// Outlined labels and digit counters on a sprite canvas: where the seven
// copies stand, how alignment follows the text's byte length and the
// display scale, a text far wider than the canvas drawn only as far as it
// shows, and a counter that shows digit pictures and skips a redraw of the
// number it already shows.
#include "core/digit_counter_sprite.h"
#include "core/globals.h"
#include "core/outlined_label.h"
#include "core/resource_pack.h"
#include "platform/form_library.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/numbered_ui_package.h"
#include "tests/support/temp_program_dir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The same name stands in the "window" field of the JSON below and in the load_window call of
// SetUp, so a change here has to be made in the JSON too.
constexpr const char* kWindow = "OutlinedLabelTestWindow";

// SetUp calls this before every test, but the static local registers the form once per process;
// later calls only check the stored result. ASSERT_TRUE compiles only in a function that returns
// void, so the outcome cannot be handed back as a return value.
void register_test_form() {
    static const bool registered = platform::add_form_file("outlined_label_test_window.json", R"({
        "window": "OutlinedLabelTestWindow",
        "form": {"id": 1, "place": [0, 0, 400, 300]},
        "controls": [{"id": 2, "name": "canvas", "kind": "sprite_canvas", "place": [0, 0, 400, 300]}]})");
    ASSERT_TRUE(registered);
}

// Gives each test its own window with a 400 by 300 canvas and freshly reset globals. The labels
// and counters are locals of the test bodies, so they are gone before TearDown destroys the window
// they draw on.
class SpriteWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_form();
        // TearDown destroys the window this test loaded while further tests still have to run in
        // the same process.
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
        // Set after the reset, so the reset cannot replace it. At 100 percent the tests can count
        // 6 pixels to a text byte without scaling.
        core::globals().dpi_percent = 100;
        m_window = platform::load_window(kWindow);
        m_canvas = platform::SpriteCanvas(m_window.control("canvas"));
        ASSERT_TRUE(m_canvas.exists());
    }
    void TearDown() override {
        m_window.destroy();
        // Lets Qt handle what the destroyed window left queued before the packages and globals are
        // cleared.
        QCoreApplication::processEvents();
        core::clear_resource_packages();
        core::reset_globals();
    }

    // Keeps the order of copies(), so index 6 is the text itself and 0 to 5 are the outline around
    // it.
    std::vector<int> lefts(const core::OutlinedLabel& label) const {
        std::vector<int> out;
        for (const int id : label.copies()) {
            out.push_back(m_canvas.object_left(id));
        }
        return out;
    }

    platform::Window m_window;
    platform::SpriteCanvas m_canvas;
};

TEST_F(SpriteWidgetTest, LabelCopiesStandAroundTheTextWhichLiesOnTop) {
    core::OutlinedLabel label;
    label.create(m_canvas, 50, 30, "");
    // For a label created at (50, 30) the text copy, last in the list, stands at (52, 31). The
    // outline copies stand one pixel above, below, right, left, lower right and lower left of it;
    // the two upper diagonals have none.
    const std::pair<int, int> expected[] = {{52, 30}, {52, 32}, {53, 31}, {51, 31},
                                            {53, 32}, {51, 32}, {52, 31}};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const auto state = m_canvas.object_state(label.copies()[i]);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->left, expected[i].first);
        EXPECT_EQ(state->top, expected[i].second);
        // An empty label exists and is visible, showing nothing.
        EXPECT_TRUE(state->visible);
        EXPECT_EQ(state->width, 0);
    }
    // The text copy is the last object on the canvas, so the outline copies lie beneath it.
    EXPECT_EQ(m_canvas.objects().back(), label.copies()[6]);

    label.set_text("甲乙");
    for (std::size_t i = 0; i < 7; ++i) {
        const auto state = m_canvas.object_state(label.copies()[i]);
        EXPECT_EQ(state->text, "甲乙");
        // No colours were passed to create, so these are the defaults: white for the text, black
        // for the six outline copies.
        EXPECT_EQ(state->text_colour, i == 6 ? 0xFFFFFFu : 0u);
        EXPECT_EQ(state->font.name, "宋体");
        EXPECT_EQ(state->font.size, 9);
    }
}

// A byte counts 6 pixels at 100 percent. Mode 0 shifts left by the whole width, mode 1 by half,
// and other values not at all. "甲乙" counts as 4 bytes, which gives 4 * 6 = 24. At 150 percent a
// byte is 9 pixels, so "12" shifts by 18; its half is 8 and not 9, which matches halving 9 to 4
// per byte before multiplying by 2.
TEST_F(SpriteWidgetTest, AlignmentShiftsByTheTextsByteLengthAndTheDisplayScale) {
    struct Case {
        int percent;
        const char* text;
        int mode;
        int shift;
    };
    const Case cases[] = {
        {100, "12", 0, 12}, {100, "甲乙", 0, 24}, {150, "12", 0, 18}, {100, "12", 1, 6},
        {150, "12", 1, 8},  {100, "甲乙", 1, 12}, {100, "12", 2, 0},  {100, "12", 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.percent) + " mode " +
                     std::to_string(c.mode));
        core::globals().dpi_percent = c.percent;
        core::OutlinedLabel label;
        label.create(m_canvas, 100, 10, c.text);
        // Read before any alignment is set, so the expected places do not depend on the offsets of
        // the single copies.
        const std::vector<int> created = lefts(label);
        label.set_alignment(c.mode);
        std::vector<int> expected;
        // The seven copies must move by the same amount, or the outline would come apart from the
        // text.
        for (const int left : created) {
            expected.push_back(left - c.shift);
        }
        EXPECT_EQ(lefts(label), expected);
        // Back to the start: the creation places are never lost.
        label.set_alignment(2);
        EXPECT_EQ(lefts(label), created);
    }
}

TEST_F(SpriteWidgetTest, NewTextsKeepAlignmentWithoutDriftAndColoursLast) {
    core::OutlinedLabel label;
    label.create(m_canvas, 200, 10, "", 0x00FFFF, 0x202020);
    const std::vector<int> created = lefts(label);
    label.set_alignment(0);
    // Long and short texts alternate to expose a shift that adds up. From the creation place "1"
    // gives 6 and "12345" gives 30; a shift applied to the current place would stand at 36 after
    // the second text.
    for (const char* text : {"1", "12345", "1", "12345"}) {
        label.set_text(text);
        const int shift = static_cast<int>(std::string(text).size()) * 6;
        EXPECT_EQ(lefts(label)[6], created[6] - shift) << text;
    }
    // Looks the object up on each call, so every check below sees the colour as it is at that
    // moment.
    const auto text_colour = [&] { return m_canvas.object_state(label.copies()[6])->text_colour; };
    EXPECT_EQ(text_colour(), 0x00FFFFu);
    // A colour passed along with a text replaces the one from create and stays for later texts set
    // without one. The outline colour is left alone.
    label.set_text("x", 0x0000FF);
    EXPECT_EQ(text_colour(), 0x0000FFu);
    label.set_text("y");
    EXPECT_EQ(text_colour(), 0x0000FFu);
    EXPECT_EQ(m_canvas.object_state(label.copies()[0])->text_colour, 0x202020u);
}

TEST_F(SpriteWidgetTest, AServerTextFarWiderThanTheCanvasIsDrawnOnlyAsFarAsTheCanvasShows) {
    const int canvas_width = m_canvas.width();
    std::string name;
    for (int i = 0; i < 50000; ++i) {
        // Two bytes a character make 100,000 bytes, and at 6 pixels each a full shift of 600,000
        // and a half shift of 300,000.
        name += "甲";
    }
    for (const int mode : {2, 1, 0}) {
        SCOPED_TRACE(mode);
        core::OutlinedLabel label;
        label.create(m_canvas, 100, 10, "");
        const std::vector<int> created = lefts(label);
        label.set_alignment(mode);
        label.set_text(name);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both long texts on a failure.
        EXPECT_TRUE(label.text() == name) << "the label keeps the whole text";
        // The alignment still follows the whole text's byte length.
        const int shift = mode == 0 ? 600000 : (mode == 1 ? 300000 : 0);
        EXPECT_EQ(lefts(label)[6], created[6] - shift);
        for (const int id : label.copies()) {
            const auto state = m_canvas.object_state(id);
            // Its start, no more than a line of any screen shows.
            EXPECT_LE(state->text.size(), 64U * 1024);
            // The limit of 65,536 bytes is below the name's 100,000, so the object has to hold a
            // shortened text, and this checks that it is the beginning of the name.
            EXPECT_EQ(name.compare(0, state->text.size(), state->text), 0);
            EXPECT_GT(state->width, 0);
            EXPECT_LE(state->width, canvas_width);
        }
    }
}

TEST_F(SpriteWidgetTest, LabelVisibilityChangesOnlyOnANewValue) {
    core::OutlinedLabel label;
    label.create(m_canvas, 0, 0, "甲");
    label.set_visible(1);
    EXPECT_TRUE(m_canvas.object_visible(label.copies()[0]));
    label.set_visible(0);
    for (const int id : label.copies()) {
        EXPECT_FALSE(m_canvas.object_visible(id));
    }
    // Hidden once: a second 0 does not touch the objects again.
    m_canvas.set_object_visible(label.copies()[3], true);
    label.set_visible(0);
    EXPECT_TRUE(m_canvas.object_visible(label.copies()[3]));
    // A changed value again, so it has to reach all seven copies, whatever state each one is in.
    label.set_visible(1);
    for (const int id : label.copies()) {
        EXPECT_TRUE(m_canvas.object_visible(id));
    }
}

// Adds a package of numbered pictures to the canvas fixture. The base SetUp runs first because it
// resets the globals, and the base TearDown clears the packages while m_dir, a member, still
// exists.
class DigitCounterTest : public SpriteWidgetTest {
protected:
    void SetUp() override {
        SpriteWidgetTest::SetUp();
        test_support::install_numbered_ui_package(m_dir);
    }
    // The shown digits, read back from the pictures' widths (entry 100 + d
    // is d + 100 pixels wide); hidden positions give -1.
    std::vector<int> shown(const core::DigitCounterSprite& counter) const {
        std::vector<int> digits;
        for (const int id : counter.digits()) {
            const auto state = m_canvas.object_state(id);
            // A picture 103 pixels wide reads as 3. A visible object without a picture is 0 wide
            // and reads as -100, which sets it apart from a hidden one at -1.
            digits.push_back(state && state->visible ? state->width - 100 : -1);
        }
        return digits;
    }

    test_support::TempProgramDir m_dir;
};

TEST_F(DigitCounterTest, ShowsDigitPicturesFromTheLeft) {
    // Set before create, since the places and the zoom are checked before any number is shown.
    core::globals().dpi_percent = 150;
    core::DigitCounterSprite counter;
    counter.create(m_canvas, 10, 20);
    EXPECT_EQ(shown(counter), (std::vector<int>{-1, -1, -1, -1, -1}));
    for (int i = 0; i < 5; ++i) {
        const auto state = m_canvas.object_state(counter.digits()[static_cast<std::size_t>(i)]);
        // The digits stand 14 pixels apart before scaling, so at 150 percent the second is at 10 +
        // 21 = 31 and the fourth at 10 + 63 = 73. A zoom of 1500 stands for 1.5.
        EXPECT_EQ(state->left, 10 + static_cast<int>(i * 14 * 1.5));
        EXPECT_EQ(state->top, 20);
        EXPECT_EQ(state->zoom_x, 1500);
        EXPECT_EQ(state->zoom_y, 1500);
    }

    struct Case {
        std::int64_t number;
        std::vector<int> digits;
    };
    // One counter goes through these in order, so a shorter number must also hide what the longer
    // one before it left: 0 after 305 hides two positions. Only five positions exist, and 123456
    // loses its last digit.
    const Case cases[] = {
        {305, {3, 0, 5, -1, -1}},
        {0, {0, -1, -1, -1, -1}},
        {123456, {1, 2, 3, 4, 5}},
        {-12, {0, 1, 2, -1, -1}}, // the sign shows as a 0
    };
    for (const auto& c : cases) {
        counter.show_number(c.number);
        EXPECT_EQ(shown(counter), c.digits) << c.number;
    }
}

TEST_F(DigitCounterTest, TheSameNumberAgainTouchesNothing) {
    core::DigitCounterSprite counter;
    counter.create(m_canvas, 0, 0);
    counter.show_number(305);
    EXPECT_EQ(counter.shown_text(), "305");
    // Something else changed the objects meanwhile; an unchanged number
    // must leave them as they are, and load no picture.
    m_canvas.set_object_visible(counter.digits()[0], false);
    m_canvas.set_picture(counter.digits()[1], "");
    counter.show_number(305);
    // Position 0 is still hidden and position 1 still has no picture, which shows that the
    // repeated 305 changed neither.
    EXPECT_EQ(shown(counter), (std::vector<int>{-1, -100, 5, -1, -1}));
    counter.show_number(306);
    // 306 shares its first two digits with 305, yet both come back: a new number sets every
    // position, not only the digits that differ.
    EXPECT_EQ(shown(counter), (std::vector<int>{3, 0, 6, -1, -1}));
}

} // namespace
