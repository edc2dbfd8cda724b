// How tall the page writer reckons a page, beside how tall the page
// program's renderer lays it out: for the fonts, line-heights, paragraphs
// and breaks a page may set, in the box's face, the reckoning is the
// taller. The toolkit's layout does not finish for a page some millions of
// pixels tall, and the writer lets a page through by its reckoning.

#include "page/page_bound.h"
#include "page/page_renderer.h"
#include "page/safe_page.h"
#include "platform/page_messages.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <variant>

namespace {

constexpr const char* kAddress = "http://127.0.0.1/help/page.html";

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

// Sentences of plain prose.
std::string prose(int sentences) {
    return repeated("The quick brown fox jumps over the lazy dog, and the manual goes on about it. ",
                    sentences);
}

// Sentences of Chinese text, in UTF-8: "中文字，文字中。".
std::string chinese(int sentences) {
    return repeated(
        "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xef\xbc\x8c\xe6\x96\x87\xe5\xad\x97\xe4\xb8\xad\xe3\x80\x82",
        sentences);
}

std::string numbered_lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "line " + std::to_string(i) + " of the listing\n";
    }
    return out;
}

// Words of a wide letter, each `letters` long.
std::string wide_words(int letters, int words) {
    return repeated(std::string(static_cast<std::size_t>(letters), 'W') + " ", words);
}

class PageHeightReckoning : public ::testing::Test {
protected:
    // The renderer gives the application the box's colours, as it does in
    // the page program; the other tests' windows keep their own.
    void SetUp() override { m_palette = QGuiApplication::palette(); }
    void TearDown() override { QGuiApplication::setPalette(m_palette); }

    // The page laid out by the page program's renderer, the rest of it a
    // request at a time as the box asks for it, to its end: its height, or
    // -1 where it did not come whole.
    static int laid_height(const std::string& page, const page::ViewSettings& view) {
        page::PageRenderer renderer;
        page::Answer answer = renderer.open(page::OpenPage{
            kAddress, std::make_shared<const std::string>(page), page::PageKind::html, view, false});
        for (int asked = 0; asked < 256; ++asked) {
            const auto* laid = std::get_if<page::Laid>(&answer);
            if (laid == nullptr) {
                return -1;
            }
            if (laid->whole) {
                return laid->height;
            }
            answer = renderer.finish(page::FinishLayout{});
        }
        return -1;
    }

    // The page as the renderer has it written whole, with the height the
    // writer reckoned for it.
    static page::SafePage written(const std::string& page, const page::ViewSettings& view) {
        return page::safe_page(page, kAddress, page::PageView{view.width, view.height, view.font_pixels}, {},
                               page::kWholePage, page::kLayoutsAPage);
    }

private:
    QPalette m_palette;
};

TEST_F(PageHeightReckoning, EveryLineIsReckonedAtLeastAsTallAsItIsLaidOut) {
    const struct {
        const char* what;
        std::string head;
        std::string body;
    } cases[] = {
        {"plain paragraphs at the box's font", "", repeated("<p>" + prose(8) + "</p>", 200)},
        {"48 px in double lines", "",
         repeated("<p style=\"font-size: 48px; line-height: 2\">" + prose(4) + "</p>", 40)},
        {"a line-height of 96 px on a 10 px font", "",
         repeated("<p style=\"font-size: 10px; line-height: 96px\">" + prose(6) + "</p>", 30)},
        {"a sheet's rule for a class", "<style>.tall { line-height: 200%; font-size: 20px }</style>",
         repeated("<p class=\"tall\">" + prose(6) + "</p>", 60)},
        {"inherited from the elements around", "",
         "<div style=\"line-height: 2\"><div style=\"font-size: 30px\">" +
             repeated("<p><span>" + prose(3) + "</span> <b>" + prose(1) + "</b></p>", 40) + "<ul>" +
             repeated("<li><i>" + prose(1) + "</i></li>", 40) + "</ul></div></div>"},
        {"set for the page's root", "<style>html { font-size: 48px; line-height: 2 }</style>",
         repeated("<p>" + prose(4) + "</p>", 40)},
        {"headings", "",
         repeated("<h1>A heading</h1><h2>A heading</h2><h3>A heading</h3><h4>A heading</h4>"
                  "<h5>A heading</h5><h6>A heading</h6><p>" +
                      prose(1) + "</p>",
                  80)},
        {"preformatted lines", "", "<pre>" + numbered_lines(3000) + "</pre>"},
        {"preformatted lines in double lines", "",
         "<pre style=\"line-height: 2\">" + numbered_lines(1500) + "</pre>"},
        {"runs of breaks", "", "<p>" + repeated("x<br><br><br>", 1000) + "</p>"},
        {"breaks in a large font", "",
         "<p>" + repeated("x<span style=\"font-size: 48px\"><br><br></span>", 500) + "</p>"},
        {"breaks styled large", "", "<p>" + repeated("x<br style=\"font-size: 48px\">", 1000) + "</p>"},
        {"Chinese text", "", repeated("<p>" + chinese(60) + "</p>", 60)},
        {"Chinese text in double lines", "",
         repeated("<p style=\"line-height: 2\">" + chinese(60) + "</p>", 30)},
        {"a large letter in every line of small text", "",
         "<p style=\"line-height: 2\">" +
             repeated("small words of text <span style=\"font-size: 48px\">W</span> ", 400) + "</p>"},
        {"a large blank between small words", "",
         "<p>" + repeated("small words of text<span style=\"font-size: 48px\"> </span>", 1200) + "</p>"},
        {"words of wide letters, 24 each", "", repeated("<p>" + wide_words(24, 40) + "</p>", 20)},
        {"words of wide letters, 34 each", "", repeated("<p>" + wide_words(34, 40) + "</p>", 20)},
        {"a word of wide letters after short ones", "",
         repeated("<p>" + repeated("a few short words <b>" + std::string(34, 'W') + "</b> ", 40) + "</p>",
                  20)},
        {"pictures in double lines", "",
         repeated("<p style=\"line-height: 2\">a picture <img width=\"10\" height=\"500\"> in a line</p>",
                  40)},
        {"low pictures half a line wide between words", "",
         "<p style=\"font-size: 30px\">" + repeated("word <img width=\"400\" height=\"1\"> ", 300) + "</p>"},
        {"list items", "", "<ul>" + repeated("<li>" + prose(2) + "</li>", 200) + "</ul>"},
        {"table cells", "",
         "<table>" +
             repeated("<tr><td style=\"line-height: 2\">" + prose(3) + "</td><td>" + prose(1) + "</td></tr>",
                      60) +
             "</table>"},
    };
    const struct {
        const char* face;
        int pixels;
        int scroll_bar;
    } views[] = {{"WenQuanYi Micro Hei", 12, 15}, {"DejaVu Sans", 16, 0}};
    for (const auto& v : views) {
        page::ViewSettings view;
        view.font_family = v.face;
        view.font_pixels = v.pixels;
        view.scroll_bar_width = v.scroll_bar;
        for (const auto& c : cases) {
            const std::string page = "<html><head>" + c.head + "</head><body>" + c.body + "</body></html>";
            const page::SafePage written_page = written(page, view);
            ASSERT_FALSE(written_page.cut) << c.what << ", " << v.face;
            const int laid = laid_height(page, view);
            ASSERT_GT(laid, 1000) << c.what << ", " << v.face;
            EXPECT_GE(written_page.height, laid) << c.what << ", " << v.face << " " << v.pixels << " px";
        }
    }
}

} // namespace
