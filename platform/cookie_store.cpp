/*
 * Keeps cookies in a libcurl share and gives the program calls to list, add and clear them. Each
 * call makes a short-lived easy handle attached to that share, so the cookies outlast the handle.
 * Cookies go in and come out as tab-separated text lines, which one pair of helpers writes and
 * parses. A Set-Cookie header is first turned into a StoredCookie and then takes the same way in
 * as a cookie given directly. The server's url is separate state under its own mutex, and nothing
 * here checks cookies against it.
 */
#include "platform/cookie_store.h"
#include "platform/text_util.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// The share keeps the cookies; each caller's easy handle locks it through
// these mutexes, so workers and the interface thread may use it at once.
class CookieShare {
public:
    // The lock callbacks and their user data are set before cookies are shared. If libcurl gives
    // no share, the handle stays null and store_handle() returns an empty handle.
    CookieShare() : m_share(curl_share_init()) {
        if (m_share != nullptr) {
            curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CookieShare::lock);
            curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CookieShare::unlock);
            curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
            curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
    }
    CookieShare(const CookieShare&) = delete;
    CookieShare& operator=(const CookieShare&) = delete;
    CURLSH* handle() const { return m_share; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieShare*>(self)->mutex_for(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CookieShare*>(self)->mutex_for(data).unlock();
    }
    // One mutex per kind of shared data, so locks on different kinds don't block each other. The
    // modulo keeps the index inside the array.
    std::mutex& mutex_for(curl_lock_data data) {
        return m_mutexes[static_cast<std::size_t>(data) % m_mutexes.size()];
    }
    CURLSH* m_share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_mutexes;
};

CURLSH* share_handle() {
    // The static's initialiser runs once even when threads race to it, so libcurl's global setup
    // is done before the share or an easy handle is made here.
    static CookieShare* share = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return new CookieShare;
    }();
    return share->handle();
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// An easy handle attached to the store, for reading and changing it.
EasyHandle store_handle() {
    CURLSH* share = share_handle();
    EasyHandle easy(curl_easy_init(), curl_easy_cleanup);
    if (share == nullptr || !easy) {
        return EasyHandle(nullptr, curl_easy_cleanup);
    }
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    return easy;
}

std::mutex& server_mutex() {
    static std::mutex m;
    return m;
}

// Read or change this only while holding server_mutex().
std::string& server_storage() {
    static std::string server;
    return server;
}

// A tab would shift the fields after it and a line break would end the listing line early.
bool fits_a_line(std::string_view field) {
    return field.find_first_of("\t\r\n") == std::string_view::npos;
}

// One line of the store's listing:
// [#HttpOnly_]domain TAB subdomains TAB path TAB secure TAB expires TAB name TAB value
bool parse_listing_line(std::string_view line, StoredCookie& cookie) {
    // The mark is joined to the domain, so it must come off before the split.
    // "#HttpOnly_.example.com TAB TRUE TAB / TAB FALSE TAB 0 TAB id TAB 7" gives domain
    // "example.com", subdomains on, http_only on and no expiry.
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.substr(0, kHttpOnly.size()) == kHttpOnly) {
        cookie.http_only = true;
        line.remove_prefix(kHttpOnly.size());
    }
    const auto fields = split_text(line, "\t");
    // Six fields reach up to the name; a missing seventh reads as an empty value.
    if (fields.size() < 6) {
        return false;
    }
    std::string_view domain = fields[0];
    if (!domain.empty() && domain.front() == '.') {
        domain.remove_prefix(1);
    }
    cookie.domain = ascii_lower(domain);
    cookie.include_subdomains = fields[1] == "TRUE";
    cookie.path = std::string(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    // Text that is no number leaves expires at 0, a cookie kept until the end of the run.
    std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), cookie.expires);
    cookie.name = std::string(fields[5]);
    cookie.value = fields.size() > 6 ? std::string(fields[6]) : std::string();
    return true;
}

// The reverse of parse_listing_line(): the leading dot it strips is put back when subdomains are
// included.
std::string listing_line(const StoredCookie& c) {
    std::string line;
    if (c.http_only) {
        line += "#HttpOnly_";
    }
    if (c.include_subdomains) {
        line += '.';
    }
    line += c.domain;
    line += c.include_subdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += c.path;
    line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(c.expires);
    line += '\t';
    line += c.name;
    line += '\t';
    line += c.value;
    return line;
}

bool domain_covers(std::string_view domain, std::string_view host) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
           host[host.size() - domain.size() - 1] == '.';
}

} // namespace

namespace detail {
void* cookie_share() {
    return share_handle();
}
} // namespace detail

std::vector<StoredCookie> stored_cookies() {
    std::vector<StoredCookie> cookies;
    const auto easy = store_handle();
    if (!easy) {
        return cookies;
    }
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return cookies;
    }
    // A deleted cookie stays listed, expired, until the store next changes.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        StoredCookie cookie;
        if (item->data != nullptr && parse_listing_line(item->data, cookie) &&
            (cookie.expires == 0 || cookie.expires > now)) {
            cookies.push_back(std::move(cookie));
        }
    }
    // The caller of getinfo owns the list. The cookies hold their own copies of its text, so it
    // can go now.
    curl_slist_free_all(list);
    return cookies;
}

bool store_cookie(const StoredCookie& cookie) {
    // A line starting with "#" would be taken for a comment or for the HttpOnly mark, not for a
    // domain.
    if (cookie.name.empty() || cookie.domain.empty() || cookie.domain.front() == '#' || cookie.path.empty()) {
        return false;
    }
    for (const std::string* field : {&cookie.domain, &cookie.path, &cookie.name, &cookie.value}) {
        if (!fits_a_line(*field)) {
            return false;
        }
    }
    const auto easy = store_handle();
    if (!easy) {
        return false;
    }
    StoredCookie stored = cookie;
    stored.domain = ascii_lower(cookie.domain);
    return curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, listing_line(stored).c_str()) == CURLE_OK;
}

bool store_set_cookie(std::string_view host, std::string_view set_cookie) {
    const auto parts = split_text(set_cookie, ";");
    const std::string_view pair = parts.front();
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    StoredCookie cookie;
    cookie.name = trim_text(pair.substr(0, equals), " \t");
    cookie.value = trim_text(pair.substr(equals + 1), " \t");
    cookie.domain = ascii_lower(host);

    std::optional<std::int64_t> max_age;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string attribute = trim_text(parts[i], " \t");
        const auto eq = attribute.find('=');
        // Without an "=", eq is npos and the whole attribute becomes the key, which is how a bare
        // "secure" is recognised.
        const std::string key = ascii_lower(trim_text(std::string_view(attribute).substr(0, eq), " \t"));
        const std::string value =
            eq == std::string::npos ? std::string() : trim_text(attribute.substr(eq + 1), " \t");
        if (key == "expires") {
            const auto when = curl_getdate(value.c_str(), nullptr);
            if (when != -1) {
                // 0 would read as "until the end of the run".
                cookie.expires = when > 0 ? static_cast<std::int64_t>(when) : 1;
            }
        } else if (key == "max-age") {
            std::int64_t seconds = 0;
            // The number must fill the whole value: "60" counts, "60s" is ignored.
            const auto result = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (result.ec == std::errc{} && result.ptr == value.data() + value.size()) {
                max_age = seconds;
            }
        } else if (key == "path") {
            if (!value.empty() && value.front() == '/') {
                cookie.path = value;
            }
        } else if (key == "domain") {
            std::string_view domain = value;
            if (!domain.empty() && domain.front() == '.') {
                domain.remove_prefix(1);
            }
            if (domain.empty()) {
                continue;
            }
            const std::string wanted = ascii_lower(domain);
            // The cookie's domain starts as the lower-cased host, so a host can widen a cookie to
            // a parent domain but not to an unrelated one.
            if (!domain_covers(wanted, cookie.domain)) {
                return false;
            }
            cookie.domain = wanted;
            cookie.include_subdomains = true;
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "httponly") {
            cookie.http_only = true;
        }
    }
    // Applied after the loop so that max-age wins over expires in whichever order they came. Zero
    // or less becomes 1, a moment long past, so "max-age=0" removes the stored cookie.
    if (max_age) {
        cookie.expires = *max_age <= 0 ? 1 : static_cast<std::int64_t>(std::time(nullptr)) + *max_age;
    }
    return store_cookie(cookie);
}

void set_cookie_server(std::string_view url) {
    std::lock_guard lock(server_mutex());
    server_storage() = std::string(url);
}

// Returns a copy made under the lock, so a later change of server can't affect it.
std::string cookie_server() {
    std::lock_guard lock(server_mutex());
    return server_storage();
}

void clear_cookie_store() {
    const auto easy = store_handle();
    if (easy) {
        // "ALL" is libcurl's command to erase all cookies; the named server stays as it was.
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
    }
}

} // namespace platform
