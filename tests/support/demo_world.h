#pragma once
// The demo world: game answers kept as files (tools/demo_world/*.json),
// served by the stand-in server to tests and to the demo server program.
//
// A file holds one rule, an object:
//   "m", "a"      the game action it answers (exact "m" and "a" fields);
//   "path"        instead of an action: a request path ("/gx.php"), answered
//                 with the raw text of "text";
//   "new_session" true: the action opens a session (a new token, kept with
//                 the request's "username");
//   "answer"      the answer, or
//   "cases"       a list of {"when": {field: value}, "answer": ...}; the
//                 first case whose fields all match answers. A value "*"
//                 matches any present field; "@account" is the account of
//                 the request's session.
// In answers "{{token}}" stands for the session token. Files are UTF-8 (or
// GBK when they are not valid UTF-8); answers go out in GBK. The world
// keeps no other state and decides nothing.

#include "tests/support/stand_in_server.h"

#include <cstdint>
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

    // The answer bytes to one request; none when no rule answers it.
    std::optional<std::string> answer(const RecordedRequest& request);
    // The answer to a game action without a rule: a failure that names it.
    static std::string unknown_action_answer(const RecordedRequest& request);

    // Answers every request of the server from the world (a game action
    // without a rule gets `unknown_action_answer`, any other request 404).
    // The world must outlive the server's use of it.
    void install(StandInServer& server);

    std::size_t rule_count() const;

private:
    struct Case {
        std::vector<std::pair<std::string, std::string>> when;
        std::string answer; // GBK JSON text
    };
    struct Rule {
        std::string module;
        std::string action;
        std::string path;
        bool new_session = false;
        std::vector<Case> cases;
    };

    std::string new_token();

    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
    std::map<std::string, std::string> m_sessions; // token -> account
    std::string m_fixed_token;
    std::uint64_t m_sessions_opened = 0;
};

} // namespace test_support
