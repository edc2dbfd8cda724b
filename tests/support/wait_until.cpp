/*
 * Tests the condition between short slices of Qt event processing on the calling thread. The
 * condition comes first, so one that already holds succeeds even with a zero timeout.
 */
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace test_support {

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace test_support
