#include "platform/http_fallback.h"

#include "platform/cookie_store.h"
#include "platform/curl_header_list.h"
#include "platform/http_client.h"
#include "platform/http_redirects.h"
#include "platform/text_util.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <set>
#include <vector>

namespace platform {
namespace {

constexpr const char* kAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
constexpr int kDefaultTimeoutSeconds = 15;

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == ascii_lower(prefix);
}

std::size_t find_no_case(std::string_view text, std::string_view key, std::size_t from = 0) {
    return ascii_lower(text).find(ascii_lower(key), from);
}

// The text after `left` up to the next `right`, both found in any letter
// case; empty when either is missing.
std::string between_no_case(std::string_view text, std::string_view left, std::string_view right) {
    const auto at = find_no_case(text, left);
    if (at == std::string::npos) {
        return {};
    }
    const auto from = at + left.size();
    const auto end = find_no_case(text, right, from);
    if (end == std::string::npos) {
        return {};
    }
    return std::string(text.substr(from, end - from));
}

// The name of a "name=value" piece, without the blanks around it.
std::string pair_name(std::string_view piece) {
    return ascii_lower(trim_text(piece.substr(0, piece.find('='))));
}

std::string default_request_headers(std::string_view url) {
    std::string headers = "Referer: ";
    headers += url;
    headers += "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: ";
    headers += kAgent;
    headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    return headers;
}

// The domain a cookie is shared under: the host, less a leading "www.".
std::string cookie_domain(std::string_view host) {
    return std::string(starts_with_no_case(host, "www.") ? host.substr(4) : host);
}

struct Transfer {
    std::string body;
    std::string headers; // the last answer's header lines, each ending in "\r\n"
    long long max_bytes = 0;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (static_cast<long long>(transfer->body.size() + bytes) > transfer->max_bytes) {
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    // A status line starts the header block of a new answer (a redirect or
    // an interim answer came first); the blank line ends it.
    if (line.substr(0, 5) == "HTTP/") {
        transfer->headers.clear();
    } else if (line != "\r\n" && line != "\n" && transfer->headers.size() + line.size() <= 1024 * 1024) {
        transfer->headers.append(line);
    }
    return size * count;
}

// The request's header lines: the caller's lines (those with a ":"), the
// `cookies`, and libcurl's own additions switched off where the caller gave
// none, so the lines on the wire are the ones asked for.
std::vector<std::string> request_header_lines(const WinHttpOptions& o, const std::string& cookies) {
    const auto given = o.request_headers.find("\r\n") == std::string::npos
                           ? std::vector<std::string_view>{o.request_headers}
                           : split_text(o.request_headers, "\r\n");
    std::vector<std::string> lines;
    bool has_accept = false;
    bool has_type = false;
    for (const auto line : given) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || trim_text(line.substr(0, colon)).empty()) {
            continue;
        }
        const std::string name(line.substr(0, colon));
        const std::string value(line.substr(colon + 1));
        const std::string key = ascii_lower(trim_text(name));
        has_accept = has_accept || key == "accept";
        has_type = has_type || key == "content-type";
        // libcurl drops a header given as "Name:"; "Name;" sends it empty.
        lines.push_back(trim_text(value).empty() ? name + ";" : name + ":" + value);
    }
    if (!cookies.empty()) {
        lines.push_back("Cookie: " + cookies);
    }
    if (!has_accept) {
        lines.emplace_back("Accept:");
    }
    if (!has_type) {
        lines.emplace_back("Content-Type:");
    }
    lines.emplace_back("Expect:");
    return lines;
}

// Location and cookies named by the answer's header lines.
void read_answer_headers(WinHttpOptions& o) {
    o.received_cookies.clear();
    o.location.clear();
    for (const auto line : split_text(o.response_headers, "\r\n")) {
        if (line.find("Location:") != std::string_view::npos) {
            std::string rest(line);
            rest.erase(find_no_case(rest, "Location:"), 9);
            o.location = trim_text(rest);
        }
        if (line.find("Set-Cookie") != std::string_view::npos) {
            o.received_cookies += trim_text(between_no_case(line, "Set-Cookie:", ";"));
            o.received_cookies += "; ";
        }
    }
}

// Every cookie the answer set, each under its own name, for the host that
// answered (a hop to the first request's server only).
void store_answer_cookies(std::string_view headers, std::string_view host) {
    for (const auto line : split_text(headers, "\r\n")) {
        if (starts_with_no_case(line, "Set-Cookie:")) {
            store_set_cookie(host, trim_text(line.substr(11)));
        }
    }
}

bool path_matches(std::string_view cookie_path, std::string_view path) {
    if (path.substr(0, cookie_path.size()) != cookie_path) {
        return false;
    }
    return path.size() == cookie_path.size() || cookie_path.back() == '/' || path[cookie_path.size()] == '/';
}

} // namespace

std::string http_request_winhttp(std::string_view url, std::string_view method, std::string_view body,
                                 bool* refused) {
    WinHttpOptions options;
    options.url = std::string(url);
    options.method = std::string(method);
    options.body = std::string(body);
    std::string answer = http_request_winhttp(options);
    if (refused != nullptr) {
        *refused = options.refused;
    }
    return answer;
}

std::string http_request_winhttp(WinHttpOptions& o) {
    o.refused = false;
    auto* share = detail::cookie_share(); // also sets libcurl up for the run
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (share == nullptr || !easy) {
        return {};
    }
    CURL* c = easy.get();
    const std::string method = o.method.empty() ? std::string("GET") : ascii_upper(o.method);

    const HttpLimits limits = http_limits();
    long connect_ms = limits.connect_timeout_ms;
    long stall_seconds = std::max(1L, (limits.stall_ms + 999) / 1000);
    if (o.timeout_seconds != -1) {
        const long seconds = o.timeout_seconds >= 1 ? o.timeout_seconds : kDefaultTimeoutSeconds;
        connect_ms = seconds * 1000;
        stall_seconds = seconds;
    }

    if (o.request_headers.empty()) {
        o.request_headers = default_request_headers(o.url);
    }
    // The store's server as named now, for the whole exchange; none when the
    // exchange begins elsewhere, so that no hop of it touches the store.
    std::string server = cookie_server();
    if (!detail::hop_uses_cookie_store({o.url}, server)) {
        server.clear();
    }
    const std::string given = o.cookies;
    // Each hop sends the caller's cookies and, where the store takes part,
    // the store's for that hop's address: a cookie an earlier answer of the
    // chain set goes along, as libcurl's cookie engine sends it on the main
    // path. Another server's hop keeps no Cookie line at all (set_up_hop).
    const auto hop_cookies = [&](const detail::RedirectHop& hop) {
        std::string stored =
            detail::hop_uses_cookie_store(hop, server) ? get_url_cookies(hop.url) : std::string();
        return merge_cookies(stored, given);
    };
    o.cookies = hop_cookies({o.url});

    Transfer transfer;
    transfer.max_bytes = limits.max_answer_bytes;

    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by hand, under the client's one rule.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    const bool get = method == "GET";
    const bool head = method == "HEAD";
    if (get) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (head) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, o.body.data());
        if (method != "POST") {
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.total_seconds);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_answer_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &collect_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    std::unique_ptr<CurlHeaderList> headers;
    // The store's cookies are in the Cookie line; libcurl's cookie engine is not used.
    const auto prepare = [&](const detail::RedirectHop& hop) {
        if (!detail::set_up_hop(c, hop, request_header_lines(o, hop_cookies(hop)), {}, headers)) {
            return false;
        }
        transfer.body.clear();
        return true;
    };
    // Each answer's cookies are filed as it comes, as the main back end's
    // cookie engine does, under the same rule for whose are kept.
    bool last_answer_kept = true;
    const auto answered = [&](const detail::RedirectHop& hop) {
        last_answer_kept = detail::hop_uses_cookie_store(hop, server);
        if (last_answer_kept) {
            const char* at = nullptr;
            curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &at);
            store_answer_cookies(transfer.headers, url_host(at != nullptr ? at : o.url, false));
        }
    };
    const auto outcome = detail::perform_following_redirects(
        c, o.url, !o.no_redirects, !get && !head, !get && !head && !o.body.empty(), prepare, answered);
    o.refused = outcome == detail::RedirectOutcome::refused;
    if (outcome != detail::RedirectOutcome::answered) {
        // A failed, cut or refused transfer: nothing of it is used.
        return {};
    }
    o.response_headers = transfer.headers;
    read_answer_headers(o);
    // The received cookies report the answer as it came; the request's own
    // cookie text takes them in only from the first server.
    if (last_answer_kept) {
        o.cookies = merge_cookies(o.cookies, o.received_cookies);
    }

    if (o.location.empty()) {
        o.location = o.response_headers;
    }
    return std::move(transfer.body);
}

std::string get_url_cookies(std::string_view url, std::string_view name) {
    const std::string host = url_host(url, false);
    if (host.empty()) {
        return {};
    }
    std::string path = url_path(url);
    path = path.substr(0, path.find_first_of("?#"));
    const bool https = starts_with_no_case(trim_text(url), "https://");

    std::vector<StoredCookie> matching;
    for (auto& cookie : stored_cookies()) {
        const bool domain_ok =
            cookie.domain == host || (cookie.include_subdomains && host.size() > cookie.domain.size() &&
                                      host.ends_with("." + cookie.domain));
        if (domain_ok && path_matches(cookie.path, path) && (https || !cookie.secure)) {
            matching.push_back(std::move(cookie));
        }
    }
    // The most specific first, as libcurl itself sends them: longer path,
    // then longer domain, then by name.
    std::sort(matching.begin(), matching.end(), [](const StoredCookie& a, const StoredCookie& b) {
        if (a.path.size() != b.path.size()) {
            return a.path.size() > b.path.size();
        }
        if (a.domain.size() != b.domain.size()) {
            return a.domain.size() > b.domain.size();
        }
        return a.name < b.name;
    });
    if (!name.empty()) {
        const std::string wanted = ascii_lower(trim_text(name));
        for (const auto& cookie : matching) {
            if (ascii_lower(cookie.name) == wanted) {
                return cookie.value;
            }
        }
        return {};
    }
    std::string text;
    for (const auto& cookie : matching) {
        if (!text.empty()) {
            text += "; ";
        }
        text += cookie.name + "=" + cookie.value;
    }
    return text;
}

std::string merge_cookies(std::string& cookies, std::string_view more) {
    const std::string first = trim_text(cookies);
    const std::string second = trim_text(more);
    std::vector<std::string> pieces;
    for (const auto piece : split_text(first, ";")) {
        pieces.emplace_back(piece);
    }
    for (const auto piece : split_text(second, ";")) {
        if (piece.find('=') == std::string_view::npos) {
            continue;
        }
        // A pair replaces every pair of its own name (not a pair whose name
        // merely contains it), else it joins the end.
        const std::string name = pair_name(piece);
        bool replaced = false;
        for (auto& existing : pieces) {
            if (existing.find('=') != std::string::npos && pair_name(existing) == name) {
                existing = std::string(piece);
                replaced = true;
            }
        }
        if (!replaced) {
            pieces.emplace_back(piece);
        }
    }
    std::string rebuilt;
    for (const auto& piece : pieces) {
        const std::string t = trim_text(piece);
        if (t.empty() || t.ends_with("=") || t.ends_with("=deleted")) {
            continue;
        }
        rebuilt += t;
        rebuilt += "; ";
    }
    cookies = trim_text(rebuilt);
    return cookies;
}

int set_url_cookie(std::string_view url, std::string_view name, std::string_view data,
                   std::optional<std::chrono::sys_seconds> expiry) {
    using namespace std::chrono;
    const std::string host = url_host(url, false);
    if (!name.empty()) {
        std::string value(data);
        if (value.empty()) {
            value = "delete";
            expiry = sys_days{year{1999} / January / 1} + hours{1} + minutes{1} + seconds{1};
        }
        if (expiry) {
            value += "; expires=" + cookie_date_text(*expiry);
        }
        value += "; path=/";
        const std::string cookie = std::string(name) + "=" + value;
        store_set_cookie(host, cookie);
        return store_set_cookie(host, cookie + "; domain=" + cookie_domain(host)) ? 1 : 0;
    }
    // Every cookie of the host: each name is deleted once, so a cookie that
    // survives its deletion (stored under another domain) cannot keep the
    // loop going.
    const std::string host_url = "http://" + host;
    std::set<std::string> tried;
    while (true) {
        std::vector<std::string> fresh;
        const std::string listed = get_url_cookies(host_url);
        for (const auto pair : split_text(listed, "; ")) {
            const auto equals = pair.find('=');
            if (equals != std::string_view::npos && equals > 0 &&
                tried.insert(std::string(pair.substr(0, equals))).second) {
                fresh.emplace_back(pair.substr(0, equals));
            }
        }
        if (fresh.empty()) {
            return 1;
        }
        for (const auto& cookie_name : fresh) {
            set_url_cookie(host_url, cookie_name);
        }
    }
}

std::string cookie_date_text(std::chrono::sys_seconds when) {
    using namespace std::chrono;
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    std::string text = kDays[weekday{day}.c_encoding()];
    text += ", " + std::to_string(static_cast<unsigned>(date.day()));
    text += std::string("-") + kMonths[static_cast<unsigned>(date.month()) - 1];
    text += "-" + std::to_string(static_cast<int>(date.year()));
    text += " " + std::to_string(time.hours().count());
    text += ":" + std::to_string(time.minutes().count());
    text += ":" + std::to_string(time.seconds().count());
    text += " GMT";
    return text;
}

} // namespace platform
