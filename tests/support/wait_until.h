#pragma once
// Runs the event loop until a condition holds, for tests whose outcome
// arrives through timers or replies.

#include <functional>

namespace test_support {

// True once `done` holds; false when `timeout_ms` passed first.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 3000);

} // namespace test_support
