#include "platform/http_client.h"

#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/cookie_store.h"
#include "platform/curl_header_list.h"
#include "platform/http_fallback.h"
#include "platform/http_redirects.h"
#include "platform/text_util.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

std::atomic<bool> use_winhttp{false};

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

std::mutex& limits_mutex() {
    static std::mutex m;
    return m;
}

HttpLimits& limits_storage() {
    static HttpLimits limits;
    return limits;
}

bool contains_no_case(std::string_view text, std::string_view key) {
    return ascii_lower(text).find(ascii_lower(key)) != std::string::npos;
}

std::string without_spaces(std::string_view text) {
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
    return out;
}

// Where the host starts: after the scheme, or at the first character.
std::size_t host_start(std::string_view url) {
    const auto http = url.find("http://");
    const auto https = url.find("https://");
    if (http == std::string_view::npos && https == std::string_view::npos) {
        return 0;
    }
    if (https == std::string_view::npos || (http != std::string_view::npos && http < https)) {
        return http + 7;
    }
    return https + 8;
}

bool is_https(std::string_view url) {
    const auto https = url.find("https://");
    return https != std::string_view::npos && host_start(url) == https + 8;
}

// Each line of an answer's header text, in order.
template <typename Visit> void for_each_header_line(std::string_view headers, Visit visit) {
    std::size_t start = 0;
    while (start < headers.size()) {
        auto end = headers.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = headers.size();
        }
        visit(headers.substr(start, end - start));
        start = end + 2;
    }
}

// The cookies this answer sets, as "name=value" pairs joined by "; ".
std::string cookies_from_headers(std::string_view headers) {
    std::string collected;
    if (headers.find("Set-Cookie:") == std::string_view::npos) {
        return collected;
    }
    for_each_header_line(headers, [&collected](std::string_view line) {
        if (line.find("Set-Cookie") == std::string_view::npos || text_between(line, "=", ";").empty()) {
            return;
        }
        if (!collected.empty()) {
            collected += "; ";
        }
        collected += trim_text(text_between(line, "Set-Cookie:", ";"));
    });
    return collected;
}

// The value of the last header line of that name (any letter case) in one
// answer's header text; empty when there is none.
std::string header_value(std::string_view headers, std::string_view name) {
    std::string value;
    for_each_header_line(headers, [&value, name](std::string_view line) {
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && ascii_lower(trim_text(line.substr(0, colon))) == name) {
            value = trim_text(line.substr(colon + 1));
        }
    });
    return value;
}

} // namespace

// What the worker and the waiting side share. The worker holds it through a
// shared pointer, so a worker whose caller stopped waiting still owns valid
// state until it ends.
struct WorkerState {
    HttpRequestOptions options;
    HttpLimits limits;
    std::string cookie_server;
    bool want_received_cookies = false;
    FetchRules rules;

    std::atomic<bool> abandoned{false};
    // Worker thread only: when a byte last moved, and the longest pause allowed.
    std::chrono::steady_clock::time_point last_activity;
    std::chrono::milliseconds stall_limit{0};
    curl_off_t last_moved = 0;

    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;
    QEventLoop* loop = nullptr; // the wait to end, while someone waits
    // A fetch that does not wait: its answer is handed to this on the
    // interface thread. Set before the worker starts, read only there.
    std::function<void(HttpAnswer)> done;
    std::shared_ptr<HttpBudget> budget;
    std::size_t charged = 0; // of the budget, under its lock
    CURL* easy = nullptr;    // worker thread only, while it runs

    bool ok = false;
    bool refused = false;     // a redirect the client does not follow ended it
    bool kept_first = false;  // ended on purpose once the bytes wanted had come
    std::string out_of_reach; // the address a request was not sent to, by the page's network
    std::string body;
    std::string headers;
    std::string received_cookies;
    std::string final_url;
    std::string connected_address;
    bool one_origin = true;
};

class HttpBudget : public std::enable_shared_from_this<HttpBudget> {
public:
    explicit HttpBudget(std::size_t bound) : m_bound(bound) {}

    void start(WorkerState* state) {
        std::lock_guard lock(m_mutex);
        m_reading.push_back(state);
    }
    // Worker thread: false when the fetch was dropped while it waited.
    bool take(WorkerState& state, std::size_t bytes) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return state.abandoned.load() || may_take(state, bytes); });
        if (state.abandoned.load()) {
            return false;
        }
        m_used += bytes;
        state.charged += bytes;
        return true;
    }
    // Worker thread, at its end: what it read stays charged to its answer.
    std::shared_ptr<void> finish(WorkerState& state, bool answered) {
        std::lock_guard lock(m_mutex);
        m_reading.erase(std::remove(m_reading.begin(), m_reading.end(), &state), m_reading.end());
        const std::size_t charged = std::exchange(state.charged, 0);
        if (!answered) {
            m_used -= charged;
            m_changed.notify_all();
            return nullptr;
        }
        m_held += charged;
        m_changed.notify_all();
        return std::shared_ptr<void>(
            nullptr, [self = shared_from_this(), charged](void*) { self->give_back(charged); });
    }
    void wake() { m_changed.notify_all(); }

private:
    bool may_take(const WorkerState& state, std::size_t bytes) const {
        if (m_used + bytes <= m_bound) {
            return true;
        }
        if (m_held > 0) {
            return false;
        }
        for (const WorkerState* other : m_reading) {
            if (other != &state && (other->charged > state.charged ||
                                    (other->charged == state.charged && std::less<>()(other, &state)))) {
                return false;
            }
        }
        return true;
    }
    void give_back(std::size_t bytes) {
        std::lock_guard lock(m_mutex);
        m_used -= bytes;
        m_held -= bytes;
        m_changed.notify_all();
    }

    std::size_t m_bound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<const WorkerState*> m_reading;
    std::size_t m_used = 0; // read by fetches, and held in answers
    std::size_t m_held = 0; // held in answers not yet let go
};

std::shared_ptr<HttpBudget> make_http_budget(std::size_t bytes) {
    return std::make_shared<HttpBudget>(bytes);
}

namespace {

// An answer of a megabyte or more gets a block the allocator maps for it
// alone, so freeing it, on whatever thread, gives its pages back. In a
// worker thread's arena it stayed: glibc shrinks a thread's arena only when
// its free top passes the trim threshold, which freeing the first large
// answer raises to twice that answer's size, and malloc_trim leaves that
// top alone (a page of six 17 MB pictures left 16 MB in each of three to
// five arenas). A request of 32 MiB is always mapped, as the running
// threshold never passes that (mallopt(3)); what of it is never written
// costs address space only. M_ARENA_MAX or M_MMAP_THRESHOLD would do the
// same by changing every allocation of the client.
constexpr std::size_t kOwnBlockFrom = 1 << 20;
constexpr std::size_t kAlwaysMappedBytes = 32 << 20;

std::size_t capacity_for(std::size_t bytes) {
    return bytes >= kOwnBlockFrom ? std::max(bytes, kAlwaysMappedBytes) : bytes;
}

// Room for `more` bytes, grown as the string grows itself, into a block of
// its own once large.
void make_room(std::string& body, std::size_t more) {
    if (body.size() + more > body.capacity()) {
        body.reserve(capacity_for(std::max(body.size() + more, 2 * body.capacity())));
    }
}

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<WorkerState*>(user);
    const size_t bytes = size * count;
    // Sized once from the answer's length, so a large answer is not copied
    // as it grows; under a budget, what it is sized to is its share.
    std::size_t sized = 0;
    if (state->body.empty() && state->easy != nullptr) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(state->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0) {
            long long most = state->limits.max_answer_bytes;
            if (state->options.keep_first_bytes > 0) {
                most = std::min(most, state->options.keep_first_bytes);
            }
            sized = static_cast<std::size_t>(std::min<long long>(length, most));
        }
    }
    const std::size_t holding = std::max(sized, state->body.size() + bytes);
    if (state->budget && holding > state->charged && !state->budget->take(*state, holding - state->charged)) {
        return 0; // dropped while it waited
    }
    if (sized > 0) {
        state->body.reserve(capacity_for(sized));
    }
    const long long wanted = state->options.keep_first_bytes;
    if (wanted > 0 && static_cast<long long>(state->body.size() + bytes) >= wanted) {
        make_room(state->body, static_cast<size_t>(wanted) - state->body.size());
        state->body.append(data, static_cast<size_t>(wanted) - state->body.size());
        state->kept_first = true;
        return 0; // the rest is not read
    }
    if (static_cast<long long>(state->body.size() + bytes) > state->limits.max_answer_bytes) {
        return 0; // too large: the transfer fails
    }
    make_room(state->body, bytes);
    state->body.append(data, bytes);
    state->last_activity = std::chrono::steady_clock::now();
    return bytes;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<WorkerState*>(user);
    const std::string_view line(data, size * count);
    // A redirect or an interim answer starts a new header block: keep the last.
    if (line.substr(0, 5) == "HTTP/") {
        state->headers.clear();
    }
    if (state->headers.size() + line.size() <= 1024 * 1024) {
        state->headers.append(line);
    }
    state->last_activity = std::chrono::steady_clock::now();
    return size * count;
}

// Ends the transfer when the caller stopped waiting, or when nothing moved
// (no byte sent or received) for longer than the stall limit.
int check_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* state = static_cast<WorkerState*>(user);
    if (state->abandoned.load()) {
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (received + sent != state->last_moved) {
        state->last_moved = received + sent;
        state->last_activity = now;
    }
    return now - state->last_activity > state->stall_limit ? 1 : 0;
}

// Called once the connection for a request is made (or reused), before the
// request is sent: the address judged is the one connected, whenever and
// however its name was looked up, on every redirect.
int check_connected(void* user, char* primary_ip, char*, int primary_port, int) {
    auto* state = static_cast<WorkerState*>(user);
    const FetchRules& rules = state->rules;
    const std::string_view address = primary_ip != nullptr ? primary_ip : "";
    const std::optional<AddressSpace> space =
        rules.place ? rules.place(address, primary_port) : address_space(address);
    if (!rules.page_space || (space && may_reach(*rules.page_space, *space))) {
        return CURL_PREREQFUNC_OK;
    }
    state->out_of_reach = address.empty() ? std::string("an unknown address") : std::string(address);
    return CURL_PREREQFUNC_ABORT;
}

// Header lines of the request in their fixed order. Every line libcurl would
// add by itself is either given here or switched off with an empty value.
std::vector<std::string> request_header_lines(const HttpRequestOptions& o, bool post) {
    std::vector<std::string> lines;
    std::string h = o.extra_headers;
    std::size_t start = 0;
    while (start < h.size()) {
        auto end = h.find("\r\n", start);
        if (end == std::string::npos) {
            end = h.size();
        }
        if (end > start) {
            lines.emplace_back(h.substr(start, end - start));
        }
        start = end + 2;
    }
    if (!contains_no_case(h, "Accept: ")) {
        lines.emplace_back(kAcceptLine);
    }
    if (!contains_no_case(h, "Referer: ")) {
        lines.emplace_back("Referer: " + o.url);
    }
    if (!contains_no_case(h, "Accept-Language: ")) {
        lines.emplace_back("Accept-Language: zh-cn");
    }
    if (post && !o.body.empty()) {
        if (!contains_no_case(h, "Content-Type: ")) {
            lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
        }
        lines.emplace_back("Content-Length: " + std::to_string(o.body.size()));
    } else if (post) {
        // An empty POST carries neither line.
        lines.emplace_back("Content-Type:");
        lines.emplace_back("Content-Length:");
    }
    lines.emplace_back(std::string("User-Agent: ") + kAgent);
    if (!trim_text(o.cookies).empty()) {
        lines.emplace_back("Cookie: " + o.cookies);
    }
    lines.emplace_back("Expect:");
    return lines;
}

// The header lines are our own, so libcurl's following would send the POST's
// Content-Type and Content-Length lines with the GET that a 301, 302 or 303
// turns it into, and the next server would wait for a body that never comes.
// Each hop sends the first request's lines in their order; a hop that became
// a GET leaves out the two body lines. What goes to another server is the
// redirect rule's to decide.
bool prepare_hop(WorkerState& state, CURL* c, bool post, const detail::RedirectHop& hop,
                 const detail::HopCredentials& credentials, std::unique_ptr<CurlHeaderList>& headers) {
    if (!detail::set_up_hop(c, hop, request_header_lines(state.options, post && hop.keeps_body), credentials,
                            headers)) {
        return false;
    }
    state.body.clear();
    state.last_moved = 0;
    state.last_activity = std::chrono::steady_clock::now();
    return true;
}

void perform(WorkerState& state) {
    const HttpRequestOptions& o = state.options;
    const std::string method = ascii_upper(o.method);
    const bool post = method == "POST";
    if (!method.empty() && method != "GET" && !post) {
        return;
    }
    auto* share = static_cast<CURLSH*>(detail::cookie_share());
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) {
        use_winhttp = true;
        return;
    }
    use_winhttp = false;
    CURL* c = easy.get();
    state.easy = c;

    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by hand: see prepare_hop.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A direct connection unless a proxy is given: the environment's proxy
    // settings do not apply, as for a direct session.
    const std::string proxy = without_spaces(o.proxy);
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.empty() ? "" : o.proxy.c_str());
    // Each hop sets the store and the credentials that go with it.
    detail::HopCredentials credentials;
    if (!without_spaces(o.user_name).empty()) {
        credentials.user_name = o.user_name;
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (!without_spaces(o.password).empty()) {
        credentials.password = o.password;
    }
    // The store takes part unless the caller brings its own cookies only,
    // and only in an exchange that begins on the store's server. Elsewhere
    // libcurl's cookie engine stays off, so another server's cookies reach
    // nobody, not even a later hop of the same exchange.
    if (share != nullptr && state.rules.cookies && (trim_text(o.cookies).empty() || o.store_cookies) &&
        detail::hop_uses_cookie_store({o.url}, state.cookie_server)) {
        credentials.cookie_share = share;
        credentials.cookie_server = state.cookie_server;
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    }
    if (post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, o.body.data());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    state.stall_limit = o.timeout_seconds > 0 ? std::chrono::milliseconds(o.timeout_seconds * 1000L)
                                              : std::chrono::milliseconds(state.limits.stall_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, state.limits.connect_timeout_ms);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, state.limits.total_seconds);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state.limits.max_answer_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &collect_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &check_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
    if (state.rules.page_space) {
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &check_connected);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &state);
    }

    std::unique_ptr<CurlHeaderList> headers;
    const std::string first_origin = detail::url_origin(o.url);
    const auto outcome = detail::perform_following_redirects(
        c, o.url, true, post, post && !o.body.empty(), [&](const detail::RedirectHop& hop) {
            state.final_url = hop.url;
            state.one_origin = state.one_origin && detail::url_origin(hop.url) == first_origin;
            return prepare_hop(state, c, post, hop, credentials, headers);
        });
    char* address = nullptr;
    curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &address);
    state.connected_address = address != nullptr ? address : "";
    if (!state.out_of_reach.empty()) {
        // The address came from a page: only its origin, cut short, goes out.
        const std::string origin = detail::url_origin(state.final_url);
        std::fprintf(stderr,
                     "quarvel: http: %.200s not fetched: its address %.64s is on a more private network "
                     "than its page's\n",
                     origin.empty() ? "an address without a host" : origin.c_str(),
                     state.out_of_reach.c_str());
    }
    if (outcome != detail::RedirectOutcome::answered && !state.kept_first) {
        // A failed, cut or refused transfer: nothing of it is used.
        state.refused = outcome == detail::RedirectOutcome::refused;
        state.body.clear();
        return;
    }
    if (state.want_received_cookies) {
        state.received_cookies = cookies_from_headers(state.headers);
    }
    state.ok = true;
}

HttpAnswer answer_of(WorkerState& state, std::shared_ptr<void> charge) {
    return {std::move(state.body), std::move(charge), header_value(state.headers, "content-type"),
            std::move(state.final_url), state.one_origin};
}

void run_worker(const std::shared_ptr<WorkerState>& state) {
    try {
        perform(*state);
    } catch (...) {
        state->ok = false; // out of memory while collecting the answer
    }
    state->easy = nullptr;
    std::shared_ptr<void> charge;
    if (state->budget) {
        charge = state->budget->finish(*state, state->ok && !state->abandoned.load());
    }
    std::lock_guard lock(state->mutex);
    state->finished = true;
    if (state->loop != nullptr) {
        QMetaObject::invokeMethod(state->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    if (state->done) {
        // Checked on the interface thread, where a fetch is dropped: one
        // dropped before this runs hears nothing.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [state, charge = std::move(charge)]() mutable {
                    if (!state->abandoned.load()) {
                        std::function<void(HttpAnswer)> done = std::move(state->done);
                        done(state->ok ? answer_of(*state, std::move(charge)) : HttpAnswer{});
                    }
                },
                Qt::QueuedConnection);
        }
    }
    state->finished_cv.notify_all();
}

class WorkerFetch final : public HttpFetch {
public:
    explicit WorkerFetch(std::shared_ptr<WorkerState> state) : m_state(std::move(state)) {}
    ~WorkerFetch() override {
        m_state->abandoned = true;
        if (m_state->budget) {
            m_state->budget->wake(); // it may wait for its share
        }
    }

private:
    std::shared_ptr<WorkerState> m_state;
};

// The fallback back end waits where it runs: its answer is handed on from
// the event loop all the same, so callers see one behaviour.
class FallbackFetch final : public HttpFetch {
public:
    FallbackFetch() : m_alive(std::make_shared<bool>(true)) {}
    ~FallbackFetch() override { *m_alive = false; }
    std::shared_ptr<bool> alive() const { return m_alive; }

private:
    std::shared_ptr<bool> m_alive;
};

bool can_process_events() {
    const auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

HttpLimits http_limits() {
    std::lock_guard lock(limits_mutex());
    return limits_storage();
}

void set_http_limits(const HttpLimits& limits) {
    std::lock_guard lock(limits_mutex());
    limits_storage() = limits;
}

std::string http_request(std::string_view url, std::string_view method, std::string_view body,
                         bool* refused) {
    // Both back ends send the same UTF-8 bytes, so the server decodes the
    // body alike whichever path carried it.
    const std::string utf8_body = gbk_to_utf8(body);
    if (!use_winhttp) {
        HttpRequestOptions options;
        options.url = std::string(url);
        options.method = std::string(method);
        options.body = utf8_body;
        options.refused = refused;
        std::string answer = http_request_wininet(options);
        if (!use_winhttp) {
            return answer;
        }
        // The main path could not open its session: this same request goes
        // through the fallback, and so does every later one.
    }
    return http_request_winhttp(url, method, utf8_body, refused);
}

std::string http_request_at_most(std::string_view url, std::size_t max_bytes) {
    if (max_bytes == 0) {
        return {};
    }
    if (use_winhttp) {
        std::string answer = http_request(url);
        answer.resize(std::min(answer.size(), max_bytes));
        return answer;
    }
    HttpRequestOptions options;
    options.url = std::string(url);
    options.keep_first_bytes = static_cast<long long>(max_bytes);
    return http_request_wininet(options);
}

std::unique_ptr<HttpFetch> http_fetch(std::string_view url, std::size_t max_bytes,
                                      std::function<void(HttpAnswer)> done,
                                      std::shared_ptr<HttpBudget> budget, FetchRules rules) {
    if (rules.page_space == AddressSpace::local) {
        rules.page_space.reset(); // a page of this machine may reach any address
    }
    if (use_winhttp && (!rules.cookies || rules.page_space)) {
        // The fallback keeps the store to its server but neither rule: such a
        // fetch fails rather than go without them.
        std::fprintf(stderr,
                     "quarvel: http: %.200s not fetched: the fallback back end cannot keep its rules\n",
                     detail::url_origin(url).c_str());
        auto fetch = std::make_unique<FallbackFetch>();
        QTimer::singleShot(0, QCoreApplication::instance(), [alive = fetch->alive(), done = std::move(done)] {
            if (*alive) {
                done(HttpAnswer{});
            }
        });
        return fetch;
    }
    if (use_winhttp) {
        auto fetch = std::make_unique<FallbackFetch>();
        QTimer::singleShot(
            0, QCoreApplication::instance(),
            [alive = fetch->alive(), address = std::string(url), max_bytes, done = std::move(done)] {
                if (*alive) {
                    std::string answer =
                        max_bytes > 0 ? http_request_at_most(address, max_bytes) : http_request(address);
                    if (*alive) {
                        // Its redirects are not seen here: it counts as leaving the origin.
                        done(HttpAnswer{std::move(answer), nullptr, {}, address, false});
                    }
                }
            });
        return fetch;
    }
    auto state = std::make_shared<WorkerState>();
    state->options.url = std::string(url);
    state->options.keep_first_bytes = static_cast<long long>(max_bytes);
    state->limits = http_limits();
    state->cookie_server = cookie_server();
    state->rules = std::move(rules);
    state->done = std::move(done);
    state->budget = std::move(budget);
    if (state->budget) {
        state->budget->start(state.get());
    }
    try {
        std::thread([state] { run_worker(state); }).detach();
    } catch (...) {
        // No thread: the fetch fails as a request would, from the event loop.
        if (state->budget) {
            state->budget->finish(*state, false);
        }
        QTimer::singleShot(0, QCoreApplication::instance(), [state] {
            if (!state->abandoned.load()) {
                std::exchange(state->done, {})(HttpAnswer{});
            }
        });
    }
    return std::make_unique<WorkerFetch>(state);
}

std::string http_request_wininet(const HttpRequestOptions& options) {
    if (options.refused != nullptr) {
        *options.refused = false;
    }
    auto state = std::make_shared<WorkerState>();
    state->options = options;
    state->options.received_cookies = nullptr;
    state->options.response_headers = nullptr;
    state->options.refused = nullptr;
    state->options.final_url = nullptr;
    state->options.connected_address = nullptr;
    state->want_received_cookies = options.received_cookies != nullptr;
    state->limits = http_limits();
    // As named now: a request made during the wait may name another server.
    state->cookie_server = cookie_server();

    try {
        std::thread([state] { run_worker(state); }).detach();
    } catch (...) {
        return {}; // no thread: the request fails
    }

    if (options.plain_wait || !can_process_events()) {
        std::unique_lock lock(state->mutex);
        state->finished_cv.wait(lock, [&] { return state->finished; });
    } else {
        QEventLoop loop;
        bool wait = false;
        {
            std::lock_guard lock(state->mutex);
            if (!state->finished) {
                state->loop = &loop;
                wait = true;
            }
        }
        if (wait) {
            loop.exec();
            std::lock_guard lock(state->mutex);
            state->loop = nullptr;
        }
    }

    std::lock_guard lock(state->mutex);
    if (!state->finished) {
        // The wait was ended from outside (the program is closing): the
        // worker stops at its next progress check and nothing of it is used.
        state->abandoned = true;
        return {};
    }
    if (options.refused != nullptr) {
        *options.refused = state->refused;
    }
    if (!state->ok) {
        return {};
    }
    if (options.response_headers != nullptr) {
        *options.response_headers = state->headers;
    }
    if (options.received_cookies != nullptr) {
        *options.received_cookies = state->received_cookies;
    }
    if (options.final_url != nullptr) {
        *options.final_url = state->final_url;
    }
    if (options.connected_address != nullptr) {
        *options.connected_address = state->connected_address;
    }
    return std::move(state->body);
}

std::string url_host(std::string_view url, bool keep_port) {
    const auto start = host_start(url);
    auto host =
        url.substr(start, url.find('/', start) == std::string_view::npos ? std::string_view::npos
                                                                         : url.find('/', start) - start);
    if (!keep_port) {
        host = host.substr(0, host.find(':'));
    }
    return ascii_lower(host);
}

std::string url_path(std::string_view url) {
    const std::string host = url_host(url, false);
    // Look for the host after the scheme only: a host such as "h" would
    // otherwise be found inside "http://".
    const auto start = host_start(url);
    const auto at = ascii_lower(url.substr(start)).find(host);
    if (at == std::string::npos) {
        return "/";
    }
    const auto slash = url.find('/', start + at);
    if (slash == std::string_view::npos) {
        return "/";
    }
    return std::string(url.substr(slash));
}

int url_port(std::string_view url) {
    const std::string host = url_host(url, true);
    const auto colon = host.find(':');
    if (colon == std::string::npos) {
        return is_https(url) ? 443 : 80;
    }
    int port = 0;
    const char* first = host.data() + colon + 1;
    const char* last = host.data() + host.size();
    const auto result = std::from_chars(first, last, port);
    if (result.ec != std::errc{} || port <= 0 || port > 65535) {
        return is_https(url) ? 443 : 80;
    }
    return port;
}

std::string text_between(std::string_view text, std::string_view left, std::string_view right) {
    if (left.empty() && right.empty()) {
        return {};
    }
    std::size_t from = 0;
    if (!left.empty()) {
        const auto at = text.find(left);
        if (at == std::string_view::npos) {
            return {};
        }
        from = at + left.size();
    }
    if (right.empty()) {
        return std::string(text.substr(from));
    }
    const auto end = text.find(right, from);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(from, end - from));
}

} // namespace platform
