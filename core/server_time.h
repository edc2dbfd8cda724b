#pragma once
// The server's date and time texts ("severtime", "guajitime", "xldate"):
// "yyyy-mm-dd hh:mm:ss" in the server's local time, read as a local time of
// this machine, which is how the server's clock and ours are compared.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace core {

// Seconds since the epoch; nothing for a text that is no date and time
// ("-" or "/" between the date's parts, the time optional, seconds
// optional).
std::optional<std::int64_t> read_server_time(std::string_view text);

// Seconds since the epoch now, on the local clock.
std::int64_t local_time_now();

// Tests read a clock of their own; an empty function restores the system's.
void set_local_clock(std::function<std::int64_t()> clock);

} // namespace core
