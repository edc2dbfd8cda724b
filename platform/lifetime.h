#pragma once
// The end of the program: one registered clean-up that runs exactly once,
// whichever way the program ends.

#include <functional>

namespace platform {

void register_cleanup(std::function<void()> cleanup);

// Runs the registered clean-up unless it already ran.
void run_cleanup_once();

// Ends the program with `code` after the clean-up. Works from inside nested
// event loops. Tests replace the final step with `set_exit_hook`.
[[noreturn]] void exit_program(int code);

// The hook receives the exit code instead of the process ending; it must not
// return (tests throw from it). An empty hook restores the default.
void set_exit_hook(std::function<void(int)> hook);

// Forgets the clean-up and the "already ran" state (tests only).
void reset_lifetime_for_tests();

} // namespace platform
