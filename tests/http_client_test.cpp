#include "platform/cookie_store.h"
#include "platform/http_client.h"
#include "platform/http_fallback.h"
#include "platform/http_redirects.h"
#include "tests/support/answer_gate.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::Reply;
using test_support::StandInServer;

class HttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        m_quick_http.emplace(300);
        // The stand-in is the game server, as core names it at start.
        platform::set_cookie_server(m_server.base_url());
    }
    void TearDown() override { m_quick_http.reset(); }

    std::string url(const char* path) const { return m_server.base_url() + path; }

    StandInServer m_server;
    std::optional<test_support::QuickHttp> m_quick_http;
};

constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

TEST_F(HttpClient, GamePostCarriesExactlyTheFixedHeaderLinesInOrder) {
    m_server.on("/game/do.php", R"({"b":1})");
    const std::string body = "m=user&a=login&name=张三";
    EXPECT_EQ(platform::http_request(url("game/do.php"), "POST", body), R"({"b":1})");

    const auto r = m_server.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/game/do.php");
    EXPECT_EQ(r.version, "HTTP/1.1");
    const std::string utf8_body = "m=user&a=login&name=\xE5\xBC\xA0\xE4\xB8\x89";
    EXPECT_EQ(r.body, utf8_body);
    const std::vector<std::string> expected = {
        "Host: 127.0.0.1:" + std::to_string(m_server.port()),
        std::string("Accept: ") + kAccept,
        "Referer: " + url("game/do.php"),
        "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded",
        "Content-Length: " + std::to_string(utf8_body.size()),
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
    };
    EXPECT_EQ(r.header_lines, expected);
}

TEST_F(HttpClient, EmptyPostCarriesNoBodyLines) {
    m_server.on("/gx.php", "1|2|3");
    EXPECT_EQ(platform::http_request(url("gx.php?type=2&ver=100&t=5"), "POST"), "1|2|3");
    const auto r = m_server.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/gx.php?type=2&ver=100&t=5");
    const std::vector<std::string> names = {"Host", "Accept", "Referer", "Accept-Language", "User-Agent"};
    EXPECT_EQ(r.header_names(), names);
}

TEST_F(HttpClient, LargeBodyIsSentWithoutExpectLine) {
    m_server.on("/big", "ok");
    // Two megabytes can pause longer than the fixture's short stall limit on a
    // busy machine; stalls are not what this case is about.
    m_quick_http.emplace(5000);
    const std::string body(2 * 1024 * 1024, 'x');
    EXPECT_EQ(platform::http_request(url("big"), "POST", body), "ok");
    const auto r = m_server.last();
    EXPECT_EQ(r.body.size(), body.size());
    EXPECT_FALSE(r.header("Expect").has_value());
}

TEST_F(HttpClient, MethodIsGetWhenEmptyAndAnyCaseIsAccepted) {
    m_server.on("/", "page");
    struct Case {
        const char* method;
        const char* sent;
    };
    for (const Case c : {Case{"", "GET"}, Case{"get", "GET"}, Case{"post", "POST"}, Case{"GET", "GET"}}) {
        EXPECT_EQ(platform::http_request(url("x.html"), c.method, c.method[0] == 'p' ? "a=1" : ""), "page");
        EXPECT_EQ(m_server.last().method, c.sent) << c.method;
    }
    const auto get = m_server.requests().front();
    EXPECT_FALSE(get.header("Content-Length").has_value());
    EXPECT_FALSE(get.header("Content-Type").has_value());
    // Anything else is refused without a request.
    const auto before = m_server.request_count();
    EXPECT_EQ(platform::http_request(url("x.html"), "PUT", "a=1"), "");
    EXPECT_EQ(m_server.request_count(), before);
}

TEST_F(HttpClient, AnswerBytesComeBackRaw) {
    const std::string gbk = std::string("{\"t\":\"中文\"}\0\xff\x80", 16);
    m_server.on("/raw", gbk);
    EXPECT_EQ(platform::http_request(url("raw")), gbk);
}

TEST_F(HttpClient, ExtraHeadersReplaceDefaultsOfTheSameKey) {
    m_server.on("/", "ok");
    platform::HttpRequestOptions o;
    o.url = url("h");
    o.extra_headers = "accept: text/plain\r\nX-Test: 1\r\n";
    EXPECT_EQ(platform::http_request_wininet(o), "ok");
    const auto r = m_server.last();
    const std::vector<std::string> names = {"Host",    "accept",          "X-Test",
                                            "Referer", "Accept-Language", "User-Agent"};
    EXPECT_EQ(r.header_names(), names);
    EXPECT_EQ(r.header("Accept"), "text/plain");
}

TEST_F(HttpClient, OutputsAreFilledOnlyWhenAskedAndCookiesAreKept) {
    Reply reply("ok");
    reply.headers = {"Set-Cookie: sid=abc; path=/", "Set-Cookie: lang=zh; path=/", "Set-Cookie: broken"};
    m_server.on_once("/login", reply);
    m_server.on("/", "next");
    std::string cookies = "untouched";
    std::string headers;
    platform::HttpRequestOptions o;
    o.url = url("login");
    o.received_cookies = &cookies;
    o.response_headers = &headers;
    EXPECT_EQ(platform::http_request_wininet(o), "ok");
    EXPECT_EQ(cookies, "sid=abc; lang=zh");
    EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(headers.find("Set-Cookie: sid=abc"), std::string::npos);

    // The store sends the cookies back on later requests to the server.
    EXPECT_EQ(platform::http_request(url("again")), "next");
    const auto sent = m_server.last().header("Cookie");
    ASSERT_TRUE(sent.has_value());
    EXPECT_NE(sent->find("sid=abc"), std::string::npos);

    // A caller's own cookies go alone, without the store.
    platform::HttpRequestOptions own;
    own.url = url("own");
    own.cookies = "k=v";
    EXPECT_EQ(platform::http_request_wininet(own), "next");
    EXPECT_EQ(m_server.last().header("Cookie"), "k=v");
}

TEST_F(HttpClient, EveryBrokenExchangeGivesEmptyBytes) {
    struct Case {
        const char* name;
        Reply reply;
    };
    const Case cases[] = {
        {"cut", Reply::cut(R"({"b":1,"t":"long answer"})", 5)},
        {"dropped", Reply::dropped()},
        {"stalled", Reply::stall(R"({"b":1})", 0)},
        {"stalled mid-answer", Reply::stall(R"({"b":1,"t":"x"})", 4)},
    };
    for (const auto& c : cases) {
        m_server.on_once("/broken", c.reply);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::http_request(url("broken"), "POST", "m=a"), "") << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.name;
    }
}

TEST_F(HttpClient, NoServerGivesEmptyBytes) {
    std::string dead_url;
    {
        StandInServer gone;
        dead_url = gone.base_url() + "game/do.php";
    }
    EXPECT_EQ(platform::http_request(dead_url, "POST", "m=a"), "");
}

TEST_F(HttpClient, AnswerAboveTheSizeLimitIsRefused) {
    auto limits = platform::http_limits();
    limits.max_answer_bytes = 1000;
    platform::set_http_limits(limits);
    m_server.on("/", std::string(5000, 'a'));
    EXPECT_EQ(platform::http_request(url("big")), "");
}

// A style sheet is read only as far as the page can use it: the answer's
// first bytes, the rest not waited for; nothing is asked for none.
TEST_F(HttpClient, AnAnswerReadAtMostSoFarGivesItsFirstBytes) {
    const std::string sheet(3'000'000, 'x');
    m_server.on("/sheet.css", Reply(sheet));
    const struct {
        std::size_t at_most;
        std::size_t expected;
    } cases[] = {{1000, 1000}, {3'000'000, 3'000'000}, {5'000'000, 3'000'000}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::http_request_at_most(m_server.base_url() + "sheet.css", c.at_most).size(),
                  c.expected)
            << c.at_most;
    }
    const std::size_t asked = m_server.request_count();
    EXPECT_TRUE(platform::http_request_at_most(m_server.base_url() + "sheet.css", 0).empty());
    EXPECT_EQ(m_server.request_count(), asked);
    m_server.on("/gone.css", Reply::dropped());
    EXPECT_TRUE(platform::http_request_at_most(m_server.base_url() + "gone.css", 1000).empty());
}

// Fetches side by side under one budget, each answer larger than the whole
// budget: while an answer is held the others read no further; once it is
// let go they all come whole, one dropped while it waits leaving the rest
// going.
TEST_F(HttpClient, FetchesSharingABudgetComeWholeOneAnswerHeldAtATime) {
    const std::string big(6'000'000, 'b');
    m_server.on("/big", Reply(big));
    // Four servers sending megabytes at once on a loaded machine may pause
    // longer than this fixture's quick limits allow.
    platform::HttpLimits patient = platform::http_limits();
    patient.stall_ms = 20'000;
    platform::set_http_limits(patient);
    const std::shared_ptr<platform::HttpBudget> budget = platform::make_http_budget(1'000'000);
    std::vector<std::size_t> sizes;
    std::vector<std::shared_ptr<void>> held;
    std::vector<std::unique_ptr<platform::HttpFetch>> fetches;
    for (int i = 0; i < 4; ++i) {
        fetches.push_back(platform::http_fetch(
            url("big?") + std::to_string(i), 0,
            [&](platform::HttpAnswer answer) {
                sizes.push_back(answer.bytes.size());
                held.push_back(std::move(answer.charge));
            },
            budget));
    }
    ASSERT_TRUE(test_support::wait_until([&] { return !sizes.empty(); }, 30'000));
    // However long the others are given, they wait for the answer held.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(300);
    test_support::wait_until([&] { return !pause.isActive(); });
    EXPECT_EQ(sizes.size(), 1u);
    fetches[3].reset();
    held.clear();
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            held.clear();
            return sizes.size() == 3;
        },
        30'000));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{big.size(), big.size(), big.size()}));
}

TEST_F(HttpClient, RedirectsAreFollowedOnlyToWebAddresses) {
    Reply moved = Reply::error(302);
    moved.headers = {"Location: /notes/updata.txt"};
    m_server.on("/moved", moved);
    m_server.on("/notes/", "notes");
    EXPECT_EQ(platform::http_request(url("moved")), "notes");

    Reply to_file = Reply::error(302, "moved");
    to_file.headers = {"Location: file:///etc/hostname"};
    m_server.on("/escape", to_file);
    EXPECT_EQ(platform::http_request(url("escape")), "");
    EXPECT_EQ(platform::http_request("file:///etc/hostname"), "");
}

TEST_F(HttpClient, RedirectedPostGoesOnAsItsCodeSaysWithTheFirstRequestsLines) {
    struct Case {
        int status;
        const char* method; // of the request that follows
    };
    const Case cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
    for (const auto& c : cases) {
        m_server.clear_requests();
        Reply moved = Reply::error(c.status);
        moved.headers = {"Location: /next/do.php"};
        m_server.on_once("/game/do.php", moved);
        m_server.on_once("/next/", "done");
        EXPECT_EQ(platform::http_request(url("game/do.php"), "POST", "m=a&a=b"), "done") << c.status;

        const auto requests = m_server.requests();
        ASSERT_EQ(requests.size(), 2U) << c.status;
        const auto& first = requests[0];
        const auto& second = requests[1];
        EXPECT_EQ(second.method, c.method) << c.status;
        EXPECT_EQ(second.target, "/next/do.php") << c.status;
        std::vector<std::string> lines = first.header_lines;
        if (std::string(c.method) == "GET") {
            // The body and its two lines stay behind; the rest keeps its order.
            std::erase_if(lines, [](const std::string& line) { return line.rfind("Content-", 0) == 0; });
            EXPECT_EQ(second.body, "") << c.status;
        } else {
            EXPECT_EQ(second.body, first.body) << c.status;
        }
        EXPECT_EQ(second.header_lines, lines) << c.status;
    }
}

TEST_F(HttpClient, RedirectsEndAfterFive) {
    Reply loop = Reply::error(302);
    loop.headers = {"Location: /loop"};
    m_server.on("/loop", loop);
    EXPECT_EQ(platform::http_request(url("loop"), "POST", "m=a&a=b"), "");
    EXPECT_EQ(m_server.request_count(), 6U);
}

// One rule in both back ends: a redirect that sends the body again (307,
// 308) goes on only to the origin the body was sent to; one that drops the
// body (301 to 303), or a GET's, may lead anywhere, as before.
TEST_F(HttpClient, BothBackEndsSendABodyOnOnlyToTheOriginItWasSentTo) {
    StandInServer other;
    other.on("/", "elsewhere");
    m_server.on("/here/", "here");
    const std::string body = "m=chat&a=get&md5=session-key";
    struct Case {
        const char* method;
        int status;
        bool to_other; // another port of the same host is another origin
        const char* answer;
        const char* onward; // the method of the request that follows, if any
    };
    const Case cases[] = {
        {"POST", 307, true, "", nullptr},        {"POST", 308, true, "", nullptr},
        {"POST", 307, false, "here", "POST"},    {"POST", 308, false, "here", "POST"},
        {"POST", 302, true, "elsewhere", "GET"}, {"POST", 303, true, "elsewhere", "GET"},
        {"GET", 307, true, "elsewhere", "GET"},
    };
    using Send = std::function<std::string(const std::string& url, const char* method)>;
    const std::pair<const char*, Send> back_ends[] = {
        {"main",
         [&](const std::string& to, const char* method) {
             return platform::http_request(to, method, method[0] == 'P' ? body : "");
         }},
        {"fallback",
         [&](const std::string& to, const char* method) {
             return platform::http_request_winhttp(to, method, method[0] == 'P' ? body : "");
         }},
    };
    for (const auto& [back_end, send] : back_ends) {
        for (const auto& c : cases) {
            const std::string what = std::string(back_end) + " " + c.method + " " + std::to_string(c.status) +
                                     (c.to_other ? " to the other origin" : " to the same origin");
            m_server.clear_requests();
            other.clear_requests();
            Reply moved = Reply::error(c.status, "moved");
            moved.headers = {"Location: " +
                             (c.to_other ? other.base_url() + "steal" : std::string("/here/next"))};
            m_server.on_once("/poll", moved);
            EXPECT_EQ(send(url("poll"), c.method), c.answer) << what;

            std::vector<test_support::RecordedRequest> onward = other.requests();
            const auto here = m_server.requests();
            ASSERT_FALSE(here.empty()) << what;
            onward.insert(onward.end(), here.begin() + 1, here.end());
            if (c.onward == nullptr) {
                EXPECT_TRUE(onward.empty()) << what;
                continue;
            }
            ASSERT_EQ(onward.size(), 1U) << what;
            EXPECT_EQ(onward[0].method, c.onward) << what;
            EXPECT_EQ(onward[0].body, std::string(c.onward) == "POST" ? body : "") << what;
        }
    }
}

// What a hop takes along is one rule's in both back ends: to another server
// (another port of the host is another origin) neither cookies, the store's
// or the caller's, nor credentials go, whatever the letter case of the
// caller's lines; to the first server they go as before.
TEST_F(HttpClient, BothBackEndsLeaveCookiesAndCredentialsBehindOnAHopToAnotherServer) {
    StandInServer other;
    other.on("/", "elsewhere");
    m_server.on("/here/", "here");
    Reply sets("set");
    sets.headers = {"Set-Cookie: sid=stored; path=/"};
    m_server.on_once("/login", sets);
    ASSERT_EQ(platform::http_request(url("login")), "set");

    const std::string caller_lines = "cookie: mine=1\r\nAUTHORIZATION: Bearer secret";
    using Send = std::function<std::string(const std::string& url, const std::string& method)>;
    const std::pair<const char*, Send> back_ends[] = {
        {"main",
         [&](const std::string& to, const std::string& method) {
             platform::HttpRequestOptions o;
             o.url = to;
             o.method = method;
             o.body = method == "POST" ? "m=a&a=b" : "";
             o.extra_headers = caller_lines + "\r\n";
             o.cookies = "given=1";
             o.store_cookies = true;
             return platform::http_request_wininet(o);
         }},
        {"fallback",
         [&](const std::string& to, const std::string& method) {
             platform::WinHttpOptions o;
             o.url = to;
             o.method = method;
             o.body = method == "POST" ? "m=a&a=b" : "";
             o.request_headers = caller_lines;
             o.cookies = "given=1";
             return platform::http_request_winhttp(o);
         }},
    };
    struct Case {
        const char* method;
        int status;
        bool to_other;
        const char* answer;
    };
    const Case cases[] = {
        {"GET", 302, true, "elsewhere"}, {"GET", 307, true, "elsewhere"}, {"POST", 303, true, "elsewhere"},
        {"GET", 302, false, "here"},     {"POST", 307, false, "here"},
    };
    for (const auto& [back_end, send] : back_ends) {
        for (const auto& c : cases) {
            const std::string what = std::string(back_end) + " " + c.method + " " + std::to_string(c.status) +
                                     (c.to_other ? " to the other server" : " to the same server");
            m_server.clear_requests();
            other.clear_requests();
            Reply moved = Reply::error(c.status, "moved");
            moved.headers = {"Location: " +
                             (c.to_other ? other.base_url() + "next" : std::string("/here/next"))};
            m_server.on_once("/poll", moved);
            EXPECT_EQ(send(url("poll"), c.method), c.answer) << what;

            const auto here = m_server.requests();
            const auto there = other.requests();
            ASSERT_EQ(here.size() + there.size(), 2U) << what;
            const auto first = here[0].cookie_and_credential_lines();
            std::string first_text;
            for (const auto& line : first) {
                first_text += line + "\n";
            }
            for (const char* sent : {"sid=stored", "given=1", "mine=1", "Bearer secret"}) {
                EXPECT_NE(first_text.find(sent), std::string::npos) << what << ": " << sent;
            }
            const auto onward = (c.to_other ? there[0] : here[1]).cookie_and_credential_lines();
            EXPECT_EQ(onward, c.to_other ? std::vector<std::string>{} : first) << what;
        }
    }
}

// Both back ends keep the same cookies from a chain of hops: what the first
// server sets, on its redirect or at the end, is stored; what another server
// sets, on the way or as the last answer, is not. Both servers are
// 127.0.0.1, so the store (which files cookies by host) would give the other
// server's cookies to the first.
TEST_F(HttpClient, BothBackEndsStoreOnlyTheFirstServersCookiesFromAHopChain) {
    StandInServer other;
    using Send = std::function<std::string(const std::string& url)>;
    const std::pair<const char*, Send> back_ends[] = {
        {"main", [](const std::string& to) { return platform::http_request(to); }},
        {"fallback", [](const std::string& to) { return platform::http_request_winhttp(to); }},
    };
    struct Case {
        const char* name;
        bool ends_elsewhere;
        const char* answer;
        std::vector<std::string> stored; // sorted by name
    };
    const Case cases[] = {
        {"there and back", false, "back", {"first_end", "first_hop"}},
        {"ends elsewhere", true, "elsewhere", {"first_hop"}},
    };
    const auto moved = [](const std::string& to, const char* cookie) {
        Reply reply = Reply::error(302, "moved");
        reply.headers = {"Location: " + to, std::string("Set-Cookie: ") + cookie + "; path=/"};
        return reply;
    };
    for (const auto& [back_end, send] : back_ends) {
        for (const auto& c : cases) {
            const std::string what = std::string(back_end) + ", " + c.name;
            platform::clear_cookie_store();
            m_server.on_once("/start", moved(other.base_url() + "via", "first_hop=1"));
            if (c.ends_elsewhere) {
                Reply last("elsewhere");
                last.headers = {"Set-Cookie: other_end=1; path=/"};
                other.on_once("/via", last);
            } else {
                other.on_once("/via", moved(url("back"), "other_hop=1"));
                Reply last("back");
                last.headers = {"Set-Cookie: first_end=1; path=/"};
                m_server.on_once("/back", last);
            }
            EXPECT_EQ(send(url("start")), c.answer) << what;

            std::vector<std::string> names;
            for (const auto& cookie : platform::stored_cookies()) {
                names.push_back(cookie.name);
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, c.stored) << what;
        }
    }
}

// The two back ends as `http_request` reaches them, and the Cookie line of
// one pair as each writes it.
struct SwitchedBackEnd {
    const char* name;
    bool fallback; // reached once the main back end could not start
};
constexpr SwitchedBackEnd kSwitchedBackEnds[] = {{"main", false}, {"fallback", true}};

std::string cookie_line(const SwitchedBackEnd& back_end, const std::string& pair) {
    return "Cookie: " + pair + (back_end.fallback ? ";" : "");
}

// The store serves the game server alone. A page's picture on another
// server (another port of the game's host is another server, as is another
// host) is fetched as the browser box fetches it: no request of that fetch
// carries a cookie, not even one to the game server the other server
// redirects to, and what the other server sets is neither stored nor sent to
// the game server, whose own requests keep sending and storing theirs. Both
// back ends.
TEST_F(HttpClient, OnlyTheGameServerGetsAndSetsTheStoresCookies) {
    StandInServer other;
    Reply picture("png");
    picture.headers = {"Set-Cookie: sid=theirs; path=/", "Set-Cookie: extra=1; path=/"};
    other.on("/a.png", picture);
    Reply moved = Reply::error(302, "moved");
    moved.headers = {"Location: " + url("game/b.png"), "Set-Cookie: sid=theirs; path=/"};
    other.on("/moved.png", moved);
    m_server.on("/game/b.png", "png");
    Reply login(R"({"b":1})");
    login.headers = {"Set-Cookie: sid=game; path=/"};
    m_server.on("/game/login.php", login);
    m_server.on("/game/do.php", R"({"b":1})");

    struct Case {
        const char* name;
        std::string picture_url;
    };
    const std::string port = std::to_string(other.port());
    const Case cases[] = {
        {"another port of the game's host", "http://127.0.0.1:" + port + "/a.png"},
        {"another host", "http://localhost:" + port + "/a.png"},
        {"another port, moved to the game server", "http://127.0.0.1:" + port + "/moved.png"},
    };
    for (const auto& b : kSwitchedBackEnds) {
        for (const auto& c : cases) {
            const std::string what = std::string(b.name) + ", " + c.name;
            platform::clear_cookie_store();
            platform::use_winhttp = b.fallback;
            ASSERT_EQ(platform::http_request(url("game/login.php"), "POST", "m=user&a=login"), R"({"b":1})")
                << what;

            m_server.clear_requests();
            other.clear_requests();
            EXPECT_EQ(platform::http_request(c.picture_url), "png") << what;
            auto fetched = other.requests();
            ASSERT_EQ(fetched.size(), 1U) << what;
            for (const auto& r : m_server.requests()) {
                fetched.push_back(r);
            }
            for (const auto& r : fetched) {
                EXPECT_EQ(r.cookie_and_credential_lines(), std::vector<std::string>{})
                    << what << " " << r.path();
            }

            std::vector<std::string> stored;
            for (const auto& cookie : platform::stored_cookies()) {
                stored.push_back(cookie.name + "=" + cookie.value);
            }
            EXPECT_EQ(stored, std::vector<std::string>{"sid=game"}) << what;

            ASSERT_EQ(platform::http_request(url("game/do.php"), "POST", "m=a&a=b"), R"({"b":1})") << what;
            EXPECT_EQ(m_server.last().cookie_and_credential_lines(),
                      std::vector<std::string>{cookie_line(b, "sid=game")})
                << what;
        }
    }
}

// Inside a redirect chain on the game server, a cookie an earlier answer
// set goes out with the later requests, whichever back end carries them.
TEST_F(HttpClient, BothBackEndsSendACookieAnEarlierHopOnTheSameServerSet) {
    struct Case {
        const char* method;
        int status;
    };
    const Case cases[] = {{"GET", 302}, {"POST", 303}, {"POST", 307}};
    for (const auto& b : kSwitchedBackEnds) {
        for (const auto& c : cases) {
            const std::string what = std::string(b.name) + " " + c.method + " " + std::to_string(c.status);
            platform::clear_cookie_store();
            platform::use_winhttp = b.fallback;
            m_server.clear_requests();
            Reply moved = Reply::error(c.status, "moved");
            moved.headers = {"Location: /game/next", "Set-Cookie: step=1; path=/"};
            m_server.on_once("/game/start", moved);
            m_server.on_once("/game/next", "done");
            EXPECT_EQ(platform::http_request(url("game/start"), c.method, "m=a&a=b"), "done") << what;

            const auto requests = m_server.requests();
            ASSERT_EQ(requests.size(), 2U) << what;
            EXPECT_EQ(requests[0].cookie_and_credential_lines(), std::vector<std::string>{}) << what;
            EXPECT_EQ(requests[1].cookie_and_credential_lines(),
                      std::vector<std::string>{cookie_line(b, "step=1")})
                << what;
        }
    }
}

// libcurl's own credentials (the caller's user name and password, sent as
// "Authorization: Basic" once the server asks) follow the rule of the
// caller's lines: they reach the first server, on the hop back to it too,
// and never the other server in between. The fallback takes no user name;
// a caller gives it credentials as a header line.
TEST_F(HttpClient, BothBackEndsSendCredentialsToTheFirstServerOnly) {
    StandInServer other;
    const std::string basic = "Basic dXNlcjpzZWNyZXQ="; // "user:secret"
    using Send = std::function<std::string(const std::string& url)>;
    const std::pair<const char*, Send> back_ends[] = {
        {"main",
         [](const std::string& to) {
             platform::HttpRequestOptions o;
             o.url = to;
             o.user_name = "user";
             o.password = "secret";
             return platform::http_request_wininet(o);
         }},
        {"fallback",
         [&](const std::string& to) {
             platform::WinHttpOptions o;
             o.url = to;
             o.request_headers = "Authorization: " + basic;
             return platform::http_request_winhttp(o);
         }},
    };
    // The first server asks for credentials wherever they are missing.
    const auto guarded = [](Reply reply) {
        return [reply](const test_support::RecordedRequest& r) {
            if (r.header("Authorization").has_value()) {
                return reply;
            }
            Reply ask = Reply::error(401);
            ask.headers = {"WWW-Authenticate: Basic realm=\"game\""};
            return ask;
        };
    };
    Reply to_other = Reply::error(302, "moved");
    to_other.headers = {"Location: " + other.base_url() + "via"};
    m_server.on("/private", guarded(to_other));
    m_server.on("/home", guarded(Reply("home")));
    Reply back = Reply::error(302, "moved");
    back.headers = {"Location: " + url("home")};
    other.on("/via", back);

    for (const auto& [back_end, send] : back_ends) {
        m_server.clear_requests();
        other.clear_requests();
        EXPECT_EQ(send(url("private")), "home") << back_end;

        const auto here = m_server.requests();
        ASSERT_GE(here.size(), 2U) << back_end;
        EXPECT_EQ(here.front().path(), "/private") << back_end;
        EXPECT_EQ(here.back().path(), "/home") << back_end;
        std::size_t with_credentials = 0;
        for (const auto& r : here) {
            if (const auto sent = r.header("Authorization")) {
                EXPECT_EQ(*sent, basic) << back_end << " " << r.path();
                ++with_credentials;
            }
        }
        EXPECT_EQ(here.back().header("Authorization"), basic) << back_end;
        EXPECT_GE(with_credentials, 2U) << back_end;

        const auto there = other.requests();
        ASSERT_EQ(there.size(), 1U) << back_end;
        EXPECT_EQ(there[0].cookie_and_credential_lines(), std::vector<std::string>{}) << back_end;
    }
}

// A 307 or 308 from http to https on the same host is the server moving to
// TLS: the form goes on to it. (The stand-in speaks no TLS, so the exchange
// then fails, but it is not refused as a hop with the form elsewhere is.)
TEST_F(HttpClient, BothBackEndsFollowAFormFromHttpToHttpsOnTheSameHost) {
    using Send = std::function<std::string(const std::string& url, bool* refused)>;
    const std::pair<const char*, Send> back_ends[] = {
        {"main", [](const std::string& to,
                    bool* refused) { return platform::http_request(to, "POST", "m=a", refused); }},
        {"fallback",
         [](const std::string& to, bool* refused) {
             return platform::http_request_winhttp(to, "POST", "m=a", refused);
         }},
    };
    for (const auto& [back_end, send] : back_ends) {
        for (const int status : {307, 308}) {
            Reply moved = Reply::error(status, "moved");
            moved.headers = {"Location: https://127.0.0.1:" + std::to_string(m_server.port()) + "/here"};
            m_server.on_once("/poll", moved);
            bool refused = true;
            EXPECT_EQ(send(url("poll"), &refused), "") << back_end << " " << status;
            EXPECT_FALSE(refused) << back_end << " " << status;
        }
    }
}

// The rule itself: which server a hop reaches, and which of the first
// request's lines go along.
TEST(RedirectRule, AHopKeepsTheFirstServersPartsOnlyForThatServer) {
    struct ServerCase {
        const char* first;
        const char* target;
        bool same;
    };
    const ServerCase servers[] = {
        {"http://a.example/x", "http://a.example/y", true},
        {"http://a.example:80/x", "http://A.EXAMPLE/y", true},
        {"http://a.example/x", "https://a.example/y", true},
        {"http://a.example:8080/x", "https://a.example:8080/y", true},
        {"http://a.example:8080/x", "https://a.example/y", false},
        {"http://a.example/x", "https://a.example:8443/y", false},
        {"https://a.example/x", "http://a.example/y", false},
        {"https://a.example/x", "http://a.example:443/y", false},
        {"http://a.example/x", "http://a.example:81/y", false},
        {"http://a.example/x", "https://b.example/y", false},
        {"http://a.example/x", "file:///etc/hostname", false},
        {"http://a.example/x", "", false},
    };
    for (const auto& c : servers) {
        EXPECT_EQ(platform::detail::same_server(c.first, c.target), c.same) << c.first << " -> " << c.target;
    }

    struct LineCase {
        const char* line;
        bool kept_elsewhere;
    };
    const LineCase lines[] = {
        {"Cookie: a=1", false},
        {"cookie:a=1", false},
        {"COOKIE;", false},
        {" Authorization : Basic x", false},
        {"authorization: t", false},
        {"Cookie2: a=1", true},
        {"X-Cookie: a=1", true},
        {"Accept: */*", true},
        {"Proxy-Authorization: p", true},
    };
    const platform::detail::RedirectHop same{"http://a.example/", true, true};
    const platform::detail::RedirectHop elsewhere{"http://b.example/", true, false};
    for (const auto& c : lines) {
        EXPECT_TRUE(platform::detail::hop_keeps_header_line(same, c.line)) << c.line;
        EXPECT_EQ(platform::detail::hop_keeps_header_line(elsewhere, c.line), c.kept_elsewhere) << c.line;
    }
}

// Which hops the cookie store takes part in, where the stand-in servers
// cannot show it: the game server moving to TLS is still the game server,
// an address without a scheme is http, and with no server named the store
// serves none.
TEST(RedirectRule, TheCookieStoreTakesPartOnlyOnItsServer) {
    struct Case {
        const char* server;
        const char* hop;
        bool on_first_server;
        bool uses_store;
    };
    const Case cases[] = {
        {"http://g.example/", "http://G.example:80/game/do.php", true, true},
        {"http://g.example/", "https://g.example/game/do.php", true, true},
        {"g.example:8080/", "http://g.example:8080/a.png", true, true},
        {"http://g.example:8080/", "g.example:8080/a.png", true, true},
        {"http://g.example/", "http://g.example/game/do.php", false, false},
        {"http://g.example/", "http://g.example:8080/a.png", true, false},
        {"https://g.example/", "http://g.example/a.png", true, false},
        {"http://g.example/", "http://www.g.example/a.png", true, false},
        {"", "http://g.example/a.png", true, false},
    };
    for (const auto& c : cases) {
        const platform::detail::RedirectHop hop{c.hop, true, c.on_first_server};
        EXPECT_EQ(platform::detail::hop_uses_cookie_store(hop, c.server), c.uses_store)
            << c.server << " " << c.hop << " " << c.on_first_server;
    }
}

// A fetch's answer, waited for.
platform::HttpAnswer fetched_with(const std::string& address, platform::FetchRules rules,
                                  std::size_t max_bytes = 0) {
    std::optional<platform::HttpAnswer> answer;
    const auto fetch = platform::http_fetch(
        address, max_bytes, [&](platform::HttpAnswer came) { answer = std::move(came); }, nullptr,
        std::move(rules));
    EXPECT_TRUE(test_support::wait_until([&] { return answer.has_value(); }, 10'000)) << address;
    return answer.value_or(platform::HttpAnswer{});
}

// A page's network decides which addresses its fetches may reach, judged on
// the address each request is connected to, a redirect's too: the refused
// server never sees the request. Every stand-in is on 127.0.0.1, so the
// test places two of them by their ports: the game server on the public
// network, `lan` on a private one; the rest stays where 127.0.0.1 is.
TEST_F(HttpClient, AFetchReachesNoAddressMorePrivateThanItsPage) {
    using platform::AddressSpace;
    StandInServer lan;
    StandInServer own; // a service of the player's machine
    lan.on("/", "lan");
    own.on("/", "secret");
    Reply moved = Reply::error(302);
    moved.headers = {"Location: " + own.base_url() + "secret.txt"};
    m_server.on("/moved", moved);
    m_server.on("/open", "open");
    const auto place = [public_port = m_server.port(), lan_port = lan.port()](
                           std::string_view address, int port) -> std::optional<AddressSpace> {
        if (port == public_port) {
            return AddressSpace::public_network;
        }
        return port == lan_port ? AddressSpace::private_network : platform::address_space(address);
    };
    const std::string secret = own.base_url() + "secret.txt";
    const std::string lan_address = lan.base_url() + "x";
    constexpr auto kPublic = AddressSpace::public_network;
    constexpr auto kPrivate = AddressSpace::private_network;
    constexpr auto kLocal = AddressSpace::local;
    const struct {
        const char* what;
        std::optional<AddressSpace> page;
        std::string address;
        bool placed;        // by the test's places; else as production places addresses
        const char* answer; // empty: refused
    } cases[] = {
        {"a public page, a public address", kPublic, url("open"), true, "open"},
        {"a public page, 127.0.0.1", kPublic, secret, false, ""},
        {"a public page, 127.0.0.1 placed", kPublic, secret, true, ""},
        {"a public page, a redirect to 127.0.0.1", kPublic, url("moved"), true, ""},
        {"a public page, a private address", kPublic, lan_address, true, ""},
        {"a private page, a private address", kPrivate, lan_address, true, "lan"},
        {"a private page, a public address", kPrivate, url("open"), true, "open"},
        {"a private page, 127.0.0.1", kPrivate, secret, true, ""},
        {"a page on 127.0.0.1, 127.0.0.1", kLocal, secret, false, "secret"},
        {"a page on 127.0.0.1, a redirect there", kLocal, url("moved"), true, "secret"},
        {"no page, 127.0.0.1", std::nullopt, secret, false, "secret"},
    };
    for (const auto& c : cases) {
        own.clear_requests();
        lan.clear_requests();
        platform::FetchRules rules;
        rules.page_space = c.page;
        if (c.placed) {
            rules.place = place;
        }
        EXPECT_EQ(fetched_with(c.address, rules).bytes, c.answer) << c.what;
        const std::string answer = c.answer;
        EXPECT_EQ(own.request_count() + lan.request_count() > 0, answer == "secret" || answer == "lan")
            << c.what << ": a refused server sees nothing";
    }
}

// Without the store a fetch sends no cookie, not even to the game server,
// and keeps none its answer sets; with it, the game server's go as before.
TEST_F(HttpClient, AFetchWithoutTheStoreSendsAndKeepsNoCookie) {
    Reply login(R"({"b":1})");
    login.headers = {"Set-Cookie: sid=game; path=/"};
    m_server.on("/game/login.php", login);
    Reply sheet("p {}");
    sheet.headers = {"Set-Cookie: extra=1; path=/"};
    m_server.on("/help/site.css", sheet);
    const struct {
        bool cookies;
        std::vector<std::string> sent;
        std::vector<std::string> stored;
    } cases[] = {
        {false, {}, {"sid=game"}},
        {true, {"Cookie: sid=game"}, {"sid=game", "extra=1"}},
    };
    for (const auto& c : cases) {
        platform::clear_cookie_store();
        ASSERT_EQ(platform::http_request(url("game/login.php"), "POST", "m=user&a=login"), R"({"b":1})");
        platform::FetchRules rules;
        rules.cookies = c.cookies;
        EXPECT_EQ(fetched_with(url("help/site.css"), rules).bytes, "p {}") << c.cookies;
        EXPECT_EQ(m_server.last().cookie_and_credential_lines(), c.sent) << c.cookies;
        std::vector<std::string> stored;
        for (const auto& cookie : platform::stored_cookies()) {
            stored.push_back(cookie.name + "=" + cookie.value);
        }
        EXPECT_EQ(stored, c.stored) << c.cookies;
    }
}

// What a fetch tells of its last answer, for the box to judge it by: its
// type, where it ended, and whether every request stayed on the first
// one's origin.
TEST_F(HttpClient, AFetchTellsTheTypeAndOriginOfItsLastAnswer) {
    StandInServer other;
    Reply plain("secret");
    plain.content_type = "text/plain";
    other.on("/plain.txt", plain);
    Reply back = Reply::error(302);
    back.headers = {"Location: " + url("typed.css")};
    other.on("/back", back);
    Reply untyped("p {}");
    untyped.content_type = "";
    m_server.on("/untyped", untyped);
    m_server.on("/typed.css", "p { color: red }");
    Reply to_other = Reply::error(302);
    to_other.headers = {"Location: " + other.base_url() + "plain.txt"};
    m_server.on("/to-other", to_other);
    Reply round = Reply::error(302);
    round.headers = {"Location: " + other.base_url() + "back"};
    m_server.on("/round", round);
    const struct {
        const char* what;
        std::string address;
        std::size_t max_bytes;
        const char* type;
        std::string final_url;
        bool one_origin;
    } cases[] = {
        {"a sheet", url("typed.css"), 0, "text/css", url("typed.css"), true},
        {"a sheet's first bytes", url("typed.css"), 3, "text/css", url("typed.css"), true},
        {"no type", url("untyped"), 0, "", url("untyped"), true},
        {"moved to another origin", url("to-other"), 0, "text/plain", other.base_url() + "plain.txt", false},
        {"moved away and back", url("round"), 0, "text/css", url("typed.css"), false},
    };
    for (const auto& c : cases) {
        const platform::HttpAnswer answer = fetched_with(c.address, {}, c.max_bytes);
        EXPECT_FALSE(answer.bytes.empty()) << c.what;
        EXPECT_EQ(answer.content_type, c.type) << c.what;
        EXPECT_EQ(answer.final_url, c.final_url) << c.what;
        EXPECT_EQ(answer.one_origin, c.one_origin) << c.what;
    }
}

TEST_F(HttpClient, HttpErrorPageBodyIsReturnedForTheCallerToJudge) {
    m_server.on("/", Reply::error(500, "server broke"));
    EXPECT_EQ(platform::http_request(url("x")), "server broke");
}

// The answers below leave only after the timer ran during the wait, so
// they pass on any machine that processes events while it waits and on
// none that does not.
TEST_F(HttpClient, TimersKeepTickingWhileAnAnswerIsOutstanding) {
    const test_support::QuickHttp patient(2000); // a loaded machine may tick late
    test_support::AnswerGate gate;
    m_server.on("/slow", gate.hold("done"));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        gate.open();
    });
    timer.start(20);
    EXPECT_EQ(platform::http_request(url("slow")), "done");
    EXPECT_GE(ticks, 1);
}

TEST_F(HttpClient, RequestStartedDuringAWaitFinishesFirst) {
    const test_support::QuickHttp patient(2000); // a loaded machine may tick late
    test_support::AnswerGate gate;
    m_server.on("/outer", gate.hold("outer"));
    m_server.on("/inner", "inner");
    std::vector<std::string> order;
    QObject timer_guard; // the timer must not outlive the locals it captures
    QTimer::singleShot(0, &timer_guard, [&] {
        order.push_back(platform::http_request(url("inner")));
        gate.open();
    });
    order.push_back(platform::http_request(url("outer")));
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(HttpClient, PlainWaitProcessesNoEvents) {
    m_server.on("/slow", Reply::slow("done", 200ms));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    platform::HttpRequestOptions o;
    o.url = url("slow");
    o.plain_wait = true;
    EXPECT_EQ(platform::http_request_wininet(o), "done");
    EXPECT_EQ(ticks, 0);
}

TEST(UrlParts, HostPathAndPort) {
    struct Case {
        const char* url;
        const char* host;
        const char* host_port;
        const char* path;
        int port;
    };
    const Case cases[] = {
        {"http://Game.Example:8080/a/b.php?x=1", "game.example", "game.example:8080", "/a/b.php?x=1", 8080},
        {"http://game.example", "game.example", "game.example", "/", 80},
        {"game.example/x", "game.example", "game.example", "/x", 80},
        {"https://secure.example/p", "secure.example", "secure.example", "/p", 443},
        // A one-letter host also appears inside the scheme.
        {"http://h/game/do.php", "h", "h", "/game/do.php", 80},
        {"http://t:99", "t", "t:99", "/", 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::url_host(c.url, false), c.host) << c.url;
        EXPECT_EQ(platform::url_host(c.url, true), c.host_port) << c.url;
        EXPECT_EQ(platform::url_path(c.url), c.path) << c.url;
        EXPECT_EQ(platform::url_port(c.url), c.port) << c.url;
    }
}

TEST(UrlParts, TextBetween) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* expected;
    };
    const Case cases[] = {
        {"xxnaabvbABCnvvbabyy", "naabvb", "nvvbab", "ABC"},
        {"a=1; path=/", "=", ";", "1"},
        {"a=1", "=", ";", ""},
        {"a=1; b", "", ";", "a=1"},
        {"no semicolon", "", ";", ""},
        {"Set-Cookie: x", "Set-Cookie:", "", " x"},
        {"abc", "z", "", ""},
        {"L then R then R", "L", "R", " then "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::text_between(c.text, c.left, c.right), c.expected) << c.text;
    }
}

} // namespace
