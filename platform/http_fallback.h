#pragma once
// The fallback back end of `http_request`: once the main path could not
// open its session, every request runs here, synchronously on the calling
// thread, with its own fixed header set. It keeps the run's cookie store in
// step by hand, on the store's server only (cookie_store.h): each request of
// the exchange sends the stored cookies with the caller's, and the cookies
// the server's answers set (a redirect's too) are stored under their own
// names. Any other server, asked first or met on a redirect, gets none and
// leaves none in the store (http_redirects.h).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct WinHttpOptions {
    std::string url;
    std::string method; // upper-cased; empty means "GET"
    std::string body;   // bytes as given; not sent with a GET
    // In: cookies to send. Out: the stored, given and received cookies
    // merged; stored and received ones only when the url's server is the
    // store's and the answer came from it.
    std::string cookies;
    // Out: each cookie the answer set as "name=value; ", whichever server
    // gave the answer.
    std::string received_cookies;
    // Header lines separated by "\r\n"; when empty, the default set is used
    // and written back here.
    std::string request_headers;
    // Out: the redirect target of the answer, else the whole header text.
    std::string location;
    bool no_redirects = false;
    // -1: the client's usual limits; 1 or more: this many seconds; else 15.
    // Connecting and any pause in the transfer are bound by it.
    int timeout_seconds = 0;
    // Out: the answer's header lines as one text.
    std::string response_headers;
    // Out: whether the client itself ended the exchange, refusing a redirect
    // that would carry the body to another origin (http_redirects.h).
    bool refused = false;
};

// The answer body, or empty bytes on any failure. No events are processed
// while it waits.
std::string http_request_winhttp(WinHttpOptions& options);
// The same for a url, method and body; `refused`, when given, says whether
// the exchange ended on a redirect it would not follow.
std::string http_request_winhttp(std::string_view url, std::string_view method = {},
                                 std::string_view body = {}, bool* refused = nullptr);

// The cookies the store would send to the url (its host, path and scheme)
// as "name=value" pairs joined by "; "; with a name (any letter case), the
// value of that cookie alone. Empty when there is none.
std::string get_url_cookies(std::string_view url, std::string_view name = {});

// Merges the "name=value" pairs of `more` into `cookies` (";"-separated,
// with or without a blank): a pair replaces the one of the same name, else
// it is added. Pairs with an empty value or the value "deleted" are dropped.
// The result ("a=1; b=3;") is also written back into `cookies`.
std::string merge_cookies(std::string& cookies, std::string_view more);

// Stores the cookie `name` for the url's host twice: for the host alone and
// for its domain (the host without a leading "www."). Without data the
// cookie is deleted (data "delete", expired in 1999). With an empty name,
// every cookie the store gives for the host is deleted. Nonzero on success.
int set_url_cookie(std::string_view url, std::string_view name, std::string_view data = {},
                   std::optional<std::chrono::sys_seconds> expiry = std::nullopt);

// "Wed, 21-May-2025 7:5:9 GMT": the calendar fields of `when` as given (no
// zone conversion), without leading zeros.
std::string cookie_date_text(std::chrono::sys_seconds when);

} // namespace platform
