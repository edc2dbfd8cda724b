// Real documentation pages through the help page's box and the page
// program, as a browser's page view shows them: a link to an anchor lands
// where the anchor's content starts, on the same page and on another, and
// at a picture an anchor stands around; a link is followed from anywhere on
// its text; what follows a block starts a line of its own; words that fit
// a line are never broken inside; a long manual shows whole; the Chinese
// faces a page names draw their Latin letters in the box's own face; a
// caption before a large picture stays on the first screen; and a link to
// an id lands at the top of its element, a table's, a row's or a cell's too.

#include "platform/qt_text.h"
#include "platform/web_browser_box.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <map>
#include <string>
#include <vector>

namespace {

using test_support::Reply;
using Shown = platform::WebBrowserBox::Shown;

std::string page_of(const std::string& head, const std::string& body) {
    return "<html><head><meta charset=\"gbk\">" + head + "</head><body>" + body + "<p>页尾</p></body></html>";
}

// Paragraphs enough to push what follows several screens down.
std::string filler(int paragraphs) {
    std::string out;
    for (int i = 0; i < paragraphs; ++i) {
        out += "<p>Filler paragraph " + std::to_string(i) + " of ordinary words.</p>";
    }
    return out;
}

class HelpPageLayout : public test_support::HelpPageBoxFixture {
protected:
    // Shows the page and waits until it is laid out whole, with
    // everything it names.
    void show(const std::string& page) {
        ASSERT_TRUE(navigate_to(page));
        ASSERT_EQ(browser().shown(), Shown::page) << page.substr(0, 300);
        ASSERT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 60'000));
    }

    QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(browser().widget()); }

    // The rectangles of the links on the screen that name `href`.
    std::vector<platform::WebBrowserBox::Link> links_to(const std::string& href) const {
        std::vector<platform::WebBrowserBox::Link> found;
        for (const platform::WebBrowserBox::Link& link : browser().links()) {
            if (link.href == href) {
                found.push_back(link);
            }
        }
        return found;
    }

    // Where something is drawn on the screen's line from `top`, `height`
    // tall: the columns where it differs from the page's ground.
    QRect drawn_on_line(int top, int height) const {
        const QImage screen = drawn();
        QRect found;
        for (int y = std::max(0, top); y < std::min(screen.height(), top + height); ++y) {
            const QRgb ground = screen.pixel(screen.width() - 1, y);
            for (int x = 0; x < screen.width(); ++x) {
                if (screen.pixel(x, y) != ground) {
                    found |= QRect(x, y, 1, 1);
                }
            }
        }
        return found;
    }

    // The pointer moved to a point of the box's viewport, no button held.
    void hover(const QPoint& at) const {
        QWidget* viewport = area()->viewport();
        const QPointF point(at);
        QMouseEvent event(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    // Clicks a link and waits until the box shows the page it leads to
    // with `mark` on its screen.
    bool click_and_wait(const std::string& href, const std::string& mark) {
        if (!test_support::click_link(browser(), href)) {
            return false;
        }
        return test_support::wait_until(
            [&] {
                return browser().shown() == Shown::page && browser().complete() && !links_to(mark).empty();
            },
            60'000);
    }
};

// An anchor standing empty before a heading, as gtk-doc, doxygen and
// rustdoc write them, or a "Skip to content" target: following a link to it
// scrolls the heading to the top of the box, whose link (the heading's
// text) then stands on the box's first line.
TEST_F(HelpPageLayout, AnAnchorLandsWhereItsContentStarts) {
    const struct {
        const char* what;
        std::string anchored; // the anchor "sec" and the heading after it
    } cases[] = {
        {"gtk-doc",
         "<a name=\"sec\"></a><div class=\"refsect1\"><h2><a href=\"mark.html\">Heading</a></h2></div>"},
        {"doxygen",
         "<a id=\"sec\" name=\"sec\"></a>\n<h2 class=\"groupheader\"><a href=\"mark.html\">Heading</a></h2>"},
        {"doxygen's id only", "<a id=\"sec\"></a><h2><a href=\"mark.html\">Heading</a></h2>"},
        {"an empty span", "<span id=\"sec\"></span><h3><a href=\"mark.html\">Heading</a></h3>"},
        {"a section the writer leaves out",
         "<section id=\"sec\"><h4><a href=\"mark.html\">Heading</a></h4></section>"},
        {"an anchor ending a paragraph",
         "<p>Words before it <a name=\"sec\"></a></p><h2><a href=\"mark.html\">Heading</a></h2>"},
    };
    for (const auto& c : cases) {
        show(page_of("",
                     "<p><a href=\"#sec\">Skip to content</a></p>" + filler(80) + c.anchored + filler(80)));
        ASSERT_TRUE(test_support::click_link(browser(), "#sec")) << c.what;
        ASSERT_TRUE(test_support::wait_until([&] { return !links_to("mark.html").empty(); }, 10'000))
            << c.what << ": the heading is not on the screen";
        const std::vector<platform::WebBrowserBox::Link> heading = links_to("mark.html");
        ASSERT_EQ(heading.size(), 1u) << c.what;
        EXPECT_EQ(heading[0].y, 0) << c.what;
        EXPECT_GT(area()->verticalScrollBar()->value(), 0) << c.what;
    }
}

// A link is followed from anywhere on its text, and the pointer over it is
// the pointing hand, in each shape pages give it: a link that is an anchor
// too (every entry of a texinfo contents list), one right after an id on
// the element around it (a heading's mark), one whose text has blank lines
// around it after an anchor, one alone in a block, and one in a bar the
// page fixes in place, which the box lays out where it stands.
TEST_F(HelpPageLayout, ALinkIsFollowedFromTheMiddleOfItsText) {
    const struct {
        const char* what;
        std::string before; // the link's start tag and what stands before it
        std::string after;
    } cases[] = {
        {"an anchor with an id", "<ul class=\"toc\"><li><a id=\"toc-Introduction\" href=", "</li></ul>"},
        {"an anchor with a name", "<p><a name=\"Introduction\" href=", "</p>"},
        {"after an id on the element around it", "<h2 id=\"introduction\"><a href=", "</h2>"},
        {"blank lines around its text, after an anchor",
         "<a name=\"top\"></a><div>\n\n<a href=", "\n\n</div>"},
        {"alone in a block", "<div><a href=", "</div>"},
        {"in a bar fixed in place", "<div id=\"bar\" style=\"position: fixed; top: 0\"><a href=", "</div>"},
    };
    int pages = 0;
    for (const auto& c : cases) {
        const std::string next = "next" + std::to_string(++pages) + ".html";
        m_server.on("/help/" + next, Reply(page_of("", "<p><a href=\"mark.html\">Arrived</a></p>")));
        show(page_of("", c.before + "\"" + next + "\">1 Introduction to the manual</a>" + c.after));
        const std::vector<platform::WebBrowserBox::Link> link = links_to(next);
        ASSERT_FALSE(link.empty()) << c.what;
        const QRect text = drawn_on_line(link[0].y, link[0].height);
        ASSERT_GT(text.width(), 100) << c.what << ": the link's text is drawn";
        hover(text.center());
        EXPECT_EQ(area()->viewport()->cursor().shape(), Qt::PointingHandCursor) << c.what;
        test_support::click_box(browser(), text.center().x(), text.center().y());
        EXPECT_TRUE(test_support::wait_until(
            [&] {
                return browser().address().ends_with(next) && browser().shown() == Shown::page &&
                       !links_to("mark.html").empty();
            },
            30'000))
            << c.what << ": the link is not followed";
    }
}

// A link to an anchor standing around a picture, or on an element that
// starts with one, lands at the picture: the box scrolls it to its top.
TEST_F(HelpPageLayout, AnAnchorAroundAPictureLands) {
    const QRgb colour = qRgb(200, 40, 160);
    QImage picture(120, 120, QImage::Format_RGB32);
    picture.fill(colour);
    m_server.on("/help/far.png", Reply(test_support::png_of(picture)));
    const struct {
        const char* what;
        std::string anchored;
    } cases[] = {
        {"an anchor's name", "<p><a name=\"far\"><img src=\"far.png\"></a></p>"},
        {"a linked picture's id", "<a id=\"far\" href=\"far.png\"><img src=\"far.png\"></a>"},
        {"a paragraph's id", "<p id=\"far\"><img src=\"far.png\"> A caption after it</p>"},
    };
    for (const auto& c : cases) {
        show(
            page_of("", "<p><a href=\"#far\">To the picture</a></p>" + filler(80) + c.anchored + filler(80)));
        ASSERT_TRUE(test_support::click_link(browser(), "#far")) << c.what;
        int top = -1;
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                const QImage screen = drawn();
                for (int y = 0; y < screen.height() && top < 0; ++y) {
                    for (int x = 0; x < screen.width() && top < 0; ++x) {
                        top = screen.pixel(x, y) == colour ? y : -1;
                    }
                }
                return top >= 0;
            },
            10'000))
            << c.what << ": the picture is not on the screen";
        EXPECT_LT(top, 10) << c.what << ": the picture is not at the top";
        EXPECT_GT(area()->verticalScrollBar()->value(), 0) << c.what;
    }
}

// A link to an id lands at the top of the element that has it, whatever
// the element: the box scrolls the element's top (where its background
// starts) to the top of the view. A table's top is its border's, a row's
// and a cell's the top of the row's cells, not their text's.
TEST_F(HelpPageLayout, ALinkToAnIdLandsAtTheTopOfItsElement) {
    const QRgb colour = qRgb(200, 40, 160);
    const std::string ground = "\"#c828a0\"";
    const std::string style = "style=\"background-color: #c828a0\"";
    const struct {
        const char* what;
        std::string element; // the element with the id "far", on the colour
    } cases[] = {
        {"a table", "<table id=\"far\" border=\"0\" bgcolor=" + ground +
                        "><tr><td>Cell text</td><td>more</td></tr></table>"},
        {"a table with a border, spacing and padding",
         "<table id=\"far\" border=\"3\" cellspacing=\"6\" cellpadding=\"8\" bgcolor=" + ground +
             "><tr><td>Cell text</td></tr></table>"},
        {"a table holding a table first",
         "<table id=\"far\" cellspacing=\"6\" bgcolor=" + ground +
             "><tr><td><table cellspacing=\"5\" cellpadding=\"4\"><tr><td>Inner text</td></tr></table></td>"
             "</tr></table>"},
        {"a row", "<table cellspacing=\"6\" cellpadding=\"6\"><tr><td>First row</td></tr><tr id=\"far\" "
                  "bgcolor=" +
                      ground + "><td valign=\"bottom\">Low</td><td>Two<br>lines</td></tr></table>"},
        {"a cell", "<table cellspacing=\"6\" cellpadding=\"10\"><tr><td>Left</td><td id=\"far\" bgcolor=" +
                       ground + ">Cell text</td></tr></table>"},
        {"a heading", "<h2 id=\"far\" " + style + ">Heading</h2>"},
        {"a division", "<div id=\"far\" " + style + ">Division</div>"},
        {"a paragraph", "<p id=\"far\" " + style + ">Paragraph</p>"},
        {"a list's item", "<ul><li id=\"far\" " + style + ">Item</li></ul>"},
        {"an anchor's name", "<p " + style + "><a name=\"far\">Named</a> text</p>"},
    };
    // The first row of the view where the colour shows, or -1.
    const auto first_row = [&] {
        const QImage screen = drawn();
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                if (screen.pixel(x, y) == colour) {
                    return y;
                }
            }
        }
        return -1;
    };
    for (const auto& c : cases) {
        show(page_of("", "<p><a href=\"#far\">To the element</a></p>" + filler(3) + c.element + filler(80)));
        ASSERT_EQ(area()->verticalScrollBar()->value(), 0) << c.what;
        const int top = first_row();
        ASSERT_GT(top, 0) << c.what << ": the element is not on the first screen";
        ASSERT_TRUE(test_support::click_link(browser(), "#far")) << c.what;
        ASSERT_TRUE(
            test_support::wait_until([&] { return area()->verticalScrollBar()->value() > 0; }, 10'000))
            << c.what << ": the link does not land";
        EXPECT_NEAR(area()->verticalScrollBar()->value(), top, 1) << c.what;
        EXPECT_TRUE(test_support::wait_until([&] { return first_row() >= 0 && first_row() <= 1; }, 10'000))
            << c.what << ": the element's top is not at the view's top";
    }
}

// What follows a block starts a line of its own, however the page goes on:
// rustdoc's "Read more" ending one method's docs, and the next method's
// "Source" link after the anchor of the section around it, also after docs
// that are a block of text alone; npm's footer after blank lines that
// follow the page's last list; a link after an empty anchor or an empty
// span that follows a block.
TEST_F(HelpPageLayout, WhatFollowsABlockStartsALineOfItsOwn) {
    const std::string read_more = "<a href=\"more.html\">Read more</a>";
    const std::string source = "<a class=\"src rightside\" href=\"source.html\">Source</a>";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"rustdoc's methods",
         "<div class=\"impl-items\"><details class=\"toggle method-toggle\" open><summary><section "
         "id=\"method.fmt\" class=\"method trait-impl\"><a href=\"#method.fmt\" class=\"anchor\">§</a><h4 "
         "class=\"code-header\">fn fmt(&amp;self)</h4></section></summary><div class=\"docblock\"><p>Formats "
         "the value using the given formatter. " +
             read_more +
             "</p></div></details><details class=\"toggle method-toggle\" open><summary><section "
             "id=\"method.clone\" class=\"method trait-impl\">" +
             source +
             "<a href=\"#method.clone\" class=\"anchor\">§</a><h4 class=\"code-header\">fn "
             "clone(&amp;self)</h4></section></summary></details></div>"},
        {"rustdoc's docblock of text alone",
         "<p>" + read_more +
             "</p><details class=\"toggle\" open><summary><section id=\"associatedtype.Owned\" "
             "class=\"associatedtype trait-impl\"><h4 class=\"code-header\">type Owned = "
             "String</h4></section></summary><div class='docblock'>The resulting type after obtaining "
             "ownership.</div></details><details class=\"toggle method-toggle\" open><summary><section "
             "id=\"method.to_owned\" class=\"method trait-impl\">" +
             source +
             "<a href=\"#method.to_owned\" class=\"anchor\">§</a><h4 class=\"code-header\">fn "
             "to_owned(&amp;self)</h4></section></summary></details>"},
        {"npm's footer after the page's last list",
         "<section id=\"content\"><div id=\"_content\"><ul>\n"
         "<li><a href=\"other.html\">npm team</a></li>\n<li>" +
             read_more +
             "</li>\n</ul></div>\n\n<footer id=\"edit\">\n<a href=\"source.html\">\n"
             "<svg role=\"img\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
             "<path d=\"M11 1.4l1 1z\"></path>\n</svg>\n"
             "Edit this page on GitHub\n</a>\n</footer>\n</section>"},
        {"an empty anchor after a paragraph", "<p>" + read_more + "</p><a name=\"next\"></a>" + source},
        {"an empty span after a block", "<div>" + read_more + "</div><span id=\"next\"></span>" + source},
    };
    for (const auto& c : cases) {
        show(page_of("", c.body));
        const std::vector<platform::WebBrowserBox::Link> before = links_to("more.html");
        const std::vector<platform::WebBrowserBox::Link> after = links_to("source.html");
        ASSERT_EQ(before.size(), 1u) << c.what;
        ASSERT_EQ(after.size(), 1u) << c.what;
        EXPECT_GE(after[0].y, before[0].y + before[0].height)
            << c.what << ": on the line of the block before";
        EXPECT_LT(after[0].x, before[0].x + before[0].width) << c.what << ": not at the line's start";
    }
}

// A link to another page's anchor opens that page at the anchor; an id
// with a dot, as rustdoc gives its methods, lands too.
TEST_F(HelpPageLayout, ALinkToAnotherPagesAnchorOpensItThere) {
    const struct {
        const char* what;
        std::string href;
        std::string anchored;
    } cases[] = {
        {"an empty anchor", "other1.html#sec",
         "<a name=\"sec\"></a><h2><a href=\"mark.html\">Heading</a></h2>"},
        {"rustdoc's method", "other2.html#method.with_capacity",
         "<section id=\"method.with_capacity\" class=\"method\"><h4 class=\"code-header\"><a "
         "href=\"mark.html\">pub fn with_capacity</a></h4></section>"},
    };
    for (const auto& c : cases) {
        const std::string path = c.href.substr(0, c.href.find('#'));
        m_server.on("/help/" + path, Reply(page_of("", filler(80) + c.anchored + filler(80))));
        show(page_of("", "<p><a href=\"" + c.href + "\">There</a></p>"));
        ASSERT_TRUE(click_and_wait(c.href, "mark.html")) << c.what;
        EXPECT_EQ(links_to("mark.html")[0].y, 0) << c.what;
    }
}

// Words that fit a line are never broken inside, where the page's sheet
// names a rule keeping lines whole that the writer cannot tell applies
// (rustdoc's "div.desc", a "p" in a sidebar): each of some hundred linked
// words stands whole on one line of the screen.
TEST_F(HelpPageLayout, WordsThatFitALineAreNeverBrokenInside) {
    std::string words;
    for (int i = 0; i < 150; ++i) {
        words += "<a href=\"w" + std::to_string(i) + ".html\">performance</a> system ";
    }
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"rustdoc's div.desc", page_of("<style>.search-results>a>div.desc{white-space:nowrap}</style>",
                                       "<div class=\"docblock\"><p>" + words + "</p></div>")},
        {"a paragraph in a sidebar",
         page_of("<style>.sidebar p{white-space:nowrap}</style>", "<div><p>" + words + "</p></div>")},
    };
    for (const auto& c : cases) {
        show(c.page);
        int checked = 0;
        for (int i = 0; i < 150; ++i) {
            const std::vector<platform::WebBrowserBox::Link> parts =
                links_to("w" + std::to_string(i) + ".html");
            if (!parts.empty()) {
                EXPECT_EQ(parts.size(), 1u) << c.what << ": word " << i << " broken over lines";
                ++checked;
            }
        }
        EXPECT_GT(checked, 100) << c.what;
    }
}

// A manual of 550 KB of ordinary text at 100 % shows whole: its text is
// reckoned in the box's font, not the largest a page may set.
TEST_F(HelpPageLayout, ALongManualShowsWhole) {
    std::string body;
    for (int i = 0; body.size() < 550'000; ++i) {
        const std::string n = std::to_string(i);
        body += "<h3>Section " + n + "</h3><p>The function nettle_hash_" + n +
                " takes a context, a length and a pointer to the data; it updates the context with the "
                "data and returns nothing.</p><pre>void nettle_hash_" +
                n + " (struct ctx *ctx, size_t length, const uint8_t *data);</pre>";
    }
    show(page_of("", body));
    const std::string text = browser().page_text();
    EXPECT_EQ(text.find("……（共"), std::string::npos) << "the page was cut";
    EXPECT_NE(text.find("页尾"), std::string::npos);
}

// Latin letters in a page's Chinese face are drawn as the box's own face
// draws them: the same screen as the same text without a face.
TEST_F(HelpPageLayout, ChineseFacesDrawLatinLettersInTheBoxsFace) {
    const std::string text = "Latin letters WAVE sifted glyphs 0123456789 汉字";
    show(page_of("", "<p>" + text + "</p>"));
    const QImage plain = drawn();
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"宋体", "<p style=\"font-family: 宋体\">" + text + "</p>"},
        {"SimSun", "<p style=\"font-family: 'SimSun', serif\">" + text + "</p>"},
        {"黑体", "<p><font face=\"黑体\">" + text + "</font></p>"},
        {"Microsoft YaHei", "<p style=\"font-family: &quot;Microsoft YaHei&quot;\">" + text + "</p>"},
        {"楷体", "<p style=\"font-family: 楷体, KaiTi\">" + text + "</p>"},
        {"MS Song", "<p><font face=\"MS Song\">" + text + "</font></p>"},
    };
    for (const auto& c : cases) {
        show(page_of("", c.body));
        EXPECT_TRUE(drawn() == plain) << c.what;
    }
}

// A caption before a picture 2000 px wide and tall stays on the first
// screen, on a line of its own, and the picture starts on the lines after
// it.
TEST_F(HelpPageLayout, ACaptionBeforeALargePictureStaysOnTheFirstScreen) {
    QImage picture(2000, 2000, QImage::Format_RGB32);
    picture.fill(qRgb(20, 160, 40));
    m_server.on("/help/large.png", Reply(test_support::png_of(picture)));
    const std::string caption = "<a href=\"caption.html\">图一说明文字</a>";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"a paragraph, then the picture", "<p>" + caption + "</p><img src=\"large.png\">"},
        {"the picture in the caption's paragraph", "<p>" + caption + " <img src=\"large.png\"></p>"},
        {"a caption in the body itself", caption + " <img src=\"large.png\">"},
    };
    for (const auto& c : cases) {
        show(page_of("", c.body));
        const QImage screen = drawn();
        const std::vector<platform::WebBrowserBox::Link> shown = links_to("caption.html");
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_GE(shown[0].y, 0) << c.what;
        EXPECT_LE(shown[0].y + shown[0].height, 60) << c.what << ": the caption's line is pushed down";
        int picture_rows = 0;
        for (int y = 0; y < screen.height(); ++y) {
            picture_rows += screen.pixel(screen.width() / 2, y) == qRgb(20, 160, 40) ? 1 : 0;
        }
        EXPECT_GT(picture_rows, screen.height() / 2) << c.what << ": the picture follows on the first screen";
    }
}

} // namespace
