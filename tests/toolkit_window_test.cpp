// Loaded windows: properties, events reaching bound handlers, run-time
// copies, nested loops, and the lifetime rules of windows and handles.
#include "platform/desktop.h"
#include "platform/form_library.h"
#include "platform/handler_registry.h"
#include "platform/lifetime.h"
#include "platform/qt_text.h"
#include "platform/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::ControlKind;
using platform::Event;
using platform::EventKind;

// Both names must match the "window" entry of the JSON below, because loading, finding and binding
// all go by this name.
constexpr const char* kWindow = "ToolkitTestWindow";
constexpr const char* kModal = "ToolkitModalWindow";

// A u8 literal consists of char8_t in C++20 and does not convert to const char*, so its bytes are
// reinterpreted. The length comes from the terminating zero, and the view stays valid because
// literals live as long as the program.
std::string_view utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The initializer of the static runs once per process, on the first SetUp; later calls only check
// the stored result again. So each form is added once however many tests run.
void register_test_forms() {
    static const bool registered = [] {
        // A place is left, top, width, height. Each "events" entry maps an event to a handler
        // name, and tests bind by that name: position_changed reaches the handler called "moved".
        // Most expected values further down, such as width 80 or tag t1, come from here.
        bool ok = platform::add_form_file("toolkit_test_window.json", utf8(u8R"({
            "window": "ToolkitTestWindow",
            "form": {"id": 1, "caption": "测试", "place": [100, 100, 400, 300],
                     "events": {"created": "created", "can_close": "can_close", "position_changed": "moved"}},
            "controls": [
                {"id": 2, "name": "按钮_甲", "kind": "button", "place": [10, 10, 80, 30], "text": "甲", "tag": "t1",
                 "events": {"clicked": "button_clicked", "left_pressed": "pressed", "left_released": "released",
                            "right_released": "right_released"}},
                {"id": 3, "name": "标签_乙", "kind": "label", "place": [10, 50, 100, 20], "text": "乙",
                 "events": {"clicked": "label_clicked", "mouse_moved": "mouse_moved"}},
                {"id": 4, "name": "编辑框_丙", "kind": "edit_box", "place": [10, 80, 100, 24],
                 "events": {"key_pressed": "key", "text_changed": "text_changed"}},
                {"id": 5, "name": "时钟_丁", "kind": "timer", "events": {"periodic": "tick"}},
                {"id": 6, "name": "外形框_戊", "kind": "shape_box", "place": [150, 10, 200, 200]},
                {"id": 7, "name": "按钮_己", "kind": "button", "parent": "外形框_戊", "place": [5, 5, 50, 20],
                 "visible": false, "font_size": 11, "events": {"clicked": "row_clicked"}},
                {"id": 8, "name": "图形按钮_庚", "kind": "picture_button", "place": [10, 110, 40, 40]},
                {"id": 9, "name": "选择框_辛", "kind": "check_box", "place": [10, 160, 100, 20], "text": "辛"},
                {"id": 10, "name": "进度条_壬", "kind": "progress_bar", "place": [10, 190, 100, 10], "value": 30},
                {"id": 11, "name": "超级编辑框_癸", "kind": "rich_text_box", "place": [10, 210, 300, 60]},
                {"id": 12, "name": "气泡提示框1", "kind": "balloon_tip"}
            ]})"));
        // The call stands before "&& ok" so that the second form is added even if the first one
        // failed; a failure of either still leaves the result false.
        ok = platform::add_form_file("toolkit_modal_window.json", utf8(u8R"({
            "window": "ToolkitModalWindow",
            "form": {"id": 1, "place": [0, 0, 200, 100], "events": {"created": "modal_created"}},
            "controls": [
                {"id": 2, "name": "按钮_确定", "kind": "button", "place": [10, 10, 80, 30], "text": "确定",
                 "events": {"clicked": "ok"}}
            ]})")) &&
             ok;
        return ok;
    }();
    // ASSERT_TRUE needs a function returning void and leaves only this function. The fatal failure
    // it records makes googletest skip the test body.
    ASSERT_TRUE(registered);
}

// Presses the button through Qt's own click(), without any mouse event, and returns after the
// bound handlers have run. A control whose widget is no QAbstractButton fails the test instead of
// being dereferenced.
void click(const platform::Control& control) {
    auto* button = qobject_cast<QAbstractButton*>(control.widget());
    ASSERT_NE(button, nullptr);
    button->click();
}

// Delivers one mouse event straight to the control's widget, with the position in the widget's own
// coordinates. The point may lie outside the widget, which is how a release beside a label is
// played.
void send_mouse(const platform::Control& control, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QWidget* widget = control.widget();
    const QPointF local(at);
    // The last button argument is the set of buttons held after the event. A released button is no
    // longer held, while for a press it is; a move sent with NoButton has none in either place.
    QMouseEvent event(type, local, widget->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    // sendEvent handles the event before it returns, so the event can live on the stack and a test
    // can check the results on its next line.
    QApplication::sendEvent(widget, &event);
}

// Gives every test the two registered forms and no loaded window, and clears windows, handlers and
// lifetime settings afterwards. Tests bind handlers by name, load a window, drive its widgets and
// compare what the handlers recorded.
class ToolkitWindow : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_forms();
        // With the rule on, destroying the last window would end the program, and many tests
        // destroy theirs while TearDown destroys the rest.
        platform::set_exit_when_last_window_destroyed(false);
    }
    void TearDown() override {
        for (const auto& window : platform::loaded_windows()) {
            window.destroy();
        }
        // Widgets of destroyed windows may still wait for their deferred deletion, which normally
        // needs a running event loop. Sending these events by hand ends them here, so none reaches
        // into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Handlers capture locals of the finished test by reference and are kept under the
        // window's name. The next test loads a window of the same name and must not call them.
        platform::unbind_all_handlers(kWindow);
        platform::unbind_all_handlers(kModal);
        platform::set_exit_when_last_window_destroyed(false);
        platform::reset_lifetime_for_tests();
    }
    // Ties a handler to a name from the form's "events". It works before or after loading: the
    // created handler has to be bound first, while the text_changed test binds to a window that is
    // already loaded.
    void bind(const char* name, std::function<bool(const Event&)> handler, const char* window = kWindow) {
        platform::bind_handler(window, name, std::move(handler));
    }
    // Records every event of the test window as "handler x,y".
    void record_events(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // Captures the name as a pointer, which is enough because callers pass string
            // literals. Answering true lets the event take its normal course.
            bind(name, [this, name](const Event& event) {
                m_seen.push_back(std::string(name) + " " + std::to_string(event.x) + "," +
                                 std::to_string(event.y));
                return true;
            });
        }
    }

    // Holds the records in order of arrival, across all names, so one comparison checks both the
    // events and their sequence.
    std::vector<std::string> m_seen;
};

// The handler stores the caption it sees, and the check after loading finds it filled. This proves
// that the window already exists, with its caption set, while load_window is still running.
TEST_F(ToolkitWindow, CreatedEventRunsBeforeTheLoaderReturns) {
    std::string caption_seen;
    bind("created", [&](const Event& event) {
        caption_seen = event.window.caption();
        EXPECT_TRUE(event.window.exists());
        EXPECT_EQ(event.kind, EventKind::created);
        // For an event of the window itself the source is the window's own control, not an empty
        // handle.
        EXPECT_EQ(event.source, event.window.own_control());
        return true;
    });
    const auto window = platform::load_window(kWindow);
    EXPECT_EQ(caption_seen, "测试");
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(platform::find_window(kWindow), window);
    EXPECT_EQ(platform::window_count(), 1);
}

// Writes each property and reads it back through the handle, in places also through the Qt widget,
// so that a value merely remembered by the handle would not pass.
TEST_F(ToolkitWindow, PropertiesReadBackWhatWasWritten) {
    const auto window = platform::load_window(kWindow);
    const auto button = window.button("按钮_甲");
    // The arguments are left, top, width, height, and an empty one keeps the present value. From
    // the form's 10, 10, 80, 30 this changes only the top, giving 10, 40, 80, 30.
    button.move({}, 40);
    EXPECT_EQ(button.left(), 10);
    EXPECT_EQ(button.top(), 40);
    EXPECT_EQ(button.width(), 80);
    // Only left and height are given, so the top stays at the 40 set before.
    button.move(12, {}, {}, 33);
    EXPECT_EQ(button.left(), 12);
    EXPECT_EQ(button.top(), 40);
    EXPECT_EQ(button.height(), 33);
    EXPECT_EQ(button.tag(), "t1");
    button.set_tag("区号");
    EXPECT_EQ(button.tag(), "区号");
    button.set_visible(false);
    EXPECT_FALSE(button.visible());
    button.set_disabled(true);
    EXPECT_TRUE(button.disabled());
    EXPECT_FALSE(button.widget()->isEnabled());
    // The number reads back unchanged, while the widget shows the Qt cursor that belongs to it.
    button.set_pointer(32649);
    EXPECT_EQ(button.pointer(), 32649);
    EXPECT_EQ(button.widget()->cursor().shape(), Qt::PointingHandCursor);
    // The form gives this button no font_size, so 9 is the default; the hidden button further down
    // has its own 11.
    EXPECT_EQ(button.font_size(), 9);
    button.set_font_size(13);
    EXPECT_EQ(button.font_size(), 13);
    button.set_caption("确定");
    EXPECT_EQ(button.caption(), "确定");

    // A hidden control inside a container keeps its own flag and font.
    EXPECT_FALSE(window.button("按钮_己").visible());
    EXPECT_EQ(window.button("按钮_己").font_size(), 11);

    const auto label = window.label("标签_乙");
    label.set_caption("第二行");
    EXPECT_EQ(label.caption(), "第二行");
    const auto edit = window.edit_box("编辑框_丙");
    edit.set_text("200");
    // A length of -1 selects up to the end, here all three characters of "200".
    edit.select(0, -1);
    EXPECT_EQ(edit.selection_length(), 3);
    EXPECT_EQ(edit.selected_text(), "200");
    const auto check = window.check_box("选择框_辛");
    check.set_checked(true);
    EXPECT_TRUE(check.checked());
    const auto bar = window.progress_bar("进度条_壬");
    // The 30 is the "value" from the form. The form names no maximum, so the limit of 100 checked
    // below is the default.
    EXPECT_EQ(bar.value(), 30);
    bar.set_value(250); // beyond the maximum
    EXPECT_EQ(bar.value(), 100);

    window.set_caption("标题");
    EXPECT_EQ(window.caption(), "标题");
    // Setting the width alone must leave the height at the form's 300.
    window.set_width(420);
    EXPECT_EQ(window.width(), 420);
    EXPECT_EQ(window.height(), 300);
    // Changing the window flags of a shown QWidget hides it until it is shown again. The
    // visibility check after this guards against a window that vanishes when it is put on top.
    window.set_always_on_top(true);
    EXPECT_TRUE(window.always_on_top());
    EXPECT_TRUE(window.visible());
    window.set_state(platform::WindowState::iconified);
    EXPECT_EQ(window.state(), platform::WindowState::iconified);
    window.set_state(platform::WindowState::normal);
    EXPECT_EQ(window.state(), platform::WindowState::normal);
}

// Typed lookups check the kind as well as the name: the label's name exists, yet button() finds
// nothing under it. Writing through the empty handle must not reach the label, whose text stays as
// loaded.
TEST_F(ToolkitWindow, LookupOfAnotherKindOrAMissingNameGivesAnEmptyHandle) {
    const auto window = platform::load_window(kWindow);
    EXPECT_FALSE(window.button("标签_乙").exists());
    EXPECT_FALSE(window.label("没有").exists());
    window.button("标签_乙").set_caption("x"); // harmless
    EXPECT_EQ(window.label("标签_乙").caption(), "乙");
}

// Plays presses, releases and moves on a button and a label, then compares the whole sequence. The
// label's form has no press or release handler; its click is made out of a press and a release
// inside its box.
TEST_F(ToolkitWindow, MouseEventsReachTheirHandlersWithPositions) {
    record_events(
        {"button_clicked", "pressed", "released", "right_released", "label_clicked", "mouse_moved"});
    const auto window = platform::load_window(kWindow);
    const auto button = window.control("按钮_甲");
    send_mouse(button, QEvent::MouseButtonPress, Qt::LeftButton, {5, 6});
    send_mouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, {7, 8});
    // No right press comes before this release, and it is reported all the same.
    send_mouse(button, QEvent::MouseButtonRelease, Qt::RightButton, {9, 10});
    const auto label = window.control("标签_乙");
    send_mouse(label, QEvent::MouseMove, Qt::NoButton, {3, 4});
    send_mouse(label, QEvent::MouseButtonPress, Qt::LeftButton, {3, 4});
    send_mouse(label, QEvent::MouseButtonRelease, Qt::LeftButton, {3, 4});
    // A release outside the label is no click.
    send_mouse(label, QEvent::MouseButtonPress, Qt::LeftButton, {3, 4});
    // The label is 100 wide, so x = 300 lies outside it and the pair adds nothing to the list.
    send_mouse(label, QEvent::MouseButtonRelease, Qt::LeftButton, {300, 4});
    // A button's click comes after its release and carries no position, hence 0,0. A label's click
    // carries the point of the release, here 3,4.
    const std::vector<std::string> expected = {"pressed 5,6",         "released 7,8",    "button_clicked 0,0",
                                               "right_released 9,10", "mouse_moved 3,4", "label_clicked 3,4"};
    EXPECT_EQ(m_seen, expected);
}

// The events are sent straight to the widget, so nothing upstream filters them for the disabled
// label. After enabling, exactly one record appears, which also shows that the earlier events were
// dropped and not kept for later.
TEST_F(ToolkitWindow, DisabledControlsRaiseNoMouseEvents) {
    record_events({"pressed", "released", "label_clicked", "mouse_moved"});
    const auto window = platform::load_window(kWindow);
    const auto label = window.control("标签_乙");
    label.set_disabled(true);
    send_mouse(label, QEvent::MouseMove, Qt::NoButton, {3, 4});
    send_mouse(label, QEvent::MouseButtonPress, Qt::LeftButton, {3, 4});
    send_mouse(label, QEvent::MouseButtonRelease, Qt::LeftButton, {3, 4});
    EXPECT_TRUE(m_seen.empty());
    label.set_disabled(false);
    send_mouse(label, QEvent::MouseMove, Qt::NoButton, {3, 4});
    EXPECT_EQ(m_seen, std::vector<std::string>{"mouse_moved 3,4"});
}

// The handler sees a key before the edit box does, and its answer decides whether the box gets it.
// Both keys are recorded, but A is refused, so only "b" is typed.
TEST_F(ToolkitWindow, KeyHandlerThatAnswersFalseDiscardsTheKey) {
    std::vector<int> keys;
    bind("key", [&](const Event& event) {
        keys.push_back(event.key);
        return event.key != 'A';
    });
    const auto window = platform::load_window(kWindow);
    const auto edit = window.edit_box("编辑框_丙");
    for (const auto& [key, text] : {std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_B, "b"}}) {
        // The text has to be passed along with the key, because Qt's edit widgets insert the
        // event's text and not its key code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(edit.widget(), &press);
    }
    EXPECT_EQ(keys, (std::vector<int>{'A', 'B'}));
    EXPECT_EQ(edit.text(), "b");
}

// Three changes are tried: a typed 7, a new text, and the same text again. Only the first two
// raise the event, and the handler already reads the new text from the box.
TEST_F(ToolkitWindow, TextChangedFollowsTypingAndTextsSetByCodeButNotTheSameText) {
    std::vector<std::string> texts;
    const auto window = platform::load_window(kWindow);
    const auto edit = window.edit_box("编辑框_丙");
    bind("text_changed", [&](const Event& event) {
        EXPECT_EQ(event.source, edit);
        texts.push_back(edit.text());
        return true;
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(edit.widget(), &press);
    edit.set_text("数量");
    edit.set_text("数量");
    EXPECT_EQ(texts, (std::vector<std::string>{"7", "数量"}));
}

// Handlers receive Windows virtual-key codes instead of Qt's key numbers: F10 arrives as 121 and
// Pause as 19. Colon and semicolon both give 186, as they share one key and differ only by Shift.
TEST_F(ToolkitWindow, KeysArriveAsVirtualKeyCodes) {
    std::vector<int> keys;
    bind("key", [&](const Event& event) {
        keys.push_back(event.key);
        return false;
    });
    const auto window = platform::load_window(kWindow);
    const auto edit = window.edit_box("编辑框_丙");
    const std::pair<Qt::Key, Qt::KeyboardModifiers> presses[] = {
        {Qt::Key_F10, Qt::NoModifier},           {Qt::Key_Pause, Qt::NoModifier},
        {Qt::Key_CapsLock, Qt::NoModifier},      {Qt::Key_Asterisk, Qt::NoModifier},
        {Qt::Key_Colon, Qt::ShiftModifier},      {Qt::Key_Semicolon, Qt::NoModifier},
        {Qt::Key_BraceRight, Qt::ShiftModifier}, {Qt::Key_QuoteDbl, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : presses) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(edit.widget(), &press);
    }
    EXPECT_EQ(keys, (std::vector<int>{121, 19, 20, 106, 186, 186, 221, 222}));
}

// Each click flips the state, so the second click brings back the raised button instead of
// pressing it again.
TEST_F(ToolkitWindow, PictureButtonToggles) {
    const auto window = platform::load_window(kWindow);
    const auto picture = window.picture_button("图形按钮_庚");
    EXPECT_FALSE(picture.pressed());
    click(picture);
    EXPECT_TRUE(picture.pressed());
    click(picture);
    EXPECT_FALSE(picture.pressed());
}

// Copies made at run time call the handler named in the template's form entry. The handler can
// tell them apart only by the event's source, whose tag each copy gets here.
TEST_F(ToolkitWindow, CopiesShareTheTemplatesHandlerAndKnowWhichOneRaised) {
    std::vector<std::string> tags;
    bind("row_clicked", [&](const Event& event) {
        EXPECT_EQ(platform::event_source(), event.source);
        tags.push_back(event.source.tag());
        return true;
    });
    const auto window = platform::load_window(kWindow);
    const auto row_template = window.button("按钮_己");
    std::vector<platform::Button> rows;
    for (int i = 1; i <= 3; ++i) {
        const auto row = platform::copy_control(row_template);
        ASSERT_TRUE(row.exists());
        row.set_tag(std::to_string(i));
        // Gives tops of 30, 55 and 80 for the three rows; the last is the 80 expected of rows[2].
        row.set_top(5 + 25 * i);
        // The template is hidden in the form, and the copies have to be shown explicitly.
        row.set_visible(true);
        rows.push_back(row);
    }
    // A copy gets an id of its own but sits in the same parent as its template, with the
    // template's width of 50 and font size of 11.
    EXPECT_NE(rows[0].id(), row_template.id());
    EXPECT_NE(rows[0].id(), rows[1].id());
    EXPECT_EQ(rows[1].widget()->parentWidget(), row_template.widget()->parentWidget());
    EXPECT_EQ(rows[1].width(), 50);
    EXPECT_EQ(rows[1].font_size(), 11);
    EXPECT_EQ(rows[2].top(), 80);
    EXPECT_EQ(window.button("按钮_己"), row_template); // the name keeps finding the template
    click(rows[2]);
    click(rows[0]);
    // The order follows the clicks, rows[2] before rows[0], and not the order in which the copies
    // were made.
    EXPECT_EQ(tags, (std::vector<std::string>{"3", "1"}));
    // event_source() names a control only while a handler runs; afterwards it is an empty handle
    // again.
    EXPECT_EQ(platform::event_source(), platform::Control());
}

// The text is changed before copying, so the copy must take the label's present text and not the
// one in the form.
TEST_F(ToolkitWindow, CopiesOfALabelKeepItsText) {
    const auto window = platform::load_window(kWindow);
    window.label("标签_乙").set_caption("主人");
    EXPECT_EQ(platform::copy_control(window.label("标签_乙")).caption(), "主人");
}

// A caption the size of a server answer: the label lays out only what its
// box can show, and shows what the whole caption would show; the whole
// caption reads back and goes into copies, and a larger box shows more.
TEST_F(ToolkitWindow, ALabelLaysOutOnlyWhatItsBoxShows) {
    const auto window = platform::load_window(kWindow);
    window.set_visible(true);
    const auto label = window.label("标签_乙");
    auto* widget = qobject_cast<QLabel*>(label.widget());
    ASSERT_NE(widget, nullptr);
    std::string start;
    // Gives 40 characters. The huge caption repeats the same four 100000 times, 400000 characters
    // in all, so both begin alike and can be compared as pictures.
    for (int i = 0; i < 10; ++i) {
        start += "甲乙丙1";
    }
    std::string huge;
    for (int i = 0; i < 100000; ++i) {
        huge += "甲乙丙1";
    }
    // An upper bound on what can be seen, as each character takes at least one pixel. A box of 100
    // by 20 without a frame allows 2000 of the 400000 characters. The cast comes first so that the
    // product is computed in the wider type.
    const auto pixels = [](const QLabel* shown) {
        return static_cast<qsizetype>(shown->contentsRect().width()) * shown->contentsRect().height();
    };

    label.set_caption(start);
    EXPECT_EQ(widget->text(), platform::to_qstring(start)) << "a caption that could show is laid out whole";
    // The short caption, laid out whole, is the reference: the shortened huge caption must give
    // the same picture pixel for pixel.
    const QImage shown_start = widget->grab().toImage();
    label.set_caption(huge);
    EXPECT_EQ(label.caption(), huge);
    EXPECT_LE(widget->text().size(), pixels(widget)) << "no more characters than the box has pixels";
    EXPECT_EQ(widget->grab().toImage(), shown_start);

    // The copy must take the stored caption, not the shortened text in the template's widget, and
    // shorten it again for its own box.
    const auto copy = platform::copy_control(label);
    EXPECT_EQ(copy.caption(), huge);
    EXPECT_LE(qobject_cast<QLabel*>(copy.widget())->text().size(), pixels(widget));

    // Only the box changes from here, with no new caption set, so resizing by itself must lay out
    // more of the stored text.
    const qsizetype shown_in_small_box = widget->text().size();
    label.move({}, {}, 300, 200);
    EXPECT_GT(widget->text().size(), shown_in_small_box);
    EXPECT_LE(widget->text().size(), pixels(widget));
    EXPECT_EQ(label.caption(), huge);

    // A short caption must replace the stored huge one entirely. Resizing afterwards lays the
    // label out again and would bring back any old text still kept.
    label.set_caption("乙");
    EXPECT_EQ(widget->text(), platform::to_qstring("乙"));
    label.move({}, {}, 100, 20);
    EXPECT_EQ(label.caption(), "乙");
}

// The button inside the shape box is found along with the one directly on the window, and the copy
// comes last. It appears under its template's name, which is why that name is listed twice.
TEST_F(ToolkitWindow, EnumerationByKindReachesEveryDepthInWindowOrder) {
    const auto window = platform::load_window(kWindow);
    const auto copy = platform::copy_control(window.button("按钮_己"));
    std::vector<std::string> names;
    for (const auto& button : window.controls(ControlKind::button)) {
        names.push_back(button.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"按钮_甲", "按钮_己", "按钮_己"}));
    EXPECT_EQ(window.controls(ControlKind::button).back(), copy);
    EXPECT_EQ(window.controls(ControlKind::timer).size(), 1u);
    // The form has 11 controls, ids 2 to 12, and the copy makes 12. The timer and the balloon tip
    // count, the window itself does not.
    EXPECT_EQ(window.controls().size(), 12u);
}

// The click handler waits in a nested event loop, and the timer has to tick inside it while the
// outer handler has not yet returned.
TEST_F(ToolkitWindow, TimerTicksDuringANestedWaitInsideAHandlerAndStopsAtZero) {
    int ticks = 0;
    // Starts at -1 so that a handler that never ran fails the check below, just as one without
    // ticks does.
    int ticks_during_wait = -1;
    bind("tick", [&](const Event& event) {
        EXPECT_EQ(event.source.name(), "时钟_丁");
        ++ticks;
        return true;
    });
    bind("button_clicked", [&](const Event&) {
        const int before = ticks;
        platform::wait_processing_events(80);
        ticks_during_wait = ticks - before;
        return true;
    });
    const auto window = platform::load_window(kWindow);
    const auto timer = window.timer("时钟_丁");
    timer.set_period(5);
    EXPECT_EQ(timer.period(), 5);
    click(window.control("按钮_甲"));
    EXPECT_GT(ticks_during_wait, 0);
    // A period of 0 stops the timer. The following wait of 30 ms would have room for several ticks
    // at the old period of 5.
    timer.set_period(0);
    const int stopped_at = ticks;
    platform::wait_processing_events(30);
    EXPECT_EQ(ticks, stopped_at);
}

// A modal load does not return until its window is gone, so everything meant to happen meanwhile
// is arranged beforehand: the handlers, the owner's timer and the single shot that presses the
// button.
TEST_F(ToolkitWindow, ModalLoadReturnsOnceTheWindowIsDestroyedWhileTheOwnersTimerRuns) {
    int owner_ticks = 0;
    bind("tick", [&](const Event&) {
        ++owner_ticks;
        return true;
    });
    bool modal_existed_in_created = false;
    bind(
        "modal_created",
        [&](const Event& event) {
            modal_existed_in_created = event.window.exists();
            return true;
        },
        kModal);
    bind(
        "ok",
        [&](const Event& event) {
            // Destroying the window from its own button's handler is what ends the modal loop, and
            // load_window then returns.
            event.window.destroy();
            return true;
        },
        kModal);
    const auto owner = platform::load_window(kWindow);
    owner.timer("时钟_丁").set_period(5);
    int ticks_before_ok = -1;
    QObject timer_guard; // the timer must not outlive the locals it captures
    QTimer::singleShot(60, &timer_guard, [&] {
        // Taken before the click, so the count holds only ticks that came while the modal window
        // was open or opening.
        ticks_before_ok = owner_ticks;
        const auto box = platform::find_window(kModal);
        ASSERT_TRUE(box.exists());
        click(box.button("按钮_确定"));
    });
    // The window is already destroyed when the call returns, so the handle it gives back is empty.
    const auto result = platform::load_window(kModal, {.modal = true, .owner = &owner});
    EXPECT_FALSE(result.exists());
    EXPECT_TRUE(modal_existed_in_created);
    EXPECT_GT(ticks_before_ok, 0);
    EXPECT_FALSE(platform::find_window(kModal).exists());
    EXPECT_TRUE(owner.exists());
}

// Nobody closes the box here. When the owner goes, the box has to go with it, or the modal load
// would never return; the final count of 0 covers both windows.
TEST_F(ToolkitWindow, DestroyingTheOwnerEndsTheModalLoopOfItsBox) {
    const auto owner = platform::load_window(kWindow);
    QObject timer_guard; // the timer must not outlive the locals it captures
    QTimer::singleShot(20, &timer_guard, [&] { owner.destroy(); });
    platform::load_window(kModal, {.modal = true, .owner = &owner});
    EXPECT_FALSE(owner.exists());
    EXPECT_EQ(platform::window_count(), 0);
}

// Handles may outlive their window. Reads then give empty or zero values, writes do nothing, a
// second destroy is harmless, and a copy made from such a handle is empty too.
TEST_F(ToolkitWindow, HandlesOfADestroyedWindowReadEmptyAndWriteNothing) {
    const auto window = platform::load_window(kWindow);
    const auto button = window.button("按钮_甲");
    const auto timer = window.timer("时钟_丁");
    window.destroy();
    // Runs the deferred deletions, so the calls below are made when the widgets are really gone
    // and not merely marked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.exists());
    EXPECT_FALSE(button.exists());
    button.set_caption("x");
    button.move(1, 2, 3, 4);
    button.set_visible(true);
    timer.set_period(10);
    window.set_caption("x");
    window.move(1, 2, 3, 4);
    window.destroy();
    EXPECT_EQ(button.caption(), "");
    EXPECT_EQ(button.width(), 0);
    EXPECT_EQ(window.width(), 0);
    EXPECT_FALSE(platform::copy_control(button).exists());
    EXPECT_EQ(platform::window_count(), 0);
}

// A close request asks the handler first. The answer false keeps the window loaded and visible;
// true destroys it rather than only hiding it. The handler reads allow by reference, so one
// binding serves both attempts.
TEST_F(ToolkitWindow, CanCloseHandlerRefusesTheCloseBox) {
    bool allow = false;
    int asked = 0;
    bind("can_close", [&](const Event&) {
        ++asked;
        return allow;
    });
    const auto window = platform::load_window(kWindow);
    window.own_control().widget()->close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.exists());
    EXPECT_TRUE(window.visible());
    allow = true;
    window.own_control().widget()->close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.exists());
}

TEST_F(ToolkitWindow, WindowDestroyedInsideItsOwnHandlerRaisesNothingMore) {
    int clicks = 0;
    bind("button_clicked", [&](const Event& event) {
        ++clicks;
        event.window.destroy();
        EXPECT_FALSE(event.window.exists());
        return true;
    });
    record_events({"released"});
    const auto window = platform::load_window(kWindow);
    const auto button = window.control("按钮_甲");
    // Taken before the click, since the handle is empty once the window has been destroyed.
    QWidget* widget = button.widget();
    click(button);
    EXPECT_FALSE(window.exists());
    // The widget lives on until the events in hand are done, but raises nothing.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    EXPECT_TRUE(m_seen.empty());
    // Deletes the widget at last; the raw pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ToolkitWindow, PositionChangedFollowsMovesOfTheShownWindow) {
    int moves = 0;
    bind("moved", [&](const Event&) {
        ++moves;
        return true;
    });
    const auto window = platform::load_window(kWindow);
    // Lets the moves caused by showing the window arrive first. The counter is then reset, so that
    // only the move made below is counted.
    QCoreApplication::processEvents();
    moves = 0;
    window.move(150, 160);
    QCoreApplication::processEvents();
    // One move may be reported more than once, so the check asks for at least one event.
    EXPECT_GE(moves, 1);
    EXPECT_EQ(window.left(), 150);
    EXPECT_EQ(window.top(), 160);
}

// Thrown by the exit hook in place of ending the process, so that control comes back to the test
// with the exit code.
struct ProgramEnded {
    int code;
};

// The first destroy leaves the modal form's window loaded and must not end anything. The second
// takes the last window, which runs the cleanup once and calls the exit hook with code 0.
TEST_F(ToolkitWindow, DestroyingTheLastWindowEndsTheProgramWhenThatRuleIsOn) {
    platform::set_exit_hook([](int code) { throw ProgramEnded{code}; });
    int cleanups = 0;
    platform::register_cleanup([&] { ++cleanups; });
    platform::set_exit_when_last_window_destroyed(true);
    const auto first = platform::load_window(kWindow);
    const auto second = platform::load_window(kModal);
    EXPECT_NO_THROW(first.destroy());
    try {
        second.destroy();
        // Reached only if destroy returns normally, which means that the hook was not called.
        ADD_FAILURE() << "the program did not end";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(platform::window_count(), 0);
}

// The box returns the RTF source exactly as it was set, while searching, selecting and plain text
// work on what is shown. Positions count characters, not bytes.
TEST_F(ToolkitWindow, RichTextBoxKeepsItsSourceAndSearchesTheShownText) {
    const auto window = platform::load_window(kWindow);
    const auto box = window.rich_text_box("超级编辑框_癸");
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 \\'cb\\'ce\\'cc\\'e5;}}"
                            "\\pard 甲乙丙\\par 丁甲\\par}";
    box.set_rtf(rtf);
    EXPECT_EQ(box.content(), rtf);
    // Six bytes hold three characters: plain strings here use two bytes per Chinese character,
    // unlike the UTF-8 of the form JSON.
    EXPECT_EQ(box.plain_text().substr(0, 6), "甲乙丙");
    EXPECT_EQ(box.find("甲", 0), 0);
    EXPECT_EQ(box.find("甲", 1), 5); // after "甲乙丙" and the paragraph end
    EXPECT_EQ(box.find("戊", 0), -1);
    // The arguments are start and length, so this takes the two characters after the first.
    box.select(1, 2);
    EXPECT_EQ(box.selection_start(), 1);
    EXPECT_EQ(box.selection_length(), 2);
    EXPECT_EQ(box.selected_text(), "乙丙");
    box.set_content_format(platform::RichTextBox::Format::plain);
    box.set_content("纯文本");
    EXPECT_EQ(box.content(), "纯文本");
    box.scroll_to_end();
    box.scroll_to_top();
}

// The markup reads back unchanged. The widget's tool tip is only searched for it, which leaves
// room for other text around it.
TEST_F(ToolkitWindow, BalloonTipAttachesMarkupToAControl) {
    const auto window = platform::load_window(kWindow);
    const auto tips = window.balloon_tip("气泡提示框1");
    const auto button = window.control("按钮_甲");
    tips.set_tip(button, "<font color=yellow>攻击</font><br>防御");
    EXPECT_EQ(tips.tip(button), "<font color=yellow>攻击</font><br>防御");
    EXPECT_TRUE(button.widget()->toolTip().contains(QStringLiteral(u"<font color=yellow>攻击</font><br>")));
}

} // namespace
