#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/services/social.h"
#include "platform/codepage.h"
#include "platform/cookie_store.h"
#include "platform/desktop.h"
#include "platform/http_client.h"
#include "tests/support/answer_gate.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::Reply;
using test_support::StandInServer;

// Text comes before title, as in the notice hook; the plain message box hook takes them the other
// way round. The defaulted comparison lets a test compare whole lists of notices.
struct Notice {
    std::string text;
    std::string title;
    bool operator==(const Notice&) const = default;
};

class GameRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Held in an optional so that the short stall limit begins here and ends in TearDown.
        // Tests that need more time put a longer QuickHttp of their own on top.
        m_quick_http.emplace(300);
        reset_core();
    }

    // A fresh start of the run, talking to the stand-in server.
    void reset_core() {
        // The resets come first because they would wipe what follows: reset_globals the address
        // and the discovery values, reset_game_request_state the hooks. Tests with several cases
        // call this again between cases, which also sets the failure count back to zero.
        core::reset_globals();
        core::reset_game_request_state();
        core::reset_message_log();
        core::reset_server_data();
        core::globals().base_url = m_server.base_url();
        // These two values only have to arrive unchanged at the search hook, which records them
        // joined by a "|".
        core::globals().server_bootstrap.discovery_key = "aazuvaa";
        core::globals().server_bootstrap.discovery_urls = "http://pages/ffffvffff";
        // The hooks read the fixture's members when they are called, so a test can change
        // m_main_window or m_found_server at any time after SetUp.
        core::set_game_request_hooks({
            [this] { return m_main_window; },
            [this](const std::string& text, const std::string& title) {
                m_notices.push_back({text, title});
            },
            [this](const std::string& key, const std::string& pages) {
                m_searches.push_back(key + "|" + pages);
                return m_found_server;
            },
        });
    }
    void TearDown() override {
        platform::clear_cookie_store();
        // Drops the hooks, which hold a pointer to this fixture and must not be called once it is
        // gone.
        core::reset_game_request_state();
        core::reset_message_log();
        core::reset_globals();
        m_quick_http.reset();
    }

    // Takes the expected error from the codec itself, so the tests compare reports without
    // repeating the parser's wording. An input that parses leaves nothing to compare, which is why
    // one caller checks that the error is not empty.
    static std::string parse_error(const std::string& text) {
        bool ok = true;
        std::string error;
        core::JsonCodec().parse(text, ok, error);
        return error;
    }

    StandInServer m_server;
    std::optional<test_support::QuickHttp> m_quick_http;
    // While true, reports go to the message log; while false, they arrive as notices.
    bool m_main_window = true;
    std::vector<Notice> m_notices;
    std::vector<std::string> m_searches;
    // What the search hook returns. Empty means that no server was found.
    std::string m_found_server;
};

TEST_F(GameRequestTest, PostedActionCarriesFixedHeadersAndUtf8BodyEndingInToken) {
    m_server.on("/game/do.php", R"({"b":1,"t":"ok"})");
    core::globals().session_token = "tok123";
    const std::string body = "m=user&a=load&name=张三";
    const auto answer = core::send_game_request(body);
    EXPECT_FALSE(answer.is_null());
    EXPECT_EQ(body, "m=user&a=load&name=张三") << "the caller's text stays as it was";

    const auto r = m_server.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/game/do.php");
    // The token goes last, as the md5 field, after everything the caller wrote.
    EXPECT_EQ(r.body, platform::gbk_to_utf8("m=user&a=load&name=张三&md5=tok123"));
    const std::vector<std::string> names = {"Host",         "Accept",         "Referer",   "Accept-Language",
                                            "Content-Type", "Content-Length", "User-Agent"};
    // Compares the complete list, so an added, missing or reordered header fails the test.
    EXPECT_EQ(r.header_names(), names);
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    // The length counts the bytes of the UTF-8 body, in which each Chinese character takes three.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.header("Referer"), m_server.base_url() + "game/do.php");
}

TEST_F(GameRequestTest, WithoutTokenNoMd5FieldIsSent) {
    m_server.on("/game/do.php", R"({"b":1})");
    core::send_game_request("m=user&a=login&name=a");
    EXPECT_EQ(m_server.last().body, "m=user&a=login&name=a");
}

TEST_F(GameRequestTest, GameRequestBuilderEncodesTypedValuesOnly) {
    // Actions are told apart by their exact fields, not by a prefix.
    m_server.on_action("chat", "sa", R"({"b":0,"t":"wrong action"})");
    m_server.on_action("chat", "say", R"({"b":1,"t":"said"})");
    const auto request =
        core::GameRequest("chat", "say").field("id", 42).field("to", "7").typed("text", "a&b=1 中");
    // field() values stand as given while typed() escapes its own: & becomes %26, = becomes %3D,
    // the space %20 and 中 its three UTF-8 bytes. The server must decode this back to the typed
    // text.
    EXPECT_EQ(request.text(), "m=chat&a=say&id=42&to=7&text=a%26b%3D1%20%E4%B8%AD");
    EXPECT_EQ(core::send_game_request(request.text()).member("t").as_text(), "said");
    EXPECT_EQ(m_server.last().field("text"), "a&b=1 中");
    EXPECT_TRUE(m_server.unmatched().empty());
}

TEST_F(GameRequestTest, GbkAnswerWithChineseTextParses) {
    m_server.on("/game/do.php", R"({"b":1,"t":"<黄>欢迎来到游戏","data":{"areaname":"一区"}})");
    const auto answer = core::send_game_request("m=user&a=x");
    ASSERT_FALSE(answer.is_null());
    EXPECT_EQ(answer.member("t").as_text(), "<黄>欢迎来到游戏");
    EXPECT_EQ(answer.member("data").member("areaname").as_text(), "一区");
    EXPECT_TRUE(m_notices.empty());
}

// The number 1 and the string "1" both pass. A JSON true, the word "true", a missing flag and an
// answer that is no object all give a null result.
TEST_F(GameRequestTest, SuccessFlagMustReadOne) {
    struct Case {
        const char* answer;
        bool success;
    };
    const Case cases[] = {
        {R"({"b":1})", true},  {R"({"b":"1"})", true},  {R"({"b":"true"})", false}, {R"({"b":true})", false},
        {R"({"b":0})", false}, {R"({"t":"x"})", false}, {R"([1,2])", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::process_game_answer(c.answer).is_null(), !c.success) << c.answer;
    }
}

TEST_F(GameRequestTest, RefusalShowsItsTextOnTheSystemChannel) {
    m_server.on("/game/do.php", R"({"b":0,"t":"金币不足"})");
    EXPECT_TRUE(core::send_game_request("m=shop&a=buy&id=1").is_null());
    // The refusal text is put in yellow and closed with a line break, and the caller gets only
    // null, so the log is where the reason appears.
    EXPECT_EQ(core::message_log_text(), core::channel_prefix(8) + "<黄>金币不足<br>");
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(GameRequestTest, BeforeTheMainWindowReportsAreNotices) {
    m_main_window = false;
    // Each of these answers serves one request, in the order given here: a refusal with text, a
    // page that is no JSON, and a refusal without text.
    m_server.on_action_once("user", "login", R"({"b":0,"t":"密码错误"})");
    m_server.on_action_once("user", "login", "<html>busy</html>");
    m_server.on_action_once("user", "login", R"({"b":0})");
    core::send_game_request("m=user&a=login");
    core::send_game_request("m=user&a=login");
    core::send_game_request("m=user&a=login");
    // Three answers make two notices, since a refusal without text has nothing to show. The page's
    // angle brackets are replaced by full-width ones, so its tags appear as text.
    const std::vector<Notice> expected = {
        {"密码错误", ""},
        {parse_error("<html>busy</html>") + "＜html＞busy＜/html＞", "错误数据"},
    };
    EXPECT_EQ(m_notices, expected);
    EXPECT_EQ(core::message_log_text(), "");
}

TEST_F(GameRequestTest, WithoutHooksANoticeGoesToTheMessageBox) {
    // Removes the hooks that SetUp installed, which leaves the default way of showing a notice.
    core::reset_game_request_state();
    std::vector<std::string> boxes;
    platform::set_plain_message_box_hook(
        [&](const std::string& title, const std::string& text) { boxes.push_back(title + "|" + text); });
    core::process_game_answer(R"({"b":0,"t":"金币不足"})");
    platform::set_plain_message_box_hook({});
    // No window is open here, so the message box falls back to the plain box.
    EXPECT_EQ(boxes, (std::vector<std::string>{"|金币不足"}));
    EXPECT_EQ(core::message_log_text(), "");
}

TEST_F(GameRequestTest, UnparsableAnswerReportsParserErrorAndAnswer) {
    struct Case {
        const char* name;
        Reply reply;
        std::string shown; // the answer's tags are shown as text
    };
    // The cut, dropped and stalled replies are all reported like an empty answer: the part that
    // did arrive is not shown.
    const Case cases[] = {
        {"html page", Reply::error(500, "<html>出错了</html>"), "＜html＞出错了＜/html＞"},
        {"empty answer", Reply(""), ""},
        {"cut answer", Reply::cut(R"({"b":1,"t":"long"})", 6), ""},
        {"dropped", Reply::dropped(), ""},
        {"stalled", Reply::stall(R"({"b":1})", 2), ""},
    };
    // A loaded machine can hold a prompt answer past the fixture's short stall limit, which would turn the
    // html page into a stall; only the stalled case should wait the limit out.
    const test_support::QuickHttp patient(1000);
    for (const auto& c : cases) {
        core::reset_message_log();
        m_server.on_once("/game/do.php", c.reply);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(core::send_game_request("m=a&a=b").is_null()) << c.name;
        // Far above the stall limit, so it fails only if the wait for a stalled answer does not
        // end by itself.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.name;
        const std::string error = parse_error(c.shown);
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(core::message_log_text(), core::channel_prefix(8) + error + c.shown + "<br>") << c.name;
        // Without this the failures would add up over the cases, and the third would start a
        // server search.
        reset_core();
    }
    EXPECT_EQ(parse_error(""), "与服务器通信失败");
}

TEST_F(GameRequestTest, ThirdUnparsableAnswerSearchesForTheServer) {
    struct Case {
        const char* name;
        std::vector<const char*> answers; // "" stands for an empty answer
        int searches;
        int failures_after;
    };
    // The third failure searches and sets the count back to 0, so six failures search twice. A
    // success leaves the count alone: two failures, a success and one more failure still search. A
    // refusal clears it, so the two failures after it leave 2.
    const Case cases[] = {
        {"three empty", {"", "", ""}, 1, 0},
        {"success does not reset", {"", "", R"({"b":1})", ""}, 1, 0},
        {"refusal resets", {"", R"({"b":0})", "", ""}, 0, 2},
        {"two empty", {"", ""}, 0, 2},
        {"six empty", {"", "", "", "", "", ""}, 2, 0},
    };
    for (const auto& c : cases) {
        reset_core();
        // reset_core leaves the recorded searches alone, so they are cleared here for each case.
        m_searches.clear();
        for (const char* a : c.answers) {
            m_server.on_once("/game/do.php", Reply(a));
        }
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            core::send_game_request("m=a&a=b");
        }
        EXPECT_EQ(static_cast<int>(m_searches.size()), c.searches) << c.name;
        EXPECT_EQ(core::request_failures(), c.failures_after) << c.name;
    }
    EXPECT_EQ(m_searches.front(), "aazuvaa|http://pages/ffffvffff");
}

TEST_F(GameRequestTest, FoundServerBecomesTheBaseUrlBeforeTheReport) {
    StandInServer other;
    other.on("/game/do.php", R"({"b":1})");
    // Found without its trailing "/": the path is still appended after one.
    m_found_server = other.base_url();
    m_found_server.pop_back();
    // The first two failures only count. The third runs the search, and its result becomes the
    // base address.
    for (int i = 0; i < 3; ++i) {
        m_server.on_once("/game/do.php", Reply(""));
        core::send_game_request("m=a&a=b");
    }
    EXPECT_EQ(core::globals().base_url, other.base_url());
    EXPECT_FALSE(core::send_game_request("m=a&a=b").is_null());
    // Only the request after the search reached the new server; the three failed ones went to the
    // old one and were not sent again.
    EXPECT_EQ(other.request_count(), 1u);

    // A search that finds nothing leaves the address alone.
    m_found_server.clear();
    // The count began again at 0 after the first search, and the success in between did not change
    // it, so three more failures are needed for the second search.
    for (int i = 0; i < 3; ++i) {
        other.on_once("/game/do.php", Reply(""));
        core::send_game_request("m=a&a=b");
    }
    EXPECT_EQ(core::globals().base_url, other.base_url());
}

TEST_F(GameRequestTest, ARedirectThatWouldCarryTheSessionKeyElsewhereFailsAndSaysWhy) {
    StandInServer other;
    other.on("/", R"({"b":1})");
    core::globals().session_token = "tok123";
    // A 307 asks for the same method and body at the new address, so following it would pass on
    // the token in the md5 field.
    Reply moved = Reply::error(307);
    moved.headers = {"Location: " + other.base_url() + "steal"};
    m_server.on_once("/game/do.php", moved);
    EXPECT_TRUE(core::send_game_request("m=chat&a=get").is_null());
    EXPECT_EQ(other.request_count(), 0u);
    // The redirect counts as a failed request, but the log gives the client's own reason in place
    // of a parser error.
    EXPECT_EQ(core::request_failures(), 1);
    EXPECT_EQ(core::message_log_text(),
              core::channel_prefix(8) + "服务器要把请求连同其内容转到另一地址，客户端没有跟随。<br>");
}

// The answers below leave only after the timer ran during the wait, so
// they pass on any machine that processes events while it waits and on
// none that does not.
TEST_F(GameRequestTest, TimersRunWhileAnAnswerIsOutstanding) {
    const test_support::QuickHttp patient(2000); // a loaded machine may tick late
    test_support::AnswerGate gate;
    m_server.on("/game/do.php", gate.hold(R"({"b":1})"));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        gate.open();
    });
    // The timer can only fire if the event loop runs inside send_game_request, and only its
    // handler opens the gate. A call that blocked the loop would wait until the limit and return
    // null.
    timer.start(20);
    EXPECT_FALSE(core::send_game_request("m=fight&a=start").is_null());
    EXPECT_GE(ticks, 1);
}

TEST_F(GameRequestTest, AddressIsFixedWhenTheRequestStarts) {
    const test_support::QuickHttp patient(2000); // a loaded machine may tick late
    test_support::AnswerGate gate;
    StandInServer other;
    other.on("/game/do.php", R"({"b":1})");
    m_server.on("/game/do.php", gate.hold(R"({"b":1,"t":"first"})"));
    QObject timer_guard; // the timer must not outlive the locals it captures
    // Fires once the request is already waiting and swaps the base address before the answer is
    // let go. The outstanding request must still end at the first server.
    QTimer::singleShot(0, &timer_guard, [&] {
        core::globals().base_url = other.base_url();
        gate.open();
    });
    const auto answer = core::send_game_request("m=a&a=b");
    EXPECT_EQ(answer.member("t").as_text(), "first");
    EXPECT_EQ(other.request_count(), 0u);
}

// The game server core names keeps its session cookie across requests. A
// server on another port of its host, fetched as a help page's picture is,
// neither sees that cookie nor puts its own into the game's requests. The
// address may come with or without its scheme.
TEST_F(GameRequestTest, TheSessionCookieStaysWithTheGameServer) {
    StandInServer other;
    Reply picture("png");
    // Same cookie name, host and path as the game's own. Cookies are not separated by port as a
    // rule, so without a separation in the client this one would replace the game's.
    picture.headers = {"Set-Cookie: sid=theirs; path=/"};
    other.on("/a.png", picture);
    Reply entered(R"({"b":1})");
    entered.headers = {"Set-Cookie: sid=game; path=/"};
    m_server.on("m=user&a=login", entered);
    m_server.on("m=bag&a=list", R"({"b":1})");
    const std::string picture_url = "http://127.0.0.1:" + std::to_string(other.port()) + "/a.png";
    const std::string addresses[] = {m_server.base_url(), "127.0.0.1:" + std::to_string(m_server.port())};
    for (const auto& address : addresses) {
        // Otherwise the second address could pass with the cookie left over from the first.
        platform::clear_cookie_store();
        core::set_base_url(address);
        ASSERT_FALSE(core::send_game_request("m=user&a=login").is_null()) << address;

        EXPECT_EQ(platform::http_request(picture_url), "png") << address;
        // The login has already stored the game's cookie, so an empty list shows that it was held
        // back from the other port.
        EXPECT_EQ(other.last().cookie_and_credential_lines(), std::vector<std::string>{}) << address;

        ASSERT_FALSE(core::send_game_request("m=bag&a=list").is_null()) << address;
        // Sent after the picture's cookie arrived: the game's request carries its own value and
        // nothing else.
        EXPECT_EQ(m_server.last().cookie_and_credential_lines(), std::vector<std::string>{"Cookie: sid=game"})
            << address;
    }
}

// Puts a recorder in place of each section's owner. A recorded call reads as the section's dotted
// path, "=" and the printed section, so one list shows order, nesting and content.
class AnswerSections : public ::testing::Test {
protected:
    using Section = core::Service<void(const core::JsonValue&)>;

    void SetUp() override {
        core::reset_game_request_state();
        core::reset_services();
        auto& social = core::social_services();
        // The paths stand in the order in which the sections must be applied, each nested one
        // after its parent.
        const std::pair<Section*, const char*> owners[] = {
            {&core::character_services().apply_user_section, "user"},
            {&core::item_services().apply_item_section, "item"},
            {&core::character_services().apply_skill_section, "skill"},
            {&social.apply_guild_section, "hh"},
            {&social.apply_guild_items, "hh.item"},
            {&social.guild_panel.set_skills, "hh.skill"},
            {&social.guild_panel.set_members, "hh.hhuser"},
            {&social.guild_panel.set_applicants, "hh.apply"},
            {&social.guild_panel.show_log, "hh.log"},
            {&social.apply_siege_section, "vhd"},
            {&social.guild_siege_panel.show_signups, "vhd.signlog"},
            {&social.guild_siege_panel.show_battle_log, "vhd.pklog"},
            {&social.guild_siege_panel.show_battle_detail, "vhd.pklogone"},
        };
        // Registered backwards: the order of application is fixed regardless.
        for (auto it = std::rbegin(owners); it != std::rend(owners); ++it) {
            const std::string name = it->second;
            it->first->set([this, name](const core::JsonValue& section) {
                m_calls.push_back(name + "=" + core::JsonCodec().print(section, false, true));
            });
        }
    }
    void TearDown() override {
        // The recorders point to this fixture, so the services are emptied before it goes away.
        core::reset_game_request_state();
        core::reset_services();
    }

    static core::JsonValue parse(const char* text) {
        bool ok = false;
        std::string error;
        return core::JsonCodec().parse(text, ok, error);
    }

    std::vector<std::string> m_calls;
};

TEST_F(AnswerSections, AppliedInFixedOrderWithNestedSectionsAfterTheirParent) {
    // The sections stand out of order here, and the guild part has a field x that no owner takes.
    // The top-level log shares its name with the guild's log but must not reach that owner.
    const auto answer = parse(R"({"vhd":{"pklogone":5,"signlog":[1],"pklog":2},"skill":[3],"log":"top",)"
                              R"("hh":{"log":"L","hhuser":[],"apply":1,"item":"i","skill":"s","x":0},)"
                              R"("item":[4],"user":{"lvl":1},"data":{"ver":"1"},"b":1,"t":"x"})");
    core::apply_answer_sections(answer);
    const std::vector<std::string> names = [&] {
        std::vector<std::string> out;
        for (const auto& call : m_calls) {
            out.push_back(call.substr(0, call.find('=')));
        }
        return out;
    }();
    const std::vector<std::string> expected = {"user",        "item",      "skill",       "hh",     "hh.item",
                                               "hh.skill",    "hh.hhuser", "hh.apply",    "hh.log", "vhd",
                                               "vhd.signlog", "vhd.pklog", "vhd.pklogone"};
    EXPECT_EQ(names, expected);
    // Index 8 is the ninth call. The value L shows that the nested log was passed on, not "top".
    EXPECT_EQ(m_calls[8], "hh.log=\"L\"");
}

TEST_F(AnswerSections, AbsentNullAndOrphanSectionsAreSkipped) {
    // log, apply and pklog count only inside their parent section. A null section is treated as
    // absent, while an empty array is still delivered.
    core::apply_answer_sections(parse(R"({"log":"top","apply":1,"pklog":1,"user":null,"item":[]})"));
    EXPECT_EQ(m_calls, (std::vector<std::string>{"item=[]"}));
    m_calls.clear();
    core::apply_answer_sections(parse(R"({"hh":null,"vhd":{"pklog":null}})"));
    // The parent is handed over as it came, its null field included, but the null itself causes no
    // call of its own.
    EXPECT_EQ(m_calls, (std::vector<std::string>{R"(vhd={"pklog":null})"}));
}

TEST_F(AnswerSections, SectionWithoutOwnerIsPassedOver) {
    core::item_services().apply_item_section.reset();
    core::social_services().apply_guild_section.reset();
    core::apply_answer_sections(parse(R"({"item":{"a":1},"hh":{"log":1},"skill":2})"));
    // A missing owner for hh does not stop its nested log from being delivered, and the sections
    // keep their fixed order.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"skill=2", "hh.log=1"}));
}

TEST_F(AnswerSections, DataIsAppliedBeforeTheUserSection) {
    core::reset_globals();
    std::string zone_seen_by_user_section;
    // Replaces the recorder with one that notes the area name at the moment the user section
    // arrives. It would still be empty if data were applied later, although the answer lists user
    // first.
    core::character_services().apply_user_section.set(
        [&](const core::JsonValue&) { zone_seen_by_user_section = core::globals().area_name; });
    core::apply_answer_sections(parse(R"({"user":{"lvl":1},"data":{"areaname":"二区"}})"));
    EXPECT_EQ(zone_seen_by_user_section, "二区");
    core::reset_globals();
}

TEST_F(AnswerSections, DataSectionGoesToServerDataByDefault) {
    core::reset_game_request_state();
    core::reset_globals();
    // The md5 field of the data section becomes the session token, which later requests send back
    // as their own md5 field.
    core::apply_answer_sections(parse(R"({"data":{"md5":"abc","areaname":"二区"}})"));
    EXPECT_EQ(core::globals().session_token, "abc");
    EXPECT_EQ(core::globals().area_name, "二区");
    core::reset_globals();
}

} // namespace
