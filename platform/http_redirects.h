#pragma once
// Redirects, followed by hand for both HTTP back ends, so one rule decides
// where a request may go on. A 301, 302 or 303 turns a request with a body
// into a GET without it and may lead anywhere; a 307 or 308 sends the same
// method and body again, and that body (a form with the session key, a
// password) goes only back to the origin it was sent to: such a redirect to
// another scheme, host or port ends the exchange as failed, with a line on
// stderr that says why.

#include <functional>
#include <string>
#include <string_view>

namespace platform::detail {

// One request of a redirected exchange, as the back end is to send it.
struct RedirectHop {
    std::string url;
    bool keeps_body = true;  // the first request's method and body; else a GET
    bool same_origin = true; // scheme, host and port of the first request
};

enum class RedirectOutcome {
    answered, // the last answer is not a redirect that is followed
    failed,   // a transfer failed, `prepare` gave up, or there were too many redirects
    refused,  // a redirect would have sent the body to another origin
};

// Sends the exchange on `easy` (a CURL handle with every option set but what
// a hop changes) and, when `follow`, follows up to five redirects; a sixth
// fails the exchange. `prepare` runs before each request, the first one
// included, and sets its url and what else the hop changes; false ends the
// exchange as failed. `sends_body`: the request is not a GET or HEAD, so a
// 301, 302 or 303 makes it a GET; `has_body`: it carries body bytes, which a
// 307 or 308 would send again.
RedirectOutcome perform_following_redirects(void* easy, std::string_view url, bool follow, bool sends_body,
                                            bool has_body,
                                            const std::function<bool(const RedirectHop&)>& prepare);

// "scheme://host:port" of an absolute url, lower-cased, with the scheme's
// default port filled in; empty when the url names no host.
std::string url_origin(std::string_view url);

} // namespace platform::detail
