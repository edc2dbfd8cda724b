// Pages the toolkit would take many seconds to read, through the real box
// and the real page program: the writer prices them, so each shows as a
// page, cut where its budget ends, rather than as its text only once the
// program's deadline has passed.

#include "page/safe_page.h"
#include "platform/web_browser_box.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/kept_cases.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/wait_until.h"

#include <QImage>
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

// Floating pictures, one to a list item or a paragraph, of mixed heights:
// the toolkit places each against every float of the page before it, and
// lays out each paragraph beside them. 4,000 list items took the layout
// past the program's deadline, and the page was shown as its text; the
// page is cut where its budget ends instead (8,000 pass what a page may
// cost, laid out in parts).
TEST_F(PageWriterPrice, ManyFloatingPicturesShowAsAPageCut) {
    for (int i = 0; i < 8; ++i) {
        QImage picture(40, 12 + 12 * i, QImage::Format_RGB32);
        picture.fill(qRgb(30 * i, 120, 60));
        m_server.on("/help/f" + std::to_string(i) + ".png", Reply(test_support::png_of(picture)));
    }
    const auto items = [](const char* before, const char* after) {
        std::string out;
        for (int i = 0; i < 8000; ++i) {
            out +=
                before +
                ("<img src=\"f" + std::to_string(i % 8) + ".png\" align=\"left\">item " + std::to_string(i)) +
                after;
        }
        return out;
    };
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"in list items", "<ul>" + items("<li>", "</li>") + "</ul>"},
        {"in paragraphs", items("<p>", "</p>")},
    };
    for (const auto& each : cases) {
        ASSERT_TRUE(navigate_to("<html><body>" + each.body + "<p>the end</p></body></html>")) << each.what;
        EXPECT_EQ(browser().shown(), Shown::page) << each.what;
        EXPECT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 60'000)) << each.what;
        EXPECT_EQ(browser().shown(), Shown::page) << each.what;
        const std::string text = browser().page_text();
        EXPECT_NE(text.find("item 0"), std::string::npos) << each.what << ": " << text.substr(0, 200);
        EXPECT_NE(text.find("……（共"), std::string::npos) << each.what << ": not cut";
    }
}

// The writer's price of floating pictures, on its own: by their number on
// the page, wherever they stand, and the paragraphs laid out beside them.
TEST(PageWriterPriceOfFloats, FloatsArePricedAcrossThePage) {
    const auto each_in = [](const std::string& before, const std::string& picture, const std::string& after,
                            int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += before + "<img src=\"a.png\" " + picture + " width=\"40\" height=\"" +
                   std::to_string(12 + 12 * (i % 8)) + "\">" + after;
        }
        return out;
    };
    const std::string floating = "align=\"left\"";
    const test_support::KeptCase cases[] = {
        {"4,000 in paragraphs of their own", each_in("<p>", floating, "item</p>", 4000), 2500, 3300, true},
        {"4,000 in items of one list", "<ul>" + each_in("<li>", floating, "item</li>", 4000) + "</ul>", 1700,
         2300, true},
        {"4,000 in rows of a table",
         "<table>" + each_in("<tr><td>", floating, "item</td></tr>", 4000) + "</table>", 1700, 2400, true},
        {"4,000 floating by a rule",
         "<style>img { float: left }</style>" + each_in("<p>", "", "item</p>", 4000), 2500, 3300, true},
        {"1,000 in paragraphs of their own", each_in("<p>", floating, "item</p>", 1000), 1000, 1000, false},
        {"4,000 in line in paragraphs of their own", each_in("<p>", "", "item</p>", 4000), 4000, 4000, false},
    };
    for (const auto& each : cases) {
        const page::SafePage page =
            page::safe_page("<html><body>" + each.body + "</body></html>", "http://127.0.0.1/page.html");
        std::size_t kept = 0;
        for (std::size_t at = page.html.find("<img"); at != std::string::npos;
             at = page.html.find("<img", at + 1)) {
            ++kept;
        }
        EXPECT_GE(kept, each.fewest) << each.what;
        EXPECT_LE(kept, each.most) << each.what;
        EXPECT_EQ(page.cut, each.cut) << each.what;
    }
}

// Paragraphs after floating pictures are laid out beside every one of them.
TEST(PageWriterPriceOfFloats, ParagraphsAfterFloatsArePricedBesideThem) {
    std::string floats;
    for (int i = 0; i < 1500; ++i) {
        floats += "<p><img src=\"a.png\" align=\"left\" width=\"16\" height=\"16\">x</p>";
    }
    std::string paragraphs;
    for (int i = 0; i < 10'000; ++i) {
        paragraphs += "<p>line " + std::to_string(i) + "</p>";
    }
    const struct {
        const char* what;
        std::string body;
        bool cut;
    } cases[] = {
        {"10,000 paragraphs alone", paragraphs, false},
        {"10,000 paragraphs after 1,500 floating pictures", floats + paragraphs, true},
    };
    for (const auto& each : cases) {
        const page::SafePage page =
            page::safe_page("<html><body>" + each.body + "</body></html>", "http://127.0.0.1/page.html");
        EXPECT_EQ(page.cut, each.cut) << each.what << ", at " << page.cost;
    }
}

} // namespace
