#pragma once
// The page programs this test process started, read from /proc: how much
// processor time they have taken, so a test can tell how much work a
// request cost the program whatever the machine's speed.

#include "platform/process_stat.h"

#include <chrono>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace test_support {

// This process's children, each with what /proc says of it.
std::vector<std::pair<pid_t, platform::ProcessStat>> children();

// The ids of this process's children named quarvel_page that have not ended.
// By the name the kernel keeps: a program that may not be traced hides its
// executable's path from other users.
std::vector<pid_t> page_programs();

// The processor time (user and system) of this process's running children
// named quarvel_page, together.
std::chrono::milliseconds page_program_processor_time();

// A memory figure of a process's status in kB (`field` as "RssAnon:"), or
// -1 when it cannot be read.
long status_kb(pid_t pid, std::string_view field);

} // namespace test_support
