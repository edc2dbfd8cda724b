// Pages the toolkit would take many seconds to read, through the real box
// and the real page program: the writer prices them, so each shows as a
// page, cut where its budget ends, rather than as its text only once the
// program's deadline has passed.

#include "platform/web_browser_box.h"
#include "tests/support/help_page_box.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/wait_until.h"

#include <string>

namespace {

using test_support::MainWindowFixture;
using test_support::Reply;
using Shown = platform::WebBrowserBox::Shown;

std::string lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "line " + std::to_string(i) + "\n";
    }
    return out;
}

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

std::string numbered(const std::string& before, const std::string& after, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += before + std::to_string(i) + after;
    }
    return out;
}

using PageWriterPrice = test_support::HelpPageBoxFixture;

TEST_F(PageWriterPrice, ManyListBlocksAndAnchorsShowAsAPage) {
    const std::string twenty_thousand = lines(20'000);
    const struct {
        const char* what;
        std::string head;
        std::string body;
    } cases[] = {
        {"preformatted lines in an unordered list", "",
         "<ul><li><pre>" + twenty_thousand + "</pre></li></ul>"},
        {"lines kept by a style in an ordered list", "",
         "<ol><li><div style=\"white-space: pre\">" + twenty_thousand + "</div></li></ol>"},
        {"preformatted lines in a list in a list", "",
         "<ol><li><ul><li><pre>" + twenty_thousand + "</pre></li></ul></li></ol>"},
        {"lines kept by a rule in a list", "<style>.code { white-space: pre-line }</style>",
         "<ul><li><div class=\"code\">" + twenty_thousand + "</div></li></ul>"},
        {"items of one list", "", "<ul>" + repeated("<li>item</li>", 20'000) + "</ul>"},
        {"distinct anchor names", "", "<p>" + numbered("<a name=\"a", "\">x</a> ", 20'000) + "</p>"},
        {"distinct ids", "", numbered("<p id=\"p", "\">x</p>", 20'000)},
    };
    for (const auto& each : cases) {
        const std::string page =
            "<html><head>" + each.head + "</head><body>" + each.body + "<p>the end</p></body></html>";
        ASSERT_TRUE(navigate_to(page)) << each.what;
        EXPECT_EQ(browser().shown(), Shown::page) << each.what;
        // A long page's text is whole once the rest of it is laid out.
        EXPECT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 60'000)) << each.what;
        const std::string text = browser().page_text();
        EXPECT_TRUE(text.find("the end") != std::string::npos || text.find("……（共") != std::string::npos)
            << each.what << ": " << text.substr(0, 200);
    }
}

} // namespace
