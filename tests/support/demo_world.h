#pragma once
// The demo world: game answers kept as files (tools/demo_world/*.json),
// served by the stand-in server to tests and to the demo server program.
//
// A file holds one rule, an object:
//   "m", "a"      the game action it answers (exact "m" and "a" fields);
//   "path"        instead of an action: a request path ("/gx.php"), answered
//                 with the raw text of "text";
//   "new_session" true: the action opens a session (a new token, kept with
//                 the request's "username" as the session's account);
//   "answer"      the answer, or
//   "cases"       a list of {"when": {field: value}, "answer": ...}; the
//                 first case whose fields all match answers. A value "*"
//                 matches any present field, a list matches any of its
//                 texts; "@account" is the account of the request's
//                 session, "@name" a value kept for that account.
//   "keep"        (beside "answer", or in a case) {name: field}: the
//                 request's field is kept under that name for the account
//                 of the session, for later answers and later sessions;
//   "say"         (likewise) a field whose text is said in the world chat
//                 by the account's "role";
//   "news"        true: the chat lines said since the request's "date" go
//                 into the answer's "talk" ahead of its own entries (the
//                 array runs newest first), and the new cursor becomes its
//                 "date"; an answer with no entry has no "talk";
//   "chatter"     {"every": N, "lines": [{"name": ..., "say": ...}]}: the
//                 first request of the rule and every Nth after it has the
//                 next line said by its speaker.
// A file may instead hold only {"defaults": {name: text}}: what a kept
// name reads for an account that kept nothing under it.
// In answers and "when" values "{{token}}" stands for the session token,
// "{{server}}" for the address the request reached ("http://host:port/")
// and "{{name}}" for a kept value. Files are UTF-8 (or GBK when they are not
// valid UTF-8); answers go out in GBK. The world keeps only the session
// accounts, the kept values and the last chat lines; it decides nothing.

#include "tests/support/stand_in_server.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class DemoWorld {
public:
    // Reads every "*.json" of the folder in name order, adding its rules to
    // those read before. False, with the file and the fault in `error`, at
    // the first broken file.
    bool load(const std::filesystem::path& folder, std::string& error);
    // One rule from its text (GBK); `origin` names it in the error.
    bool add_rule_text(const std::string& gbk_text, const std::string& origin, std::string& error);

    // Every new session gets this token instead of a random one (tests).
    void set_fixed_token(std::string token);
    // Chat lines carry this Unix time instead of the clock's (tests).
    void set_fixed_time(std::int64_t seconds);

    // The answer bytes to one request; none when no rule answers it.
    std::optional<std::string> answer(const RecordedRequest& request);
    // The answer to a game action without a rule: a plain failure, as a
    // server gives for an action it does not know.
    static std::string unknown_action_answer();

    // Answers every request of the server from the world (a game action
    // without a rule gets `unknown_action_answer`, any other request 404).
    // The world must outlive the server's use of it.
    void install(StandInServer& server);

    std::size_t rule_count() const;

private:
    struct Case {
        std::vector<std::pair<std::string, std::vector<std::string>>> when;
        std::vector<std::pair<std::string, std::string>> keep; // kept name, request field
        std::string say;                                       // request field said in the chat
        std::string answer;                                    // GBK JSON text
    };
    struct ChatterLine {
        std::string speaker;
        std::string text;
    };
    struct Rule {
        std::string module;
        std::string action;
        std::string path;
        bool new_session = false;
        bool news = false;
        int chatter_every = 0;
        std::vector<ChatterLine> chatter;
        std::uint64_t requests = 0;
        std::uint64_t chatter_said = 0;
        std::vector<Case> cases;
    };
    struct ChatLine {
        std::uint64_t number = 0;
        std::string text; // GBK, with the speaker
        std::int64_t time = 0;
    };

    std::string new_token();
    std::optional<std::string> kept(const std::string& account, const std::string& name) const;
    // What the "{{...}}" marks of one request's answer stand for.
    struct Filling {
        std::string token;
        std::string account;
        std::string server;
    };
    // `text` with its "{{...}}" marks filled; `json` escapes the values for
    // a place inside a JSON text.
    std::string fill(std::string_view text, const Filling& with, bool json) const;
    void say(const std::string& speaker, const std::string& text);
    std::string with_news(const std::string& answer, const RecordedRequest& request) const;

    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
    std::map<std::string, std::string> m_sessions;                    // token -> account
    std::map<std::string, std::map<std::string, std::string>> m_kept; // account -> name -> value
    std::map<std::string, std::string> m_defaults;                    // name -> value
    std::deque<ChatLine> m_chat;
    std::uint64_t m_lines_said = 0;
    std::string m_fixed_token;
    std::optional<std::int64_t> m_fixed_time;
    std::uint64_t m_sessions_opened = 0;
};

} // namespace test_support
