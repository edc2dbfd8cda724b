#pragma once
// The chat at the main window's lower left or in its right-hand column:
// sending a line, the two layouts, the switch between the chat and the
// message log in the shared place, and opening a player's profile by
// clicking a name in either box.

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class RichTextBox;
}

namespace shell {

// Sends the input's line, shows the server's answer and polls the chat at
// once. An empty input sends nothing.
void on_chat_send_button();
// Enter (13) sends; every key goes through.
bool on_chat_input_key_pressed(int key);

// The right-hand column (window 1250 wide) when "选择框_设置聊天界面" is
// ticked, else the shared place (1000 wide) in the log view.
void apply_chat_layout();
// Between the log view and the chat view of the shared place.
void toggle_chat_view();

// A click on a name written after "." or "[" and closed by "]", at most 7
// characters either side of the click, opens that player's profile.
void open_profile_from_chat(const platform::RichTextBox& box);

// The characters of a GBK text after folding full-width forms: a byte of
// 0x80 or above starts a two-byte character. Gives the count.
int split_gbk_chars(std::string_view text, std::vector<std::string>& out);

// Binds the handlers of the chat controls and the poll timer.
void bind_chat_view_handlers();

} // namespace shell
