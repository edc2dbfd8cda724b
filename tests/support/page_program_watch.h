#pragma once
// The page programs this test process started, read from /proc: how much
// processor time they have taken, so a test can tell how much work a
// request cost the program whatever the machine's speed.

#include <chrono>

namespace test_support {

// The processor time (user and system) of this process's running children
// named quarvel_page, together.
std::chrono::milliseconds page_program_processor_time();

} // namespace test_support
