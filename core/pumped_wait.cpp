/*
 * Blocks the caller through event-processing waits of `amount` milliseconds, repeated once per
 * millisecond in the unit: 3 seconds become 1000 waits of 3.
 */
#include "core/pumped_wait.h"

#include "platform/desktop.h"

#include <cstdint>

namespace core {

void wait_pumping_messages(int amount, int unit) {
    if (amount <= 0) {
        return;
    }
    // Rounded up: 1 to 1000 microseconds wait 1 millisecond, 1001 wait 2.
    if (unit == 1) {
        // The event loop's resolution is a millisecond.
        platform::wait_processing_events((amount + 999) / 1000);
        return;
    }
    static constexpr std::int64_t kWaits[] = {1, 0, 1000, 60000, 3600000, 86400000};
    if (unit < 0 || unit > 5) {
        return;
    }
    for (std::int64_t i = 0; i < kWaits[unit]; ++i) {
        platform::wait_processing_events(amount);
    }
}

} // namespace core
