#pragma once

namespace core {

// Returns after the time given while the interface keeps processing events
// (timers and clicks run meanwhile). Units: 0 milliseconds, 1 microseconds,
// 2 seconds, 3 minutes, 4 hours, 5 days; any other unit waits nothing.
void wait_pumping_messages(int amount, int unit);

} // namespace core
