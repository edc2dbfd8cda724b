// The page writer on its own: what it writes of a page's markup.

#include "page/safe_page.h"
#include "tests/support/kept_cases.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

page::SafePage written_page(const std::string& body, const page::PageResources& resources = {}) {
    return page::safe_page("<html><body>" + body + "</body></html>", "http://127.0.0.1/page.html", {},
                           resources);
}

std::string written(const std::string& body) {
    return written_page(body).html;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The written page laid out at the help box's width, as the box does.
QSizeF laid_out(const page::SafePage& page) {
    QTextDocument document;
    document.setTextWidth(746);
    document.setHtml(QString::fromUtf8(page.html.data(), static_cast<qsizetype>(page.html.size())));
    return document.size();
}

// The heights written into a page's pictures, added up.
long picture_heights(const std::string& html) {
    long sum = 0;
    for (std::size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at + 4)) {
        const std::size_t height = html.find(" height=\"", at);
        if (height != std::string::npos && height < html.find('>', at)) {
            sum += std::stol(html.substr(height + 9));
        }
    }
    return sum;
}

TEST(SafePage, AFontsFaceIsReadAsAListOfFamilies) {
    struct Case {
        const char* face;
        const char* expected; // nullptr: no face written
    } const cases[] = {
        {";width:0", nullptr},
        {"Arial; font-size: 48px", nullptr},
        {"Arial", "Arial"},
        {" Arial , 'Times New Roman',serif ", "Arial, Times New Roman, serif"},
        {"\"Open Sans", nullptr},
        {"Arial'", nullptr},
        {"", nullptr},
        {",,", nullptr},
        {"\xe5\xae\x8b\xe4\xbd\x93", "\xe5\xae\x8b\xe4\xbd\x93"}, // a family named in UTF-8
    };
    for (const Case& c : cases) {
        const std::string html = written(std::string("<p><font face=\"") + c.face + "\">x</font></p>");
        const std::size_t at = html.find("face=\"");
        if (c.expected == nullptr) {
            EXPECT_EQ(at, std::string::npos) << c.face << " -> " << html;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.face << " -> " << html;
        EXPECT_EQ(html.substr(at + 6, html.find('"', at + 6) - at - 6), c.expected) << c.face;
    }
}

TEST(SafePage, AFontFamilyPropertyIsWrittenQuotedOrNotAtAll) {
    const std::string html = written("<p style=\"font-family: Arial, 'Noto Sans'\">a</p>"
                                     "<p style=\"font-family: 'Open Sans\">b</p>");
    EXPECT_NE(html.find("font-family: &quot;Arial&quot;, &quot;Noto Sans&quot;"), std::string::npos) << html;
    EXPECT_EQ(html.find("Open Sans"), std::string::npos) << html;
}

// The toolkit's layout does not finish for a page some 8 million pixels
// tall: every height written counts, the page's own or a picture's own.
TEST(SafePage, EveryPicturesHeightCountsAgainstThePagesHeight) {
    page::PageResources tall_picture;
    tall_picture.picture_sizes.push_back({1, 2048});
    const struct {
        const char* what;
        std::string body;
        page::PageResources resources;
    } cases[] = {
        {"at its own size", repeated("<p><img src=\"a.png\"></p>", 5000), tall_picture},
        {"at its own size, given a width", repeated("<p><img src=\"a.png\" width=\"1\"></p>", 5000),
         tall_picture},
        {"at the page's height", repeated("<p><img src=\"a.png\" height=\"2048\"></p>", 5000), {}},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body + "<p>end</p>", each.resources);
        EXPECT_TRUE(page.cut) << each.what;
        const long heights = picture_heights(page.html);
        EXPECT_GT(heights, 1'000'000) << each.what;
        EXPECT_LT(heights, 4'000'000) << each.what;
        EXPECT_LT(count_of(page.html, "<img"), 2000u) << each.what;
    }
    // An ordinary page of such pictures is written whole.
    const page::SafePage some = written_page(repeated("<p><img src=\"a.png\"></p>", 100), tall_picture);
    EXPECT_FALSE(some.cut);
    EXPECT_EQ(picture_heights(some.html), 204'800);
}

// A text is reckoned at the narrowest width the page gives it: a cell's,
// less every indent, margin, padding and border around it.
TEST(SafePage, NarrowTextIsReckonedAtItsOwnWidth) {
    // 90,000 characters at the largest font in double lines, where the
    // toolkit lays out one or two a line.
    const std::string text = "<p style=\"font-size: 48px; line-height: 200%\">" +
                             repeated("\xe5\xad\x97", 90'000) + "</p><p>end</p>";
    const std::string wide_sides = "style=\"margin: 0 5000px; padding: 0 5000px; border: 16px solid\"";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"a table one pixel wide", "<table width=\"1\"><tr><td>" + text + "</td></tr></table>"},
        {"a cell one pixel wide", "<table><tr><td width=\"1\">" + text + "</td><td>b</td></tr></table>"},
        {"a cell made narrow by its sheet",
         "<style>td { width: 1px }</style><table><tr><td>" + text + "</td><td>b</td></tr></table>"},
        {"a cell left the rest of one wide cell",
         "<table><tr><td width=\"740\">a</td><td>" + text + "</td></tr></table>"},
        {"a table a little narrower than two ideographs",
         "<table width=\"95\" cellpadding=\"0\"><tr><td>" + text + "</td></tr></table>"},
        {"a cell's padding",
         "<table width=\"300\" cellpadding=\"64\"><tr><td>" + text + "</td></tr></table>"},
        {"nested lists", repeated("<ul><li>", 30) + text},
        {"nested quotations", repeated("<blockquote>", 30) + text},
        {"definitions", repeated("<dl><dd>", 30) + text},
        {"sides at the clamp", repeated("<div " + wide_sides + ">", 10) + text},
        {"sides the sheet gives",
         "<style>div { margin: 0 5000px; padding: 0 5000px }</style>" + repeated("<div>", 10) + text},
        {"sides the sheet gives a class",
         "<style>.side { padding-left: 5000px }</style>" + repeated("<div class=\"side\">", 20) + text},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body);
        EXPECT_TRUE(page.cut) << each.what;
        EXPECT_EQ(page.html.find("end"), std::string::npos) << each.what;
        const QSizeF size = laid_out(page);
        EXPECT_GT(size.height(), 200'000) << each.what << ": as much of the text as fits is written";
        EXPECT_LT(size.height(), 4'000'000) << each.what;
    }
    // Letters nearly as wide as the font, at the box's width.
    const page::SafePage wide_letters = written_page("<p style=\"font-size: 48px; line-height: 200%\">" +
                                                     std::string(2'000'000, 'W') + "</p>");
    EXPECT_TRUE(wide_letters.cut);
    EXPECT_LT(laid_out(wide_letters).height(), 4'000'000);
    // The same text at the box's width is written whole.
    const page::SafePage wide = written_page(text);
    EXPECT_FALSE(wide.cut);
    EXPECT_NE(wide.html.find("end"), std::string::npos);
}

// The longest run of a written text's characters (UTF-8 sequences) with no
// zero-width space, and no blank when `blanks_break`.
std::size_t longest_run(const std::string& html, bool blanks_break) {
    const std::string zero_width_space = "\xe2\x80\x8b";
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t at = html.find("<body>"); at < html.size(); ++at) {
        if (html.compare(at, zero_width_space.size(), zero_width_space) == 0 ||
            (blanks_break && html[at] == ' ') || html[at] == '<' || html[at] == '>') {
            run = 0;
            at += html[at] == '\xe2' ? 2 : 0;
            continue;
        }
        run += (static_cast<unsigned char>(html[at]) & 0xC0) != 0x80 ? 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The toolkit lays out a run it cannot break in time that grows with the
// run's square: a run longer than a line at the narrowest width it is laid
// out at (746 px in the box, 64 characters where that is less), a
// character a pixel at the least, is given a break, at a blank where it
// has one: a run stays within twice that, and a word that fits a line is
// never broken inside.
TEST(SafePage, ARunWithoutABreakIsGivenBreaks) {
    const std::string word(100'000, 'a');
    const std::string words = repeated("word ", 20'000);
    const struct {
        const char* what;
        std::string body;
        bool blanks_break; // where the toolkit breaks lines at blanks
        bool breaks_added;
        std::size_t most; // the longest run written
    } cases[] = {
        {"one long word", "<p>" + word + "</p>", true, true, 2 * 746},
        {"a word across elements", "<p>" + repeated("<b>aaaaaaaaaa</b><i>aaaaaaaaaa</i>", 1000) + "</p>",
         true, true, 2 * 746},
        {"a word in a narrow cell", "<table><tr><td width=\"1\">" + word + "</td></tr></table>", true, true,
         64},
        {"words kept on one line", "<nobr><font size=\"7\">" + words + "</font></nobr>", false, true,
         2 * 746},
        {"words in a cell kept on one line", "<table><tr><td nowrap>" + words + "</td></tr></table>", false,
         true, 2 * 746},
        {"words kept on one line by their style", "<p style=\"white-space: nowrap\">" + words + "</p>", false,
         true, 2 * 746},
        {"words kept on one line by the sheet",
         "<style>.line { white-space: nowrap }</style><p class=\"line\">" + words + "</p>", false, true,
         2 * 746},
        {"preformatted text", "<pre>" + word + "</pre>", false, true, 2 * 746},
        {"preformatted words", "<pre>" + words + "</pre>", false, true, 2 * 746},
        {"words", "<p>" + words + "</p>", true, false, 0},
        {"long words", "<p>" + repeated(std::string(300, 'a') + " ", 200) + "</p>", true, false, 0},
        {"ideographs", "<p>" + repeated("\xe5\xad\x97", 20'000) + "</p>", true, false, 0},
        {"ideographs joined by word joiners", "<p>" + repeated("\xe5\xad\x97\xe2\x81\xa0", 20'000) + "</p>",
         true, false, 0},
        {"short lines", "<p>" + repeated(std::string(60, 'a') + "<br>", 100) + "</p>", true, false, 0},
        {"short preformatted lines",
         "<pre>" + repeated("int x;\n", 40) + std::string(60, 'a') + "\nnext</pre>", false, false, 0},
    };
    for (const auto& each : cases) {
        const std::string html = written(each.body);
        EXPECT_EQ(html.find("\xe2\x81\xa0"), std::string::npos) << each.what << ": no word joiner is kept";
        if (each.breaks_added) {
            EXPECT_LE(longest_run(html, each.blanks_break), each.most) << each.what;
        }
        EXPECT_EQ(html.find("\xe2\x80\x8b") != std::string::npos, each.breaks_added) << each.what;
        EXPECT_EQ(html.find("d\xe2\x80\x8b"), std::string::npos) << each.what << ": a word broken inside";
    }
}

// The rules written into a page's head.
std::size_t rules_kept(const std::string& html) {
    const std::size_t end = html.find("</style>");
    return end == std::string::npos ? 0 : count_of(html.substr(0, end), "{");
}

// For a rule with a part for any ancestor the toolkit walks up the
// ancestors of every node the rule's last part styles: such a rule is
// priced by how deep those nodes lie.
TEST(SafePage, ARuleIsPricedByTheAncestorsItWalks) {
    const std::string nested = repeated("<div>x", 240);
    const std::string flat = repeated("<div>x</div>", 240);
    const struct {
        const char* rule;
        const std::string& body;
        std::size_t fewest;
        std::size_t most;
    } cases[] = {
        {"div div div div div div *", nested, 0, 10},
        {"body *", nested, 0, 10},
        {"body div", nested, 0, 10},
        {"div div div div div div *", flat, 150, 150},
        {"body div", flat, 150, 150},
    };
    for (const auto& each : cases) {
        const std::string sheet =
            "<style>" + repeated(std::string(each.rule) + " { color: red }\n", 150) + "</style>";
        const std::string html = written(sheet + each.body);
        const std::size_t kept = rules_kept(html);
        EXPECT_GE(kept, each.fewest) << each.rule;
        EXPECT_LE(kept, each.most) << each.rule;
        EXPECT_NE(html.find("x</div>"), std::string::npos) << each.rule << ": the body is written";
    }
}

// The toolkit parses the rules written into the page again: they are priced
// by their text, and a rule that styles no element written is left out.
TEST(SafePage, AStyleSheetIsPricedByTheTextWrittenIntoThePage) {
    const std::string rules = repeated("p { color: #123456; margin-top: 1px }\n", 200'000);
    const page::SafePage many = written_page("<style>" + rules + "</style><p>body</p>");
    EXPECT_NE(many.html.find("<p>body</p>"), std::string::npos);
    EXPECT_GT(rules_kept(many.html), 1000u);
    EXPECT_LT(many.html.find("</style>"), 1'200'000u) << "about 32 bytes a unit of the budget";

    const std::string html = written("<style>em { color: red } .none { color: red } #none { color: red } "
                                     "p.none { color: red } p em { color: red } p, em { color: blue } "
                                     ".here { color: green } #this { color: green } .none p { color: red } "
                                     "div > p { color: red } #none .here { color: red } "
                                     "body p { color: olive } * > .here { color: navy }</style>"
                                     "<p class=\"here\" id=\"this\">body</p>");
    const std::string sheet = html.substr(0, html.find("</style>"));
    for (const char* left_out : {"em", "none", "div"}) {
        EXPECT_EQ(sheet.find(left_out), std::string::npos) << left_out << " in " << sheet;
    }
    for (const char* kept : {"p { color: #0000ff", ".here {", "#this {", "body p {", "* > .here {"}) {
        EXPECT_NE(sheet.find(kept), std::string::npos) << kept << " in " << sheet;
    }
}

// The toolkit lays out a page in time that grows with the square of the
// number of its elements with a background picture: the n-th is priced at
// n/64, which the budget of 32,768 units pays for about 2,000 times, as
// far as the other things written leave it.
TEST(SafePage, BackgroundPicturesArePricedByTheirNumberOnThePage) {
    const std::string by_style = "<p style=\"background-image: url(a.png)\">x</p>";
    const std::string by_attribute = "<tr><td background=\"a.png\">x</td></tr>";
    const std::string by_rule = "<style>p { background-image: url(a.png) }</style>";
    const test_support::KeptCase cases[] = {
        {"100 by their style", repeated(by_style, 100), 100, 100, false},
        {"8,000 by their style", repeated(by_style, 8000), 1000, 2047, true},
        {"100 cells by their attribute", "<table>" + repeated(by_attribute, 100) + "</table>", 100, 100,
         false},
        {"8,000 cells by their attribute", "<table>" + repeated(by_attribute, 8000) + "</table>", 1000, 2047,
         true},
        {"a rule for 100", by_rule + repeated("<p>x</p>", 100), 1, 1, false},
        {"a rule for 4,000", by_rule + repeated("<p>x</p>", 4000), 0, 0, false},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body);
        const std::size_t kept = count_of(page.html, "url(") + count_of(page.html, "background=\"");
        EXPECT_GE(kept, each.fewest) << each.what;
        EXPECT_LE(kept, each.most) << each.what;
        EXPECT_EQ(page.cut, each.cut) << each.what;
    }
}

// The toolkit lays a cell spanning rows out again for each row it spans:
// what the cell holds is priced once a row, and a table that cannot pay
// for it is written flat, its text kept.
TEST(SafePage, ACellSpanningRowsIsPricedOnceForEachRow) {
    const std::string table =
        "<table>" + repeated("<tr>" + repeated("<td>x</td>", 32) + "</tr>", 32) + "</table>";
    const std::string text = repeated("lorem ipsum dolor sit amet ", 2000);
    const struct {
        const char* what;
        const std::string& held;
        const char* rows;
        std::size_t tables; // written as tables, the outer one and any inside
    } cases[] = {
        {"a table in a cell of one row", table, "1", 2},
        {"a table in a cell spanning 64 rows", table, "64", 0},
        {"a text in a cell of one row", text, "1", 1},
        {"a text in a cell spanning 64 rows", text, "64", 0},
    };
    for (const auto& each : cases) {
        const page::SafePage page =
            written_page(std::string("<table><tr><td rowspan=\"") + each.rows + "\">" + each.held +
                         "</td><td>z</td></tr>" + repeated("<tr><td>qq</td></tr>", 63) + "</table>");
        EXPECT_EQ(count_of(page.html, "<table"), each.tables) << each.what;
        EXPECT_FALSE(page.cut) << each.what;
        EXPECT_EQ(count_of(page.html, "lorem"), count_of(each.held, "lorem")) << each.what;
        EXPECT_EQ(count_of(page.html, "qq"), 63u) << each.what;
    }
}

// A style sheet before the body never costs the body: past the budget the
// sheet stops, and one longer than the parser takes is cut before it is
// read, as is a script or title that long.
TEST(SafePage, TheBodyAfterAStyleSheetOfAnySizeIsWritten) {
    const struct {
        const char* what;
        std::string head;
        bool rules_kept;
    } cases[] = {
        {"20,000 rules",
         "<style>" + repeated("p.c1 { color: #123456 } p { color: #654321 }\n", 20'000) + "</style>", true},
        {"12 MB of rules",
         "<style>" + repeated("p { color: #123456; margin-top: 1px }\n", 320'000) + "</style>", true},
        {"12 MB of script", "<script>" + repeated("if (a < b) { c(); }\n", 600'000) + "</script>", false},
        {"a title of 12 MB", "<title>" + std::string(12'000'000, 'x') + "</title>", false},
        {"rules after 12 MB of script",
         "<script>" + repeated("x();", 3'000'000) + "</script><style>p { color: #123456 }</style>", true},
    };
    for (const auto& each : cases) {
        const page::SafePage page =
            page::safe_page("<html><head>" + each.head + "</head><body><p>the body</p></body></html>",
                            "http://127.0.0.1/page.html");
        EXPECT_NE(page.html.find("<p>the body</p>"), std::string::npos) << each.what;
        EXPECT_EQ(rules_kept(page.html) > 0, each.rules_kept) << each.what;
        EXPECT_FALSE(page.cut) << each.what;
    }
}

// Where the height stops the page, every element begun is ended.
TEST(SafePage, ThePageStoppedByItsHeightEndsWhatItBegan) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"p", "x"},           {"div", "x"}, {"table", "<tr><td>x</td></tr>"},
        {"ul", "<li>x</li>"}, {"pre", "x"}, {"blockquote", "x"},
        {"h1", "x"},
    };
    for (const auto& each : cases) {
        const std::string name = each.name;
        const std::string tall = "<" + name + " style=\"height: 2048px; margin-top: 2048px\">";
        const std::string close = "</" + name + ">";
        const page::SafePage page =
            written_page("<center>" + repeated(tall + each.content + close, 2000) + "</center>");
        EXPECT_TRUE(page.cut) << name;
        EXPECT_EQ(count_of(page.html, "<" + name + " "), count_of(page.html, close)) << name;
        EXPECT_EQ(count_of(page.html, "<center>"), count_of(page.html, "</center>")) << name;
    }
}

// Each line of preformatted text is a paragraph the toolkit lays out: a
// block the budget cuts ends at the cut, its lines kept as lines, and the
// page with it.
TEST(SafePage, APreformattedBlockCutByTheBudgetEndsAtTheCut) {
    const struct {
        const char* what;
        std::string body;
        std::size_t lines; // at least
    } cases[] = {
        {"a block longer than the budget", "<pre>" + repeated("line\n", 60'000) + "</pre><p>end</p>", 10'000},
        {"a block after a page that spent its budget",
         "<p>" + repeated("<b>w</b> ", 30'000) + "</p><pre>" + repeated("line\n", 20'000) +
             "</pre><p>end</p>",
         500},
    };
    for (const auto& c : cases) {
        const page::SafePage page = written_page(c.body);
        EXPECT_TRUE(page.cut) << c.what;
        const std::string pre = page.html.substr(page.html.find("<pre"));
        EXPECT_GT(count_of(pre, "\n"), c.lines) << c.what;
        EXPECT_LT(count_of(pre, "\n"), 33'000u) << c.what;
        std::size_t longest = 0;
        for (std::size_t at = 0, end = 0; at < pre.size(); at = end + 1) {
            end = std::min(pre.find('\n', at), pre.size());
            longest = std::max(longest, end - at);
        }
        EXPECT_LT(longest, 40u) << c.what << ": lines past the cut run on as one";
        EXPECT_EQ(pre.find("end"), std::string::npos) << c.what;
    }
}

// The blocks the toolkit reads of a written page: each paragraph, list
// item and line of preformatted text.
int blocks(const page::SafePage& page) {
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.html.data(), static_cast<qsizetype>(page.html.size())));
    return document.blockCount();
}

// A floating picture is placed against those before it in its paragraph,
// and floats in paragraphs of nothing else lie over each other on the
// first screen: the n-th of a paragraph costs n/4 more, and each its
// area. Past the budget the pictures are left out.
TEST(SafePage, FloatingPicturesArePricedByTheirNumberAndSize) {
    const std::string large = " src=\"a.png\" width=\"746\" height=\"560\">";
    const struct {
        const char* what;
        std::string body;
        std::size_t fewest;
        std::size_t most;
    } cases[] = {
        {"1,000 in one paragraph", "<p>" + repeated("<img align=\"left\"" + large, 1000) + "</p>", 200, 600},
        {"1,000 in paragraphs of their own", repeated("<div><img align=\"right\"" + large + "</div>", 1000),
         200, 700},
        {"floating by their style", repeated("<div><img style=\"float: left\"" + large + "</div>", 1000), 200,
         700},
        {"floating by a rule",
         "<style>img { float: left }</style>" + repeated("<div><img" + large + "</div>", 1000), 200, 700},
        {"1,000 small ones in paragraphs of their own",
         repeated("<div><img align=\"left\" src=\"a.png\" width=\"16\" height=\"16\"></div>", 1000), 1000,
         1000},
        {"1,000 in line in paragraphs of their own", repeated("<div><img" + large + "</div>", 1000), 1000,
         1000},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body);
        const std::size_t kept = count_of(page.html, "<img");
        EXPECT_GE(kept, each.fewest) << each.what;
        EXPECT_LE(kept, each.most) << each.what;
    }
}

// The toolkit reads a paragraph's characters before a picture once more as
// it places the picture: 750 pictures after 150,000 characters took 2.2 s.
// A picture is priced by the text before it in its paragraph, and only
// there: pictures before the text, in the next paragraph or after the
// lines of preformatted text, each a paragraph of its own, are all kept.
TEST(SafePage, APictureIsPricedByTheTextBeforeItInItsParagraph) {
    const std::string text = repeated("ＡＢＣ", 50'000);
    const std::string pictures = repeated("<img src=\"a.png\" width=\"16\" height=\"12\">", 750);
    const std::string code = repeated("a line of code\n", 2000);
    const test_support::KeptCase cases[] = {
        {"after the text", "<p>" + text + pictures + "</p>", 8, 64, true},
        {"after the text and a line break", "<p>" + text + "<br>" + pictures + "</p>", 8, 64, true},
        {"after a long last line of preformatted text",
         "<pre>" + code + repeated("abcdefghij", 6000) + pictures + "</pre>", 8, 160, true},
        {"before the text", "<p>" + pictures + text + "</p>", 750, 750, false},
        {"in the paragraph after the text", "<p>" + text + "</p><p>" + pictures + "</p>", 750, 750, false},
        {"after lines of preformatted text", "<pre>" + code + pictures + "</pre>", 750, 750, false},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body + "<p>end</p>");
        const std::size_t kept = count_of(page.html, "<img");
        EXPECT_GE(kept, each.fewest) << each.what;
        EXPECT_LE(kept, each.most) << each.what;
        EXPECT_EQ(page.cut, each.cut) << each.what << ", at " << page.cost;
        EXPECT_NE(page.html.find("end"), std::string::npos) << each.what;
    }
}

// A horizontal rule keeps its line's height whatever the page's style
// asks: folded to none, every rule would lie on the first screen, which
// the toolkit draws each time.
TEST(SafePage, HorizontalRulesKeepTheirHeight) {
    const std::string rules = repeated("<hr>", 1000);
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"by their style", repeated("<hr style=\"line-height: 0\">", 1000)},
        {"by a rule", "<style>hr { line-height: 0 }</style>" + rules},
        {"by a rule for their class",
         "<style>.c { line-height: 1% }</style>" + repeated("<hr class=\"c\">", 1000)},
        {"plain", rules},
    };
    for (const auto& each : cases) {
        EXPECT_GT(laid_out(written_page(each.body)).height(), 5000) << each.what;
    }
}

// A line the toolkit does not wrap is as wide as its text: past the width
// the page is reckoned to reach (each letter as wide as the largest font)
// no more is written, as past its height.
TEST(SafePage, ALineThatIsNotWrappedIsBoundedInWidth) {
    const std::string letters(800'000, 'W');
    const struct {
        const char* what;
        std::string body;
        bool cut;
    } cases[] = {
        {"kept whole by its style",
         "<div style=\"white-space: nowrap; font-size: 48px\">" + letters + "</div>", true},
        {"preformatted", "<pre style=\"font-size: 48px\">" + letters + "</pre>", true},
        {"a paragraph in a run without breaks", "<nobr><div>" + letters + "</div></nobr>", true},
        {"a short preformatted line", "<pre style=\"font-size: 48px\">" + std::string(50'000, 'W') + "</pre>",
         false},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body + "<p>end</p>");
        EXPECT_LT(laid_out(page).width(), 4'000'000) << each.what;
        EXPECT_EQ(page.cut, each.cut) << each.what;
    }
}

// The toolkit reads a list in time that grows with the square of its
// blocks, an item or a line of preformatted text in an item, wherever the
// text is kept in lines: the n-th is priced 1 + n/128 there, which the
// budget pays for some 2,800 times; elsewhere 1. Past the budget an item is
// its text, and lines kept as lines end at the cut, whole.
TEST(SafePage, ListBlocksArePricedByTheirNumberInTheirList) {
    const std::string lines = repeated("qqqq\n", 10'000);
    const struct {
        const char* what;
        std::string body;
        int fewest;
        int most;
        bool cut;
    } cases[] = {
        {"a preformatted text in an ordered list", "<ol><li><pre>" + lines + "</pre></li></ol>", 2000, 2900,
         true},
        {"a preformatted text in an unordered list", "<ul><li><pre>" + lines + "</pre></li></ul>", 2000, 2900,
         true},
        {"an ordered list in a preformatted text", "<pre><ol><li>" + lines + "</li></ol></pre>", 2000, 2900,
         true},
        {"a preformatted text in a list in a list",
         "<ol><li><ul><li><pre>" + lines + "</pre></li></ul></li></ol>", 2000, 2900, true},
        {"lines kept by a style", "<ul><li><div style=\"white-space: pre\">" + lines + "</div></li></ul>",
         2000, 2900, true},
        {"lines kept by an inline style",
         "<ol><li><span style=\"white-space: pre-wrap\">" + lines + "</span></li></ol>", 2000, 2900, true},
        // The budget spent on the lines leaves the rule out, and the lines
        // are one paragraph.
        {"lines kept by a rule",
         "<style>.c { white-space: pre-line }</style><ul><li><p class=\"c\">" + lines + "</p></li></ul>", 1,
         2900, true},
        {"two items of one list",
         "<ul><li><pre>" + lines + "</pre></li><li><pre>" + lines + "</pre></li></ul>", 2000, 2900, true},
        {"3,000 items of one list", "<ol>" + repeated("<li>qqqq</li>", 3'000) + "</ol>", 2000, 2900, true},
        {"300 items in each of ten lists", repeated("<ul>" + repeated("<li>qqqq</li>", 300) + "</ul>", 10),
         3000, 3010, false},
        {"a preformatted text", "<pre>" + lines + "</pre>", 10'000, 10'010, false},
        {"lines kept by a style, in no list", "<div style=\"white-space: pre-line\">" + lines + "</div>",
         10'000, 10'010, false},
        {"a preformatted text in a table in a list",
         "<ul><li><table><tr><td><pre>" + lines + "</pre></td></tr></table></li></ul>", 10'000, 10'010,
         false},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body);
        const int kept = blocks(page);
        EXPECT_GE(kept, each.fewest) << each.what;
        EXPECT_LE(kept, each.most) << each.what;
        EXPECT_EQ(page.cut, each.cut) << each.what;
        if (count_of(each.body, "\n") > 0 && each.cut) {
            EXPECT_EQ(count_of(page.html, "q") % 4, 0u) << each.what << ": a line is cut";
            EXPECT_GE(count_of(page.html, "qqqq"), static_cast<std::size_t>(each.fewest)) << each.what;
        } else {
            EXPECT_EQ(count_of(page.html, "q"), count_of(each.body, "q"))
                << each.what << ": the text is kept";
        }
    }
}

// The toolkit reads a page in time that grows with the square of the
// distinct sets of anchor names its text is given: the n-th new set is
// priced n/256, which the budget pays for some 3,800 times; a name used
// again costs nothing more. Past the budget the text is kept.
TEST(SafePage, AnchorNamesArePricedByTheirNumberOnThePage) {
    std::string names;
    std::string ids;
    std::string nested;
    std::string empty;
    for (int i = 0; i < 20'000; ++i) {
        names += "<a name=\"n" + std::to_string(i) + "\">q</a> ";
        // An anchor without content is written before the text after it.
        empty += "<a name=\"e" + std::to_string(i) + "\"></a>q ";
        ids += "<p id=\"p" + std::to_string(i) + "\">q</p>";
        // 100 names by 200 ids: 20,000 sets of names.
        nested += "<a name=\"n" + std::to_string(i % 100) + "\"><span id=\"s" + std::to_string(i / 100) +
                  "\">q</span></a> ";
    }
    const struct {
        const char* what;
        std::string body;
        const char* named; // how a kept name is written
        std::size_t fewest;
        std::size_t most;
    } cases[] = {
        {"20,000 names", "<p>" + names + "</p>", " name=\"n", 3000, 4100},
        {"20,000 ids", ids, " id=\"p", 3000, 4100},
        {"20,000 empty anchors", "<p>" + empty + "</p>", " name=\"e", 3000, 4100},
        {"20,000 sets of 300 names", "<p>" + nested + "</p>", " id=\"s", 3000, 4100},
        {"one name 20,000 times", "<p>" + repeated("<a name=\"same\">q</a> ", 20'000) + "</p>",
         " name=\"same", 20'000, 20'000},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(each.body);
        const std::size_t kept = count_of(page.html, each.named);
        EXPECT_GE(kept, each.fewest) << each.what;
        EXPECT_LE(kept, each.most) << each.what;
        EXPECT_EQ(page.cut, kept < 20'000) << each.what;
        EXPECT_EQ(count_of(page.html, "q"), 20'000u) << each.what << ": the text is kept";
    }
}

// A link is kept as the page wrote it only where it leads to a web address
// or a place in the page; an anchor's name only when it is one.
TEST(SafePage, ALinkIsKeptOnlyWhenItLeadsToAWebAddress) {
    const struct {
        const char* href;
        const char* written; // nullptr: left out
    } links[] = {
        {"page2.html", "page2.html"},
        {"../up/page.html?a=1&b=2#part", "../up/page.html?a=1&amp;b=2#part"},
        {"#top", "#top"},
        {"https://other.example/x", "https://other.example/x"},
        {"//other.example/x", "//other.example/x"},
        {" page 3.html ", "page%203.html"},
        {"javascript:alert(1)", nullptr},
        {"JavaScript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"mailto:a@example.com", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"qrc:/page-picture/0", nullptr},
        {"http://", nullptr},
    };
    for (const auto& each : links) {
        const std::string html = written(std::string("<p><a href=\"") + each.href + "\">link</a></p>");
        const std::size_t at = html.find("href=\"");
        if (each.written == nullptr) {
            EXPECT_EQ(at, std::string::npos) << each.href << " -> " << html;
            EXPECT_NE(html.find("link</a>"), std::string::npos) << each.href;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << each.href << " -> " << html;
        EXPECT_EQ(html.substr(at + 6, html.find('"', at + 6) - at - 6), each.written) << each.href;
    }
    const struct {
        std::string name;
        bool kept;
    } names[] = {
        {"top", true}, {"section-2.1:a", true},        {"\xe7\xab\xa0", true}, {"a b", false}, {"a<b", false},
        {"", false},   {std::string(129, 'a'), false},
    };
    for (const auto& each : names) {
        const std::string html = written("<p><a name=\"" + each.name + "\">x</a></p>");
        EXPECT_EQ(html.find(" name=\"" + each.name + "\"") != std::string::npos, each.kept) << each.name;
        EXPECT_EQ(html.find(" name=") != std::string::npos, each.kept) << each.name;
    }
}

// An anchor with nothing of its own to show is written where the content
// after it starts, inside that content's paragraph: the toolkit gives an
// empty anchor before a block, or at a paragraph's end, to no text.
TEST(SafePage, AnAnchorWithoutContentIsWrittenWhereTheContentAfterItStarts) {
    const struct {
        const char* what;
        std::string body;
        std::string expected;
    } cases[] = {
        {"before a heading", "<a name=\"s\"></a><h2>H</h2>", "<h2><a name=\"s\"></a>H</h2>"},
        {"an id only", "<a id=\"s\"> </a><div><h3>H</h3></div>", "<h3><a name=\"s\"></a>H</h3>"},
        {"ending a paragraph", "<p>x <a name=\"s\"></a></p><p>y</p>", "<p><a name=\"s\"></a>y</p>"},
        {"an element left out", "<section id=\"method.new\"><p>y</p></section>",
         "<p><a name=\"method.new\"></a>y</p>"},
        {"before a link", "<a name=\"s\"></a><h2><a href=\"#s\">H</a></h2>",
         "<h2><a href=\"#s\"><a name=\"s\"></a>H</a></h2>"},
        {"before a picture", "<a name=\"s\"></a><p><img src=\"a.png\"></p>",
         "<p><a name=\"s\">\xE2\x80\x8B</a><img src="},
        {"at the page's end", "<p>x</p><a name=\"s\"></a>", "<p><a name=\"s\">\xE2\x80\x8B</a></p>"},
        // Written empty right after a block, the toolkit would lay the text
        // after it into the block's last line.
        {"after a block", "<p>x</p><a name=\"s\"></a>y", "</p><a name=\"s\">\xE2\x80\x8B</a>y"},
        {"an empty span after a block", "<div>x</div><span id=\"s\"></span>y",
         "</div><a name=\"s\">\xE2\x80\x8B</a>y"},
        {"around a picture", "<p><a name=\"s\"><img src=\"a.png\"></a></p>",
         "<a name=\"s\">\xE2\x80\x8B</a><img src="},
        {"a block starting with a picture", "<div id=\"s\"><span><img src=\"a.png\"></span> x</div>",
         "<div><span><a name=\"s\">\xE2\x80\x8B</a><img src="},
        // Text standing in a table outside its cells has it written flat.
        {"a table written flat", "<table id=\"s\">stray<tr><td>y</td></tr></table>",
         "<a name=\"s\"></a>stray"},
        {"a row written flat", "<table>stray<tr id=\"s\"><td>y</td></tr></table>", "<a name=\"s\"></a>y"},
    };
    for (const auto& each : cases) {
        const std::string html = written(each.body);
        EXPECT_NE(html.find(each.expected), std::string::npos) << each.what << ": " << html;
        EXPECT_EQ(count_of(html, "name=\""), 1u) << each.what << ": " << html;
    }
}

// The toolkit draws a colour's alpha: a page's light tint stays a tint.
TEST(SafePage, AColoursAlphaIsKept) {
    const struct {
        const char* given;
        const char* written; // nullptr: left out
    } cases[] = {
        {"rgba(0, 0, 255, 0.1)", "#1a0000ff"},
        {"RGBA(0,0,255,10%)", "#1a0000ff"},
        {"rgb(0 0 255 / 0.1)", "#1a0000ff"},
        {"rgba(0, 0, 255, 1)", "#0000ff"},
        {"rgba(0, 0, 255, 7)", "#0000ff"},
        {"rgb(0 0 255)", "#0000ff"},
        {"#0000ff1a", "#1a0000ff"},
        {"#00f8", "#880000ff"},
        {"#0000ff", "#0000ff"},
        {"rgb(1, 2)", nullptr},
        {"rgba(0, 0, 255, 0.1, 1)", nullptr},
        {"#0000ff1", nullptr},
    };
    for (const auto& each : cases) {
        const std::string html =
            written(std::string("<p style=\"background-color: ") + each.given + "\">x</p>");
        const std::size_t at = html.find("background-color: ");
        if (each.written == nullptr) {
            EXPECT_EQ(at, std::string::npos) << each.given << " -> " << html;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << each.given << " -> " << html;
        EXPECT_EQ(html.substr(at + 18, html.find(';', at) - at - 18), each.written) << each.given;
    }
    // A documentation page's tint behind its code, with a link on it.
    const page::SafePage page = written_page(
        "<pre style=\"background-color: rgba(0, 0, 255, 0.1)\"><a href=\"x.html\">link</a> code</pre>");
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.html.data(), static_cast<qsizetype>(page.html.size())));
    const QColor behind = document.find(QStringLiteral("code")).blockFormat().background().color();
    EXPECT_EQ(behind, QColor(0, 0, 255, 26));
}

// An index page laid out as a light panel (a table) inside a dark border
// table, past the budget: the panel is written flat. Every word of it, and
// the room around its paragraphs (list indents, margins), lies on the light
// colour, and each cell's own colour stays over the panel's.
TEST(SafePage, AFlatPanelInsideADarkBorderStaysLight) {
    std::string rows;
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        rows += "<tr><td>index" + n + "<ul><li><a href=\"a.html\">alpha" + n +
                "</a></li><li><a href=\"b.html\">beta" + n +
                "</a></li></ul></td><td bgcolor=\"#EEEEFF\"><ul><li><a href=\"c.html\">gamma" + n +
                "</a></li></ul></td></tr>";
    }
    const std::string panel = "<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"0\" "
                              "bgcolor=\"#000000\"><tr><td><table width=\"100%\" bgcolor=\"#FFFFEE\" "
                              "cellpadding=\"4\">" +
                              rows + "</table></td></tr></table>";
    // Ordinary text before it spends the budget: the border table is
    // written and the panel flat, or both flat.
    for (const int words : {26'000, 30'000}) {
        const page::SafePage page = written_page("<p>" + repeated("<b>x</b> ", words) + "</p>" + panel);
        ASSERT_NE(page.html.find("<div style=\"background-color: #ffffee\">index"), std::string::npos)
            << words << ": the panel is written flat";
        QTextDocument document;
        document.setTextWidth(746);
        document.setHtml(QString::fromUtf8(page.html.data(), static_cast<qsizetype>(page.html.size())));
        const auto light = [](const QColor& colour) { return colour.lightness() > 200; };
        for (const char* word : {"index0", "alpha0", "beta0", "index1", "beta1"}) {
            const QTextCursor at = document.find(QString::fromLatin1(word));
            ASSERT_FALSE(at.isNull()) << words << " " << word;
            EXPECT_EQ(at.blockFormat().background().color(), QColor(0xFF, 0xFF, 0xEE))
                << words << " " << word;
            // What shows beside the paragraph: the cells and tables it lies in.
            for (QTextFrame* frame = at.currentFrame(); frame != nullptr; frame = frame->parentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(frame)) {
                    const QTextCharFormat cell = table->cellAt(at.position()).format();
                    const QBrush behind = cell.hasProperty(QTextFormat::BackgroundBrush)
                                              ? cell.background()
                                              : table->frameFormat().background();
                    EXPECT_TRUE(behind.style() == Qt::NoBrush || light(behind.color()))
                        << words << " " << word;
                    break;
                }
            }
        }
        for (const char* word : {"gamma0", "gamma1"}) {
            EXPECT_EQ(document.find(QString::fromLatin1(word)).blockFormat().background().color(),
                      QColor(0xEE, 0xEE, 0xFF))
                << words << " " << word;
        }
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) {
                EXPECT_TRUE(light(block.blockFormat().background().color()))
                    << words << ": a dark paragraph: " << block.text().left(40).toStdString();
            }
        }
    }
}

// A table's cell keeps its share beside a picture or a preformatted line
// wider than the box: the toolkit would give what stands beside them one
// character a line.
TEST(SafePage, WhatStandsBesideACellLeavesItItsShare) {
    page::PageResources wide_picture;
    wide_picture.picture_sizes.push_back({4000, 10});
    const std::string text =
        "<p style=\"font-size: 48px; line-height: 200%\">" + repeated("\xe5\xad\x97", 3000) + "</p>";
    const struct {
        const char* what;
        std::string beside;
        page::PageResources resources;
    } cases[] = {
        {"a picture at its own size", "<img src=\"wide.png\">", wide_picture},
        {"a picture at the page's size", "<img src=\"wide.png\" width=\"2048\" height=\"10\">", {}},
        {"a picture in a division", "<div><img src=\"wide.png\" width=\"2048\"></div>", {}},
        {"a preformatted line", "<pre>" + std::string(2000, 'W') + "</pre>", {}},
        {"a preformatted line kept whole by its style",
         "<pre style=\"white-space: pre\">" + std::string(2000, 'W') + "</pre>",
         {}},
        {"a division kept whole by its style",
         "<div style=\"white-space: pre\">" + std::string(2000, 'W') + "</div>",
         {}},
        {"a division kept whole by the sheet",
         "<style>.code { white-space: pre }</style><div class=\"code\">" + std::string(2000, 'W') + "</div>",
         {}},
    };
    for (const auto& each : cases) {
        const page::SafePage page = written_page(
            "<table><tr><td>" + each.beside + "</td><td>" + text + "</td></tr></table>", each.resources);
        QTextDocument document;
        document.setTextWidth(746);
        document.setHtml(QString::fromUtf8(page.html.data(), static_cast<qsizetype>(page.html.size())));
        document.size();
        const QTextBlock block = document.find(QStringLiteral("\u5b57")).block();
        ASSERT_TRUE(block.isValid()) << each.what;
        EXPECT_LT(block.layout()->lineCount(), 1000) << each.what << ": at least three characters a line";
    }
}

// A small picture in a narrow cell keeps its size: the cell widens, as a
// browser's does; only a picture wider than a quarter of the box is made
// as narrow as its cell's share.
TEST(SafePage, AnIconInANarrowCellKeepsItsSize) {
    const struct {
        const char* what;
        std::string body;
        const char* width;
    } cases[] = {
        {"an icon in a cell of its own width",
         "<table cellpadding=\"3\"><tr><td width=\"22\"><img src=\"prev.png\" width=\"18\" "
         "height=\"21\"></td>"
         "<td>text</td></tr></table>",
         "18"},
        {"an icon beside a cell of the whole width",
         "<table width=\"100%\"><tr><td width=\"100%\">Top</td><td><img src=\"home.png\" width=\"16\" "
         "height=\"16\"></td></tr></table>",
         "16"},
        {"a picture wider than the box in a narrow cell",
         "<table><tr><td width=\"10\"><img src=\"wide.png\" width=\"2000\" height=\"100\"></td>"
         "<td>text</td></tr></table>",
         "187"}, // a quarter of the 746 px box
    };
    for (const auto& each : cases) {
        const std::string html = written(each.body);
        EXPECT_NE(html.find(std::string("width=\"") + each.width + "\""), std::string::npos)
            << each.what << ": " << html;
    }
}

// A dark table drawn as a border around a light cell, written flat: the
// cell it stands in takes the light cell's colour, not the border's, so no
// dark bands show between the light cell's paragraphs.
TEST(SafePage, AFlatBorderTableLeavesItsCellTheLightColour) {
    const std::string html =
        written("<table><tr><td><table bgcolor=\"#000000\"><caption>c</caption><tr><td bgcolor=\"#fffacd\">"
                "<p>one</p><p>two</p></td></tr></table></td></tr></table>");
    EXPECT_EQ(html.find("#000000\"><br"), std::string::npos) << html;
    const std::size_t outer = html.find("<td");
    ASSERT_NE(outer, std::string::npos) << html;
    EXPECT_EQ(html.substr(outer, html.find('>', outer) - outer).find("#000000"), std::string::npos) << html;
}

// Rules for the page's root and body apply whatever else the page writes.
TEST(SafePage, RulesForThePagesRootAreKept) {
    const std::string html =
        written("<style>html { font-size: 20px } body { color: #123456 }</style><p>text</p>");
    EXPECT_NE(html.find("html {"), std::string::npos) << html;
    EXPECT_NE(html.find("body {"), std::string::npos) << html;
}

// A page may be written only as far as its first screens need, whether it
// waits for a linked sheet or not: its markup stops early, yet it names
// every picture of the page under the number the whole page gives it, and
// the sheets it waits for.
TEST(SafePage, APageWrittenInPartNamesAllItsPictures) {
    std::string body;
    for (int i = 0; i < 300; ++i) {
        body += "<p>Paragraph " + std::to_string(i) + " of the manual, long enough to wrap in the box.</p>";
        if (i % 25 == 0) {
            body += "<table><tr><td><img src=\"p" + std::to_string(i) + ".png\"></td></tr></table>";
        }
    }
    body += "<div><p><img src=\"last.png\"></p></div>";
    const std::string sheet = "<link rel=\"stylesheet\" href=\"s.css\">";
    page::PageResources fetched;
    fetched.sheets["http://127.0.0.1/s.css"] = "p { color: #123456 }";
    constexpr std::size_t kAtMost = 4096;
    const struct {
        const char* what;
        std::string head;
        page::PageResources resources;
    } cases[] = {
        {"a linked sheet not fetched yet", sheet, {}},
        {"the linked sheet fetched", sheet, fetched},
        {"a sheet of its own only", "<style>p { color: #123456 }</style>", {}},
    };
    for (const auto& c : cases) {
        const std::string source = "<html><head>" + c.head + "</head><body>" + body + "</body></html>";
        const page::SafePage whole = page::safe_page(source, "http://127.0.0.1/page.html", {}, c.resources);
        const page::SafePage part =
            page::safe_page(source, "http://127.0.0.1/page.html", {}, c.resources, kAtMost);
        EXPECT_TRUE(part.partial) << c.what;
        EXPECT_EQ(part.pictures, whole.pictures) << c.what;
        EXPECT_EQ(whole.pictures.size(), 13u) << c.what;
        EXPECT_EQ(part.sheets, whole.sheets) << c.what;
        EXPECT_FALSE(whole.partial) << c.what;
        EXPECT_LT(part.html.size(), 2 * kAtMost) << c.what;
        EXPECT_EQ(part.html.substr(0, 1024), whole.html.substr(0, 1024)) << c.what;
        EXPECT_EQ(part.html.substr(part.html.size() - 14), "</body></html>") << c.what;
    }
}

// An element keeps only the classes the rules written name, and no class
// attribute where it keeps none: the toolkit reads them for
// nothing else. The text keeps what it says of classes.
TEST(SafePage, ClassesAreWrittenOnlyWhereARuleWrittenNamesThem) {
    const std::string body = "<p class=\"note\">say class=\"b\" here</p><div class=\"box  wide\">d</div>";
    const struct {
        const char* what;
        std::string style;
        const char* p;   // the paragraph's class attribute, "" for none
        const char* div; // the division's
    } cases[] = {
        {"no sheet", "", "", ""},
        {"rules by name only", "<style>p { color: #123456 }</style>", "", ""},
        {"a rule by class", "<style>.note { color: #123456 }</style>", " class=\"note\"", ""},
        {"a class among the ancestors", "<style>div.box p { color: #123456 } p { color: #654321 }</style>",
         "", " class=\"box\""},
        {"both of an element's", "<style>.box.wide { color: #123456 }</style>", "", " class=\"box wide\""},
        {"a rule for an element the page does not have", "<style>.note em { color: #123456 }</style>", "",
         ""},
    };
    for (const auto& c : cases) {
        const std::string html = written(c.style + body);
        EXPECT_NE(html.find("<p" + std::string(c.p) + ">"), std::string::npos) << c.what << ": " << html;
        EXPECT_NE(html.find("<div" + std::string(c.div) + ">"), std::string::npos) << c.what << ": " << html;
        EXPECT_NE(html.find("say class=&quot;b&quot; here"), std::string::npos) << c.what << ": " << html;
    }
}

} // namespace
