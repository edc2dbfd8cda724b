/*
 * Fetches help texts by topic number from the game server and shows them in the main window's
 * pop-up, or opens the server's help web page in the browser box. Button names and visible
 * sub-pages are turned into topics through two tables, and both roads end in show_help_topic. The
 * page address is put together from the global settings, the server number and the local time.
 * bind_help_handlers connects all this to the main window by handler name and keeps the drag
 * callback the pop-up uses.
 */
#include "core/help.h"

#include "core/display_scale.h"
#include "core/form_encoding.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "platform/bmp_writer.h"
#include "platform/desktop.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/web_browser_box.h"
#include "platform/window.h"

#include <cstdint>
#include <utility>

namespace core {
namespace {

constexpr const char* kPopup = "外形框_帮助弹窗";
constexpr const char* kPopupText = "超级编辑框_帮助弹窗";
constexpr const char* kBrowser = "超文本浏览框1";

struct HelpButton {
    std::string_view name;
    int topic;
};

constexpr HelpButton kHelpButtons[] = {
    {"按钮_藏宝图帮助", 31},   {"按钮168", 32},           {"按钮_幻境说明", 34}, {"按钮_秘境说明", 35},
    {"按钮_世界BOSS说明", 36}, {"按钮_BOSS之家说明", 37}, {"按钮_五行说明", 38}, {"按钮_挂机说明", 39},
    {"按钮_押镖说明", 40},     {"按钮_图谱说明", 41},     {"按钮_城池说明", 42}, {"按钮_称谓帮助", 43},
    {"按钮_极品殿堂帮助", 48}, {"按钮_黄金宝箱说明", 49}, {"按钮230", 54},       {"按钮_Varnhold说明", 55},
    {"按钮_爵位帮助", 56},
};

// The character page's sub-pages in the order they are asked.
constexpr HelpButton kSkillSubPages[] = {
    {"图片框_技能", 44}, {"图片框_宝石", 45}, {"图片框_内功", 46}, {"图片框_天书", 47}};

// Empty until bind_help_handlers stores a callback, which is why drag_help_popup tests it before
// the call.
FrameDragger& dragger() {
    static FrameDragger drag;
    return drag;
}

platform::Window main_window() {
    return platform::find_window(kMainWindowName);
}

std::string decimal(std::int64_t value) {
    return platform::int64_to_text(value);
}

// 16 x 16: a white question mark on the window's blue.
std::string make_help_picture() {
    // Indexed as rows[y][x] without a check, so there must be 16 rows of at least 16 characters.
    static constexpr const char* rows[16] = {
        "................", ".....######.....", "....########....", "...####..####...",
        "...###....###...", "..........###...", ".........####...", "........####....",
        ".......####.....", "......####......", "......###.......", "......###.......",
        "................", "......###.......", "......###.......", "................",
    };
    return platform::encode_bmp24(
        16, 16, [](int x, int y) -> std::uint32_t { return rows[y][x] == '#' ? 0xFFFFFF : 0x2050A0; });
}

void on_help_button(const platform::Event& event) {
    if (const int topic = help_button_topic(event.source.name()); topic > 0) {
        show_help_topic(topic);
    }
}

void drag_help_popup() {
    const platform::Window window = main_window();
    if (dragger() && window.has_control(kPopup)) {
        dragger()(window.control(kPopup));
    }
}

} // namespace

std::string show_help_topic(int topic, bool show) {
    const JsonValue answer = send_game_request(GameRequest("user", "help").field("id", topic).text());
    if (answer.is_null()) {
        return {};
    }
    // Applied before the text is looked at, so the sections take effect even when the answer
    // carries no help text.
    apply_answer_sections(answer);
    std::string text = answer.member("t").as_text();
    if (text.empty() || !show) {
        return text;
    }
    // The answer's sections may have closed the window meanwhile.
    const platform::Window window = main_window();
    // Without a window the text is still returned, so a caller that only wants the string loses
    // nothing.
    if (window.exists()) {
        show_tagged_text(window.rich_text_box(kPopupText), text, rtf_prologue());
        window.shape_box(kPopup).show_in_front();
    }
    return text;
}

void show_help_page() {
    show_main_tab(kHelpMainPage);
    platform::wait_processing_events(0);
    // Looked up only after the events have run, since one of them may have closed the window.
    const platform::Window window = main_window();
    if (!window.exists()) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    platform::WebBrowserBox(window.control(kBrowser)).navigate(help_page_address(local));
}

void close_help_popup() {
    main_window().shape_box(kPopup).set_visible(false);
}

void show_skill_page_help() {
    const platform::Window window = main_window();
    // The caption must match exactly, including the space between the two characters.
    if (window.has_control("按钮_人物技能") && window.button("按钮_人物技能").caption() == "介 绍") {
        return; // the forge view
    }
    // The first visible sub-page in table order wins; when none is visible no request is sent.
    for (const auto& [name, topic] : kSkillSubPages) {
        if (window.has_control(name) && window.control(name).visible()) {
            show_help_topic(topic);
            return;
        }
    }
}

int help_button_topic(std::string_view button_name) {
    for (const auto& [name, topic] : kHelpButtons) {
        if (name == button_name) {
            return topic;
        }
    }
    // The topics in the table are all positive, so 0 is free to mean "no topic", and
    // on_help_button then sends nothing.
    return 0;
}

// The smallest part that is not 0 decides where the text ends, and zeros above it are kept:
// 0:05:00 gives "0时5分", 9:00:07 gives "9时0分7秒".
std::string trimmed_time_text(const std::tm& local) {
    if (local.tm_sec != 0) {
        return decimal(local.tm_hour) + "时" + decimal(local.tm_min) + "分" + decimal(local.tm_sec) + "秒";
    }
    if (local.tm_min != 0) {
        return decimal(local.tm_hour) + "时" + decimal(local.tm_min) + "分";
    }
    if (local.tm_hour != 0) {
        return decimal(local.tm_hour) + "时";
    }
    return {};
}

std::string help_date_text(const std::tm& local) {
    // std::tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 2 give
    // "2026年3月".
    return decimal(local.tm_year + 1900) + "年" + decimal(local.tm_mon + 1) + "月" + decimal(local.tm_mday) +
           "日" + trimmed_time_text(local);
}

std::string help_page_address(const std::tm& local) {
    // The path is appended directly because set_base_url ends a non-empty address with "/". Only
    // the date text is encoded, as the other two values are plain decimal numbers.
    return globals().base_url + "help/index.html?server=" + decimal(server_data().server_number) +
           "&dpi=" + decimal(globals().dpi_percent) + "&t=" + form_encode(help_date_text(local));
}

void bind_help_handlers(FrameDragger drag) {
    using platform::bind_handler;
    // A second call replaces the stored callback. The bound handlers hold no window themselves;
    // they look the main window up each time they run.
    dragger() = std::move(drag);
    platform::register_web_browser_box();
    bind_handler(kMainWindowName, "show_help_page", [] { show_help_page(); });
    bind_handler(kMainWindowName, "close_help_popup", [] { close_help_popup(); });
    bind_handler(kMainWindowName, "drag_help_popup", [] { drag_help_popup(); });
    bind_handler(kMainWindowName, "show_skill_page_help", [] { show_skill_page_help(); });
    bind_handler(kMainWindowName, "show_help_button_topic",
                 [](const platform::Event& event) { on_help_button(event); });
}

void set_up_help_controls(const platform::Window& window) {
    // Encoded on the first call and reused for every later window.
    static const std::string picture = make_help_picture();
    if (window.has_control("按钮_帮助")) {
        window.button("按钮_帮助").set_picture(picture);
    }
}

} // namespace core
