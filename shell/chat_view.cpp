#include "shell/chat_view.h"

#include "core/chat_poll.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/player_profile.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace shell {
namespace {

constexpr int kEnterKey = 13;
// How far from the click a name's opener and its "]" may lie.
constexpr int kNameReach = 7;

constexpr const char* kSwitch = "按钮_聊天切换";
constexpr const char* kInput = "编辑框_聊天发送";
constexpr const char* kSend = "按钮_聊天发送";
constexpr const char* kChatBox = "超级编辑框_聊天";
constexpr const char* kLogBox = "超级编辑框_全部";
constexpr const char* kRightBackground = "外形框_右侧聊天背景";
constexpr const char* kStatisticsButton = "按钮_战斗统计";
constexpr const char* kIdleClock = "标签_挂机时间";

platform::Window main_window() {
    return platform::find_window(kMainWindow);
}

platform::Control find(const platform::Window& window, std::string_view name) {
    return window.has_control(name) ? window.control(name) : platform::Control();
}

void show(const platform::Window& window, std::initializer_list<const char*> names, bool visible) {
    for (const char* name : names) {
        find(window, name).set_visible(visible);
    }
}

void place(const platform::Window& window, const char* name, int left, int top, std::optional<int> width = {},
           std::optional<int> height = {}) {
    const auto scaled = [](std::optional<int> v) {
        return v ? std::optional<int>(core::dpi_scale(*v)) : std::nullopt;
    };
    find(window, name).move(core::dpi_scale(left), core::dpi_scale(top), scaled(width), scaled(height));
}

// The selected text as shown, whatever format the box reads in.
std::string selected_plain_text(const platform::RichTextBox& box) {
    const auto format = box.content_format();
    box.set_content_format(platform::RichTextBox::Format::plain);
    std::string text = box.selected_text();
    box.set_content_format(format);
    return text;
}

// The first `what` at or after `from`, accepted only when it lies at or
// before `limit`.
int find_up_to(const platform::RichTextBox& box, std::string_view what, int from, int limit) {
    const int found = box.find(what, from);
    return found >= 0 && found <= limit ? found : -1;
}

int char_count(std::string_view text) {
    std::vector<std::string> chars;
    return split_gbk_chars(text, chars);
}

} // namespace

void on_chat_send_button() {
    const platform::Window window = main_window();
    if (!window.has_control(kInput)) {
        return;
    }
    const platform::EditBox input = window.edit_box(kInput);
    const std::string line = input.text();
    if (line.empty()) {
        return;
    }
    const platform::Button send = window.button(kSend);
    send.set_disabled(true);
    // Form-encoded: "&" or "=" in the line must not add fields to the request.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("user", "say").typed("say", line).text());
    send.set_disabled(false);
    if (answer.is_null()) {
        return;
    }
    if (const std::string text = core::apply_answer_and_log(answer, core::kHintChannel); !text.empty()) {
        core::append_chat_line(text, 0);
    }
    input.set_text("");
    core::poll_chat();
}

bool on_chat_input_key_pressed(int key) {
    if (key == kEnterKey) {
        on_chat_send_button();
    }
    return true;
}

void apply_chat_layout() {
    const platform::Window window = main_window();
    if (!window.exists()) {
        return;
    }
    const bool at_right =
        window.has_control("选择框_设置聊天界面") && window.check_box("选择框_设置聊天界面").checked();
    if (at_right) {
        show(window, {kSwitch}, false);
        place(window, kInput, 997, 594);
        place(window, kSend, 1204, 594, 38);
        place(window, kChatBox, 994, 13, 250, 580);
        window.set_width(core::dpi_scale(1250));
        // Widened to the right: the column must stay within reach.
        window.keep_on_screen();
        show(window, {kStatisticsButton, kIdleClock, kInput, kSend, kChatBox, kLogBox, kRightBackground},
             true);
        return;
    }
    show(window, {kSwitch}, true);
    show(window, {kRightBackground}, false);
    place(window, kInput, 6, 594);
    place(window, kSend, 213, 594, 32);
    place(window, kChatBox, 7, 327, 235, 256);
    window.set_width(core::dpi_scale(1000));
    window.button(kSwitch).set_caption("全部");
    toggle_chat_view();
}

void toggle_chat_view() {
    const platform::Window window = main_window();
    if (!window.has_control(kSwitch)) {
        return;
    }
    const platform::Button toggle = window.button(kSwitch);
    const bool to_log = toggle.caption() != "聊天";
    toggle.set_caption(to_log ? "聊天" : "全部");
    show(window, {kLogBox, kStatisticsButton, kIdleClock}, to_log);
    show(window, {kChatBox, kInput, kSend}, !to_log);
    if (!to_log) {
        find(window, kInput).focus();
    }
}

void open_profile_from_chat(const platform::RichTextBox& box) {
    const int caret = box.selection_start();
    const int from = std::max(caret - kNameReach, 0);
    int opener = find_up_to(box, ".", from, caret);
    int opener_length = char_count(".");
    if (opener < 0) {
        opener = find_up_to(box, "[", from, caret);
        opener_length = char_count("[");
        if (opener < 0) {
            return;
        }
    }
    const int name_start = opener + opener_length;
    const int close = find_up_to(box, "]", name_start, caret + kNameReach);
    if (close < 0 || name_start > caret || close < name_start) {
        return;
    }
    box.select(name_start, close - name_start);
    show_player_profile(0, false, selected_plain_text(box), true, "左");
}

int split_gbk_chars(std::string_view text, std::vector<std::string>& out) {
    out.clear();
    const std::string folded = platform::fold_fullwidth(text);
    std::size_t i = 0;
    while (i < folded.size()) {
        const auto b = static_cast<unsigned char>(folded[i]);
        const std::size_t length = b >= 0x80 && i + 1 < folded.size() ? 2 : 1;
        out.push_back(folded.substr(i, length));
        i += length;
    }
    return static_cast<int>(out.size());
}

void bind_chat_view_handlers() {
    using platform::bind_handler;
    using platform::Event;
    bind_handler(kMainWindow, "on_chat_send_button", [] { on_chat_send_button(); });
    bind_handler(kMainWindow, "on_chat_input_key_pressed",
                 [](const Event& event) { return on_chat_input_key_pressed(event.key); });
    bind_handler(kMainWindow, "apply_chat_layout", [] { apply_chat_layout(); });
    bind_handler(kMainWindow, "toggle_chat_view", [] { toggle_chat_view(); });
    bind_handler(kMainWindow, "open_profile_from_chat",
                 [](const Event& event) { open_profile_from_chat(platform::RichTextBox(event.source)); });
    core::bind_chat_poll_timer();
}

} // namespace shell
