// What the help page's browser box fetches for a page and hands its page
// program, through the real box: only what the page may read (a picture
// whose bytes are a picture, a sheet served as one, or an untyped sheet of
// the page's own origin), with the player's cookies only when the page and
// what it names are both on the game server, and the page judged by where
// its answer came from.

#include "platform/browser_resources.h"
#include "platform/cookie_store.h"
#include "platform/page_process.h"
#include "platform/web_browser_box.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using test_support::RecordedRequest;
using test_support::Reply;
using test_support::StandInServer;

std::string picture_of(QRgb colour) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    return test_support::png_of(image);
}

class BoxResources : public test_support::HelpPageBoxFixture {
protected:
    void TearDown() override {
        platform::set_page_program({});
        HelpPageBoxFixture::TearDown();
    }

    // The stand-in page program (tests/stand_ins/page_stand_in.cpp) in the
    // test's folder, asking for what its page lists and writing down what
    // it is handed.
    void use_recording_program() {
        const std::filesystem::path program = m_dir.path() / "page_stand_in";
        std::filesystem::copy_file(
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "page_stand_in",
            program);
        std::ofstream(m_dir.path() / "stand_in_modes") << "names,answer\n";
        platform::set_page_program(program);
    }
    std::string handed_over() const {
        std::ifstream file(m_dir.path() / "stand_in_came", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    bool shows(const std::string& address) {
        return browser().navigate(address) &&
               test_support::wait_until([this] { return browser().complete(); }, 30'000);
    }

    static std::size_t asked(const StandInServer& server, const std::string& path) {
        std::size_t count = 0;
        for (const RecordedRequest& request : server.requests()) {
            count += request.path() == path ? 1 : 0;
        }
        return count;
    }
};

// A page of the game server names, as sheets and as pictures, a text file
// of another origin (another port of 127.0.0.1), the game server's JSON
// answer and an HTML page: the box fetches them and hands the program none
// of their bytes. A sheet served as one and a picture of another origin
// still reach it, and so does an untyped sheet of the page's own origin,
// unless a redirect took it to another origin on the way.
TEST_F(BoxResources, TheProgramIsHandedOnlyWhatThePageMayRead) {
    use_recording_program();
    StandInServer other;
    Reply text(".t { color: red } TEXT-SECRET");
    text.content_type = "text/plain";
    other.on("/secret.txt", text);
    other.on("/site.css", Reply(".s { color: green } SHEET-MARK"));
    Reply elsewhere(".u { color: blue } UNTYPED-ELSEWHERE");
    elsewhere.content_type = "";
    other.on("/untyped.css", elsewhere);
    const std::string png = picture_of(qRgb(0, 0, 200));
    other.on("/logo.png", Reply(png));
    // The game's actions are POSTs; the box's fetches GETs.
    m_server.on("/game/do.php", [](const RecordedRequest& request) {
        return request.method == "GET" ? Reply(R"({"b":1,"md5":"JSON-SECRET"})") : Reply::error(404);
    });
    m_server.on("/help/other.html", Reply("<html><body>HTML-SECRET</body></html>"));
    Reply own(".o { color: black } OWN-MARK");
    own.content_type = "";
    m_server.on("/help/own.css", own);
    Reply hop = Reply::error(302);
    hop.headers = {"Location: " + other.base_url() + "untyped.css"};
    m_server.on("/help/hop.css", hop);

    const std::string game = m_server.base_url();
    const std::string refused[] = {other.base_url() + "secret.txt", game + "game/do.php?m=user&a=load",
                                   game + "help/other.html"};
    std::string page;
    for (const std::string& address : refused) {
        page += "sheet " + address + "\npicture " + address + "\n";
    }
    page += "sheet " + other.base_url() + "site.css\nsheet " + game + "help/own.css\nsheet " + game +
            "help/hop.css\npicture " + other.base_url() + "logo.png\n";
    ASSERT_TRUE(navigate_to(page));
    ASSERT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 30'000));

    EXPECT_EQ(asked(other, "/secret.txt"), 2u);
    EXPECT_EQ(asked(m_server, "/game/do.php"), 2u);
    EXPECT_EQ(asked(m_server, "/help/other.html"), 2u);
    EXPECT_EQ(asked(other, "/untyped.css"), 1u);
    const std::string came = handed_over();
    for (const char* secret : {"TEXT-SECRET", "JSON-SECRET", "HTML-SECRET", "UNTYPED-ELSEWHERE"}) {
        EXPECT_EQ(came.find(secret), std::string::npos) << secret;
    }
    for (const std::string& reached : {std::string("SHEET-MARK"), std::string("OWN-MARK"), png}) {
        EXPECT_NE(came.find(reached), std::string::npos) << reached.substr(0, 12);
    }
}

// Through the real page program: a sheet of another origin served as a
// sheet styles the page, one served as text does not, and a picture of
// another origin shows.
TEST_F(BoxResources, ASheetAndAPictureOfAnotherOriginStillShow) {
    StandInServer other;
    other.on("/site.css", Reply(".s { background: #00c800 }"));
    Reply text(".t { background: #c80000 }");
    text.content_type = "text/plain";
    other.on("/text.css", text);
    other.on("/blue.png", Reply(picture_of(qRgb(0, 0, 200))));
    const std::string from = other.base_url();
    ASSERT_TRUE(navigate_to("<html><head><link rel=\"stylesheet\" href=\"" + from +
                            "site.css\"><link rel=\"stylesheet\" href=\"" + from +
                            "text.css\"></head><body><div class=\"s\">&nbsp;<br>&nbsp;</div>"
                            "<div class=\"t\">&nbsp;<br>&nbsp;</div><img src=\"" +
                            from + "blue.png\"><p>正文</p></body></html>"));
    ASSERT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 30'000));
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_GT(pixels_of(qRgb(0, 200, 0)), 0) << "the sheet served as one";
    EXPECT_EQ(pixels_of(qRgb(200, 0, 0)), 0) << "the sheet served as text";
    EXPECT_EQ(pixels_of(qRgb(0, 0, 200)), 40 * 20) << "the picture";
}

// A page of another origin naming the game server's sheet and picture
// gets them without the player's cookies; the game's own help page still
// sends them for its own server's.
TEST_F(BoxResources, OnlyTheGameServersOwnPageSendsItsCookiesWithWhatItNames) {
    platform::set_cookie_server(m_server.base_url());
    ASSERT_TRUE(platform::store_set_cookie("127.0.0.1", "sid=game; path=/"));
    m_server.on("/help/site.css", Reply(".x { color: green }"));
    m_server.on("/help/logo.png", Reply(picture_of(qRgb(0, 0, 200))));
    const std::string names = "<html><head><link rel=\"stylesheet\" href=\"" + m_server.base_url() +
                              "help/site.css\"></head><body><img src=\"" + m_server.base_url() +
                              "help/logo.png\"><p>正文</p></body></html>";
    StandInServer other;
    other.on("/page.html", Reply(names));
    m_server.on("/help/own.html", Reply(names));
    const struct {
        const char* what;
        std::string page;
        std::vector<std::string> cookies;
    } cases[] = {
        {"a page of another origin", other.base_url() + "page.html", {}},
        {"the game's own help page", m_server.base_url() + "help/own.html", {"Cookie: sid=game"}},
    };
    for (const auto& c : cases) {
        m_server.clear_requests();
        ASSERT_TRUE(shows(c.page)) << c.what;
        std::size_t named = 0;
        for (const RecordedRequest& request : m_server.requests()) {
            if (request.path() == "/help/site.css" || request.path() == "/help/logo.png") {
                ++named;
                EXPECT_EQ(request.cookie_and_credential_lines(), c.cookies)
                    << c.what << " " << request.path();
            }
        }
        EXPECT_EQ(named, 2u) << c.what;
    }
}

// The page is judged by where its answer came from: the url it ended at
// after a redirect, and the network of the address that answered.
TEST_F(BoxResources, APageIsJudgedByWhereItsAnswerCameFrom) {
    StandInServer other;
    other.on("/page.html", Reply("<p>到了</p>"));
    Reply moved = Reply::error(302);
    moved.headers = {"Location: " + other.base_url() + "page.html"};
    m_server.on("/help/moved.html", moved);
    platform::PageOrigin origin;
    EXPECT_EQ(platform::fetch_page(m_server.base_url() + "help/moved.html", origin), "<p>到了</p>");
    EXPECT_EQ(origin.url, other.base_url() + "page.html");
    EXPECT_EQ(origin.space, platform::AddressSpace::local);
}

} // namespace
