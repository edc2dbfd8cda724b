// A help page of megabytes, through the real box and the real page program:
// it shows whole, its first screen as soon as a short page's, and the rest
// laid out a part at a time as the player reads. A page past the box's
// bound ends at the cut mark; a link to its far end lands there, and a new
// size keeps the place read.

#include "platform/web_browser_box.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QResizeEvent>
#include <QScrollBar>
#include <optional>
#include <string>

namespace {

using Shown = platform::WebBrowserBox::Shown;

constexpr QRgb kFarEnd = 0xFFFF0000;
constexpr QRgb kFarPicture = 0xFF00FF00;
constexpr const char* kFarText = "The far end of the manual";
constexpr const char* kCutMark = "……（共";

// A manual of about `bytes` bytes of markup, as documentation is written:
// a link to its far end first, then entries, each a paragraph with a link
// of its own in markup of some length, and the far end last, on a red
// ground, with a green picture.
std::string manual(std::size_t bytes) {
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>"
                       "<p><a href=\"#far\">to the end</a></p>";
    for (int i = 0; page.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        page += "<div class=\"entry\" title=\"An entry of the manual, described at length as documentation "
                "pages describe theirs\"><p class=\"docblock\">Entry " +
                n + " of a long manual, with <a href=\"p" + n +
                ".html\" class=\"link\" title=\"The entry's own page\">a link</a> of its own.</p></div>\n";
    }
    return page + "<div id=\"far\" style=\"background: #ff0000\">" + kFarText +
           ".<br><img src=\"far.png\"><br>&nbsp;</div></body></html>";
}

// Paragraphs of a letter each, which cost the layout more than their
// bytes: about `bytes` of them.
std::string dense(std::size_t bytes) {
    std::string page = "<html><body>";
    while (page.size() < bytes) {
        page += "<p>x</p>";
    }
    return page + "<p>" + kFarText + "</p></body></html>";
}

// Paragraphs of plain prose, a few hundred words each and no style: about
// `bytes` of them.
std::string prose(std::size_t bytes) {
    std::string paragraph;
    while (paragraph.size() < 2000) {
        paragraph +=
            "The quick brown fox jumps over the lazy dog, and the manual goes on about it at length. ";
    }
    std::string page = "<html><body>";
    for (int i = 0; page.size() < bytes; ++i) {
        page += "<p>Paragraph " + std::to_string(i) + ". " + paragraph + "</p>\n";
    }
    return page + "<p>" + kFarText + "</p></body></html>";
}

// A page of plain text, as a log or a listing is served: lines of about
// `line` characters (one line of the whole where 0), about `bytes` of
// them, and the far end last.
std::string plain_text(std::size_t bytes, std::size_t line) {
    std::string text;
    std::string current;
    for (int i = 0; text.size() + current.size() < bytes; ++i) {
        current += "Sentence " + std::to_string(i) + " of a long text. ";
        if (line > 0 && current.size() >= line) {
            text += current + '\n';
            current.clear();
        }
    }
    return text + current + '\n' + kFarText;
}

// `count` times `line` and the far end.
std::string repeated(const std::string& line, std::size_t count) {
    std::string text;
    text.reserve(line.size() * count + 32);
    for (std::size_t i = 0; i < count; ++i) {
        text += line;
    }
    return text + kFarText;
}

class HelpPageLongPage : public test_support::HelpPageBoxFixture {
protected:
    void SetUp() override {
        HelpPageBoxFixture::SetUp();
        QImage far(60, 40, QImage::Format_RGB32);
        far.fill(kFarPicture);
        m_server.on("/help/far.png", test_support::Reply(test_support::png_of(far)));
    }

    QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(browser().widget()); }
    QScrollBar* bar() const { return area()->verticalScrollBar(); }

    bool complete() const {
        return test_support::wait_until([this] { return browser().complete(); }, 120'000);
    }

    // The far end's ground is drawn in the view.
    bool far_end_drawn() const {
        return test_support::wait_until([this] { return pixels_of(kFarEnd) > 0; }, 20'000);
    }

    // The first link whose top is in the view, once one is.
    std::optional<std::string> first_link_in_view() const {
        std::optional<std::string> found;
        test_support::wait_until(
            [&] {
                for (const platform::WebBrowserBox::Link& link : browser().links()) {
                    if (link.y >= 0) {
                        found = link.href;
                        return true;
                    }
                }
                return false;
            },
            20'000);
        return found;
    }

    bool in_view(const std::string& href) const {
        for (const platform::WebBrowserBox::Link& link : browser().links()) {
            if (link.href == href && link.y >= 0 && link.y < area()->viewport()->height()) {
                return true;
            }
        }
        return false;
    }

    void resize_by(int width, int height) {
        QWidget* viewport = area()->viewport();
        const QSize before = viewport->size();
        area()->resize(area()->width() + width, area()->height() + height);
        // A hidden page's box gets no resize event of its own.
        QResizeEvent resized(viewport->size(), before);
        QCoreApplication::sendEvent(viewport, &resized);
    }
};

// A manual of two megabytes shows its first screen before the rest is laid
// out, then grows as the rest comes, to its end: its last paragraph is the
// page's text and is drawn when scrolled to, with the picture only its end
// names, and no cut mark.
TEST_F(HelpPageLongPage, AManualOfMegabytesShowsWhole) {
    ASSERT_TRUE(navigate_to(manual(2'000'000)));
    ASSERT_EQ(browser().shown(), Shown::page);
    EXPECT_FALSE(browser().complete()) << "the first screen came before the page was laid out whole";
    EXPECT_NE(browser().page_text().find("Entry 0 "), std::string::npos);
    const int first_reach = bar()->maximum();
    ASSERT_TRUE(complete());
    EXPECT_GT(bar()->maximum(), first_reach * 100) << "the scroll bar grew with the rest";
    const std::string text = browser().page_text();
    EXPECT_NE(text.find(kFarText), std::string::npos)
        << text.substr(text.size() - std::min<std::size_t>(200, text.size()));
    EXPECT_EQ(text.find(kCutMark), std::string::npos) << "not cut";

    bar()->setValue(bar()->maximum());
    EXPECT_TRUE(far_end_drawn());
    EXPECT_TRUE(test_support::wait_until([this] { return pixels_of(kFarPicture) > 0; }, 20'000));
}

// Two megabytes of dense plain prose, lines of the box's own font, are
// laid out whole: the far end is the page's text, and no cut mark.
TEST_F(HelpPageLongPage, TwoMegabytesOfPlainParagraphsShowWhole) {
    ASSERT_TRUE(navigate_to(prose(2'000'000)));
    ASSERT_EQ(browser().shown(), Shown::page);
    ASSERT_TRUE(complete());
    const std::string text = browser().page_text();
    EXPECT_NE(text.find(kFarText), std::string::npos)
        << text.substr(text.size() - std::min<std::size_t>(200, text.size()));
    EXPECT_EQ(text.find(kCutMark), std::string::npos) << "not cut";
}

// A page of plain text of megabytes shows as a long page of markup does:
// its first screen before the rest, then whole to its far end; past the
// box's bound, by its characters or by its lines, it ends at the cut mark.
TEST_F(HelpPageLongPage, APlainTextShowsWholeWithinTheBound) {
    const struct {
        const char* what;
        std::string text;
        bool whole;
    } cases[] = {
        {"two megabytes of lines", plain_text(2'000'000, 70), true},
        {"a megabyte in one line", plain_text(1'000'000, 0), true},
        {"four megabytes of lines", plain_text(4'000'000, 70), false},
        {"a million lines of a letter", repeated("x\n", 1'000'000), false},
        {"a million line separators", repeated("\xE2\x80\xA8", 1'000'000), false},
        {"two million tabs", repeated("\t", 2'000'000), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(navigate_to(c.text)) << c.what;
        ASSERT_EQ(browser().shown(), Shown::page) << c.what;
        EXPECT_FALSE(browser().complete()) << c.what << ": the first screen came before the rest";
        ASSERT_TRUE(complete()) << c.what;
        const std::string text = browser().page_text();
        const std::size_t mark = text.find(kCutMark);
        if (c.whole) {
            EXPECT_EQ(mark, std::string::npos) << c.what;
            EXPECT_NE(text.find(kFarText), std::string::npos)
                << c.what << ": " << text.substr(text.size() - std::min<std::size_t>(200, text.size()));
        } else {
            ASSERT_NE(mark, std::string::npos) << c.what;
            EXPECT_LT(text.size(), mark + 64) << c.what << ": the page ends there";
            EXPECT_EQ(text.find(kFarText), std::string::npos) << c.what;
        }
    }
}

// Past the box's bound, by its markup or by what its layout costs, a page
// ends at the cut mark. Past its layout's bound its text runs on as text
// only, one paragraph of it: the far end of a page of short paragraphs
// comes in that paragraph, run on with the letters before it.
TEST_F(HelpPageLongPage, APagePastTheBoundEndsAtTheCutMark) {
    const struct {
        const char* what;
        std::string page;
        // What the far end's text is run on as, where it is shown; nullptr:
        // never shown.
        const char* far_end;
    } cases[] = {
        {"four megabytes of a manual", manual(4'000'000), nullptr},
        {"a megabyte of paragraphs of a letter", dense(1'000'000), "xxxxThe far end of the manual"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(navigate_to(c.page)) << c.what;
        ASSERT_TRUE(complete()) << c.what;
        EXPECT_EQ(browser().shown(), Shown::page) << c.what;
        const std::string text = browser().page_text();
        const std::size_t mark = text.find(kCutMark);
        ASSERT_NE(mark, std::string::npos) << c.what;
        EXPECT_LT(text.size(), mark + 64) << c.what << ": the page ends there";
        const std::size_t far = text.find(kFarText);
        if (far != std::string::npos) {
            ASSERT_NE(c.far_end, nullptr) << c.what << ": past the markup's bound";
            EXPECT_EQ(text.find(c.far_end), far - 4) << c.what << ": in a paragraph of its own";
        }
    }
}

// A link on the first screen to the far end of a long manual, followed
// before the rest is laid out, lands there; so does an address naming it.
TEST_F(HelpPageLongPage, ALinkToTheFarEndLandsThere) {
    const std::string page = manual(2'000'000);
    ASSERT_TRUE(navigate_to(page));
    ASSERT_TRUE(test_support::click_link(browser(), "#far"));
    EXPECT_GT(bar()->value(), bar()->maximum() * 9 / 10);
    EXPECT_TRUE(far_end_drawn());

    m_server.on("/help/far.html", test_support::Reply(page));
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/far.html#far"));
    ASSERT_EQ(browser().shown(), Shown::page);
    EXPECT_GT(bar()->value(), bar()->maximum() * 9 / 10);
    EXPECT_TRUE(far_end_drawn());
}

// The player reads near the end of a long manual and the box's size
// changes: the page is laid out again from its top, a part at a time, and
// the place read stays in view throughout.
TEST_F(HelpPageLongPage, ANewSizeKeepsThePlaceRead) {
    ASSERT_TRUE(navigate_to(manual(2'000'000)));
    ASSERT_TRUE(complete());
    ASSERT_NE(browser().page_text().find(kFarText), std::string::npos) << "shown whole";
    bar()->setValue(bar()->maximum() * 9 / 10);
    const std::optional<std::string> read = first_link_in_view();
    ASSERT_TRUE(read);
    const int read_at = bar()->value();

    // Taller: the page is laid out again at the same width, from its top,
    // and the view stays at the place read all the while.
    bool moved = false;
    const QMetaObject::Connection watch = QObject::connect(
        bar(), &QScrollBar::valueChanged, [&](int value) { moved = moved || value != read_at; });
    resize_by(0, 40);
    ASSERT_TRUE(complete());
    QObject::disconnect(watch);
    EXPECT_FALSE(moved);
    EXPECT_EQ(bar()->value(), read_at);
    EXPECT_TRUE(test_support::wait_until([&] { return in_view(*read); }, 20'000)) << *read;
}

} // namespace
