/*
 * Turns a date and time text into epoch seconds and supplies the current time in the same unit, so
 * the two can be subtracted. The parser moves one position through the text with two small
 * helpers, checks the ranges, then lets mktime convert the parts as local time. The current time
 * comes from a replaceable clock function, or from the system clock while none is set.
 */
#include "core/server_time.h"

#include <array>
#include <chrono>
#include <ctime>
#include <utility>

namespace core {
namespace {

// Reads up to `max_digits` decimal digits at `at`; nothing without one.
std::optional<int> read_number(std::string_view text, std::size_t& at, int max_digits) {
    int value = 0;
    int digits = 0;
    // Stops at the digit limit and leaves the rest unread: "123" with a limit of 2 gives 12, and
    // the "3" then fails the caller's next separator or end check. The limit, at most 4 here, also
    // keeps the value from overflowing.
    while (at < text.size() && digits < max_digits && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

bool skip(std::string_view text, std::size_t& at, std::string_view separators) {
    if (at < text.size() && separators.find(text[at]) != std::string_view::npos) {
        ++at;
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int64_t> read_server_time(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    // Without this trim, a date followed by a blank would enter the time branch and fail for want
    // of an hour.
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    std::size_t at = 0;
    std::array<int, 6> parts{0, 0, 0, 0, 0, 0};
    const auto year = read_number(text, at, 4);
    if (!year || !skip(text, at, "-/")) {
        return std::nullopt;
    }
    const auto month = read_number(text, at, 2);
    if (!month || !skip(text, at, "-/")) {
        return std::nullopt;
    }
    const auto day = read_number(text, at, 2);
    if (!day) {
        return std::nullopt;
    }
    parts[0] = *year;
    parts[1] = *month;
    parts[2] = *day;
    if (at < text.size()) {
        if (!skip(text, at, " T")) {
            return std::nullopt;
        }
        for (std::size_t part = 3; part < 6; ++part) {
            const auto value = read_number(text, at, 2);
            if (!value) {
                return std::nullopt;
            }
            parts[part] = *value;
            // Hours need a colon after them, but minutes may end the text: "12:30" leaves the
            // seconds at 0. With "12:30x" the loop also breaks here, and the end-of-text check
            // below rejects it.
            if (part < 5 && !skip(text, at, ":")) {
                if (part == 3) {
                    return std::nullopt;
                }
                break;
            }
        }
        if (at != text.size()) {
            return std::nullopt;
        }
    }
    // Checked before the conversion because mktime would carry an hour of 25 into the next day
    // instead of refusing it.
    if (parts[0] < 1970 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31 || parts[3] > 23 ||
        parts[4] > 59 || parts[5] > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = parts[0] - 1900;
    tm.tm_mon = parts[1] - 1;
    tm.tm_mday = parts[2];
    tm.tm_hour = parts[3];
    tm.tm_min = parts[4];
    tm.tm_sec = parts[5];
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    // mktime rewrites its argument, so the requested day and month are kept for the comparison.
    const std::tm asked = tm;
    const std::time_t seconds = std::mktime(&tm);
    // mktime folds 31 February into March: such a day is no date.
    if (seconds == static_cast<std::time_t>(-1) || tm.tm_mday != asked.tm_mday || tm.tm_mon != asked.tm_mon) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

namespace {

std::function<std::int64_t()>& local_clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

} // namespace

void set_local_clock(std::function<std::int64_t()> clock) {
    local_clock() = std::move(clock);
}

std::int64_t local_time_now() {
    if (local_clock()) {
        return local_clock()();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace core
