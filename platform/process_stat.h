#pragma once
// What /proc/<id>/stat says of a process: the one reader of that file. The
// command's name stands in parentheses and may itself hold blanks and ')',
// so the fields are read from after the last ')'.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ProcessStat {
    std::string name; // the command's name, as the kernel keeps it
    char state = 0;   // R running, S sleeping, Z ended and not reaped, ...
    std::int64_t parent = 0;
    std::int64_t group = 0; // the process group
    std::int64_t session = 0;
    std::int64_t terminal = 0; // the controlling terminal's device, 0 for none
    // User and system time, in clock ticks.
    std::uint64_t processor_ticks = 0;
};

// The fields of a stat file's text; none when it does not read as one.
std::optional<ProcessStat> parse_process_stat(std::string_view text);

// The stat of process `id`; none when it is gone or cannot be read.
std::optional<ProcessStat> read_process_stat(std::int64_t id);

// Clock ticks as time.
std::chrono::milliseconds ticks_to_time(std::uint64_t ticks);

} // namespace platform
