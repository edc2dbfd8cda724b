#include "core/pumped_wait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(PumpedWait, TimersKeepTickingWhileWaiting) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    core::wait_pumping_messages(200, 0);
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_GE(ticks, 3);
}

TEST(PumpedWait, UnknownUnitsAndNothingToWaitReturnAtOnce) {
    QElapsedTimer clock;
    clock.start();
    core::wait_pumping_messages(1000, 9);
    core::wait_pumping_messages(0, 2);
    core::wait_pumping_messages(-5, 0);
    EXPECT_LT(clock.elapsed(), 500);
}

} // namespace
