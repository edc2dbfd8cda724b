#include "shell/drop_statistics.h"

#include "core/message_log.h"
#include "core/services/shell.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/frame_drag.h"
#include "shell/main_window.h"

#include <chrono>
#include <utility>

namespace shell {
namespace {

constexpr std::string_view kHeader = "<绿>统计时间<白>:<绿>/";
constexpr std::string_view kFieldEnd = "]";
constexpr double kTolerance = 0.0000001;
constexpr const char* kFrame = "外形框_统计";

std::function<std::int64_t()>& clock_override() {
    static std::function<std::int64_t()> clock;
    return clock;
}

std::int64_t now_ms() {
    if (clock_override()) {
        return clock_override()();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void erase_all(std::string& text, std::string_view what) {
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
        text.erase(pos, what.size());
    }
}

// The leading number of a text, full-width digits included; 0 for none.
double leading_number(std::string_view text) {
    return platform::text_to_double(platform::fold_fullwidth(text));
}

platform::Control frame() {
    const platform::Window window = platform::find_window(kMainWindow);
    return window.has_control(kFrame) ? window.control(kFrame) : platform::Control();
}

} // namespace

std::string text_between_markers(std::string_view text, std::string_view start, std::string_view end) {
    const std::size_t p = text.find(start);
    if (p == std::string_view::npos) {
        return {};
    }
    const std::size_t b = p + start.size();
    const std::size_t q = text.find(end, b);
    if (q == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(b, q - b));
}

void replace_between_markers(std::string& text, std::string_view start, std::string_view end,
                             std::string_view replacement) {
    const std::size_t p = text.find(start);
    if (p == std::string::npos) {
        return;
    }
    const std::size_t b = p + start.size();
    const std::size_t q = text.find(end, b);
    if (q == std::string::npos) {
        return;
    }
    text.replace(b, q - b, replacement);
}

void DropStatistics::reset() {
    m_store = std::string(kHeader) + platform::int64_to_text(now_ms()) + std::string(kFieldEnd);
    show();
}

void DropStatistics::add_reward_text(std::string_view text) {
    if (m_store.empty()) {
        reset();
    }
    std::string rewards(text);
    erase_all(rewards, "<br>");
    std::size_t from = 0;
    while (from <= rewards.size()) {
        std::size_t blank = rewards.find(' ', from);
        if (blank == std::string::npos) {
            blank = rewards.size();
        }
        const std::string_view piece = std::string_view(rewards).substr(from, blank - from);
        const std::size_t times = piece.find("×");
        if (times != std::string_view::npos) {
            const std::string_view name = piece.substr(0, times);
            std::string_view rest = piece.substr(times + std::string_view("×").size());
            const std::size_t second = rest.find("×");
            if (second != std::string_view::npos) {
                rest = rest.substr(0, second);
            }
            accumulate("<黄>" + std::string(name) + "<白>×<黄>", leading_number(rest));
        }
        from = blank + 1;
    }
    show();
}

void DropStatistics::accumulate(std::string_view key, double count) {
    const std::string label = std::string(key) + "/";
    // Anchored at the end of the field before: the key of "金币" also lies
    // inside the key of "获得<黄>金币", which must stay a different entry.
    const std::string marker = std::string(kFieldEnd) + label;
    if (m_store.find(marker) != std::string::npos) {
        const double old = leading_number(text_between_markers(m_store, marker, kFieldEnd));
        replace_between_markers(m_store, marker, kFieldEnd, platform::double_to_text(old + count));
        return;
    }
    if (count > kTolerance) {
        m_store += label + platform::double_to_text(count) + std::string(kFieldEnd);
    }
}

std::string DropStatistics::display_text() const {
    std::string copy = m_store;
    const std::int64_t start = platform::text_to_int64(text_between_markers(copy, kHeader, kFieldEnd));
    const std::int64_t minutes = (now_ms() - start) / 1000 / 60;
    replace_between_markers(copy, kHeader, kFieldEnd, platform::int64_to_text(minutes) + "分钟");
    erase_all(copy, "/");
    std::string display = " ";
    std::size_t from = 0;
    while (from <= copy.size()) {
        std::size_t end = copy.find(kFieldEnd, from);
        if (end == std::string::npos) {
            end = copy.size();
        }
        display.append(copy, from, end - from);
        display += "<br>";
        from = end + kFieldEnd.size();
    }
    return display;
}

void DropStatistics::show() const {
    const platform::Window window = platform::find_window(kMainWindow);
    if (!window.has_control("超级编辑框_统计")) {
        return;
    }
    core::show_tagged_text(window.rich_text_box("超级编辑框_统计"), display_text(), core::rtf_prologue());
}

DropStatistics& drop_statistics() {
    static DropStatistics instance;
    return instance;
}

void set_statistics_clock(std::function<std::int64_t()> clock) {
    clock_override() = std::move(clock);
}

void reset_drop_statistics_state() {
    drop_statistics() = DropStatistics{};
    clock_override() = nullptr;
}

void toggle_statistics_panel() {
    const platform::Control panel = frame();
    panel.set_visible(!panel.visible());
}

void close_statistics_panel() {
    frame().set_visible(false);
}

void clear_drop_statistics() {
    drop_statistics().reset();
}

void drag_statistics_panel() {
    drag_frame(frame());
}

void bind_drop_statistics_handlers() {
    using platform::bind_handler;
    bind_handler(kMainWindow, "toggle_statistics_panel", [] { toggle_statistics_panel(); });
    bind_handler(kMainWindow, "close_statistics_panel", [] { close_statistics_panel(); });
    bind_handler(kMainWindow, "clear_drop_statistics", [] { clear_drop_statistics(); });
    bind_handler(kMainWindow, "drag_statistics_panel", [] { drag_statistics_panel(); });
    core::shell_services().drop_statistics.add_reward_text.set(
        [](std::string_view text) { drop_statistics().add_reward_text(text); });
}

} // namespace shell
