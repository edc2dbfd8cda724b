// The help page's browser box shows a server's page through the page
// program, as the client does: nothing the page names is read from the
// disk, by the box or by the program; only a picture is kept of what a
// picture's address answers; the costliest pages show whole within the
// program's limits; and an ordinary page shows as it always did, with what
// it names fetched by the box. Pages of a few kilobytes built to make the
// toolkit's layout take minutes show laid out within the box's deadlines,
// and a style before the body leaves the body shown. How the page is bounded (tables, lengths,
// style sheets, pictures) is proved on the page renderer itself, in
// page_renderer_test.cpp.

#include "platform/qt_text.h"
#include "platform/web_browser_box.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/answer_gate.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/file_open_watch.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/page_program_watch.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::FileOpenWatch;
using test_support::MainWindowFixture;
using test_support::Reply;
using Shown = platform::WebBrowserBox::Shown;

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

class WebBrowserBoxPage : public test_support::HelpPageBoxFixture {
protected:
    // Serves the page and shows it: the box has it laid out and its first
    // screen drawn by the page program before it returns.
    void show(const std::string& page) {
        ASSERT_TRUE(navigate_to(page));
        EXPECT_EQ(browser().shown(), Shown::page) << page.substr(0, 200);
    }

    // A page of a few kilobytes built to make the layout take minutes: it
    // shows laid out, its end there or the mark of a cut.
    struct HostileCase {
        const char* what;
        std::string page;
    };
    void show_hostile(const HostileCase& c) {
        show(c.page);
        // A long page's text is whole once the rest of it is laid out.
        EXPECT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 60'000)) << c.what;
        const std::string text = browser().page_text();
        EXPECT_TRUE(text.find("页尾") != std::string::npos || text.find("……（共") != std::string::npos)
            << c.what << ": " << text.substr(0, 200);
    }

    // How often the box asked the server for a path.
    std::size_t fetched(const std::string& path) const {
        std::size_t count = 0;
        for (const test_support::RecordedRequest& request : m_server.requests()) {
            count += request.path() == path ? 1 : 0;
        }
        return count;
    }
};

// The watch (inotify) sees an opening by any process: the page program's as
// well as the box's.
TEST_F(WebBrowserBoxPage, NothingThePageNamesIsReadFromTheDisk) {
    FileOpenWatch watch;
    ASSERT_TRUE(watch.ready());
    const std::string path = watch.path();
    for (const std::string& body : test_support::bodies_naming_local_file(path)) {
        show("<html><head><title>t</title></head><body>" + body + "<p>页面正文</p></body></html>");
        EXPECT_EQ(watch.openings(), 0) << body;
        EXPECT_NE(browser().page_text().find("页面正文"), std::string::npos) << body;
    }
}

// The box fetches what a picture's address answers and hands it to the page
// program: it keeps none of it once everything the page names has come.
TEST_F(WebBrowserBoxPage, OnlyAPictureIsKeptOfWhatAPicturesAddressAnswers) {
    const std::string sixteen_mb(16'000'000, 'x');
    std::string page = "<html><body>";
    for (int i = 0; i < 4; ++i) {
        m_server.on("/help/not" + std::to_string(i) + ".png", Reply(sixteen_mb));
        page += "<img src=\"not" + std::to_string(i) + ".png\">";
    }
    page += "<p>页面正文</p></body></html>";
    // Shown once first, so the toolkit's own caches are filled.
    show(page);
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 30'000));
    show("<html><body><p>前一页</p></body></html>");
    const test_support::AllocationMeter meter;
    show(page);
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 30'000));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fetched("/help/not" + std::to_string(i) + ".png"), 2u) << i << ": fetched each time";
    }
    // The meter counts the stand-in server's threads too: each lets its
    // copy of an answer go a moment after the box has it all.
    test_support::wait_until([&] { return meter.held_bytes() < sixteen_mb.size(); }, 10'000);
    EXPECT_LT(meter.held_bytes(), sixteen_mb.size()) << "held once everything came";
    EXPECT_NE(browser().page_text().find("页面正文"), std::string::npos);
}

// The costliest pages of the renderer's tests show whole through the page
// program, within its memory and its time, rather than as their text only.
TEST_F(WebBrowserBoxPage, CostlyPagesShowWholeThroughThePageProgram) {
    QImage huge(5700, 5700, QImage::Format_Grayscale8);
    huge.fill(0);
    m_server.on("/help/huge", Reply(test_support::png_of(huge))); // huge0.png, huge1.png, ...
    huge = QImage();
    std::string sheet;
    for (int n = 0; n < 64000; ++n) {
        sheet += ".c" + std::to_string(n % 2000) + " { color: #00ff00 }\n";
    }
    sheet.resize(12'000'000, ' ');
    m_server.on("/help/large.css", Reply(sheet));
    const auto repeated = [](int times, const std::function<std::string(int)>& part) {
        std::string all;
        for (int i = 0; i < times; ++i) {
            all += part(i);
        }
        return all;
    };
    const struct {
        const char* what;
        std::string body;
        bool cut;
        bool tail; // the text after it shows
    } cases[] = {
        {"tables 2000 deep",
         repeated(2000, [](int) { return "<table><tr><td>层"; }) +
             repeated(2000, [](int) { return "</td></tr></table>"; }),
         true, false},
        {"80000 paragraphs", repeated(80000, [](int) { return "<p>"; }), true, true},
        {"10000 pictures",
         "<p>" + repeated(10000, [](int i) { return "<img src=huge" + std::to_string(i % 8) + ".png>"; }) +
             "</p>",
         true, true},
        {"large pictures",
         repeated(5, [](int i) { return "<img src=\"huge" + std::to_string(i) + ".png\">"; }), false, true},
        {"a large sheet",
         "<style>@import url(large.css);</style>" +
             repeated(2000, [](int k) { return "<span class=\"c" + std::to_string(k) + "\">词</span> "; }),
         false, true},
    };
    for (const auto& each : cases) {
        const std::string page = "<html><body>" + each.body + "<p>段落尾页</p></body></html>";
        show(page);
        // A long page's text is whole once the rest of it is laid out.
        ASSERT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 60'000)) << each.what;
        const std::string text = browser().page_text();
        EXPECT_EQ(text.find("段落尾页") != std::string::npos, each.tail) << each.what;
        EXPECT_EQ(text.find("……（共" + std::to_string(page.size()) + "字节）") != std::string::npos, each.cut)
            << each.what;
    }
}

// An ordinary page: tables a few levels deep, a list, a style block and a
// style sheet, links, anchors and a picture within the box. The box fetches
// the sheet and the picture, shows the page's text and its links, and draws
// the picture.
TEST_F(WebBrowserBoxPage, AnOrdinaryPageShowsAsItAlwaysDid) {
    m_server.on("/help/logo.png", Reply(test_support::ordinary_logo()));
    m_server.on("/help/site.css", Reply(test_support::kOrdinarySheet));
    show(test_support::ordinary_page());
    // The sheet holds the page; the picture may still be on its way.
    EXPECT_EQ(fetched("/help/site.css"), 1u);

    // The same page laid out by Qt straight from the source, less what it
    // would fetch.
    QTextDocument straight;
    straight.setBaseUrl(QUrl(QString::fromStdString(m_server.base_url() + "help/straight.html")));
    straight.setHtml(platform::to_qstring(test_support::ordinary_page(false)));
    EXPECT_EQ(browser().page_text(), platform::to_gbk(straight.toPlainText() + QChar(0xFFFC)));

    const std::vector<platform::WebBrowserBox::Link> links = browser().links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].href, "page2.html");

    // The picture is on the first screen, whole, once it has come.
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 30'000));
    EXPECT_EQ(fetched("/help/logo.png"), 1u);
    EXPECT_EQ(pixels_of(qRgb(10, 120, 200)), 64 * 48);
}

TEST_F(WebBrowserBoxPage, ConstructsTheLayoutSpendsMinutesOnShowWithinTheDeadlines) {
    const test_support::Quadrants grey{};
    m_server.on("/help/tall.png",
                Reply(test_support::png_picture(1, 2048, test_support::PngKind::rgba8, false, grey)));
    const std::string big_cjk =
        "<span style=\"font-size: 48px; line-height: 96px\">" + cjk(90'000) + "</span>";
    const std::string word(50'000, 'w');
    const HostileCase cases[] = {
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
        {"ideographs joined by word joiners", page_of("", "<p>" + repeated("汉&#x2060;", 270'000) + "</p>")},
    };
    for (const HostileCase& c : cases) {
        show_hostile(c);
    }
}

// Sheets of many megabytes are read only as far as the page can use them,
// by a link or an import.
TEST_F(WebBrowserBoxPage, StyleSheetsOfMegabytesShowThePage) {
    std::string sheet;
    for (int i = 0; sheet.size() < 12'000'000; ++i) {
        sheet += ".c" + std::to_string(i) + " p { color: #123456; margin-left: 3px }\n";
    }
    m_server.on("/help/huge.css", Reply(sheet));
    m_server.on("/help/imports.css", Reply("@import url(huge.css);"));
    const std::string body = repeated("<p class=\"c1\">段落</p>", 200);
    show_hostile({"a sheet by a link", page_of("<link rel=\"stylesheet\" href=\"huge.css\">", body)});
    show_hostile({"a sheet by an import", page_of("<style>@import url(imports.css);</style>", body)});
}

TEST_F(WebBrowserBoxPage, AStyleBeforeTheBodyLeavesTheBodyShown) {
    std::string rules;
    for (int i = 0; i < 20'000; ++i) {
        rules += "div.c" + std::to_string(i) + " span { color: #112233; }\n";
    }
    show_hostile(
        {"20,000 rules before the body", page_of("<style>" + rules + "</style>", "<p>正文在此</p>")});
    EXPECT_NE(browser().page_text().find("正文在此"), std::string::npos);
}

// A picture of one colour, with bytes after its end to make it as large as
// `bytes`: decoders stop at the picture's end.
std::string padded_picture(QRgb colour, std::size_t bytes) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    std::string png = test_support::png_of(image);
    png.resize(std::max(bytes, png.size()), '\0');
    return png;
}

// Pictures whose bytes pass what the box hands the program at once are all
// asked for, once, and all drawn.
TEST_F(WebBrowserBoxPage, PicturesPastABatchAreAllFetchedAndDrawn) {
    const QRgb colours[] = {qRgb(200, 0, 0),   qRgb(0, 200, 0),   qRgb(0, 0, 200),
                            qRgb(200, 200, 0), qRgb(0, 200, 200), qRgb(200, 0, 200)};
    std::string body;
    for (int i = 0; i < 6; ++i) {
        m_server.on("/help/shot" + std::to_string(i) + ".png", Reply(padded_picture(colours[i], 5'000'000)));
        body += "<img src=\"shot" + std::to_string(i) + ".png\"> ";
    }
    show("<html><body>" + body + "</body></html>");
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 60'000));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fetched("/help/shot" + std::to_string(i) + ".png"), 1u) << i;
        EXPECT_EQ(pixels_of(colours[i]), 40 * 20) << i;
    }
}

// Sheets that import sheets, and a background picture the deepest names:
// the page takes every round the program asks for, and shows as a page.
TEST_F(WebBrowserBoxPage, APageOfEveryRoundShowsAsAPage) {
    m_server.on("/help/i1.css", Reply("@import url(i2.css);"));
    m_server.on("/help/i2.css", Reply("@import url(i3.css);"));
    m_server.on("/help/i3.css", Reply("@import url(i4.css);"));
    m_server.on("/help/i4.css", Reply("p { background-image: url(back.png); color: #00ff00 }"));
    QImage back(8, 8, QImage::Format_RGB32);
    back.fill(qRgb(250, 0, 250));
    m_server.on("/help/back.png", Reply(test_support::png_of(back)));
    show("<style>@import url(i1.css);</style><p>一二三四五六七八九十</p>");
    EXPECT_EQ(browser().shown(), Shown::page);
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 30'000));
    EXPECT_GT(pixels_of(qRgb(250, 0, 250)), 0) << "the background the deepest sheet names";
}

// Addresses longer than the box takes from the program (8 KB) are left out
// by the writer, as missing pictures and sheets: the page shows whole with
// what it names at ordinary addresses, not as its text.
TEST_F(WebBrowserBoxPage, AddressesTooLongToFetchAreLeftOutOfThePage) {
    const std::string long_name = std::string(9000, 'a');
    QImage green(40, 20, QImage::Format_RGB32);
    green.fill(qRgb(0, 250, 0));
    m_server.on("/help/green.png", Reply(test_support::png_of(green)));
    m_server.on("/help/plain.css", Reply("p { background-image: url(" + long_name + ".png) }"));
    show("<link rel=\"stylesheet\" href=\"" + long_name +
         ".css\"><link rel=\"stylesheet\" href=\"plain.css\">"
         "<p><img src=\"" +
         long_name + ".png\"><img src=\"green.png\"></p><p>一二三</p>");
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 30'000));
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_EQ(pixels_of(qRgb(0, 250, 0)), 40 * 20);
    EXPECT_EQ(fetched("/help/plain.css"), 1u);
    for (const test_support::RecordedRequest& request : m_server.requests()) {
        EXPECT_LT(request.path().size(), 8192u);
    }
}

// A page whose sheets or pictures never come, or come a byte at a time,
// shows once its sheets' time is over; the pictures are added when they
// come. The transfers are given far longer than the test may wait, so a
// box that waited for them would not show the page here.
TEST_F(WebBrowserBoxPage, ResourcesThatNeverComeDoNotHoldThePage) {
    platform::HttpLimits patient = platform::http_limits();
    const platform::HttpLimits before = patient;
    patient.stall_ms = 600'000;
    patient.total_seconds = 600;
    platform::set_http_limits(patient);
    m_server.on("/help/silent.css", Reply::stall(".x { color: red }"));
    m_server.on("/help/dripping.css",
                Reply::drip(std::string(20'000, ' ') + ".x { color: red }", std::chrono::milliseconds(100)));
    m_server.on("/help/silent.png",
                Reply::stall(test_support::png_of(QImage(8, 8, QImage::Format_RGB32)), 20));
    const struct {
        const char* what;
        std::string head;
        std::string body;
    } cases[] = {
        {"a silent sheet", "<link rel=\"stylesheet\" href=\"silent.css\">", ""},
        {"a dripping sheet", "<style>@import url(dripping.css);</style>", ""},
        {"four silent pictures", "",
         "<img src=\"silent.png?0\"><img src=\"silent.png?1\"><img src=\"silent.png?2\"><img "
         "src=\"silent.png?3\">"},
    };
    for (const auto& c : cases) {
        show(page_of(c.head, c.body + "<p>正文照常</p>"));
        EXPECT_EQ(browser().shown(), Shown::page) << c.what;
        EXPECT_NE(browser().page_text().find("正文照常"), std::string::npos) << c.what;
    }
    EXPECT_FALSE(browser().complete()) << "the pictures are still on their way";
    platform::set_http_limits(before);
}

// The page shows before its picture; the picture is added when it comes,
// and the place the player scrolled to stays.
TEST_F(WebBrowserBoxPage, APictureThatComesLaterIsAddedToThePageShown) {
    test_support::AnswerGate gate;
    QImage late(60, 30, QImage::Format_RGB32);
    late.fill(qRgb(10, 200, 120));
    m_server.on("/help/late.png", gate.hold(Reply(test_support::png_of(late)), std::chrono::seconds(60)));
    show(page_of("", "<p>图前</p><img src=\"late.png\"><p>图后</p>"));
    EXPECT_FALSE(browser().complete());
    EXPECT_EQ(pixels_of(qRgb(10, 200, 120)), 0);
    gate.open();
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 30'000));
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_EQ(pixels_of(qRgb(10, 200, 120)), 60 * 30);
}

// Pictures of 9 megapixels, each held shrunk to four boxes, so four take
// all the program holds of a page's pictures: the first on the page comes
// last, past that bound, and stays out. It takes no place either, so the
// picture shown at the page's top stays there, not pushed down by a blank
// box of the size the latecomer would have had.
TEST_F(WebBrowserBoxPage, APicturePastThePagesBoundLeavesThePictureShownWhereItIs) {
    const QRgb shown_colour = qRgb(220, 60, 20);
    const QRgb other = qRgb(20, 60, 220);
    using test_support::PngKind;
    const std::string shown_png = test_support::png_picture(
        3000, 3000, PngKind::rgba8, false, {shown_colour, shown_colour, shown_colour, shown_colour});
    const std::string other_png =
        test_support::png_picture(3000, 3000, PngKind::rgba8, false, {other, other, other, other});
    test_support::AnswerGate gate;
    m_server.on("/help/late.png", gate.hold(Reply(other_png), std::chrono::seconds(60)));
    m_server.on("/help/top.png", Reply(shown_png));
    std::string body = "<img src=\"late.png\"><img src=\"top.png\">";
    for (int i = 0; i < 3; ++i) {
        m_server.on("/help/more" + std::to_string(i) + ".png", Reply(other_png));
        body += "<img src=\"more" + std::to_string(i) + ".png\">";
    }
    show("<html><body>" + body + "</body></html>");
    // The four that came are laid out, each 2048 px tall, the first of them
    // at the top.
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            return area->verticalScrollBar()->maximum() >= 4 * 2048 - area->viewport()->height() &&
                   pixels_of(shown_colour) > 0;
        },
        60'000));
    const int shown = pixels_of(shown_colour);
    gate.open();
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 60'000));
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_EQ(pixels_of(shown_colour), shown) << "the picture shown is pushed off the screen";
    EXPECT_LT(area->verticalScrollBar()->maximum(), 5 * 2048 - area->viewport()->height())
        << "the picture past the bound takes a place";
}

// From the click until the page shows, the box says a page is on its way.
TEST_F(WebBrowserBoxPage, ABoxWaitingForAPageSaysSo) {
    const auto mark_shown = [this] { return test_support::box_shows_line(browser(), "正在打开页面……"); };
    test_support::AnswerGate gate;
    m_server.on("/help/waited.html",
                gate.hold(Reply(page_of("", "<p>等到了</p>")), std::chrono::seconds(60)));
    bool shown_while_waiting = false;
    QTimer::singleShot(0, [&] {
        shown_while_waiting = mark_shown();
        gate.open();
    });
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/waited.html"));
    EXPECT_TRUE(shown_while_waiting);
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_FALSE(mark_shown());
}

// Resizes in a row while the program lays the page out again cost one
// layout more, not one each: six of them take the program less than two
// and a half times the processor time of showing the page (one each took
// over three), and the page stays a page.
TEST_F(WebBrowserBoxPage, ResizesInARowCostOneLayoutMore) {
    std::string body;
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        body += "<h3>节" + n + "</h3><p>正文" + n + " <b>粗" + n + "</b> <a href=\"p" + n + ".html\">链" + n +
                "</a></p><ul><li>项" + n + "</li><li>又一项</li></ul>";
    }
    const std::string page = page_of("", body);
    const auto settled = [this] {
        return test_support::wait_until([&] { return browser().complete(); }, 120'000);
    };
    show(page); // the program has started
    ASSERT_TRUE(settled());
    const auto before_show = test_support::page_program_processor_time();
    show(page);
    ASSERT_TRUE(settled());
    const auto shown = test_support::page_program_processor_time() - before_show;
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    ASSERT_NE(area, nullptr);
    const auto before_resizes = test_support::page_program_processor_time();
    for (int i = 1; i <= 6; ++i) {
        const QSize before = area->viewport()->size();
        area->resize(area->width() - 13, area->height());
        // A hidden page's box gets no resize event of its own.
        QResizeEvent resized(area->viewport()->size(), before);
        QCoreApplication::sendEvent(area->viewport(), &resized);
    }
    ASSERT_TRUE(settled());
    const auto resizes = test_support::page_program_processor_time() - before_resizes;
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_LT(resizes.count() * 2, shown.count() * 5) << "shown in " << shown.count() << " ms";
}

} // namespace
