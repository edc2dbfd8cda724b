#pragma once
// The one test of an address the client fetches or hands on.

#include <string_view>

namespace platform {

// An absolute http or https address with a host.
bool is_web_address(std::string_view address);

} // namespace platform
