// The help page's browser box shows a server's page through the page
// program, as the client does: nothing the page names is read from the
// disk, by the box or by the program; only a picture is kept of what a
// picture's address answers; the costliest pages show whole within the
// program's limits; and an ordinary page shows as it always did, with what
// it names fetched by the box. How the page is bounded (tables, lengths,
// style sheets, pictures) is proved on the page renderer itself, in
// page_renderer_test.cpp.

#include "platform/qt_text.h"
#include "platform/web_browser_box.h"
#include "tests/support/file_open_watch.h"
#include "tests/support/main_window_fixture.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using test_support::FileOpenWatch;
using test_support::MainWindowFixture;
using test_support::Reply;
using Shown = platform::WebBrowserBox::Shown;

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
        text.replace(at, mark.size(), by);
    }
    return text;
}

std::string png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class WebBrowserBoxPage : public MainWindowFixture {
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

    // Serves the page and shows it: the box has it laid out and its first
    // screen drawn by the page program before it returns.
    void show(const std::string& page) {
        const std::string path = "help/page" + std::to_string(++m_pages) + ".html";
        m_server.on("/" + path, Reply(page));
        ASSERT_TRUE(browser().navigate(m_server.base_url() + path));
        EXPECT_EQ(browser().shown(), Shown::page) << page.substr(0, 200);
    }

    // How often the box asked the server for a path.
    std::size_t fetched(const std::string& path) const {
        std::size_t count = 0;
        for (const test_support::RecordedRequest& request : m_server.requests()) {
            count += request.path() == path ? 1 : 0;
        }
        return count;
    }

    // The box's viewport as it is drawn.
    QImage drawn() const {
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        return area != nullptr ? area->viewport()->grab().toImage() : QImage();
    }

    int m_pages = 0;
};

// The watch (inotify) sees an opening by any process: the page program's as
// well as the box's.
TEST_F(WebBrowserBoxPage, NothingThePageNamesIsReadFromTheDisk) {
    FileOpenWatch watch;
    ASSERT_TRUE(watch.ready());
    const std::string path = watch.path();
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    // Each names the watched file; {up} climbs from the page's folder.
    const char* pages[] = {
        R"x(<img src="{path}">)x",
        R"x(<img src="file://{path}">)x",
        R"x(<img source="file://{path}">)x",
        R"x(<img src="{up}{path}">)x",
        R"x(<base href="file://{dir}"><img src="picture.png">)x",
        R"x(<link rel="stylesheet" type="text/css" href="file://{path}">)x",
        R"x(<link rel="stylesheet" type="text/css" href="{path}">)x",
        R"x(<style>@import url("file://{path}");</style>)x",
        R"x(<style>@import "{path}";</style>)x",
        R"x(<table background="file://{path}"><tr><td>格</td></tr></table>)x",
        R"x(<table><tr background="{path}"><td background="file://{path}">格</td></tr></table>)x",
        R"x(<body background="file://{path}"><p>段</p></body>)x",
        R"x(<p style="background-image: url(file://{path})">段</p>)x",
        R"x(<style>p { background-image: url('{path}') }</style><p>段</p>)x",
        R"x(<style>p { background-image: url('data:image/png;base64,iVBORw0KGgo=') }</style><p>段</p>)x",
        R"x(<img src="data:image/png;base64,iVBORw0KGgo=">)x",
    };
    for (const char* each : pages) {
        const std::string body =
            replaced(replaced(replaced(each, "{path}", path), "{dir}", dir), "{up}", "../../../../../..");
        show("<html><head><title>t</title></head><body>" + body + "<p>页面正文</p></body></html>");
        EXPECT_EQ(watch.openings(), 0) << body;
        EXPECT_NE(browser().page_text().find("页面正文"), std::string::npos) << body;
    }
}

std::size_t heap_in_use() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// The box fetches what a picture's address answers and hands it to the page
// program: it keeps none of it once the page shows.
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
    show("<html><body><p>前一页</p></body></html>");
    const std::size_t before = heap_in_use();
    show(page);
    const std::size_t after = heap_in_use();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fetched("/help/not" + std::to_string(i) + ".png"), 2u) << i << ": fetched each time";
    }
    EXPECT_LT(after, before + sixteen_mb.size()) << "held while the page shows";
    EXPECT_NE(browser().page_text().find("页面正文"), std::string::npos);
}

// The costliest pages of the renderer's tests show whole through the page
// program, within its memory and its time, rather than as their text only.
TEST_F(WebBrowserBoxPage, CostlyPagesShowWholeThroughThePageProgram) {
    QImage huge(5700, 5700, QImage::Format_Grayscale8);
    huge.fill(0);
    m_server.on("/help/huge", Reply(png_of(huge))); // huge0.png, huge1.png, ...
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
        {"40000 paragraphs", repeated(40000, [](int) { return "<p>"; }), true, true},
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
    QImage logo(64, 48, QImage::Format_ARGB32);
    logo.fill(qRgb(10, 120, 200));
    m_server.on("/help/logo.png", Reply(png_of(logo)));
    m_server.on("/help/site.css", Reply(".note { color: #00ff00 }"));
    const std::string body =
        "<h1>帮助</h1><p>第一段 <b>粗</b> <i>斜</i> <a href=\"page2.html\">下一页</a> <a "
        "name=\"top\">锚</a></p>"
        "<table border=\"1\" cellpadding=\"2\"><tr><th>名</th><th colspan=\"2\">值</th></tr>"
        "<tr><td>甲</td><td "
        "rowspan=\"2\">乙</td><td><table><tr><td>内一</td><td><table><tr><td>内二</td></tr>"
        "</table></td></tr></table></td></tr><tr><td>丙</td><td>丁</td></tr></table>"
        "<ul><li>一</li><li>二 &amp; 三 &lt;四&gt;</li></ul><pre>  对齐\n    的字</pre>"
        "<p class=\"note\">注意</p><p style=\"color: #ff0000\">红字</p><font color=\"blue\">蓝字</font>";
    const std::string head = "<html><head><title>手册</title><style>h1 { color: #0000ff }</style>"
                             "<link rel=\"stylesheet\" type=\"text/css\" href=\"site.css\"></head><body>";
    show(head + body + "<img src=\"logo.png\"></body></html>");
    EXPECT_EQ(fetched("/help/site.css"), 1u);
    EXPECT_EQ(fetched("/help/logo.png"), 1u);

    // The same page laid out by Qt straight from the source, less what it
    // would fetch.
    QTextDocument straight;
    straight.setBaseUrl(QUrl(QString::fromStdString(m_server.base_url() + "help/straight.html")));
    straight.setHtml(platform::to_qstring(head + body + "</body></html>"));
    EXPECT_EQ(browser().page_text(), platform::to_gbk(straight.toPlainText() + QChar(0xFFFC)));

    const std::vector<platform::WebBrowserBox::Link> links = browser().links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].href, "page2.html");

    // The picture is on the first screen, whole.
    const QImage screen = drawn();
    int logo_pixels = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            logo_pixels += screen.pixel(x, y) == qRgb(10, 120, 200) ? 1 : 0;
        }
    }
    EXPECT_EQ(logo_pixels, 64 * 48);
}

} // namespace
