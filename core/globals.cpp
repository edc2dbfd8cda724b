#include "core/globals.h"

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

} // namespace core
