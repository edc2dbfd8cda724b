#include "core/chat_poll.h"

#include "core/game_request.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/services/economy.h"
#include "platform/codepage.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/text_util.h"
#include "platform/window.h"

#include <algorithm>
#include <utility>

namespace core {
namespace {

constexpr std::int64_t kChinaOffset = 28800; // UTC+8

platform::Window main_window() {
    return platform::find_window(kMainWindowName);
}

bool ticked(const platform::Window& window, std::string_view name) {
    return window.has_control(name) && window.check_box(name).checked();
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t lowest = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
            lowest = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
            lowest = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (c & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void civil_from_days(std::int64_t days, DateTime& date) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
}

// "%XX" escapes to their byte, written over the text: a decoded text is
// never longer.
void percent_decode_in_place(std::string& text) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++w) {
        if (text[i] == '%' && i + 2 < text.size() && platform::hex_digit_value(text[i + 1]) >= 0 &&
            platform::hex_digit_value(text[i + 2]) >= 0) {
            text[w] = static_cast<char>(platform::hex_digit_value(text[i + 1]) * 16 +
                                        platform::hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            text[w] = text[i];
        }
    }
    text.resize(w);
}

// Clears the busy flag however the poll ends.
class BusyScope {
public:
    BusyScope() { chat_poll_state().talk_busy = true; }
    ~BusyScope() { release(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    void release() { chat_poll_state().talk_busy = false; }
};

void adjust_interval(bool news) {
    int& interval = chat_poll_state().talk_interval;
    interval = news ? interval - 10 : interval + 1;
    interval = std::clamp(interval, kTalkIntervalMin, kTalkIntervalMax);
}

std::string chat_prefix(std::int64_t seconds) {
    if (seconds == 0) {
        return "<紫>「聊天」<白>";
    }
    const DateTime date = unix_time_to_date(seconds, kChinaOffset);
    return "<紫>「" + platform::int64_to_text(date.hour) + ":" + platform::int64_to_text(date.minute) +
           "」<白>";
}

// Adds a line to the chat text without showing it.
void add_chat_line(std::string_view text, std::int64_t seconds) {
    append_capped_line(chat_poll_state().chat_text, capped_log_line(chat_prefix(seconds), text));
}

// Hands the chat text to its box and scrolls to its end.
void show_chat_box() {
    const platform::Window window = main_window();
    if (!window.has_control("超级编辑框_聊天")) {
        return;
    }
    const platform::RichTextBox box = window.rich_text_box("超级编辑框_聊天");
    static LogRichText rich_text;
    box.set_rtf(rich_text.render(chat_poll_state().chat_text));
    box.scroll_to_end();
    box.select(999999, 0);
}

// Logs one entry and adds it to the chat text when it is a chat line; says
// whether it was one.
bool show_talk_entry(const JsonValue& entry, bool chat_at_right) {
    std::string text = entry.member("t").as_text();
    const std::int64_t category = entry.member("n").as_int64();
    const bool chat = category == kChatChannel;
    if (chat) {
        // The line may be megabytes: decoded where it is, then converted
        // once.
        percent_decode_in_place(text);
        text = utf8_to_gbk(text);
    }
    if (!text.empty() && !(chat && chat_at_right)) {
        // A category outside int falls back to the default prefix like any other unknown one.
        const bool in_range = category >= 0 && category <= 11;
        log_message(text, in_range ? static_cast<LogCategory>(category) : -1);
    }
    if (chat) {
        add_chat_line(text, entry.member("gettime").as_int64());
    }
    return chat;
}

} // namespace

ChatPollState& chat_poll_state() {
    static ChatPollState s;
    return s;
}

void reset_chat_poll_state() {
    chat_poll_state() = ChatPollState{};
}

void poll_chat() {
    ChatPollState& s = chat_poll_state();
    if (s.talk_interval == 0) {
        s.talk_interval = server_data().talk_interval_default;
    }
    if (s.talk_busy) {
        return;
    }

    JsonValue answer;
    {
        BusyScope busy;
        answer = send_game_request(GameRequest("user", "talk").field("date", s.talk_last_date).text());
        if (answer.has_member("date")) {
            s.talk_last_date = answer.member("date").as_text();
        }
        // Still busy here: a "data" section that announces the poll period
        // must not start a second poll inside this one.
        apply_answer_sections(answer);
    }

    const JsonValue talk = answer.member("talk");
    adjust_interval(!talk.is_null());

    const platform::Window window = main_window();
    const bool chat_at_right = ticked(window, "选择框_设置聊天界面");
    // Newest first in the answer; shown oldest first. Each box is handed its
    // text once for the whole answer, so of a long list only the lines the
    // caps keep are laid out.
    bool chatted = false;
    {
        const MessageLogHold hold;
        for (std::int32_t position = talk.count(); position >= 1; --position) {
            chatted = show_talk_entry(talk.element(position), chat_at_right) || chatted;
        }
    }
    if (chatted) {
        show_chat_box();
    }

    const JsonValue envelope = answer.member("hb");
    if (!envelope.is_null()) {
        economy_services().red_envelope_panel.show(envelope);
    }

    if (ticked(window, "选择框_允许广播")) {
        window.timer("时钟_推送").set_period(s.talk_interval * 1000);
    }
}

void bind_chat_poll_timer() {
    platform::bind_handler(kMainWindowName, "poll_chat", [] { poll_chat(); });
}

std::string percent_decode(std::string_view text) {
    std::string out(text);
    percent_decode_in_place(out);
    return out;
}

std::string utf8_to_gbk(std::string_view utf8) {
    if (!valid_utf8(utf8)) {
        return {};
    }
    return platform::utf8_to_gbk(utf8);
}

void append_chat_line(std::string_view text, std::int64_t seconds) {
    add_chat_line(text, seconds);
    show_chat_box();
}

DateTime unix_time_to_date(std::int64_t seconds, std::int64_t offset) {
    const std::int64_t total = seconds + offset;
    // Floor division: times before 1970 still give a time of day of 0..86399.
    std::int64_t days = total / 86400;
    std::int64_t rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    DateTime date;
    civil_from_days(days, date);
    date.hour = static_cast<int>(rest / 3600);
    date.minute = static_cast<int>(rest % 3600 / 60);
    date.second = static_cast<int>(rest % 60);
    return date;
}

} // namespace core
