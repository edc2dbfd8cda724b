/*
 * Answers HTTP requests on a loopback socket from a script of rules. One thread accepts
 * connections and gives each its own thread, which reads a single request, records it, takes the
 * first matching rule and sends that rule's reply, delayed or broken off as the reply asks. Rules,
 * recorded requests, open descriptors and thread lists share one mutex, and one condition variable
 * signals both a new request and the stop. A rule has to be in place before its request arrives,
 * because matching happens once, on arrival. Destruction ends the accepting thread first and then
 * joins the connections it started.
 */
#include "tests/support/stand_in_server.h"

#include "core/chat_poll.h"
#include "core/check_value.h"
#include "platform/codepage.h"
#include "platform/text_util.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace test_support {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

// What a form-decoding server makes of one name or value.
std::string form_decode(std::string_view text) {
    // Blanks are restored before the percent decoding, so an encoded plus survives: "a+b%2Bc"
    // becomes "a b+c". In the other order both would turn into blanks.
    std::string plus_as_blank(text);
    std::replace(plus_as_blank.begin(), plus_as_blank.end(), '+', ' ');
    return core::percent_decode(plus_as_blank);
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A peer that has hung up would otherwise raise SIGPIPE and end the whole test process;
        // with the flag the send just fails. A send may take only part of the bytes, so the loop
        // goes on with the remainder.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// What a web server says a file of this path is: the box hands a sheet to
// its page only when it is served as one.
std::string content_type_of(std::string_view path) {
    // The caller passes the path without its query, so "/a/Main.CSS?v=2" is still recognised by
    // its ending as a style sheet.
    const std::string lower = platform::ascii_lower(path);
    const struct {
        const char* extension;
        const char* type;
    } known[] = {{".css", "text/css"},    {".png", "image/png"}, {".jpg", "image/jpeg"},
                 {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".bmp", "image/bmp"}};
    for (const auto& each : known) {
        if (lower.ends_with(each.extension)) {
            return each.type;
        }
    }
    return "text/html; charset=gbk";
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Reads one request; false when the peer sent nothing usable.
bool read_request(int fd, RecordedRequest& request) {
    // The blank line that ends the head may arrive split over several reads, so the search runs
    // over all data gathered so far. A closed connection, the receive time limit set in
    // accept_loop and a head beyond kMaxHead all end in false, and such a request is neither
    // recorded nor answered.
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead) {
            return false;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string head = data.substr(0, head_end);
    // The last read may already have brought part of the body, so what follows the blank line is
    // kept as its beginning.
    std::string rest = data.substr(head_end + 4);

    std::size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        auto end = head.find("\r\n", start);
        if (end == std::string::npos) {
            end = head.size();
        }
        const std::string line = head.substr(start, end - start);
        // Steps over the CR LF. After the last line this puts start beyond head.size(), which ends
        // the loop.
        start = end + 2;
        if (first) {
            // The first and last blanks delimit the target: "GET /a?b=1 HTTP/1.1" gives "GET",
            // "/a?b=1" and "HTTP/1.1". A line with fewer than two blanks is refused.
            const auto sp1 = line.find(' ');
            const auto sp2 = line.rfind(' ');
            if (sp1 == std::string::npos || sp2 == sp1) {
                return false;
            }
            request.method = line.substr(0, sp1);
            request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            request.version = line.substr(sp2 + 1);
            first = false;
        } else {
            request.header_lines.push_back(line);
        }
    }
    // Without a Content-Length, or with one that doesn't start with a number, the length stays 0
    // and the body is empty.
    std::size_t length = 0;
    if (const auto value = request.header("Content-Length")) {
        length = std::strtoul(value->c_str(), nullptr, 10);
    }
    if (length > kMaxBody) {
        return false;
    }
    while (rest.size() < length) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        rest.append(buffer, static_cast<std::size_t>(got));
    }
    // One connection carries one request, so bytes beyond the announced length are dropped.
    request.body = rest.substr(0, length);
    return true;
}

} // namespace

std::string RecordedRequest::path() const {
    return target.substr(0, target.find('?'));
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    const std::string wanted = platform::ascii_lower(name);
    for (const auto& line : header_lines) {
        const auto colon = line.find(':');
        // Lines without a colon are passed over. Blanks and tabs around name and value don't
        // count, so "Host:  a " yields "a".
        if (colon != std::string::npos &&
            platform::ascii_lower(platform::trim_text(line.substr(0, colon), " \t")) == wanted) {
            return platform::trim_text(line.substr(colon + 1), " \t");
        }
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::cookie_and_credential_lines() const {
    std::vector<std::string> lines;
    for (const auto& line : header_lines) {
        const std::string name =
            platform::ascii_lower(platform::trim_text(line.substr(0, line.find(':')), " \t"));
        if (name == "cookie" || name == "authorization") {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> RecordedRequest::header_names() const {
    std::vector<std::string> names;
    for (const auto& line : header_lines) {
        names.push_back(line.substr(0, line.find(':')));
    }
    return names;
}

// Only the character set changes here; percent escapes stay as sent. A pattern given to on() is
// therefore compared with the still encoded form text, while field() sees decoded values.
std::string RecordedRequest::gbk_body() const {
    return platform::utf8_to_gbk(body);
}

// Splits before decoding, so an encoded "&" or "=" stays inside its value. Empty pieces are kept:
// "a=1&&b" gives ("a", "1"), ("", "") and ("b", ""). An empty body gives no fields at all.
std::vector<std::pair<std::string, std::string>> RecordedRequest::fields() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= body.size() && !body.empty()) {
        auto end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string_view pair = std::string_view(body).substr(start, end - start);
        const auto eq = pair.find('=');
        const auto name = pair.substr(0, eq);
        const auto value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        out.emplace_back(platform::utf8_to_gbk(form_decode(name)), platform::utf8_to_gbk(form_decode(value)));
        start = end + 1;
    }
    return out;
}

std::optional<std::string> RecordedRequest::field(std::string_view name) const {
    for (auto& [key, value] : fields()) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

Reply Reply::slow(std::string answer, std::chrono::milliseconds delay) {
    Reply r(std::move(answer));
    r.delay = delay;
    return r;
}

Reply Reply::stall(std::string answer, std::size_t keep) {
    Reply r(std::move(answer));
    r.mode = Mode::stall;
    r.keep = keep;
    return r;
}

Reply Reply::cut(std::string answer, std::size_t keep) {
    Reply r(std::move(answer));
    r.mode = Mode::cut;
    r.keep = keep;
    return r;
}

Reply Reply::drip(std::string answer, std::chrono::milliseconds every) {
    Reply r(std::move(answer));
    r.mode = Mode::drip;
    // In this mode keep holds the pause between bytes in milliseconds, not a number of bytes.
    r.keep = static_cast<std::size_t>(every.count());
    return r;
}

Reply Reply::dropped() {
    Reply r;
    r.mode = Mode::close;
    return r;
}

Reply Reply::error(int status, std::string answer) {
    Reply r(std::move(answer));
    r.status = status;
    return r;
}

// Throws when the socket can't be opened, bound or listened on. The destructor doesn't run for a
// constructor that throws, so the descriptor is closed here before the second throw.
StandInServer::StandInServer(int port) {
    m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen_fd < 0) {
        throw std::runtime_error("stand-in server: no socket");
    }
    const int yes = 1;
    ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen_fd, 64) != 0) {
        ::close(m_listen_fd);
        throw std::runtime_error("stand-in server: cannot listen");
    }
    // With port 0 the system picks the port at bind, so the real number has to be read back before
    // base_url() can name it.
    socklen_t size = sizeof address;
    ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, since the loop uses the listening descriptor at once. A client may connect
    // even before the thread runs, because the system queues connections from listen() on.
    m_acceptor = std::thread([this] { accept_loop(); });
}

StandInServer::~StandInServer() {
    {
        // The flag and the shutdowns share one lock with accept_loop, so a connection is either in
        // m_open_fds and woken here, or its acceptor sees the flag and closes it.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Wakes connections that stall or read.
        for (const int fd : m_open_fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    m_changed.notify_all();
    // Once the acceptor has ended, no connection thread can be added, so the list taken below is
    // complete. The joins happen without the lock because serve() needs it to finish.
    m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& t : connections) {
        t.join();
    }
    ::close(m_listen_fd);
}

std::string StandInServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void StandInServer::add_rule(std::string pattern, Responder responder, bool once) {
    Matcher matches = [pattern = std::move(pattern)](const RecordedRequest& request) {
        if (!pattern.empty() && pattern[0] == '/') {
            return request.path().rfind(pattern, 0) == 0;
        }
        // The pattern may sit anywhere in the body, so "a=buy" also matches "a=buyer"; on_action()
        // compares whole field values instead.
        return request.gbk_body().find(pattern) != std::string::npos;
    };
    std::lock_guard lock(m_mutex);
    m_rules.push_back({std::move(matches), std::move(responder), once});
}

void StandInServer::add_action_rule(std::string module, std::string action, Responder responder, bool once) {
    Matcher matches = [module = std::move(module),
                       action = std::move(action)](const RecordedRequest& request) {
        // Both fields are looked up in the decoded form body, not in the query, and their order
        // doesn't matter. A request lacking either one doesn't match.
        return request.field("m") == module && request.field("a") == action;
    };
    std::lock_guard lock(m_mutex);
    m_rules.push_back({std::move(matches), std::move(responder), once});
}

void StandInServer::on_action(std::string module, std::string action, Reply reply) {
    add_action_rule(std::move(module), std::move(action), always(std::move(reply)), false);
}

void StandInServer::on_action_once(std::string module, std::string action, Reply reply) {
    add_action_rule(std::move(module), std::move(action), always(std::move(reply)), true);
}

void StandInServer::on_action(std::string module, std::string action, Responder responder) {
    add_action_rule(std::move(module), std::move(action), std::move(responder), false);
}

Responder always(Reply reply) {
    return [reply = std::move(reply)](const RecordedRequest&) { return reply; };
}

void StandInServer::on(std::string pattern, Reply reply) {
    add_rule(std::move(pattern), always(std::move(reply)), false);
}

void StandInServer::on_once(std::string pattern, Reply reply) {
    add_rule(std::move(pattern), always(std::move(reply)), true);
}

void StandInServer::on(std::string pattern, Responder responder) {
    add_rule(std::move(pattern), std::move(responder), false);
}

void StandInServer::on_once(std::string pattern, Responder responder) {
    add_rule(std::move(pattern), std::move(responder), true);
}

void StandInServer::otherwise(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_otherwise = std::move(reply);
}

std::vector<RecordedRequest> StandInServer::requests() const {
    // Returns a copy, so a test can walk it while connection threads go on recording.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

RecordedRequest StandInServer::last() const {
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

std::size_t StandInServer::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::vector<RecordedRequest> StandInServer::unmatched() const {
    std::lock_guard lock(m_mutex);
    return m_unmatched;
}

void StandInServer::clear_requests() {
    // Rules stay as they are, and request_count() and wait_for_requests() count from zero again.
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_unmatched.clear();
}

bool StandInServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // The condition also holds for requests that came before the call, so a quick client can't be
    // missed. False means the time ran out first.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

void StandInServer::accept_loop() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        // The condition variable can't wake a poll, so the wait is cut into 20 ms slices to look
        // at m_stopping again.
        pollfd p{m_listen_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Called before the lock is taken, because it locks the same mutex, which can't be locked
        // twice by one thread.
        reap_finished_connections();
        // A client that connects but sends nothing holds its thread in a read for at most five
        // seconds.
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::lock_guard lock(m_mutex);
        // The stop may have come since the check at the top of the loop. A descriptor added now
        // would miss the destructor's shutdowns.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        // Descriptor and thread are entered under one lock. serve() needs that lock before it
        // reports its end, so a thread's id can't reach m_finished before the thread is in
        // m_connections.
        m_open_fds.push_back(fd);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

Reply StandInServer::reply_for(const RecordedRequest& request) {
    Responder responder;
    {
        // Finding a rule, dropping a one-time rule and recording the request form one step, so two
        // connections arriving together can't both use the same one-time rule. Recording precedes
        // the answer: a client that has its reply finds the request already in requests().
        std::lock_guard lock(m_mutex);
        for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
            if (it->matches(request)) {
                responder = it->responder;
                if (it->once) {
                    m_rules.erase(it);
                }
                break;
            }
        }
        m_requests.push_back(request);
        if (!responder) {
            m_unmatched.push_back(request);
        }
    }
    m_changed.notify_all();
    if (!responder) {
        std::lock_guard lock(m_mutex);
        return m_otherwise;
    }
    // Runs on a copy and without the lock, so a responder may call the server's own methods, for
    // example to add a rule, and a slow one doesn't hold up other connections.
    return responder(request);
}

void StandInServer::serve(int fd) {
    RecordedRequest request;
    if (read_request(fd, request)) {
        const Reply reply = reply_for(request);
        bool go_on = true;
        // The wait ends early when the server stops, and then nothing is sent. A drip reply skips
        // this delay, while a dropped one waits and then closes.
        if (reply.delay.count() > 0 && reply.mode != Reply::Mode::drip) {
            std::unique_lock lock(m_mutex);
            go_on = !m_changed.wait_for(lock, reply.delay, [&] { return m_stopping; });
        }
        if (go_on && reply.mode != Reply::Mode::close) {
            std::string head =
                "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
            const std::string type = reply.content_type.value_or(content_type_of(request.path()));
            if (!type.empty()) {
                head += "Content-Type: " + type + "\r\n";
            }
            // Announces the full body even when less will be sent, which lets the client notice
            // the loss. Reply::cut with the 7-byte body {"b":1} and keep 3 announces 7, sends 3
            // bytes and closes.
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            head += "Connection: close\r\n";
            for (const auto& line : reply.headers) {
                head += line + "\r\n";
            }
            head += "\r\n";
            if (reply.mode == Reply::Mode::drip) {
                bool sent = send_all(fd, head);
                for (std::size_t i = 0; sent && i < reply.body.size(); ++i) {
                    sent = send_all(fd, std::string_view(reply.body).substr(i, 1));
                    // The lock is held only for the pause, not while sending. A pause follows the
                    // last byte too, so 10 bytes at 50 ms keep the connection open for about 500
                    // ms.
                    std::unique_lock lock(m_mutex);
                    sent = sent && !m_changed.wait_for(lock, std::chrono::milliseconds(reply.keep),
                                                       [&] { return m_stopping; });
                }
                // Head and body have gone out already, so the ordinary sending below must not run.
                go_on = false;
            }
            const bool partial = reply.mode == Reply::Mode::stall || reply.mode == Reply::Mode::cut;
            // A keep larger than the body is harmless, as substr stops at the end and the whole
            // body goes out.
            const std::string_view body =
                partial ? std::string_view(reply.body).substr(0, reply.keep) : std::string_view(reply.body);
            if (go_on && send_all(fd, head) && send_all(fd, body) && reply.mode == Reply::Mode::stall) {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopping; });
            }
        }
    }
    std::lock_guard lock(m_mutex);
    // Taken off the list before closing, under the lock: the system may reuse the number at once,
    // and the destructor would then shut down an unrelated descriptor.
    m_open_fds.erase(std::remove(m_open_fds.begin(), m_open_fds.end(), fd), m_open_fds.end());
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // The thread can't join itself, so it leaves its id for reap_finished_connections() to find.
    m_finished.push_back(std::this_thread::get_id());
}

void StandInServer::reap_finished_connections() {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (std::find(m_finished.begin(), m_finished.end(), it->get_id()) != m_finished.end()) {
                // Threads are moved out under the lock and joined after it. Each has already
                // reported its end, so the joins are short. Connections that end after the last
                // accept are left to the destructor.
                ended.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
        m_finished.clear();
    }
    for (auto& connection : ended) {
        connection.join();
    }
}

std::string expected_check_value(std::string_view a, std::string_view b) {
    // Uses the core routine itself, so a match shows that the right inputs went in, not that the
    // calculation is right.
    return core::make_check_value(a, b, core::default_check_value_keys());
}

} // namespace test_support
