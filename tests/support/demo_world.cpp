/*
 * Answers requests as a game server would, from rules written in JSON: a request is matched to a
 * rule and to one of its cases, and the case's text is filled in and sent back. load and
 * add_rule_text turn files into rules and default values; install hands requests to answer, which
 * also opens sessions, keeps values per account and records chat. answer holds m_mutex throughout,
 * and new_token, kept, fill, say and with_news take no lock of their own but rely on that. Rule
 * text is handled as GBK, so UTF-8 files are converted on loading.
 */
#include "tests/support/demo_world.h"

#include "core/form_encoding.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/text_number.h"

#include <algorithm>
#include <ctime>
#include <random>

namespace test_support {
namespace {

constexpr std::string_view kTokenName = "token";
// The address the request reached, so a page or an update named in an
// answer is fetched from the server that gave it, whatever its port.
constexpr std::string_view kServerName = "server";
// Chat lines the world remembers, and how many of them a newcomer's first
// poll gets.
constexpr std::size_t kChatLinesKept = 50;
constexpr std::size_t kChatLinesForNewcomers = 5;

// Tells UTF-8 from GBK by the form of lead and continuation bytes. The GBK pair C4 E3 fails: C4
// announces two bytes, but E3 does not have the form 10xxxxxx. Empty and plain ASCII text pass,
// and a sequence cut off at the end fails.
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

std::string print(const core::JsonValue& value) {
    return core::JsonCodec().print(value, false, false);
}

// The text as it stands between the quotes of a JSON text.
std::string json_escaped(const std::string& text) {
    // The value a"b prints as "a\"b" and comes back as a\"b, ready to stand inside an answer's own
    // quotes.
    const std::string quoted = print(core::JsonCodec::make_text(text));
    return quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
}

// A "when" value: one text or a list of texts.
std::vector<std::string> texts_of(const core::JsonValue& value) {
    std::vector<std::string> out;
    if (value.type() == core::json_array) {
        // Elements are numbered from 1 in this JSON type, here and in the loops below.
        for (std::int32_t i = 1; i <= value.count(); ++i) {
            out.push_back(value.element(i).as_text());
        }
    } else {
        out.push_back(value.as_text());
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> pairs_of(const core::JsonValue& object) {
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<std::string> names;
    object.member_names(names);
    for (const auto& name : names) {
        out.emplace_back(name, object.member(name).as_text());
    }
    return out;
}

// The "keep" and "say" of a rule or of one of its cases.
void read_effects(const core::JsonValue& from, std::vector<std::pair<std::string, std::string>>& keep,
                  std::string& say) {
    // A missing member leaves the caller's value as it was.
    if (from.has_member("keep")) {
        keep = pairs_of(from.member("keep"));
    }
    if (from.has_member("say")) {
        say = from.member("say").as_text();
    }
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
    // Directory order is unspecified and answer tries rules in the order they were added, so
    // sorting makes the outcome the same on every run. Defaults of a later file replace those of
    // an earlier one.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto bytes = platform::read_whole_file(file);
        if (!bytes) {
            error = file.string() + ": cannot be read";
            return false;
        }
        const std::string text = is_utf8(*bytes) ? platform::utf8_to_gbk(*bytes) : *bytes;
        // A file that fails ends the loading, but the rules of the files before it stay.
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
    // Only an object with neither "m" nor "path" sets defaults; in a rule the member is ignored.
    if (rule_json.has_member("defaults") && !rule_json.has_member("m") && !rule_json.has_member("path")) {
        std::lock_guard lock(m_mutex);
        for (auto& [name, value] : pairs_of(rule_json.member("defaults"))) {
            m_defaults[name] = std::move(value);
        }
        return true;
    }
    Rule rule;
    rule.module = rule_json.member("m").as_text();
    rule.action = rule_json.member("a").as_text();
    rule.path = rule_json.member("path").as_text();
    rule.new_session = rule_json.member("new_session").as_bool();
    rule.news = rule_json.member("news").as_bool();
    if (rule_json.has_member("chatter")) {
        const core::JsonValue chatter = rule_json.member("chatter");
        // Never below 1, because answer takes a remainder by it.
        rule.chatter_every = static_cast<int>(std::max<std::int64_t>(chatter.member("every").as_int64(), 1));
        const core::JsonValue lines = chatter.member("lines");
        for (std::int32_t i = 1; i <= lines.count(); ++i) {
            rule.chatter.push_back(
                {lines.element(i).member("name").as_text(), lines.element(i).member("say").as_text()});
        }
    }
    if (!rule.path.empty()) {
        // A page has one case without conditions, which fits each request for its path. "path"
        // wins over "m" and "a" when a rule has them all.
        rule.cases.push_back({{}, {}, {}, rule_json.member("text").as_text()});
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
                c.when.emplace_back(name, texts_of(when.member(name)));
            }
            read_effects(one, c.keep, c.say);
            c.answer = print(one.member("answer"));
            rule.cases.push_back(std::move(c));
        }
    } else {
        Case c;
        read_effects(rule_json, c.keep, c.say);
        c.answer = print(rule_json.member("answer"));
        rule.cases.push_back(std::move(c));
    }
    if (rule.cases.empty()) {
        error = origin + ": no answer";
        return false;
    }
    // The rule is complete before the lock is taken, so a failed text adds nothing and a request
    // never sees half a rule.
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
    return true;
}

void DemoWorld::set_fixed_token(std::string token) {
    std::lock_guard lock(m_mutex);
    m_fixed_token = std::move(token);
}

void DemoWorld::set_fixed_time(std::int64_t seconds) {
    std::lock_guard lock(m_mutex);
    m_fixed_time = seconds;
}

std::string DemoWorld::new_token() {
    // Counted with a fixed token too. Each new session then has the same token, and the latest
    // account replaces the one before in m_sessions.
    ++m_sessions_opened;
    if (!m_fixed_token.empty()) {
        return m_fixed_token;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device device;
    std::string token;
    for (int i = 0; i < 32; ++i) {
        // Each digit takes four random bits, 128 in all.
        token.push_back(hex[device() & 0x0F]);
    }
    return token;
}

// The account's own value comes first, then the default. No value at all is kept apart from an
// empty one, because a condition on a missing value fails, while fill writes nothing for it.
std::optional<std::string> DemoWorld::kept(const std::string& account, const std::string& name) const {
    if (const auto values = m_kept.find(account); values != m_kept.end()) {
        if (const auto value = values->second.find(name); value != values->second.end()) {
            return value->second;
        }
    }
    if (const auto value = m_defaults.find(name); value != m_defaults.end()) {
        return value->second;
    }
    return std::nullopt;
}

// Replaces each {{name}} in one pass over the text. Inserted values go straight to the output and
// are not searched for placeholders themselves. An opening without its closing braces is copied as
// it stands, with all that follows.
std::string DemoWorld::fill(std::string_view text, const Filling& with, bool json) const {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find("{{", at);
        const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
        if (close == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        // In "a{{token}}b" open is 1 and close is 8, so the name is the 5 characters from 3, and
        // reading goes on at 10.
        const std::string name(text.substr(open + 2, close - open - 2));
        const std::string value = name == kTokenName    ? with.token
                                  : name == kServerName ? with.server
                                                        : kept(with.account, name).value_or(std::string());
        out += json ? json_escaped(value) : value;
        at = close + 2;
    }
    return out;
}

void DemoWorld::say(const std::string& speaker, const std::string& text) {
    const std::int64_t now = m_fixed_time ? *m_fixed_time : static_cast<std::int64_t>(std::time(nullptr));
    // Numbers start at 1 and run on when old lines are dropped, so m_lines_said is also the number
    // of the newest line.
    m_chat.push_back({++m_lines_said, "[" + speaker + "]：" + text, now});
    while (m_chat.size() > kChatLinesKept) {
        m_chat.pop_front();
    }
}

// Adds the chat lines the reader has not seen to an answer that is a JSON object; other text is
// returned unchanged. Chat enters after fill has run, so a {{name}} that a player typed stays as
// typed.
std::string DemoWorld::with_news(const std::string& answer, const RecordedRequest& request) const {
    bool ok = false;
    std::string parse_error;
    core::JsonValue out = core::JsonCodec().parse(answer, ok, parse_error);
    if (!ok || out.type() != core::json_object) {
        return answer;
    }
    // The cursor is the number of lines said; a reader without a cursor
    // that the world gave (a newcomer, or a world started anew) gets the
    // last few lines.
    const std::string date = request.field("date").value_or(std::string());
    // Digits only, and at most 19 of them, the length of the largest signed 64-bit number. A
    // cursor beyond m_lines_said cannot come from this run of the world and counts as unknown.
    const bool known = !date.empty() && date.find_first_not_of("0123456789") == std::string::npos &&
                       date.size() <= 19 && platform::text_to_int64(date) >= 0 &&
                       static_cast<std::uint64_t>(platform::text_to_int64(date)) <= m_lines_said;
    const std::uint64_t after =
        known ? static_cast<std::uint64_t>(platform::text_to_int64(date))
              : (m_lines_said > kChatLinesForNewcomers ? m_lines_said - kChatLinesForNewcomers : 0);
    core::JsonValue talk;
    talk.type(core::json_array);
    // Newest first; the walk can stop at the first line already seen, because the numbers only
    // fall from here.
    for (auto line = m_chat.rbegin(); line != m_chat.rend() && line->number > after; ++line) {
        core::JsonValue entry;
        entry.set_member("t", core::JsonCodec::make_text(core::form_encode(line->text)));
        entry.set_member("n", core::JsonCodec::make_int64(5));
        entry.set_member("gettime", core::JsonCodec::make_int64(line->time));
        talk.append(entry);
    }
    // Lines written in the rule's own answer come after the chat.
    const core::JsonValue own = out.member("talk");
    for (std::int32_t i = 1; i <= own.count(); ++i) {
        talk.append(own.element(i));
    }
    if (talk.count() > 0) {
        out.set_member("talk", talk);
    }
    out.set_member(
        "date", core::JsonCodec::make_text(platform::int64_to_text(static_cast<std::int64_t>(m_lines_said))));
    return print(out);
}

std::optional<std::string> DemoWorld::answer(const RecordedRequest& request) {
    const bool game_action = request.path() == "/game/do.php";
    const std::string module = request.field("m").value_or(std::string());
    const std::string action = request.field("a").value_or(std::string());
    std::lock_guard lock(m_mutex);
    for (auto& rule : m_rules) {
        const bool hit = rule.path.empty() ? game_action && rule.module == module && rule.action == action
                                           : request.path() == rule.path;
        if (!hit) {
            continue;
        }
        std::string token = request.field("md5").value_or(std::string());
        // Opened before the cases are checked, so their conditions and texts see the new token and
        // account.
        if (rule.new_session) {
            token = new_token();
            m_sessions[token] = request.field("username").value_or(std::string());
        }
        const auto session = m_sessions.find(token);
        const std::string account = session == m_sessions.end() ? std::string() : session->second;
        const std::string host = request.header("Host").value_or("127.0.0.1");
        const Filling filling{token, account, "http://" + host + "/"};
        // Counted per rule, whether or not a case fits: with an `every` of 3, the 1st, 4th and 7th
        // requests each add a line, and the list starts over after its last. It is said before
        // with_news runs, so the same answer can carry it.
        if (!rule.chatter.empty() && rule.requests++ % static_cast<std::uint64_t>(rule.chatter_every) == 0) {
            const ChatterLine& line = rule.chatter[rule.chatter_said++ % rule.chatter.size()];
            say(line.speaker, line.text);
        }
        // The first case whose conditions all hold wins, and a case without conditions fits at
        // once. If none fits, the search goes on with the later rules.
        for (const auto& c : rule.cases) {
            const bool matches = std::all_of(c.when.begin(), c.when.end(), [&](const auto& condition) {
                const auto& [name, wanted] = condition;
                const std::optional<std::string> value =
                    name == "@account"      ? std::optional<std::string>(account)
                    : name.starts_with('@') ? kept(account, name.substr(1))
                                            : request.field(name);
                // A value that is missing fails the condition. "*" takes any value that is
                // present, even an empty one, and other wanted texts may hold placeholders, filled
                // in unescaped to compare with the raw value.
                return value && std::any_of(wanted.begin(), wanted.end(), [&](const std::string& one) {
                           return one == "*" || *value == fill(one, filling, false);
                       });
            });
            if (!matches) {
                continue;
            }
            // Kept before the answer is filled, so the answer can already show the new value. A
            // field absent from the request leaves the old value.
            for (const auto& [name, field] : c.keep) {
                if (const auto value = request.field(field)) {
                    m_kept[account][name] = *value;
                }
            }
            if (!c.say.empty()) {
                if (const auto text = request.field(c.say); text && !text->empty()) {
                    say(kept(account, "role").value_or(account), *text);
                }
            }
            // Values are escaped only in answers to actions, which are JSON; a page's text takes
            // them raw.
            const std::string filled = fill(c.answer, filling, rule.path.empty());
            if (!rule.path.empty()) {
                return filled;
            }
            return rule.news ? with_news(filled, request) : filled;
        }
    }
    return std::nullopt;
}

std::string DemoWorld::unknown_action_answer() {
    core::JsonValue answer;
    answer.set_member("b", core::JsonCodec::make_int64(0));
    answer.set_member("t", core::JsonCodec::make_text("<红>服务器不认识这个操作。"));
    return print(answer);
}

void DemoWorld::install(StandInServer& server) {
    // The handler holds a bare pointer to this world, so the world must live as long as the server
    // may call it.
    server.on("/", [this](const RecordedRequest& request) {
        if (auto found = answer(request)) {
            return Reply(std::move(*found));
        }
        if (request.path() == "/game/do.php") {
            return Reply(unknown_action_answer());
        }
        return Reply::error(404);
    });
}

std::size_t DemoWorld::rule_count() const {
    std::lock_guard lock(m_mutex);
    return m_rules.size();
}

} // namespace test_support
