// Pages of a few kilobytes built to make the toolkit's layout take minutes,
// shown through the help page's box and its real page program: each shows
// laid out within the box's deadlines, its text whole or marked as cut, and
// a page whose style stands before its body still shows its body.

#include "platform/web_browser_box.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/picture_fixtures.h"

#include <string>
#include <vector>

namespace {

using test_support::MainWindowFixture;
using test_support::Reply;

std::string repeated(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

// CJK text of `characters` characters, and Latin letters without a blank.
std::string cjk(std::size_t characters) {
    return repeated("汉", characters);
}

std::string page_of(const std::string& head, const std::string& body) {
    return "<html><head><meta charset=\"gbk\">" + head + "</head><body>" + body + "<p>页尾</p></body></html>";
}

class HostilePage : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        platform::set_default_browser_hook([](const std::string&) { return true; });
        open_main_window();
    }
    void TearDown() override {
        platform::set_default_browser_hook({});
        MainWindowFixture::TearDown();
    }

    platform::WebBrowserBox browser() const {
        return platform::WebBrowserBox(m_window.control("超文本浏览框1"));
    }

    struct Case {
        const char* what;
        std::string page;
    };

    // The page shows laid out, not as text after a failed try, and its end
    // is there, or the mark of a cut.
    void expect_shown(const Case& c) {
        const std::string path = "help/hostile" + std::to_string(++m_pages) + ".html";
        m_server.on("/" + path, Reply(c.page));
        ASSERT_TRUE(browser().navigate(m_server.base_url() + path)) << c.what;
        EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page) << c.what;
        const std::string text = browser().page_text();
        EXPECT_TRUE(text.find("页尾") != std::string::npos || text.find("……（共") != std::string::npos)
            << c.what << ": " << text.substr(0, 200);
    }

    int m_pages = 0;
};

TEST_F(HostilePage, ConstructsTheLayoutSpendsMinutesOnShowWithinTheDeadlines) {
    const test_support::Quadrants grey{};
    m_server.on("/help/tall.png",
                Reply(test_support::png_picture(1, 2048, test_support::PngKind::rgba8, false, grey)));
    const std::string big_cjk =
        "<span style=\"font-size: 48px; line-height: 96px\">" + cjk(90'000) + "</span>";
    const std::string word(50'000, 'w');
    const Case cases[] = {
        {"a face that is no family list", page_of("", "<p><font face=\";width:0\">x</font></p>")},
        {"pictures at their own size", page_of("", repeated("<p><img src=\"tall.png\"></p>", 5'000))},
        {"CJK text in a cell one pixel wide",
         page_of("", "<table width=1><tr><td>" + big_cjk + "</td></tr></table>")},
        {"CJK text in 30 nested quotes",
         page_of("", repeated("<blockquote>", 30) + big_cjk + repeated("</blockquote>", 30))},
        {"CJK text in 30 nested lists",
         page_of("", repeated("<ul><li>", 30) + big_cjk + repeated("</li></ul>", 30))},
        {"CJK text beside 10 side margins",
         page_of("", repeated("<div style=\"margin-left: 2000px; margin-right: 2000px\">", 10) + big_cjk +
                         repeated("</div>", 10))},
        {"an unbreakable text in a narrow cell",
         page_of("", "<table><tr><td width=1>" + word + "</td><td width=1000>x</td></tr></table>")},
        {"descendant rules over nested divs",
         page_of("<style>" + repeated("q p p p p p p * { color: red }\n", 150) + "</style>",
                 repeated("<div>", 240) + "文字" + repeated("</div>", 240))},
        {"a run without a break in the largest font",
         page_of("", "<nobr><font size=7>" + std::string(590'000, 'n') + "</font></nobr>")},
        {"one word of 590,000 letters", page_of("", "<p>" + std::string(590'000, 'w') + "</p>")},
    };
    for (const Case& c : cases) {
        expect_shown(c);
    }
}

// Sheets of many megabytes are read only as far as the page can use them,
// by a link or an import.
TEST_F(HostilePage, StyleSheetsOfMegabytesShowThePage) {
    std::string sheet;
    for (int i = 0; sheet.size() < 12'000'000; ++i) {
        sheet += ".c" + std::to_string(i) + " p { color: #123456; margin-left: 3px }\n";
    }
    m_server.on("/help/huge.css", Reply(sheet));
    m_server.on("/help/imports.css", Reply("@import url(huge.css);"));
    const std::string body = repeated("<p class=\"c1\">段落</p>", 200);
    expect_shown({"a sheet by a link", page_of("<link rel=\"stylesheet\" href=\"huge.css\">", body)});
    expect_shown({"a sheet by an import", page_of("<style>@import url(imports.css);</style>", body)});
}

TEST_F(HostilePage, AStyleBeforeTheBodyLeavesTheBodyShown) {
    std::string rules;
    for (int i = 0; i < 20'000; ++i) {
        rules += "div.c" + std::to_string(i) + " span { color: #112233; }\n";
    }
    expect_shown(
        {"20,000 rules before the body", page_of("<style>" + rules + "</style>", "<p>正文在此</p>")});
    EXPECT_NE(browser().page_text().find("正文在此"), std::string::npos);
}

} // namespace
