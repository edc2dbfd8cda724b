#include "tests/support/quick_http.h"

#include "platform/cookie_store.h"
#include "platform/slow_build.h"

namespace test_support {

// A loaded machine running the sanitizers' build may leave a transfer without
// progress several times as long as the limit a test means.
QuickHttp::QuickHttp(long stall_ms) : m_saved(platform::http_limits()) {
    platform::HttpLimits quick;
    quick.connect_timeout_ms = 2000L * platform::kSlowdown;
    quick.stall_ms = stall_ms * platform::kSlowdown;
    quick.total_seconds = 20;
    platform::set_http_limits(quick);
    platform::use_winhttp = false;
    platform::clear_cookie_store();
    platform::set_cookie_server({});
}

QuickHttp::~QuickHttp() {
    platform::use_winhttp = false;
    platform::clear_cookie_store();
    platform::set_cookie_server({});
    platform::set_http_limits(m_saved);
}

} // namespace test_support
