#pragma once
// The run's one cookie store. Both HTTP back ends use it: the main one lets
// libcurl's cookie engine read and fill it; the synchronous fallback reads it
// and writes what its answers set through the calls below. It lives only as
// long as the run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct StoredCookie {
    std::string domain; // lower-case, without a leading "."
    bool include_subdomains = false;
    std::string path = "/";
    bool secure = false;
    bool http_only = false;
    std::int64_t expires = 0; // seconds since 1970; 0: until the end of the run
    std::string name;
    std::string value;
};

// The cookies that have not expired, in the store's order.
std::vector<StoredCookie> stored_cookies();

// Adds the cookie, or replaces the one of the same name, domain and path. A
// cookie whose expiry has passed removes that one. False when the cookie
// cannot be stored (an empty name or domain, a tab or line break in a field).
bool store_cookie(const StoredCookie& cookie);

// Stores the cookie of one "Set-Cookie" header value ("name=value; expires=
// ...; path=...; domain=...; max-age=...; secure; httponly") as an answer
// from `host` sets it. Without a domain attribute the cookie belongs to the
// host alone; a domain that does not cover the host is refused, as is an
// unnamed cookie. Without a path the path is "/".
bool store_set_cookie(std::string_view host, std::string_view set_cookie);

// Forgets every cookie.
void clear_cookie_store();

namespace detail {
// The libcurl share handle (a CURLSH*) that holds the store; never freed,
// because workers abandoned at the end of the run may still hold it.
void* cookie_share();
} // namespace detail

} // namespace platform
