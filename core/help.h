#pragma once
// Help texts live on the game server, one per topic number: a topic is shown
// in the main window's help pop-up "外形框_帮助弹窗" or handed to the panel
// that asks. The server's help web page opens in the main window's browser
// box "超文本浏览框1" on the help page.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace platform {
class Control;
class Window;
} // namespace platform

namespace core {

// The main page that holds the help web page.
inline constexpr int kHelpMainPage = 19;

// Fetches the topic ("m=user&a=help&id=" + topic), applies the answer's
// sections and, when `show` and the text is not empty, shows the text in the
// pop-up and raises it. Gives the colour-tag text, "" on any failure (the
// request road has reported it).
std::string show_help_topic(int topic, bool show = true);

// Turns to the help page and opens the server's help page in its browser box.
void show_help_page();

void close_help_popup();

// The topic of the character page's visible sub-page (skills 44, gems 45,
// inner power 46, heavenly books 47); nothing in the forge view.
void show_skill_page_help();

// The topic a help button of the main window opens, 0 for any other name.
int help_button_topic(std::string_view button_name);

// "2026年3月5日9时0分7秒": the date, then the time of day down to its last
// part that is not 0 (nothing at midnight). GBK.
std::string help_date_text(const std::tm& local);

// That time of day alone: "9时0分7秒", "9时3分", "12时", "" at midnight.
std::string trimmed_time_text(const std::tm& local);

// Base URL + "help/index.html?server=" + server number + "&dpi=" + display
// percent + "&t=" + the date text, form-encoded so the address stays a valid
// one whatever the text holds.
std::string help_page_address(const std::tm& local);

// Moves a frame with the pointer while the left button stays down.
using FrameDragger = std::function<void(const platform::Control& frame)>;

// Binds the handlers of the help buttons, the pop-up and the help page to
// the main window and makes its browser box a real browser. Call before the
// window loads.
void bind_help_handlers(FrameDragger drag);

// Gives "按钮_帮助" its picture; from the window's created handler.
void set_up_help_controls(const platform::Window& window);

} // namespace core
