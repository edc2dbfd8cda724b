/*
 * Checks how the client finds a game server's address hidden in web pages, going from the parsing
 * of a single page, through the search over a list of pages, to the search set off by failing game
 * requests. Pages are made with the same RC4 hex encryption the parser has to undo, and a local
 * server hands them out and records what was fetched, so both the result and the order of fetches
 * can be checked. The fixture resets the process-wide globals and the game request state around
 * each test, because the tests change both.
 */
#include "core/check_value.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/server_discovery.h"
#include "platform/desktop.h"
#include "platform/http_client.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::Reply;
using test_support::StandInServer;
using test_support::TempProgramDir;

constexpr const char* kKey = "aazuvaa";

// Puts the encrypted address between the start mark naabvb and the end mark nvvbab, with other
// text on both sides so that the parser must cut it out. Another key gives a page of the same form
// that does not decrypt to an address under kKey.
std::string page_for(std::string_view address, std::string_view key = kKey) {
    return "<html>look here naabvb" + core::rc4_hex_encrypt(address, key) + "nvvbab and nothing else</html>";
}

class ServerDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        m_quick_http.emplace(2000);
        core::reset_globals();
        core::reset_game_request_state();
    }
    void TearDown() override {
        core::reset_game_request_state();
        core::reset_globals();
        platform::set_plain_message_box_hook({});
        m_quick_http.reset();
    }

    // Paths are passed without a leading slash: url("p1.html") is served as /p1.html, so the base
    // URL has to end in one.
    std::string url(std::string_view path) const { return m_server.base_url() + std::string(path); }
    std::vector<std::string> fetched_paths() const {
        std::vector<std::string> paths;
        for (const auto& r : m_server.requests()) {
            paths.push_back(r.path());
        }
        return paths;
    }

    TempProgramDir m_dir;
    StandInServer m_server;
    std::optional<test_support::QuickHttp> m_quick_http;
};

TEST(DiscoveryPage, OnlyAWebAddressBetweenTheMarkersCounts) {
    struct Case {
        std::string page;
        const char* expected;
    };
    // The scheme may be in either case and the address comes back as written, but something must
    // follow the slashes and no space or line break may appear. The marks are case-sensitive, and
    // an end mark ahead of the start mark is skipped.
    const Case cases[] = {
        {page_for("http://game.example/"), "http://game.example/"},
        {page_for("https://game.example:8443/q/"), "https://game.example:8443/q/"},
        {page_for("HTTP://game.example/"), "HTTP://game.example/"},
        {page_for("ftp://game.example/"), ""},
        {page_for("file:///etc/passwd"), ""},
        {page_for("game.example/"), ""},
        {page_for("http://"), ""},
        {page_for("http://game.example/ rm"), ""},
        {page_for("http://game.example/\n"), ""},
        {page_for("http://game.example/", "another key"), ""},
        {"naabvb" + core::rc4_hex_encrypt("http://a/", kKey), ""}, // no end marker
        {core::rc4_hex_encrypt("http://a/", kKey) + "nvvbab", ""}, // no start marker
        {"NAABVB" + core::rc4_hex_encrypt("http://a/", kKey) + "nvvbab", ""},
        {"naabvbzz" + core::rc4_hex_encrypt("http://a/", kKey) + "nvvbab", ""}, // not hex
        {"nvvbab naabvb" + core::rc4_hex_encrypt("http://a/", kKey) + "nvvbab", "http://a/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::address_from_discovery_page(c.page, kKey), c.expected) << c.page;
    }
}

TEST_F(ServerDiscovery, FirstPageGivingAWebAddressWinsAndLaterPagesAreNotFetched) {
    m_server.on("/p1.html", "no marker on this page");
    m_server.on("/p2.html", page_for("ftp://wrong.example/"));
    m_server.on("/p4.html", page_for("http://found.example/"));
    m_server.on("/p5.html", page_for("http://too-late.example/"));
    std::string key = kKey;
    // The first three pages each fail differently: p1 has no marks, p2 decrypts to an ftp address
    // and p3 is not set up on the server. The search must pass over all three and stop at p4.
    std::string pages = url("p1.html") + "ffffvffff" + url("p2.html") + "ffffvffff" + url("p3.html") +
                        "ffffvffff" + url("p4.html") + "ffffvffff" + url("p5.html") + "ffffvffff";
    const std::string given = pages;
    EXPECT_EQ(core::discover_game_server(key, pages), "http://found.example/");
    const std::vector<std::string> expected = {"/p1.html", "/p2.html", "/p3.html", "/p4.html"};
    EXPECT_EQ(fetched_paths(), expected);
    for (const auto& r : m_server.requests()) {
        EXPECT_EQ(r.method, "GET");
    }
    // A list that was not empty is left as given, and the address is only returned: this call does
    // not switch the client to it.
    EXPECT_EQ(pages, given);
    EXPECT_EQ(core::globals().base_url, "");
}

TEST_F(ServerDiscovery, NoPageGivingAnAddressGivesEmptyText) {
    m_server.on("/p1.html", "nothing");
    std::string key = kKey;
    std::string pages = url("p1.html") + "ffffvffff" + "http://127.0.0.1:1/dead.html" + "ffffvffff";
    EXPECT_EQ(core::discover_game_server(key, pages), "");
}

TEST_F(ServerDiscovery, EmptyListRebuildsTheBootstrapAndHandsItBack) {
    const std::string list = url("fx1.html") + "ffffvffff";
    // With an empty list, key and list are both read from the settings file. The stale key must
    // give way too, as the page is encrypted with k2.
    m_dir.write_settings("[系统]\r\nfindkey=k2\r\nfindurl=" + list + "\r\n");
    m_server.on("/fx1.html", page_for("http://rebuilt.example/", "k2"));
    std::string key = "stale";
    std::string pages;
    EXPECT_EQ(core::discover_game_server(key, pages), "http://rebuilt.example/");
    EXPECT_EQ(key, "k2");
    EXPECT_EQ(pages, list);
    EXPECT_EQ(core::globals().server_bootstrap.discovery_urls, list);
}

TEST_F(ServerDiscovery, ThreeUnparsableGameAnswersMoveTheClientToTheFoundServer) {
    // Hooks set before the search is registered stay: the notices reach them.
    std::vector<std::string> boxes;
    core::set_game_request_hooks({[] { return false; },
                                  [&](const std::string& text, const std::string&) { boxes.push_back(text); },
                                  {}});
    core::register_server_discovery();
    auto& g = core::globals();
    g.base_url = url("old/");
    g.server_bootstrap.discovery_key = kKey;
    g.server_bootstrap.discovery_urls = url("fx.html") + "ffffvffff";
    m_server.on("/fx.html", page_for(url("new/")));
    m_server.on("/old/game/do.php", "");
    m_server.on("/new/game/do.php", R"({"b":1,"t":"ok"})");

    // The third failure in a row runs the search inside that call. The call itself still returns
    // null; only the next request goes to the new address.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(core::send_game_request("m=user&a=x").is_null());
    }
    EXPECT_EQ(g.base_url, url("new/"));
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_FALSE(core::send_game_request("m=user&a=x").is_null());
    const std::vector<std::string> expected = {"/old/game/do.php", "/old/game/do.php", "/old/game/do.php",
                                               "/fx.html", "/new/game/do.php"};
    EXPECT_EQ(fetched_paths(), expected);
}

} // namespace
