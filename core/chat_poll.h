#pragma once
// The chat and broadcast poll: the client has no push channel, so server
// broadcasts, other players' chat lines and incoming red envelopes arrive
// through "m=user&a=talk", sent by the main window's timer "时钟_推送" at a
// period that adapts to how much news comes back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

class JsonValue;

// The poll period never leaves these bounds once a poll has run (seconds).
inline constexpr int kTalkIntervalMin = 10;
inline constexpr int kTalkIntervalMax = 600;

struct ChatPollState {
    int talk_interval = 0; // seconds; 0 until the first poll
    bool talk_busy = false;
    std::string talk_last_date; // the cursor the server gave last
    std::string chat_text;      // the chat box as colour-tag text
};

ChatPollState& chat_poll_state();
void reset_chat_poll_state();

// Sends one poll (a no-op while one waits), shows what it brought and sets
// the timer's next period. The period is re-armed only while the broadcast
// option "选择框_允许广播" is ticked, so a poll run by hand with broadcasts
// off (a sent chat line) does not start the timer again.
void poll_chat();

// Binds `poll_chat` to the main window's timer.
void bind_chat_poll_timer();

// "%XX" escapes to their byte; "+" stays. A "%" without two hexadecimal
// digits after it is copied as it stands.
std::string percent_decode(std::string_view text);

// UTF-8 to GBK; text that is not valid UTF-8 gives an empty text.
std::string utf8_to_gbk(std::string_view utf8);

// Adds one line to the chat box with its time prefix: the hour and minute
// of `seconds` (Unix time) in UTC+8, or "聊天" when seconds is 0.
void append_chat_line(std::string_view text, std::int64_t seconds);

struct DateTime {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// 1970-01-01 00:00:00 plus seconds + offset.
DateTime unix_time_to_date(std::int64_t seconds, std::int64_t offset);

} // namespace core
