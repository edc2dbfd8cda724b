#include "core/message_box.h"

#include "core/message_log.h"
#include "core/text_format.h"
#include "core/window_forms.h"
#include "core/window_scaling.h"
#include "platform/desktop.h"
#include "platform/handler_registry.h"
#include "platform/window.h"

#include <cstdint>
#include <vector>

namespace core {
namespace {

constexpr const char* kBoxWindow = "MessageBoxWindow";
// A server's text can be megabytes (a refused login's "t", say); laid out
// whole it would hold the interface for minutes. The box shows this much of
// it and the whole size.
constexpr std::size_t kShownTextBytes = 4000;

// One open box. Boxes nest (a timer's handler may ask while a box is open),
// so each call keeps its own request and answer instead of sharing globals.
struct BoxCall {
    std::string title;
    std::string text;
    int mode = message_notice;
    std::string input;
    platform::Window owner;
    std::uint64_t box_instance = 0;
    bool ok = false;
};

std::vector<BoxCall*>& open_calls() {
    static std::vector<BoxCall*> calls;
    return calls;
}

std::string& last_input() {
    static std::string input;
    return input;
}

BoxCall* call_of(const platform::Window& box) {
    for (BoxCall* call : open_calls()) {
        if (call->box_instance == box.instance()) {
            return call;
        }
    }
    return nullptr;
}

void on_message_box_created(const platform::Event& event) {
    const platform::Window box = event.window;
    // The newest call is the one whose box is being created.
    if (open_calls().empty() || open_calls().back()->box_instance != 0) {
        return;
    }
    BoxCall& call = *open_calls().back();
    call.box_instance = box.instance();

    scale_window_for_dpi(box);
    if (call.owner.exists()) {
        const double left = call.owner.left() + (call.owner.width() - box.width()) / 2.0;
        const double top = call.owner.top() + (call.owner.height() - box.height()) / 2.0;
        box.move(static_cast<int>(left), static_cast<int>(top));
        box.keep_on_screen();
    }
    if (!call.title.empty()) {
        box.set_caption(call.title);
    }
    const auto message = box.rich_text_box("超级编辑框_信息");
    show_tagged_text(message, call.text, rtf_prologue_spaced());
    message.select(0, -1);
    platform::RichTextBox::ParagraphFormat centred;
    centred.alignment = platform::RichTextBox::Alignment::centre;
    message.set_selection_paragraph_format(centred);
    // The system box hides an unfocused selection; ours would show it.
    message.select(0, 0);

    const auto input = box.edit_box("编辑框_信息框输入");
    input.set_text(call.input);
    const bool two_buttons = call.mode == message_confirmation || call.mode == message_input;
    box.button("按钮_确定").set_visible(two_buttons);
    box.button("按钮_取消").set_visible(two_buttons);
    box.button("按钮_提示确定").set_visible(!two_buttons);
    input.set_visible(call.mode == message_input);
    if (call.mode == message_input) {
        input.focus();
        input.select(0, -1);
    } else {
        // The button that Enter answers with has the focus from the start.
        box.button(two_buttons ? "按钮_确定" : "按钮_提示确定").focus();
    }
}

void close_box(const platform::Window& box, bool ok) {
    if (BoxCall* call = call_of(box)) {
        call->ok = ok;
        if (ok) {
            call->input = box.edit_box("编辑框_信息框输入").text();
        }
    }
    box.destroy();
}

constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;

// Enter answers like the OK button of the mode (a notice's only button
// answers false), Escape like the close box; other keys reach the control.
bool on_message_box_key_pressed(const platform::Event& event) {
    if (event.key != kEnterKey && event.key != kEscapeKey) {
        return true;
    }
    const BoxCall* call = call_of(event.window);
    const bool notice = call == nullptr || call->mode == message_notice;
    close_box(event.window, event.key == kEnterKey && !notice);
    return false;
}

void bind_box_handlers() {
    platform::bind_handler(kBoxWindow, "on_message_box_created", on_message_box_created);
    platform::bind_handler(kBoxWindow, "on_message_box_ok_click",
                           [](const platform::Event& event) { close_box(event.window, true); });
    platform::bind_handler(kBoxWindow, "on_message_box_cancel_click",
                           [](const platform::Event& event) { close_box(event.window, false); });
    platform::bind_handler(kBoxWindow, "on_message_box_notice_ok_click",
                           [](const platform::Event& event) { close_box(event.window, false); });
    platform::bind_handler(kBoxWindow, "on_message_box_key_pressed", on_message_box_key_pressed);
}

} // namespace

bool show_message_dialog(std::string_view text, int mode, std::string_view title, std::string_view input) {
    BoxCall call;
    call.title.assign(title);
    call.text = bounded_text(text, kShownTextBytes);
    call.mode = mode;
    call.input.assign(input);
    call.owner = platform::find_window("MainWindow");
    if (!call.owner.exists()) {
        call.owner = platform::find_window("LoginWindow");
    }
    if (!call.owner.exists()) {
        platform::show_plain_message_box({}, call.text);
        return false;
    }
    register_window_forms();
    bind_box_handlers();
    last_input() = call.input;

    struct OpenCall {
        explicit OpenCall(BoxCall* c) : call(c) { open_calls().push_back(call); }
        ~OpenCall() { std::erase(open_calls(), call); }
        BoxCall* call;
    } open(&call);
    platform::load_window(kBoxWindow, {.modal = true, .owner = &call.owner});

    if (call.ok) {
        last_input() = call.input;
    }
    return call.ok;
}

const std::string& message_box_input() {
    return last_input();
}

} // namespace core
