#pragma once
// An HTTP server inside the test process on 127.0.0.1 and a free port. It
// answers from a script of (pattern, reply) rules in GBK bytes, can answer
// slowly, stall, cut an answer short or drop the connection, and records
// every request with its raw header lines in order.
//
//   StandInServer server;
//   core::globals().base_url = server.base_url();
//   server.on("m=user&a=login", R"({"b":1,"t":"欢迎"})");
//   server.on_once("m=shop&a=buy", Reply::cut(R"({"b":1})", 3));
//   ... run the client ...
//   EXPECT_EQ(server.last().field("name"), "张三");

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct RecordedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string version;
    std::vector<std::string> header_lines; // raw, in order, without CR LF
    std::string body;                      // bytes as received (UTF-8 for game requests)

    std::string path() const; // target without its query
    // Value of the first header line of that name (any letter case).
    std::optional<std::string> header(std::string_view name) const;
    // The names of the header lines, in order.
    std::vector<std::string> header_names() const;
    // The lines only the server they were meant for may see: cookies and
    // credentials (names in any letter case), in order.
    std::vector<std::string> cookie_and_credential_lines() const;
    // The body as GBK text, as the client built it before sending.
    std::string gbk_body() const;
    // Form fields as a server decodes them: split at "&", percent-decoded,
    // "+" as a blank, UTF-8 to GBK. The first field of that name.
    std::optional<std::string> field(std::string_view name) const;
    std::vector<std::pair<std::string, std::string>> fields() const;
};

// One answer of the script. Bodies are bytes as they go out (GBK for game
// answers: a Chinese literal in a test already is GBK).
struct Reply {
    enum class Mode {
        normal,
        stall, // send the head and `keep` body bytes, then nothing until the server stops
        cut,   // send the head and `keep` body bytes, then close
        close, // close the connection without answering
        drip,  // send the head, then the body a byte at a time, `keep` milliseconds apart
    };
    int status = 200;
    std::string body;
    std::vector<std::string> headers; // extra header lines
    // The Content-Type line's value; none: by the path's extension (a sheet,
    // a picture), else "text/html; charset=gbk"; empty: no such line.
    std::optional<std::string> content_type;
    std::chrono::milliseconds delay{0}; // wait before answering
    Mode mode = Mode::normal;
    std::size_t keep = 0;

    Reply() = default;
    Reply(std::string answer) : body(std::move(answer)) {}
    Reply(const char* answer) : body(answer) {}

    static Reply slow(std::string answer, std::chrono::milliseconds delay);
    static Reply stall(std::string answer, std::size_t keep = 0);
    static Reply cut(std::string answer, std::size_t keep);
    static Reply drip(std::string answer, std::chrono::milliseconds every);
    static Reply dropped();
    static Reply error(int status, std::string answer = {});
};

using Responder = std::function<Reply(const RecordedRequest&)>;

class StandInServer {
public:
    // Listens on 127.0.0.1 at `port`; 0 takes a free one.
    explicit StandInServer(int port = 0);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/": what the client takes as its base URL.
    std::string base_url() const;

    // Rules are tried in the order they were added. A pattern starting with
    // "/" matches a request whose path starts with it; any other pattern
    // matches a request whose GBK body contains it. A rule added with
    // `on_once` answers one request and is then dropped, so successive
    // answers to the same action are scripted as a row of `on_once`.
    void on(std::string pattern, Reply reply);
    void on_once(std::string pattern, Reply reply);
    void on(std::string pattern, Responder responder);
    void on_once(std::string pattern, Responder responder);
    // A game action by its exact "m" and "a" fields, whatever else it carries.
    void on_action(std::string module, std::string action, Reply reply);
    void on_action_once(std::string module, std::string action, Reply reply);
    void on_action(std::string module, std::string action, Responder responder);
    // Requests no rule matched get this (by default a 404 with no body).
    void otherwise(Reply reply);

    std::vector<RecordedRequest> requests() const;
    RecordedRequest last() const; // an empty record when nothing came
    std::size_t request_count() const;
    // Requests that no rule matched.
    std::vector<RecordedRequest> unmatched() const;
    void clear_requests();

    // Blocks until `count` requests have arrived or the time is up.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit);

private:
    using Matcher = std::function<bool(const RecordedRequest&)>;
    struct Rule {
        Matcher matches;
        Responder responder;
        bool once = false;
    };
    void accept_loop();
    void serve(int fd);
    // Joins the connections that have ended, so a long run keeps no threads.
    void reap_finished_connections();
    Reply reply_for(const RecordedRequest& request);
    void add_rule(std::string pattern, Responder responder, bool once);
    void add_action_rule(std::string module, std::string action, Responder responder, bool once);

    int m_listen_fd = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::vector<Rule> m_rules;
    Reply m_otherwise = Reply::error(404);
    std::vector<RecordedRequest> m_requests;
    std::vector<RecordedRequest> m_unmatched;
    std::vector<int> m_open_fds;
    std::vector<std::thread> m_connections;
    std::vector<std::thread::id> m_finished;
    std::thread m_acceptor;
};

// A responder that always gives the same reply.
Responder always(Reply reply);

// The check value a real server would compute from (a, b): the built-in keys
// are shared with the client.
std::string expected_check_value(std::string_view a, std::string_view b);

} // namespace test_support
