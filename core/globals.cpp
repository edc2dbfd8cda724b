#include "core/globals.h"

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
}

void set_base_url(std::string url) {
    if (!url.empty() && url.back() != '/') {
        url.push_back('/');
    }
    globals().base_url = std::move(url);
}

} // namespace core
