#include "core/game_request.h"

#include "core/form_encoding.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/services/social.h"
#include "core/text_format.h"
#include "platform/http_client.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <array>
#include <utility>

namespace core {
namespace {

constexpr int kFailuresBeforeSearch = 3;
// An unparsable answer can be megabytes of anything: the report shows its
// start, enough to tell an error page or a PHP warning, and its size.
constexpr std::size_t kShownAnswerBytes = 300;

// Each section's owner, in the order sections are applied.
struct SectionPath {
    const char* parent; // nullptr for a top-level member
    const char* member;
    void (*apply)(const JsonValue& section);
};

constexpr std::array<SectionPath, 14> kSections = {{
    {nullptr, "data", apply_server_data},
    {nullptr, "user", [](const JsonValue& s) { character_services().apply_user_section(s); }},
    {nullptr, "item", [](const JsonValue& s) { item_services().apply_item_section(s); }},
    {nullptr, "skill", [](const JsonValue& s) { character_services().apply_skill_section(s); }},
    {nullptr, "hh", [](const JsonValue& s) { social_services().apply_guild_section(s); }},
    {"hh", "item", [](const JsonValue& s) { social_services().apply_guild_items(s); }},
    {"hh", "skill", [](const JsonValue& s) { social_services().guild_panel.set_skills(s); }},
    {"hh", "hhuser", [](const JsonValue& s) { social_services().guild_panel.set_members(s); }},
    {"hh", "apply", [](const JsonValue& s) { social_services().guild_panel.set_applicants(s); }},
    {"hh", "log", [](const JsonValue& s) { social_services().guild_panel.show_log(s); }},
    {nullptr, "vhd", [](const JsonValue& s) { social_services().apply_siege_section(s); }},
    {"vhd", "signlog", [](const JsonValue& s) { social_services().guild_siege_panel.show_signups(s); }},
    {"vhd", "pklog", [](const JsonValue& s) { social_services().guild_siege_panel.show_battle_log(s); }},
    {"vhd", "pklogone",
     [](const JsonValue& s) { social_services().guild_siege_panel.show_battle_detail(s); }},
}};

struct GameRequestState {
    int failures = 0;
    GameRequestHooks hooks;
};

GameRequestState& state() {
    static GameRequestState s;
    return s;
}

bool main_window_exists() {
    const auto& probe = state().hooks.main_window_exists;
    return probe ? probe() : platform::find_window("MainWindow").exists();
}

// A report: a channel-8 line once the main window exists, before that a
// notice box.
void report(const std::string& log_line, const std::string& notice_text, const std::string& title) {
    if (main_window_exists()) {
        log_message(log_line, kSystemChannel);
        return;
    }
    // Copy: the hook may run a nested event loop during which hooks change.
    const auto notice = state().hooks.show_notice;
    if (notice) {
        notice(notice_text, title);
    } else {
        show_message_dialog(notice_text, message_notice, title);
    }
}

// The start of an unparsable answer as the report shows it: cut like any
// boxed text, with "<" and ">" in their full-width forms so that the
// answer's own tags ("<br>", a colour) are read as text, not as the log's
// markup. Neither byte is ever the second byte of a GBK character.
std::string shown_answer(std::string_view answer) {
    const std::string start = bounded_text(answer, kShownAnswerBytes);
    std::string out;
    out.reserve(start.size() + 16);
    for (const char c : start) {
        if (c == '<') {
            out += "＜";
        } else if (c == '>') {
            out += "＞";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A failed exchange: counted towards the search for another game server,
// then reported.
JsonValue report_failed_exchange(const std::string& text) {
    auto& s = state();
    if (++s.failures >= kFailuresBeforeSearch) {
        s.failures = 0;
        // Copy: the search runs requests of its own, with nested events.
        const auto discover = s.hooks.discover_server;
        if (discover) {
            const auto& bootstrap = globals().server_bootstrap;
            std::string found = discover(bootstrap.discovery_key, bootstrap.discovery_urls);
            if (!found.empty()) {
                set_base_url(std::move(found));
            }
        }
    }
    report(text, text, "错误数据");
    return JsonValue{};
}

} // namespace

GameRequest::GameRequest(std::string_view module, std::string_view action) {
    m_text = "m=";
    m_text += module;
    m_text += "&a=";
    m_text += action;
}

GameRequest& GameRequest::field(std::string_view name, std::string_view value) {
    m_text += '&';
    m_text += name;
    m_text += '=';
    m_text += value;
    return *this;
}

GameRequest& GameRequest::field(std::string_view name, std::int64_t value) {
    return field(name, platform::int64_to_text(value));
}

GameRequest& GameRequest::typed(std::string_view name, std::string_view gbk_text) {
    return field(name, form_encode(gbk_text));
}

JsonValue send_game_request(std::string_view body) {
    const auto& g = globals();
    // Fixed for this call, even if a nested call changes the base URL.
    const std::string address = g.base_url + "game/do.php";
    std::string sent(body);
    if (!g.session_token.empty()) {
        sent += "&md5=";
        sent += g.session_token;
    }
    bool refused = false;
    const std::string answer = platform::http_request(address, "POST", sent, &refused);
    if (refused) {
        // Failed like any exchange, but the report says why.
        return report_failed_exchange("服务器要把请求连同其内容转到另一地址，客户端没有跟随。");
    }
    return process_game_answer(answer);
}

JsonValue process_game_answer(std::string_view answer) {
    auto& s = state();
    JsonCodec codec;
    bool ok = false;
    std::string error;
    JsonValue value = codec.parse(answer, ok, error);
    if (!ok) {
        return report_failed_exchange(error + shown_answer(answer));
    }
    if (value.member("b").as_text() == "1") {
        return value;
    }
    s.failures = 0;
    const std::string message = value.member("t").as_text();
    if (!message.empty()) {
        report("<黄>" + message, message, {});
    }
    return JsonValue{};
}

int request_failures() {
    return state().failures;
}

void set_game_request_hooks(GameRequestHooks hooks) {
    state().hooks = std::move(hooks);
}

void set_discover_server_hook(
    std::function<std::string(const std::string& key, const std::string& pages)> hook) {
    state().hooks.discover_server = std::move(hook);
}

void apply_answer_sections(const JsonValue& answer) {
    JsonValue parent;
    const char* parent_name = nullptr;
    for (const auto& path : kSections) {
        JsonValue section;
        if (path.parent == nullptr) {
            section = answer.member(path.member);
        } else {
            if (parent_name != path.parent) {
                parent = answer.member(path.parent);
                parent_name = path.parent;
            }
            if (parent.is_null()) {
                continue;
            }
            section = parent.member(path.member);
        }
        if (section.is_null()) {
            continue;
        }
        path.apply(section);
    }
}

std::string apply_answer_and_log(const JsonValue& answer, int channel) {
    apply_answer_sections(answer);
    std::string text = answer.member("t").as_text();
    if (!text.empty()) {
        log_message(text, channel);
    }
    return text;
}

void reset_game_request_state() {
    state() = GameRequestState{};
}

} // namespace core
