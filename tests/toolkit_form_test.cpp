// Form files: parsing, splitting one window over several files, and the
// faults a hand-written file can have.
#include "platform/form.h"
#include "platform/form_library.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>

namespace {

// The view points into the u8 literal, which lives for the whole program. Its length is found by
// the closing zero, so a text with a zero inside would be cut there.
std::string_view utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

TEST(ToolkitForm, ParsesControlsWithGbkNamesAndEventBindings) {
    // The input is UTF-8 because of the u8 prefix, whatever the build's narrow encoding is. The
    // plain literals in the checks below use that narrow encoding, so equal texts show that
    // parsing converted them.
    const auto result = platform::parse_form_file(utf8(u8R"({
        "window": "W",
        "form": {"id": 1, "caption": "信息框", "place": [1, 2, 30, 40], "back_colour": "0x403024",
                 "events": {"created": "on_created"}},
        "controls": [
            {"id": 2, "name": "选择夹1", "kind": "page_container", "place": [0, 0, 10, 10], "pages": ["登录", "注册"]},
            {"id": 3, "name": "编辑框2", "kind": "edit_box", "parent": "选择夹1", "page": 1, "place": [5, 6, 7, 8],
             "password": true, "tag": "开", "events": {"key_pressed": "on_key"}}
        ]})"));
    // Stops here on failure, since the checks below index into lists that would be empty.
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.window_name, "W");
    const auto& form = result.part;
    EXPECT_EQ(form.window.caption, "信息框");
    // The colour is written as a hex string in the file and arrives as a number.
    EXPECT_EQ(form.window.back_colour, 0x403024u);
    ASSERT_EQ(form.window.events.size(), 1u);
    EXPECT_EQ(form.window.events[0].second, "on_created");
    ASSERT_EQ(form.controls.size(), 2u);
    EXPECT_EQ(form.controls[0].pages, (std::vector<std::string>{"登录", "注册"}));
    const auto& edit = form.controls[1];
    EXPECT_EQ(edit.name, "编辑框2"); // GBK in memory
    EXPECT_EQ(edit.parent, "选择夹1");
    // Pages count from 0, so page 1 is the second one, "注册".
    EXPECT_EQ(edit.page, 1);
    EXPECT_TRUE(edit.password);
    EXPECT_EQ(edit.tag, "开");
    // place is left, top, width, height: [5, 6, 7, 8] gives left 5 and height 8.
    EXPECT_EQ(edit.place.left, 5);
    EXPECT_EQ(edit.place.height, 8);
    EXPECT_EQ(edit.events[0].first, platform::EventKind::key_pressed);
}

// A form text that parsing must refuse. error_part is only a piece of the expected message, so the
// rest of its wording can change without breaking the test.
struct BrokenForm {
    const char* what;
    const char8_t* json;
    const char* error_part;
};

TEST(ToolkitForm, BrokenFilesAreRefusedWithTheirFault) {
    // Each text carries one fault and is otherwise as complete as that fault needs, so the message
    // can only come from the rule under test. The limits sit right at the edge: id 0 is the
    // largest that is not positive, and 0x1000000 is one more than the largest 24-bit colour.
    const BrokenForm cases[] = {
        {"not JSON", u8R"({"window": )", "JSON error"},
        {"no window name", u8R"({"controls": []})", "window"},
        {"unknown key", u8R"({"window": "W", "colour": 1})", "unknown key \"colour\""},
        {"unknown kind",
         u8R"({"window": "W", "controls": [{"id": 2, "name": "a", "kind": "slider", "place": [0,0,1,1]}]})",
         "unknown control kind"},
        {"no place", u8R"({"window": "W", "controls": [{"id": 2, "name": "a", "kind": "button"}]})", "place"},
        {"bad id",
         u8R"({"window": "W", "controls": [{"id": 0, "name": "a", "kind": "button", "place": [0,0,1,1]}]})",
         "positive"},
        {"fractional number",
         u8R"({"window": "W", "controls": [{"id": 2.5, "name": "a", "kind": "button", "place": [0,0,1,1]}]})",
         "whole number"},
        {"short place",
         u8R"({"window": "W", "controls": [{"id": 2, "name": "a", "kind": "button", "place": [0,0,1]}]})",
         "left, top, width, height"},
        {"unknown event",
         u8R"({"window": "W", "controls": [{"id": 2, "name": "a", "kind": "button", "place": [0,0,1,1], "events": {"hover": "h"}}]})",
         "unknown event"},
        {"window event on a control",
         u8R"({"window": "W", "controls": [{"id": 2, "name": "a", "kind": "button", "place": [0,0,1,1], "events": {"created": "h"}}]})",
         "window event"},
        {"periodic on a button",
         u8R"({"window": "W", "controls": [{"id": 2, "name": "a", "kind": "button", "place": [0,0,1,1], "events": {"periodic": "h"}}]})",
         "periodic"},
        {"password on a label",
         u8R"({"window": "W", "controls": [{"id": 2, "name": "a", "kind": "label", "place": [0,0,1,1], "password": true}]})",
         "edit boxes"},
        {"colour out of range",
         u8R"({"window": "W", "form": {"id": 1, "place": [0,0,1,1], "back_colour": "0x1000000"}})", "colour"},
    };
    for (const auto& c : cases) {
        const auto result = platform::parse_form_file(utf8(c.json));
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(result.error.find(c.error_part), std::string::npos) << c.what << ": " << result.error;
    }
}

// These faults show only in a whole form. A single file may lack the window section or name a
// parent that another file defines, so parsing and merging let them through and validate_form has
// to find them.
TEST(ToolkitForm, CompleteFormsAreCheckedForParentsPagesAndTheWindowSection) {
    struct Case {
        const char* what;
        const char8_t* json;
        const char* error_part;
    };
    // In the page case the container has one page, so index 0 is the only valid one and 1 is
    // refused. In the loop case both parents exist and are containers, but following them from
    // either control never reaches the window.
    const Case cases[] = {
        {"no window section", u8R"({"window": "W", "controls": []})", "window section"},
        {"missing parent", u8R"({"window": "W", "form": {"id": 1, "place": [0,0,9,9]},
              "controls": [{"id": 2, "name": "a", "kind": "button", "parent": "b", "place": [0,0,1,1]}]})",
         "no parent"},
        {"parent no container", u8R"({"window": "W", "form": {"id": 1, "place": [0,0,9,9]},
              "controls": [{"id": 2, "name": "b", "kind": "button", "place": [0,0,1,1]},
                           {"id": 3, "name": "a", "kind": "button", "parent": "b", "place": [0,0,1,1]}]})",
         "no container"},
        {"page out of range", u8R"({"window": "W", "form": {"id": 1, "place": [0,0,9,9]},
              "controls": [{"id": 2, "name": "p", "kind": "page_container", "place": [0,0,1,1], "pages": ["x"]},
                           {"id": 3, "name": "a", "kind": "button", "parent": "p", "page": 1, "place": [0,0,1,1]}]})",
         "page out of range"},
        {"parents in a loop", u8R"({"window": "W", "form": {"id": 1, "place": [0,0,9,9]},
              "controls": [{"id": 2, "name": "a", "kind": "shape_box", "parent": "b", "place": [0,0,1,1]},
                           {"id": 3, "name": "b", "kind": "shape_box", "parent": "a", "place": [0,0,1,1]}]})",
         "loop"},
        {"control with the window's id", u8R"({"window": "W", "form": {"id": 1, "place": [0,0,9,9]},
              "controls": [{"id": 1, "name": "a", "kind": "button", "place": [0,0,1,1]}]})",
         "window's id"},
    };
    for (const auto& c : cases) {
        const auto parsed = platform::parse_form_file(utf8(c.json));
        // Passing this step is part of the test: a fault reported already by the parser would also
        // refuse valid split files.
        ASSERT_TRUE(parsed.ok) << c.what << ": " << parsed.error;
        platform::FormSpec form;
        std::string error;
        // Merging into an empty form makes this one part the whole window, which is then ready for
        // the check.
        ASSERT_TRUE(platform::merge_form_part(form, parsed.part, error)) << c.what;
        EXPECT_FALSE(platform::validate_form(form, error)) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    }
}

TEST(ToolkitForm, WindowSplitOverFilesLoadsAsOneWithContainersFromALaterFile) {
    // One application serves the whole test run, so destroying this window must not make it quit.
    platform::set_exit_when_last_window_destroyed(false);
    // The page's controls come before the file that defines their container.
    ASSERT_TRUE(platform::add_form_file("split_b.json", utf8(u8R"({
        "window": "SplitTestWindow",
        "controls": [{"id": 20, "name": "按钮_页", "kind": "button", "parent": "选择夹_主", "page": 1,
                      "place": [3, 4, 50, 20], "text": "页"}]})")));
    // Both files name the same window, and that name is what joins them. This one brings the
    // window section and the container that the button above refers to.
    ASSERT_TRUE(platform::add_form_file("split_a.json", utf8(u8R"({
        "window": "SplitTestWindow",
        "form": {"id": 1, "place": [0, 0, 200, 100]},
        "controls": [{"id": 10, "name": "选择夹_主", "kind": "page_container", "place": [0, 0, 200, 100],
                      "pages": ["一", "二"]}]})")));
    std::string error;
    // Id 20 is already taken by the first file. A different control name does not help: ids must
    // be unique over all files of a window, and the message names both the file and the id.
    EXPECT_FALSE(platform::add_form_file("split_c.json", utf8(u8R"({
        "window": "SplitTestWindow",
        "controls": [{"id": 20, "name": "按钮_重复", "kind": "button", "place": [0, 0, 1, 1]}]})"),
                                         &error));
    EXPECT_NE(error.find("split_c.json"), std::string::npos);
    EXPECT_NE(error.find("id 20"), std::string::npos);

    // The parts are found by window name alone, with no library object passed in, so a test window
    // needs a name no other test uses.
    const auto window = platform::load_window("SplitTestWindow");
    ASSERT_TRUE(window.exists());
    const auto button = window.button("按钮_页");
    EXPECT_EQ(button.caption(), "页");
    EXPECT_EQ(button.left(), 3);
    // Two controls, the container and the button: the refused file has left nothing behind.
    EXPECT_EQ(window.controls().size(), 2u);
    EXPECT_FALSE(window.has_control("按钮_重复"));
    window.destroy();
    // Objects given to deleteLater are freed only when their DeferredDelete event is delivered. No
    // event loop runs here afterwards, so the events are sent by hand and nothing is carried into
    // the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ToolkitForm, UnknownDefinitionLoadsNothing) {
    // An unknown name gives a handle whose exists() is false, so callers must ask before using the
    // window.
    EXPECT_FALSE(platform::load_window("NoSuchWindow").exists());
}

} // namespace
