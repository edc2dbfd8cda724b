#include "tests/support/demo_world.h"

#include "core/json_codec.h"
#include "core/json_value.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <algorithm>
#include <random>

namespace test_support {
namespace {

constexpr std::string_view kTokenMark = "{{token}}";

bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80           ? 1
                                   : (b >> 5) == 0x6  ? 2
                                   : (b >> 4) == 0xE  ? 3
                                   : (b >> 3) == 0x1E ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string replace_all(std::string text, std::string_view mark, std::string_view value) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

std::string print(const core::JsonValue& value) {
    return core::JsonCodec().print(value, false, false);
}

} // namespace

bool DemoWorld::load(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto bytes = platform::read_whole_file(file);
        if (!bytes) {
            error = file.string() + ": cannot be read";
            return false;
        }
        const std::string text = is_utf8(*bytes) ? platform::utf8_to_gbk(*bytes) : *bytes;
        if (!add_rule_text(text, file.filename().string(), error)) {
            return false;
        }
    }
    return true;
}

bool DemoWorld::add_rule_text(const std::string& gbk_text, const std::string& origin, std::string& error) {
    bool ok = false;
    std::string parse_error;
    const core::JsonValue rule_json = core::JsonCodec().parse(gbk_text, ok, parse_error);
    if (!ok || rule_json.type() != core::json_object) {
        error = origin + ": not a JSON object (" + platform::gbk_to_utf8(parse_error) + ")";
        return false;
    }
    Rule rule;
    rule.module = rule_json.member("m").as_text();
    rule.action = rule_json.member("a").as_text();
    rule.path = rule_json.member("path").as_text();
    rule.new_session = rule_json.member("new_session").as_bool();
    if (!rule.path.empty()) {
        rule.cases.push_back({{}, rule_json.member("text").as_text()});
    } else if (rule.module.empty() || rule.action.empty()) {
        error = origin + ": a rule needs \"m\" and \"a\", or \"path\"";
        return false;
    } else if (rule_json.has_member("cases")) {
        const core::JsonValue cases = rule_json.member("cases");
        for (std::int32_t i = 1; i <= cases.count(); ++i) {
            const core::JsonValue one = cases.element(i);
            Case c;
            const core::JsonValue when = one.member("when");
            std::vector<std::string> names;
            when.member_names(names);
            for (const auto& name : names) {
                c.when.emplace_back(name, when.member(name).as_text());
            }
            c.answer = print(one.member("answer"));
            rule.cases.push_back(std::move(c));
        }
    } else {
        rule.cases.push_back({{}, print(rule_json.member("answer"))});
    }
    if (rule.cases.empty()) {
        error = origin + ": no answer";
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
    return true;
}

void DemoWorld::set_fixed_token(std::string token) {
    std::lock_guard lock(m_mutex);
    m_fixed_token = std::move(token);
}

std::string DemoWorld::new_token() {
    ++m_sessions_opened;
    if (!m_fixed_token.empty()) {
        return m_fixed_token;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device device;
    std::string token;
    for (int i = 0; i < 32; ++i) {
        token.push_back(hex[device() & 0x0F]);
    }
    return token;
}

std::optional<std::string> DemoWorld::answer(const RecordedRequest& request) {
    const bool game_action = request.path() == "/game/do.php";
    const std::string module = request.field("m").value_or(std::string());
    const std::string action = request.field("a").value_or(std::string());
    std::lock_guard lock(m_mutex);
    for (const auto& rule : m_rules) {
        const bool hit = rule.path.empty() ? game_action && rule.module == module && rule.action == action
                                           : request.path() == rule.path;
        if (!hit) {
            continue;
        }
        std::string token = request.field("md5").value_or(std::string());
        if (rule.new_session) {
            token = new_token();
            m_sessions[token] = request.field("username").value_or(std::string());
        }
        const auto session = m_sessions.find(token);
        const std::string account = session == m_sessions.end() ? std::string() : session->second;
        for (const auto& c : rule.cases) {
            const bool matches = std::all_of(c.when.begin(), c.when.end(), [&](const auto& condition) {
                const auto& [name, wanted] = condition;
                const std::optional<std::string> value =
                    name == "@account" ? std::optional<std::string>(account) : request.field(name);
                return value && (wanted == "*" || *value == wanted);
            });
            if (matches) {
                return replace_all(c.answer, kTokenMark, token);
            }
        }
    }
    return std::nullopt;
}

std::string DemoWorld::unknown_action_answer(const RecordedRequest& request) {
    core::JsonValue answer;
    answer.set_member("b", core::JsonCodec::make_int64(0));
    answer.set_member("t", core::JsonCodec::make_text("<黄>演示世界里没有这一步的答复（m=" +
                                                      request.field("m").value_or(std::string()) + "&a=" +
                                                      request.field("a").value_or(std::string()) + "）。"));
    return print(answer);
}

void DemoWorld::install(StandInServer& server) {
    server.on("/", [this](const RecordedRequest& request) {
        if (auto found = answer(request)) {
            return Reply(std::move(*found));
        }
        if (request.path() == "/game/do.php") {
            return Reply(unknown_action_answer(request));
        }
        return Reply::error(404);
    });
}

std::size_t DemoWorld::rule_count() const {
    std::lock_guard lock(m_mutex);
    return m_rules.size();
}

} // namespace test_support
