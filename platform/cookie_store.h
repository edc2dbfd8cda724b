#pragma once
// The run's one cookie store. Both HTTP back ends use it: the main one lets
// libcurl's cookie engine read and fill it; the synchronous fallback reads it
// and writes what its answers set through the calls below. It holds the
// cookies of one server, the one named to it, and lives only as long as the
// run.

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

// Names the one server the store serves, by a url of it (its scheme, host
// and port count; a url without a scheme is http). Only requests to that
// server send the store's cookies or leave theirs in it (http_redirects.h),
// in both back ends; every other server, another port of the same host
// included, neither gets nor sets them. Until a server is named, none does.
// Naming another server keeps the cookies stored so far.
void set_cookie_server(std::string_view url);
// The url last named; empty when none is.
std::string cookie_server();

namespace detail {
// The libcurl share handle (a CURLSH*) that holds the store; never freed,
// because workers abandoned at the end of the run may still hold it.
void* cookie_share();
} // namespace detail

} // namespace platform
