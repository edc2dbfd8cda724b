#pragma once
// The road of every game action: a form text POSTed to "game/do.php" under
// the base URL, the JSON answer checked and its failures reported here, and
// the answer's data sections handed to the parts of the client that own them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

class JsonValue;

// Builds the form text of one action: "m=" module "&a=" action, then the
// action's fields. Values a person typed or another player wrote go through
// `typed`, which form-encodes them; ids and numbers the client produced go
// through `field` as they are.
class GameRequest {
public:
    GameRequest(std::string_view module, std::string_view action);

    GameRequest& field(std::string_view name, std::string_view value);
    GameRequest& field(std::string_view name, std::int64_t value);
    GameRequest& typed(std::string_view name, std::string_view gbk_text);

    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Sends one action. The caller's text is left as it is; "&md5=" and the
// session token are appended to a copy when a token is held. Gives the whole
// answer when its "b" reads "1", else a null value; every failure has been
// reported when the call returns.
JsonValue send_game_request(std::string_view body);

// The answer half of `send_game_request`, without the network: parses the
// answer bytes (GBK text), counts unparsable answers and reports failures.
JsonValue process_game_answer(std::string_view answer);

// Unparsable answers since the last reset; at 3 the game server is searched.
int request_failures();

// Where failures are shown and whom the fail-over asks. An empty hook takes
// the default: the main window is looked up among the open windows, a notice
// is the message box, and without a search hook the address stays.
struct GameRequestHooks {
    std::function<bool()> main_window_exists;
    // A notice box (mode 0) with the text and a title (empty: none).
    std::function<void(const std::string& text, const std::string& title)> show_notice;
    // Searches a game server under the discovery key and page list; gives
    // its base URL or an empty text.
    std::function<std::string(const std::string& key, const std::string& pages)> discover_server;
};
void set_game_request_hooks(GameRequestHooks hooks);
// Replaces only the server search, keeping the other hooks.
void set_discover_server_hook(
    std::function<std::string(const std::string& key, const std::string& pages)> hook);

// Hands each present section (a member that exists and is not null) to its
// owner's service in the fixed order ("data" to `apply_server_data`, the
// others to the services of their subsystems); nested sections are read
// from their parent only. A service without an owner passes it over.
void apply_answer_sections(const JsonValue& answer);

// What an action does with a successful answer: apply its sections, then log
// its "t" (when there is one) under `channel`. Returns that text.
std::string apply_answer_and_log(const JsonValue& answer, int channel);

// Back to the start of a run: no failures counted, no hooks (tests).
void reset_game_request_state();

} // namespace core
