#include "platform/cookie_store.h"
#include "platform/http_client.h"
#include "platform/http_fallback.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test_support::Reply;
using test_support::StandInServer;

class HttpFallback : public ::testing::Test {
protected:
    void SetUp() override {
        m_quick_http.emplace(1000);
        // The stand-in is the game server, as core names it at start.
        platform::set_cookie_server(m_server.base_url());
    }
    // Ends the QuickHttp object before the members are destroyed, so m_server is still there when
    // it goes.
    void TearDown() override { m_quick_http.reset(); }

    // The base url ends with a slash, so paths are given without a leading one: "game/do.php"
    // reaches the handler registered for "/game/do.php".
    std::string url(const char* path) const { return m_server.base_url() + path; }

    // Sorted, so a comparison does not depend on the store's order. Duplicates are kept: a cookie
    // stored twice would show up as two names.
    static std::vector<std::string> cookie_names() {
        std::vector<std::string> names;
        for (const auto& c : platform::stored_cookies()) {
            names.push_back(c.name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    StandInServer m_server;
    std::optional<test_support::QuickHttp> m_quick_http;
};

// Compared character for character, both in the headers sent and in the header text written back
// to the options.
constexpr const char* kAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";

TEST_F(HttpFallback, ForcedSwitchSendsGameRequestsThroughTheFallbackWithItsHeaders) {
    // The delay keeps the request waiting well after the zero timer below is due, so an event loop
    // run inside the call would have had time to raise ticks.
    m_server.on("/game/do.php", Reply::slow(R"({"b":1})", 200ms));
    platform::use_winhttp = true;
    int ticks = 0;
    // The timer goes with the guard: it must not outlive this test's locals.
    QObject guard;
    QTimer::singleShot(0, &guard, [&] { ++ticks; });

    const std::string body = "m=user&a=login&name=张三";
    EXPECT_EQ(platform::http_request(url("game/do.php"), "POST", body), R"({"b":1})");
    // Synchronous: nothing else ran while the answer was awaited.
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(platform::use_winhttp);

    const auto r = m_server.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.version, "HTTP/1.1");
    // The two Chinese characters as UTF-8, three bytes each. With the 20 ASCII characters before
    // them the body is 26 bytes, and Content-Length must count those bytes, not characters.
    const std::string utf8_body = "m=user&a=login&name=\xE5\xBC\xA0\xE4\xB8\x89";
    EXPECT_EQ(r.body, utf8_body);
    // The whole list is compared, order included, so an additional header or a changed order fails
    // as well.
    const std::vector<std::string> expected = {
        "Host: 127.0.0.1:" + std::to_string(m_server.port()),
        "Referer: " + url("game/do.php"),
        "Accept: */*",
        "Accept-Language: zh-cn",
        std::string("User-Agent: ") + kAgent,
        "Content-Type: application/x-www-form-urlencoded",
        "Content-Length: " + std::to_string(utf8_body.size()),
    };
    EXPECT_EQ(r.header_lines, expected);
}

TEST_F(HttpFallback, MethodIsUpperCasedAndGetCarriesTheContentTypeToo) {
    m_server.on("/", "page");
    struct Case {
        const char* method;
        const char* sent;
    };
    // An empty method stands for GET, and lower case is raised before sending.
    for (const Case c : {Case{"", "GET"}, Case{"post", "POST"}, Case{"get", "GET"}}) {
        EXPECT_EQ(platform::http_request_winhttp(url("x.html"), c.method, "a=1"), "page");
        EXPECT_EQ(m_server.last().method, c.sent) << c.method;
    }
    // The first request is the one with the empty method. It was given the body "a=1", but a GET
    // sends none, while the content type still goes out. With no cookies at hand the Cookie header
    // is left out rather than sent empty.
    const auto get = m_server.requests().front();
    EXPECT_EQ(get.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(get.body, "");
    EXPECT_FALSE(get.header("Cookie").has_value());
}

TEST_F(HttpFallback, CallerHeadersReplaceTheDefaultSetWhichIsOtherwiseWrittenBack) {
    m_server.on("/", "ok");
    platform::WinHttpOptions given;
    given.url = url("h");
    // Three edge cases in one text: a value with a colon of its own, a line without a colon, and a
    // name without a value. The split is at the first colon, so X-Test keeps "a:b"; the second
    // line is dropped and X-Empty is still sent.
    given.request_headers = "X-Test: a:b\r\nno colon here\r\nX-Empty:";
    EXPECT_EQ(platform::http_request_winhttp(given), "ok");
    auto r = m_server.last();
    // Only Host is added to the caller's headers; none of the default ones are mixed in.
    const std::vector<std::string> names = {"Host", "X-Test", "X-Empty"};
    EXPECT_EQ(r.header_names(), names);
    EXPECT_EQ(r.header("X-Test"), "a:b");

    platform::WinHttpOptions plain;
    plain.url = url("d");
    EXPECT_EQ(platform::http_request_winhttp(plain), "ok");
    // The default set lands in the caller's struct, joined by line breaks with none after the last
    // header. Host is not part of this text.
    EXPECT_EQ(plain.request_headers,
              "Referer: " + url("d") + "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: " + kAgent +
                  "\r\nContent-Type: application/x-www-form-urlencoded");
}

TEST_F(HttpFallback, RedirectedPostGoesOnAsItsCodeSays) {
    struct Case {
        int status;
        const char* method; // of the request that follows
    };
    const Case cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
    for (const auto& c : cases) {
        // Forgets the previous case's requests, so the count of two and the index 1 below refer to
        // this case alone.
        m_server.clear_requests();
        test_support::Reply moved = Reply::error(c.status);
        moved.headers = {"Location: /next/do.php"};
        // Each answer serves one request, so every case registers its own pair: the redirect, then
        // the page it leads to.
        m_server.on_once("/game/do.php", moved);
        m_server.on_once("/next/", "done");
        EXPECT_EQ(platform::http_request_winhttp(url("game/do.php"), "POST", "m=a&a=b"), "done") << c.status;
        const auto requests = m_server.requests();
        // Has to be an ASSERT: the next lines read requests[1], which does not exist if the
        // redirect was not followed.
        ASSERT_EQ(requests.size(), 2U) << c.status;
        EXPECT_EQ(requests[1].method, c.method) << c.status;
        // A request that turns into a GET loses its body, one that stays a POST sends it again:
        // after 302 the body is "", after 307 it is "m=a&a=b".
        EXPECT_EQ(requests[1].body, std::string(c.method) == "GET" ? "" : "m=a&a=b") << c.status;
    }
}

TEST_F(HttpFallback, AStalledAnswerEndsAfterTheGivenTimeout) {
    m_server.on("/", Reply::stall("never complete", 3));
    platform::WinHttpOptions o;
    o.url = url("slow");
    // One second is asked for and up to ten are accepted below, which leaves room for a slow
    // machine and still tells this limit from the default.
    o.timeout_seconds = 1;
    const auto start = steady_clock::now();
    EXPECT_EQ(platform::http_request_winhttp(o), "");
    // The default would be 15 seconds.
    EXPECT_LT(steady_clock::now() - start, 10s);
}

TEST_F(HttpFallback, BrokenExchangesGiveEmptyBytes) {
    m_server.on_once("/cut", Reply::cut(R"({"b":1,"t":"long"})", 4));
    m_server.on_once("/drop", Reply::dropped());
    // The part that did arrive must not be returned, or the caller could not tell it from a full
    // answer.
    EXPECT_EQ(platform::http_request_winhttp(url("cut")), "");
    EXPECT_EQ(platform::http_request_winhttp(url("drop")), "");
    EXPECT_EQ(platform::http_request_winhttp("http://127.0.0.1:1/"), "");
}

TEST_F(HttpFallback, AnswerHeadersGiveLocationAndCookiesEachStoredUnderItsOwnName) {
    Reply moved = Reply::error(302, "moved");
    moved.headers = {"Location: /next", "Set-Cookie: sid=abc; path=/", "Set-Cookie: lang=zh; Max-Age=3600"};
    m_server.on_once("/login", moved);
    platform::WinHttpOptions o;
    o.url = url("login");
    // Keeps the 302 itself as the answer, so the body, location and cookies checked below are its
    // own and "/next" is not requested.
    o.no_redirects = true;
    o.cookies = "k=v";
    EXPECT_EQ(platform::http_request_winhttp(o), "moved");
    EXPECT_EQ(o.location, "/next");
    // Only the name=value pairs are kept, without path or Max-Age, and each is followed by "; ".
    // The merged text in the next check ends with a bare ";" instead.
    EXPECT_EQ(o.received_cookies, "sid=abc; lang=zh; ");
    EXPECT_EQ(o.cookies, "k=v; sid=abc; lang=zh;");
    EXPECT_NE(o.response_headers.find("Set-Cookie: lang=zh"), std::string::npos);
    // The status line is not part of the header text.
    EXPECT_EQ(o.response_headers.find("HTTP/"), std::string::npos);
    // The caller's "k=v" is sent with a closing semicolon. The answer's cookies are missing here
    // because they joined o.cookies only after this request had gone out.
    EXPECT_EQ(m_server.last().header("Cookie"), "k=v;");

    // Every cookie the answer set is kept by its own name, never the merged text.
    const std::vector<std::string> names = {"lang", "sid"};
    EXPECT_EQ(cookie_names(), names);
    // The name is looked up without regard to case, and a lookup by name gives the value alone,
    // not "lang=zh".
    EXPECT_EQ(platform::get_url_cookies(url("x"), "LANG"), "zh");

    // Without a redirect target, the location is the whole header text.
    m_server.on("/plain", "p");
    platform::WinHttpOptions plain;
    plain.url = url("plain");
    EXPECT_EQ(platform::http_request_winhttp(plain), "p");
    EXPECT_EQ(plain.location, plain.response_headers);
}

// An exchange redirected to another server ends with that server's answer:
// the caller sees the cookies it set, but they join neither the store nor
// the request's own cookie text, which the first server's cookies do.
TEST_F(HttpFallback, AnotherServersCookiesAreReportedButNeitherStoredNorMerged) {
    // A second server on the same host that differs only in its port, so the port has to count
    // when the two are told apart.
    StandInServer other;
    Reply last("elsewhere");
    last.headers = {"Set-Cookie: theirs=2; path=/"};
    other.on("/", last);
    Reply moved = Reply::error(302, "moved");
    moved.headers = {"Location: " + other.base_url() + "end", "Set-Cookie: ours=1; path=/"};
    m_server.on_once("/start", moved);

    platform::WinHttpOptions o;
    o.url = url("start");
    o.cookies = "k=v";
    EXPECT_EQ(platform::http_request_winhttp(o), "elsewhere");
    // Only the last answer's cookies are reported. "ours=1" came with the redirect: it is in the
    // store, but neither listed here nor merged into o.cookies.
    EXPECT_EQ(o.received_cookies, "theirs=2; ");
    EXPECT_EQ(o.cookies, "k=v;");
    EXPECT_EQ(cookie_names(), std::vector<std::string>{"ours"});
    // Neither the caller's "k=v" nor the stored "ours=1" follows the redirect to the other server.
    EXPECT_EQ(other.last().header("Cookie"), std::nullopt);
}

TEST_F(HttpFallback, CookiesSetOnOnePathAreSentByTheOther) {
    Reply main_sets("a");
    main_sets.headers = {"Set-Cookie: sid=abc; path=/"};
    m_server.on_once("/main", main_sets);
    Reply fallback_sets("b");
    fallback_sets.headers = {"Set-Cookie: fb=1; path=/"};
    m_server.on_once("/fallback", fallback_sets);
    m_server.on("/", "c");

    EXPECT_EQ(platform::http_request(url("main")), "a");
    platform::use_winhttp = true;
    EXPECT_EQ(platform::http_request(url("fallback")), "b");
    // The cookie that came in on the main path is sent by the fallback. "fb=1" is not there yet,
    // since it arrives with the answer to this very request.
    EXPECT_EQ(m_server.last().header("Cookie"), "sid=abc;");

    platform::use_winhttp = false;
    EXPECT_EQ(platform::http_request(url("again")), "c");
    const auto sent = m_server.last().header("Cookie");
    ASSERT_TRUE(sent.has_value());
    // Looks for each pair on its own, so the test does not fix the order or separators the main
    // path uses.
    EXPECT_NE(sent->find("sid=abc"), std::string::npos);
    EXPECT_NE(sent->find("fb=1"), std::string::npos);
}

TEST(UrlCookies, TheStoreGivesTheCookiesOfHostPathAndScheme) {
    platform::clear_cookie_store();
    const auto add = [](const char* domain, bool subdomains, const char* path, bool secure, const char* name,
                        const char* value) {
        platform::StoredCookie c;
        c.domain = domain;
        c.include_subdomains = subdomains;
        c.path = path;
        c.secure = secure;
        c.name = name;
        c.value = value;
        // A failed ASSERT leaves only this lambda; the test is marked as failed but goes on.
        ASSERT_TRUE(platform::store_cookie(c));
    };
    add("game.test", false, "/", false, "sid", "1");
    add("game.test", false, "/game", false, "deep", "2");
    add("game.test", false, "/", true, "safe", "3");
    add("test", true, "/", false, "wide", "4");
    add("other.test", false, "/", false, "foreign", "5");
    struct Case {
        const char* url;
        const char* name;
        const char* expected;
    };
    // The host is matched without regard to case, and port and query are ignored. The path "/game"
    // covers "/game/do.php" but not "/gamer". A secure cookie needs https, and "sub.game.test"
    // gets only the cookie stored with subdomains. Asking for "id" must not find "sid". Pairs come
    // in name order here: safe=3 stands before sid=1 though it was added later.
    const Case cases[] = {
        {"http://game.test/", "", "sid=1; wide=4"},
        {"http://GAME.test:8080/game/do.php?x=1", "", "deep=2; sid=1; wide=4"},
        {"http://game.test/gamer", "", "sid=1; wide=4"},
        {"https://game.test/", "", "safe=3; sid=1; wide=4"},
        {"http://sub.game.test/", "", "wide=4"},
        {"http://game.test/", "SID", "1"},
        {"http://game.test/", "id", ""},
        {"http://nowhere.example/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::get_url_cookies(c.url, c.name), c.expected) << c.url << " " << c.name;
    }
    platform::clear_cookie_store();
}

TEST(UrlCookies, MergeReplacesPairsByTheirOwnNameAndDropsDeletedOnes) {
    struct Case {
        const char* cookies;
        const char* more;
        const char* expected;
    };
    // New pairs go to the end, and a replaced one keeps its place. Pairs with an empty value, the
    // value "deleted" or no "=" are not added. "id" must not match inside "sid". A result that is
    // not empty ends with ";".
    const Case cases[] = {
        {"a=1; b=2", "b=3", "a=1; b=3;"},
        {"a=1; b=2", "c=; d=deleted", "a=1; b=2;"},
        {"a=1;b=2;", " c=3 ;", "a=1; b=2; c=3;"},
        {"", "a=1; b", "a=1;"},
        {"sid=1; id=2", "id=9", "sid=1; id=9;"},
        {"sid=1", "id=9", "sid=1; id=9;"},
        {"a=1", "", "a=1;"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string cookies = c.cookies;
        EXPECT_EQ(platform::merge_cookies(cookies, c.more), c.expected) << c.cookies << " + " << c.more;
        // The merge also writes its result into the first argument, which must equal the returned
        // text.
        EXPECT_EQ(cookies, c.expected);
    }
}

TEST(UrlCookies, DateTextUsesStandardNamesWithoutLeadingZeros) {
    struct Case {
        sys_seconds when;
        const char* expected;
    };
    // Day, hour, minute and second are written without padding, so 07:05:09 becomes 7:5:9.
    const Case cases[] = {
        {sys_days{2025y / May / 21} + 7h + 5min + 9s, "Wed, 21-May-2025 7:5:9 GMT"},
        {sys_days{1999y / January / 1} + 1h + 1min + 1s, "Fri, 1-Jan-1999 1:1:1 GMT"},
        {sys_days{2024y / December / 29} + 23h + 59min + 58s, "Sun, 29-Dec-2024 23:59:58 GMT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::cookie_date_text(c.when), c.expected);
    }
}

TEST(UrlCookies, SetStoresForTheHostAndItsDomainAndDeletesWithoutData) {
    platform::clear_cookie_store();
    ASSERT_EQ(platform::set_url_cookie("http://game.example.test/x", "a", "1"), 1);
    ASSERT_EQ(platform::set_url_cookie("http://www.example.test/", "w", "2"), 1);
    std::vector<std::string> seen;
    for (const auto& c : platform::stored_cookies()) {
        seen.push_back(c.name + "@" + c.domain + (c.include_subdomains ? "+" : "") + c.path);
    }
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> expected = {"a@game.example.test+/", "a@game.example.test/",
                                               "w@example.test+/", "w@www.example.test/"};
    EXPECT_EQ(seen, expected);

    const auto next_year = floor<seconds>(system_clock::now()) + days{365};
    ASSERT_EQ(platform::set_url_cookie("http://game.example.test/", "e", "3", next_year), 1);
    EXPECT_EQ(platform::get_url_cookies("http://game.example.test/", "e"), "3");

    EXPECT_EQ(platform::set_url_cookie("http://game.example.test/", "a"), 1);
    // Both stored copies of "a" match this url, so an empty result means that both are gone. "e"
    // must survive its neighbour's deletion.
    EXPECT_EQ(platform::get_url_cookies("http://game.example.test/", "a"), "");
    EXPECT_EQ(platform::get_url_cookies("http://game.example.test/", "e"), "3");
    platform::clear_cookie_store();
}

TEST(UrlCookies, DeletingEveryCookieOfAHostEndsEvenWhenOneSurvives) {
    platform::clear_cookie_store();
    const std::string host_url = "http://www.b.a.test/";
    ASSERT_EQ(platform::set_url_cookie(host_url, "one", "1"), 1);
    ASSERT_EQ(platform::set_url_cookie(host_url, "two", "2"), 1);
    // Stored for a wider domain: the host's deletions do not reach it.
    platform::StoredCookie wide;
    wide.domain = "a.test";
    wide.include_subdomains = true;
    wide.name = "wide";
    wide.value = "w";
    ASSERT_TRUE(platform::store_cookie(wide));

    // An empty name deletes all the host's cookies. The url also sees "wide", which belongs to
    // a.test, one level above the b.a.test that deletions reach, so repeating until nothing is
    // visible would never end.
    EXPECT_EQ(platform::set_url_cookie(host_url, ""), 1);
    EXPECT_EQ(platform::get_url_cookies(host_url), "wide=w");
    platform::clear_cookie_store();
}

} // namespace
