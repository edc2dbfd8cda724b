#pragma once
// Redirects, followed by hand for both HTTP back ends, so one rule decides
// where a request may go on and what it takes along. A 301, 302 or 303
// turns a request with a body into a GET without it and may lead anywhere;
// a 307 or 308 sends the same method and body again, and that body (a form
// with the session key, a password) goes only back to the server it was
// sent to: its origin, or the same host moving from http to https. Such a
// redirect elsewhere ends the exchange as failed, with a line on stderr that
// says why. Credentials, too, go only to that server. The run's cookie store
// takes part only on the server it serves (cookie_store.h), and only while
// the exchange stays on its first server.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class CurlHeaderList;
}

namespace platform::detail {

// One request of a redirected exchange, as the back end is to send it.
struct RedirectHop {
    std::string url;
    bool keeps_body = true;  // the first request's method and body; else a GET
    bool same_server = true; // the first request's server (see `same_server`)
};

// Whether `target` is the server of `first` (the exchange's first url): the
// same origin, or the same host moving from http to https (from port 80 to
// 443, or on the same port), so that a form goes on to the same server
// over a safer channel.
bool same_server(std::string_view first, std::string_view target);

// What a request brings that belongs to its server alone, besides its
// header lines.
struct HopCredentials {
    void* cookie_share = nullptr; // the cookie store, when the request uses it
    std::string cookie_server;    // the server it serves, as named when the exchange began
    std::string user_name;        // libcurl's own authentication, when given
    std::string password;
};

// Whether one of the first request's header lines goes with `hop`: to
// another server no line named Cookie or Authorization (in any letter case)
// does.
bool hop_keeps_header_line(const RedirectHop& hop, std::string_view line);

// Whether the run's cookie store takes part in `hop`, both ways: it gives
// the hop its cookies, and keeps the cookies the hop's answer sets, only
// when the hop reaches `cookie_server` (the store's server, see
// `same_server`) on the first request's server. Both back ends ask it of
// the first request too, and leave the store out of an exchange that begins
// elsewhere. Any other server, another port of the same host too, neither
// gets the store's cookies nor leaves its own there, whether it is asked
// first, on the way or at the end: the store files cookies by host, not
// port, so they would go out to the store's server.
bool hop_uses_cookie_store(const RedirectHop& hop, std::string_view cookie_server);

// Sets `easy` up for `hop`, the same way for both back ends: its url, a GET
// when the hop keeps no body, the `lines` the hop keeps (held in `headers`
// until the next hop), and the cookie store and credentials only to the
// first request's server. False when a line could not be added.
bool set_up_hop(void* easy, const RedirectHop& hop, const std::vector<std::string>& lines,
                const HopCredentials& credentials, std::unique_ptr<CurlHeaderList>& headers);

enum class RedirectOutcome {
    answered, // the last answer is not a redirect that is followed
    failed,   // a transfer failed, `prepare` gave up, or there were too many redirects
    refused,  // a redirect would have sent the body to another origin
};

// Sends the exchange on `easy` (a CURL handle with every option set but what
// a hop changes) and, when `follow`, follows up to five redirects; a sixth
// fails the exchange. `prepare` runs before each request, the first one
// included, and sets its url and what else the hop changes; false ends the
// exchange as failed. `answered`, when given, runs after each answer has
// come, with the hop it answers, before a redirect is followed. `sends_body`:
// the request is not a GET or HEAD, so a 301, 302 or 303 makes it a GET;
// `has_body`: it carries body bytes, which a 307 or 308 would send again.
RedirectOutcome perform_following_redirects(void* easy, std::string_view url, bool follow, bool sends_body,
                                            bool has_body,
                                            const std::function<bool(const RedirectHop&)>& prepare,
                                            const std::function<void(const RedirectHop&)>& answered = {});

// "scheme://host:port" of a url, lower-cased, with the scheme's default
// port filled in; a url without a scheme is http, as libcurl takes it.
// Empty when the url names no host.
std::string url_origin(std::string_view url);

} // namespace platform::detail
