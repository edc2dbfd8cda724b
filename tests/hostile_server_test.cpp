// Answers a hostile or broken server may send, through the whole road of a
// game action: the worker, the parse, the report and the sections. Whatever
// arrives, the client reports it and applies nothing, or applies a value
// whose image stays within a fixed multiple of the answer's bytes.
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "core/services/items.h"
#include "platform/cookie_store.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::Reply;
using test_support::StandInServer;

// Both texts are matched right after the channel prefix at the start of the log, so they must
// equal the client's wording byte for byte.
const std::string no_answer = "与服务器通信失败";
const std::string bad_format = "解析出错，JSON格式不正确";

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// A list under "item": `piece` repeated, the last copy without its ",".
std::string item_list(const std::string& piece, int times) {
    // Each copy gets a comma and the last one is taken off: "0" three times gives "0,0,0," and
    // then "0,0,0". `times` must be at least 1, since pop_back needs a non-empty string.
    std::string list = repeated(piece + ",", times);
    list.pop_back();
    return "{\"b\":1,\"t\":\"x\",\"item\":[" + list + "]}";
}

// Writes b, t and item first, then `count` numbered members from the highest down: for 1000,
// k0000999 comes first and k0000000 last. Padding to seven digits keeps the text order of these
// names the same as their number order.
std::string descending_members(int count) {
    std::string out = "{\"b\":1,\"t\":\"x\",\"item\":{\"n\":1}";
    char member[32];
    for (int n = count - 1; n >= 0; --n) {
        std::snprintf(member, sizeof member, ",\"k%07d\":%d", n, n);
        out += member;
    }
    return out + "}";
}

Reply redirect(int status) {
    Reply moved = Reply::error(status);
    moved.headers = {"Location: /next/do.php"};
    return moved;
}

class HostileServer : public ::testing::Test {
protected:
    void SetUp() override {
        m_quick_http.emplace(500);
        core::reset_globals();
        core::reset_game_request_state();
        core::reset_message_log();
        core::globals().base_url = m_server.base_url();
        core::set_game_request_hooks({
            [] { return true; },
            [](const std::string&, const std::string&) {},
            [](const std::string&, const std::string&) { return std::string(); },
        });
        // Counts calls instead of applying anything. The handler captures `this`, so it must not
        // outlive the fixture; TearDown resets the services for that reason.
        core::item_services().apply_item_section.set([this](const core::JsonValue&) { ++m_applied; });
    }
    void TearDown() override {
        platform::clear_cookie_store();
        core::reset_services();
        core::reset_game_request_state();
        core::reset_message_log();
        core::reset_globals();
        m_quick_http.reset();
    }

    StandInServer m_server;
    std::optional<test_support::QuickHttp> m_quick_http;
    int m_applied = 0;
};

TEST_F(HostileServer, EveryAnswerEndsReportedOrAppliedWithinBounds) {
    struct Case {
        const char* name;
        Reply reply;
        const char* redirect_to_answer; // the answer behind a redirect, or nullptr
        std::string error;              // empty: the answer is applied
    };
    // Some 36,000 bytes in UTF-8, so the 1000-byte limit on the log below holds only if the report
    // cuts the page short.
    const std::string html_page = "<html><body><font color=red>Internal Server Error</font><br>" +
                                  repeated("<红>出错了<br>", 2000) + "</body></html>";
    // Whole, this is a valid answer. Cut on the way it must therefore end as a failed exchange and
    // not as bad JSON.
    const std::string ok = R"({"b":1,"t":"ok","item":[1]})";
    // The largest double is about 1.8e+308. 1.5e+300 lies below it and is applied, while 1e+400
    // and 1e+399 lie above it and the whole answer is refused.
    const Case cases[] = {
        {"deep nesting", Reply("{\"b\":1,\"item\":" + std::string(100000, '[')), nullptr, bad_format},
        {"huge array", Reply(item_list("0", 2000000)), nullptr, ""},
        {"empty arrays", Reply(item_list("[]", 1000000)), nullptr, ""},
        {"descending keys", Reply(descending_members(300000)), nullptr, ""},
        {"exponent beyond any double", Reply(item_list("1e+400", 100000)), nullptr, bad_format},
        {"exponents that each fit but add up", Reply(item_list("1e+399", 20000)), nullptr, bad_format},
        {"one large exponent", Reply(item_list("1.5e+300", 1)), nullptr, ""},
        {"reset mid-answer", Reply::cut(ok, 10), nullptr, no_answer},
        {"html error page", Reply::error(500, html_page), nullptr, no_answer},
        {"301", redirect(301), R"({"b":1,"t":"moved","item":[1]})", ""},
        {"302", redirect(302), R"({"b":1,"t":"moved","item":[1]})", ""},
        {"303", redirect(303), R"({"b":1,"t":"moved","item":[1]})", ""},
        {"307", redirect(307), R"({"b":1,"t":"moved","item":[1]})", ""},
        {"308", redirect(308), R"({"b":1,"t":"moved","item":[1]})", ""},
    };
    for (const auto& c : cases) {
        core::reset_message_log();
        m_applied = 0;
        m_server.on_once("/game/do.php", c.reply);
        if (c.redirect_to_answer != nullptr) {
            m_server.on_once("/next/", c.redirect_to_answer);
        }
        const core::JsonValue answer = core::send_game_request("m=a&a=b");
        const std::string& log = core::message_log_text();
        if (!c.error.empty()) {
            EXPECT_TRUE(answer.is_null()) << c.name;
            // rfind with position 0 looks only at the start, so this asks whether the log begins
            // with the report.
            EXPECT_EQ(log.rfind(core::channel_prefix(8) + c.error, 0), 0U)
                << c.name << ": " << log.substr(0, 200);
            // A few hundred bytes of the answer at most, whatever its size.
            EXPECT_LT(log.size(), 1000U) << c.name;
            // The sections are not applied in this branch, so a count above 0 would mean that the
            // request itself had applied something.
            EXPECT_EQ(m_applied, 0) << c.name;
            continue;
        }
        ASSERT_FALSE(answer.is_null()) << c.name << ": " << log.substr(0, 200);
        core::apply_answer_sections(answer);
        // The handler is called once for the whole item section, so two million elements still
        // count as 1.
        EXPECT_EQ(m_applied, 1) << c.name;
        EXPECT_EQ(log, "") << c.name;
        // Behind a redirect the value comes from the second answer, so that one's size is the
        // measure.
        const std::size_t sent =
            c.redirect_to_answer != nullptr ? std::string(c.redirect_to_answer).size() : c.reply.body.size();
        // The huge array is about 4,000,000 bytes, two for each "0,", which allows some 16 image
        // bytes an element. The added 64 KiB covers fixed costs, which would swamp a 30-byte
        // answer such as the redirected ones.
        EXPECT_LE(core::JsonValue::to_image(answer).size(), 8 * sent + 64 * 1024) << c.name;
    }
}

TEST_F(HostileServer, DescendingMembersReadAsTheirNamesSay) {
    m_server.on("/game/do.php", descending_members(1000));
    const core::JsonValue answer = core::send_game_request("m=a&a=b");
    std::vector<std::string> names;
    // The thousand numbered members plus b, t and item.
    ASSERT_EQ(answer.member_names(names), 1003);
    EXPECT_EQ(names.front(), "b");
    // This name was sent before the other numbered ones, and k0000000 came last, so the names are
    // not listed in the order of the answer. Nor is the order plainly alphabetical, which would
    // put "t" at the end.
    EXPECT_EQ(names.back(), "k0000999");
    // Each value equals the number in its name, so a value that parted from its name during the
    // reordering would show here.
    EXPECT_EQ(answer.member("k0000000").as_int64(), 0);
    EXPECT_EQ(answer.member("k0000500").as_int64(), 500);
    EXPECT_EQ(answer.member("item").member("n").as_int64(), 1);
}

TEST_F(HostileServer, AnUnparsableAnswerShowsItsStartAsTextAndItsSize) {
    const std::string page = "<html><br><红>" + std::string(20000, 'x') + "</html>";
    m_server.on("/game/do.php", Reply::error(500, page));
    EXPECT_TRUE(core::send_game_request("m=a&a=b").is_null());
    // The opening tags take 14 of the 300 units, 6 + 4 + 4 with 红 counted as two, which leaves 286
    // x. The brackets appear full-width, so the page's own tags stay apart from the real <br> that
    // ends the log line. The size given is that of the whole page, not of the part shown.
    const std::string shown = "＜html＞＜br＞＜红＞" + std::string(300 - 14, 'x') + "……（共" +
                              std::to_string(page.size()) + "字节）";
    EXPECT_EQ(core::message_log_text(), core::channel_prefix(8) + no_answer + shown + "<br>");
}

} // namespace
