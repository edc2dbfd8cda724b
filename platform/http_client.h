#pragma once
// Every exchange with a server: one request on a worker thread while the
// interface thread keeps processing events (timers and clicks run during the
// wait). Failures never raise: they give empty bytes and the caller decides.
// Only a redirect the client refuses (http_redirects.h) is also reported
// here, with a line on stderr.

#include "platform/address_space.h"
#include "platform/cookie_store.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Set once the main back end could not start a session; from then on every
// request takes the synchronous fallback path (http_fallback.h).
extern std::atomic<bool> use_winhttp;

// The whole options of the main back end. The game's callers give only url,
// method and body. An output is filled only when its pointer is given, and
// only on success.
struct HttpRequestOptions {
    std::string url;
    std::string method;  // GET (also when empty) or POST, any letter case
    std::string body;    // sent as it is
    std::string cookies; // sent as a "Cookie: " line; turns the cookie store off unless store_cookies
    // Out: name=value pairs the answer set, joined by "; ", whichever server
    // gave it (the store keeps only the first server's: http_redirects.h).
    std::string* received_cookies = nullptr;
    std::string proxy;
    int timeout_seconds = 0;   // longest stretch without progress; 0 means the configured limit
    bool plain_wait = false;   // wait without processing events
    std::string extra_headers; // lines each ending in "\r\n"
    std::string user_name;
    std::string password;
    std::string* response_headers = nullptr; // out: the answer's raw header text
    bool store_cookies = false;
    // Out: whether the client itself ended the exchange, refusing a redirect
    // that would carry the body to another origin (http_redirects.h).
    bool* refused = nullptr;
    // Above 0: the answer's first this many bytes are enough; the transfer
    // ends when they have come, and they are the answer.
    long long keep_first_bytes = 0;
    // Out: the url the last request went to, after any redirects, and the
    // address its answer came from (numeric, as connected).
    std::string* final_url = nullptr;
    std::string* connected_address = nullptr;
};

// The limits every request runs under, so a dead or stalled server cannot
// hold the client. Tests shorten them.
struct HttpLimits {
    long connect_timeout_ms = 15000;
    long stall_ms = 30000;    // nothing moved for this long ends the request
    long total_seconds = 300; // no request runs longer
    long long max_answer_bytes = 64LL * 1024 * 1024;
};

HttpLimits http_limits();
void set_http_limits(const HttpLimits& limits);

// GET or POST; the GBK body is sent as UTF-8. The answer bytes as received,
// or empty bytes on any failure (no connection, time-out, HTTP transfer
// error, an answer cut short, a redirect refused). `refused`, when given,
// tells whether the failure was that refusal.
std::string http_request(std::string_view url, std::string_view method = {}, std::string_view body = {},
                         bool* refused = nullptr);

// A GET whose answer is read no further than its first `max_bytes` bytes
// (a style sheet, as far as the page can use it).
std::string http_request_at_most(std::string_view url, std::size_t max_bytes);
// What several fetches may hold together, from their first byte until
// their caller lets the answers go: a transfer that would pass it waits,
// reading its server no further, unless it holds the most of those still
// reading and no answer is held, so one always goes on and at most one
// answer passes the bound at a time.
class HttpBudget;
std::shared_ptr<HttpBudget> make_http_budget(std::size_t bytes);

// A fetch's answer (empty on any failure, as above), and its share of a
// budget, given back when the last copy of `charge` is dropped.
struct HttpAnswer {
    std::string bytes;
    std::shared_ptr<void> charge;
    std::string content_type; // the last answer's Content-Type value; empty when it gave none
    std::string final_url;    // where the last request went, after any redirects
    bool one_origin = true;   // every request went to the first one's origin
};

// Where a fetch may go and what it takes along.
struct FetchRules {
    // The run's cookie store takes part, on its server alone
    // (http_redirects.h); without it no cookie goes out and none an answer
    // sets is kept.
    bool cookies = true;
    // The network of the page the fetch is for: no request of the fetch,
    // the first or a redirect's, is sent to an address in a more private
    // one, judged on the address connected after the name was looked up.
    // None: any address.
    std::optional<AddressSpace> page_space;
    // Where an address connected lies; empty: `address_space`. Only a test
    // gives one, to place a stand-in server of 127.0.0.1 on the public
    // network by its port.
    std::function<std::optional<AddressSpace>(std::string_view address, int port)> place;
};

// A GET that does not wait: the answer (its first `max_bytes` bytes at
// most when that is above 0) is handed to `done` on the interface thread,
// unless the fetch was dropped first. Dropping it ends the transfer at its
// next progress check, so a stalled or dripping server holds nothing once
// its caller has given up. Several run side by side, each under its `rules`.
class HttpFetch {
public:
    virtual ~HttpFetch() = default;
};
std::unique_ptr<HttpFetch> http_fetch(std::string_view url, std::size_t max_bytes,
                                      std::function<void(HttpAnswer answer)> done,
                                      std::shared_ptr<HttpBudget> budget = nullptr, FetchRules rules = {});

// The main back end with all its options; the body is sent as given.
std::string http_request_wininet(const HttpRequestOptions& options);

// The host after "http://" or "https://" up to the next "/", lower-cased,
// without its ":port" unless keep_port.
std::string url_host(std::string_view url, bool keep_port);
// From the first "/" after the host to the end (query included), or "/".
std::string url_path(std::string_view url);
// The port after the host's ":", else 80 (443 for https).
int url_port(std::string_view url);
// The text between the first `left` and the next `right` (either may be
// empty); empty when a delimiter is missing.
std::string text_between(std::string_view text, std::string_view left, std::string_view right);

} // namespace platform
