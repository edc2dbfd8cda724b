#include "core/globals.h"

#include "platform/cookie_store.h"

#include <utility>

namespace core {
namespace {
CoreGlobals g_globals;
}

CoreGlobals& globals() {
    return g_globals;
}

void reset_globals() {
    g_globals = CoreGlobals{};
    platform::set_cookie_server({});
}

void set_base_url(std::string url) {
    if (!url.empty() && url.back() != '/') {
        url.push_back('/');
    }
    // The game server's cookies go to it alone, not to the other servers a
    // help page or an update names.
    platform::set_cookie_server(url);
    globals().base_url = std::move(url);
}

} // namespace core
