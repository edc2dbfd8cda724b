#pragma once
// Short network limits while a test talks to its stand-in server, so a dead
// or stalled server fails fast; the main back end and an empty cookie store
// that serves no server until the test names one.
// The limits in force before come back when it goes.

#include "platform/http_client.h"

namespace test_support {

class QuickHttp {
public:
    explicit QuickHttp(long stall_ms);
    ~QuickHttp();
    QuickHttp(const QuickHttp&) = delete;
    QuickHttp& operator=(const QuickHttp&) = delete;

private:
    platform::HttpLimits m_saved;
};

} // namespace test_support
