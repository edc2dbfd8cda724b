#include "tests/support/quick_http.h"

#include "platform/cookie_store.h"

namespace test_support {

QuickHttp::QuickHttp(long stall_ms) : m_saved(platform::http_limits()) {
    platform::HttpLimits quick;
    quick.connect_timeout_ms = 2000;
    quick.stall_ms = stall_ms;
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
