#include "core/pumped_wait.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

namespace {

// What the wait must do is run the interface's events at all; how many
// ticks fit into it is the machine's business.
TEST(PumpedWait, TimersKeepTickingWhileWaiting) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    core::wait_pumping_messages(200, 0);
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_GE(ticks, 1);
}

// "At once": an event due at once is still waiting when the call returns,
// since no wait ran the event loop.
TEST(PumpedWait, UnknownUnitsAndNothingToWaitReturnAtOnce) {
    const std::pair<int, int> waits[] = {{1000, 9}, {1000, -1}, {0, 2}, {-5, 0}};
    for (const auto& [amount, unit] : waits) {
        bool ran = false;
        QObject guard; // the timer must not outlive the flag it sets
        QTimer::singleShot(0, &guard, [&] { ran = true; });
        core::wait_pumping_messages(amount, unit);
        EXPECT_FALSE(ran) << amount << " " << unit;
    }
}

} // namespace
