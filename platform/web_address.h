#pragma once
// The one test of an address the client fetches or hands on.

#include <string_view>

class QUrl;

namespace platform {

// An absolute http or https address with a host.
bool is_web_address(std::string_view address);
bool is_web_url(const QUrl& url);

} // namespace platform
