// The page program's renderer lays a server's page out as a bounded
// document: nothing the page names is read from the disk; tables nested or
// spanned without end, lengths of millions of pixels, style sheets of any
// size and paragraphs of pictures are cut by the page's budget, and a
// picture is held no larger than the box can use; while an ordinary page
// shows as it always did, however deep its tables and however long it is.
// It runs here in the test process, answered as the browser box answers it.

#include "page/page_renderer.h"
#include "platform/page_messages.h"
#include "platform/qt_text.h"
#include "platform/web_address.h"
#include "tests/support/file_open_watch.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/picture_fixtures.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using test_support::FileOpenWatch;

// The page's own address; what it names resolves against it.
constexpr const char* kPageAddress = "http://127.0.0.1/help/page.html";

std::string address_of(const std::string& name) {
    return std::string("http://127.0.0.1/help/") + name;
}

struct Picture {
    QString name;
    QSizeF laid_out;
    QImage held;
};

struct Tables {
    int count = 0;
    int deepest = 0;
    qint64 cells = 0; // rows times columns, all tables together
};

void count_tables(const QTextFrame* frame, int depth, Tables& tables) {
    for (const QTextFrame* child : frame->childFrames()) {
        if (const auto* table = qobject_cast<const QTextTable*>(child)) {
            ++tables.count;
            tables.deepest = std::max(tables.deepest, depth + 1);
            tables.cells += static_cast<qint64>(table->rows()) * table->columns();
            count_tables(child, depth + 1, tables);
        } else {
            count_tables(child, depth, tables);
        }
    }
}

// The help page's box at 100 %.
constexpr int kBoxWidth = 746;
constexpr int kBoxHeight = 534;
constexpr qint64 kBoxPixels = static_cast<qint64>(kBoxWidth) * kBoxHeight;

class PageRendererPage : public ::testing::Test {
protected:
    void SetUp() override { m_palette = QGuiApplication::palette(); }
    // The renderer gives the application the box's colours, as it does in
    // the page program; the other tests' windows keep their own.
    void TearDown() override { QGuiApplication::setPalette(m_palette); }

    // The rest of a page laid out in part, asked for as the box asks for
    // it, a request at a time, until it comes whole (or fails).
    page::Answer rest_of(page::Answer answer) {
        for (int asked = 0; asked < 256; ++asked) {
            const auto* laid = std::get_if<page::Laid>(&answer);
            if (laid == nullptr || laid->whole) {
                break;
            }
            answer = m_renderer.finish(page::FinishLayout{});
        }
        return answer;
    }

    // Opens the page as the box does: what it names is answered from
    // m_files (an address not there answers nothing, as a failed fetch),
    // then its first screen is drawn. False when it was not laid out and
    // drawn.
    bool open(const std::string& page) {
        page::ViewSettings view;
        view.width = kBoxWidth;
        view.height = kBoxHeight;
        m_asked.clear();
        page::Answer answer = m_renderer.open(page::OpenPage{
            kPageAddress, std::make_shared<const std::string>(page), page::PageKind::html, view, false});
        // The box hands over what the page names for a few rounds at most.
        for (int round = 0; round <= 4 && std::holds_alternative<page::Wants>(answer); ++round) {
            const page::Wants& wants = std::get<page::Wants>(answer);
            page::Resources resources;
            for (const std::string& sheet : wants.sheets) {
                m_asked.push_back(sheet);
                resources.sheets.emplace_back(sheet, file(sheet));
            }
            for (const auto& [index, address] : wants.pictures) {
                m_asked.push_back(address);
                resources.pictures.emplace_back(index, file(address));
            }
            answer = m_renderer.add(resources);
        }
        if (const auto* failed = std::get_if<page::Failed>(&answer)) {
            ADD_FAILURE() << "failed: " << failed->reason;
            return false;
        }
        if (!std::holds_alternative<page::Laid>(answer)) {
            ADD_FAILURE() << "not laid out after every round";
            return false;
        }
        m_laid = std::get<page::Laid>(std::move(answer));
        const page::Answer drawn = m_renderer.draw(page::DrawScreen{0});
        const auto* screen = std::get_if<page::Screen>(&drawn);
        if (screen == nullptr || screen->width != kBoxWidth || screen->height != kBoxHeight) {
            ADD_FAILURE() << "no screen of the box's size drawn";
            return false;
        }
        // A long page's first screen comes before the rest of its layout,
        // which the box asks for next.
        if (!m_laid.whole) {
            page::Answer rest = rest_of(m_renderer.finish(page::FinishLayout{}));
            if (!std::holds_alternative<page::Laid>(rest) || !std::get<page::Laid>(rest).whole) {
                ADD_FAILURE() << "the rest not laid out";
                return false;
            }
            m_laid = std::get<page::Laid>(std::move(rest));
        }
        return document() != nullptr;
    }

    const QTextDocument* document() const { return m_renderer.document(); }

    // Opens `page` in a box of the usual size, answering nothing it names.
    page::Answer open_at_box_size(const std::string& page) {
        page::ViewSettings view;
        view.width = kBoxWidth;
        view.height = kBoxHeight;
        return m_renderer.open(page::OpenPage{kPageAddress, std::make_shared<const std::string>(page),
                                              page::PageKind::html, view, false});
    }

    // A long page that links the sheet "s.css", with `end` at its end.
    static std::string long_page_with_sheet(const std::string& end) {
        std::string page = "<html><head><link rel=\"stylesheet\" href=\"s.css\"></head><body>";
        for (int i = 0; i < 3000; ++i) {
            page += "<p>Paragraph " + std::to_string(i) + " of a long manual, with words enough to wrap.</p>";
        }
        return page + end + "</body></html>";
    }

    // The laid-out page's text, in GBK as the box shows it.
    std::string text() const { return platform::to_gbk(QString::fromUtf8(m_laid.text)); }

    std::vector<Picture> pictures() const {
        // The toolkit's handler takes a document it does not change.
        auto* document = const_cast<QTextDocument*>(this->document());
        QTextObjectInterface* handler =
            document->documentLayout()->handlerForObject(QTextFormat::ImageObject);
        std::vector<Picture> found;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) {
                    const QString name = format.toImageFormat().name();
                    found.push_back({name, handler->intrinsicSize(document, it.fragment().position(), format),
                                     qvariant_cast<QImage>(
                                         document->resource(QTextDocument::ImageResource, QUrl(name)))});
                }
            }
        }
        return found;
    }

    Tables tables() const {
        Tables found;
        count_tables(document()->rootFrame(), 0, found);
        return found;
    }

    std::string file(const std::string& address) const {
        const auto found = m_files.find(address);
        return found != m_files.end() ? found->second : std::string();
    }

    std::map<std::string, std::string> m_files; // address -> bytes
    std::vector<std::string> m_asked;           // every address the page asked for
    page::PageRenderer m_renderer;
    page::Laid m_laid;

private:
    QPalette m_palette;
};

// The renderer is handed bytes only: here, in the watching process, it
// opens nothing the page names, and asks for web addresses only.
TEST_F(PageRendererPage, NothingThePageNamesIsReadFromTheDisk) {
    FileOpenWatch watch;
    ASSERT_TRUE(watch.ready());
    const std::string path = watch.path();
    for (const std::string& body : test_support::bodies_naming_local_file(path)) {
        ASSERT_TRUE(
            open("<html><head><title>t</title></head><body>" + body + "<p>页面正文</p></body></html>"))
            << body;
        EXPECT_EQ(watch.openings(), 0) << body;
        for (const std::string& asked : m_asked) {
            EXPECT_TRUE(platform::is_web_address(asked)) << body << ": asked for " << asked;
        }
        EXPECT_NE(text().find("页面正文"), std::string::npos) << body;
        for (const Picture& picture : pictures()) {
            EXPECT_FALSE(picture.held.isNull()) << body << ": every picture gets an answer";
        }
    }
}

// A chain of tables lays each level out about twice as often as the one
// around it: the page's budget takes no more than 16 levels.
constexpr int kDeepestTables = 16;
// The grid cells all of a page's tables hold together, at most.
constexpr qint64 kMostCells = 65536;
// The toolkit's layout does not finish for a document about 8.4 million
// pixels tall; a page stays well below.
constexpr qreal kTallestPage = 4'000'000;

TEST_F(PageRendererPage, TablesNestedOrSpannedWithoutEndAreBounded) {
    // Past some hundred levels the parser stops: the page says it is cut.
    for (const int levels : {50, 2000}) {
        std::string nested = "<html><body>";
        for (int i = 0; i < levels; ++i) {
            nested += "<table><tr><td>层";
        }
        nested += "最深处";
        for (int i = 0; i < levels; ++i) {
            nested += "</td></tr></table>";
        }
        nested += "<p>尾页</p></body></html>";
        ASSERT_TRUE(open(nested)) << levels;
        const Tables shown = tables();
        EXPECT_GE(shown.deepest, 4) << levels;
        EXPECT_LE(shown.deepest, kDeepestTables) << levels;
        EXPECT_NE(text().find("层"), std::string::npos) << levels;
        if (levels == 50) {
            EXPECT_NE(text().find("最深处"), std::string::npos);
            EXPECT_NE(text().find("尾页"), std::string::npos);
        } else {
            EXPECT_TRUE(m_laid.cut);
            EXPECT_NE(text().find("……（共" + std::to_string(nested.size()) + "字节）"), std::string::npos);
        }
    }

    // Spans multiply into a grid: ten tables of a 300 by 300 cell; cells
    // outside any row, which the toolkit puts in a row of their own, with
    // the widest span each; rows outside any table.
    std::string spanned = "<html><body>";
    for (int i = 0; i < 10; ++i) {
        spanned +=
            "<table><tr><td colspan=\"300\" rowspan=\"300\">格" + std::to_string(i) + "</td></tr></table>";
    }
    spanned += "<table>";
    for (int i = 0; i < 100; ++i) {
        spanned += "<td colspan=\"64\">散</td>";
    }
    for (int i = 0; i < 64; ++i) {
        spanned += "<tr><td>行</td></tr>";
    }
    spanned += "</table>";
    for (int i = 0; i < 100; ++i) {
        spanned += "<tr><td colspan=\"64\" rowspan=\"64\">外</td></tr>";
    }
    ASSERT_TRUE(open(spanned + "<p>尾页</p></body></html>"));
    const Tables shown = tables();
    EXPECT_GE(shown.count, 1);
    EXPECT_LE(shown.cells, kMostCells);
    for (const char* word : {"格9", "散", "行", "外", "尾页"}) {
        EXPECT_NE(text().find(word), std::string::npos) << word;
    }
}

TEST_F(PageRendererPage, LengthsOfMillionsOfPixelsAreLaidOutWithinTheBox) {
    const std::string huge = "100000000";
    const std::string many_pictures = [&] {
        std::string page;
        for (int i = 0; i < 10; ++i) {
            page += "<p><img width=\"10\" height=\"1000000\"></p>";
        }
        return page;
    }();
    const std::string many_rules = [&] {
        std::string page = "<style>p { margin-top: 20000000px; padding-bottom: 9000000px }</style>";
        for (int i = 0; i < 200; ++i) {
            page += "<p>段</p>";
        }
        return page;
    }();
    const std::string pages[] = {
        many_pictures,
        "<p style=\"margin-top:20000000px\">段</p><p>段</p>",
        "<div style=\"height:" + huge + "px; padding: " + huge + "px " + huge + "px\">段</div>",
        "<p style=\"line-height:" + huge + "px; font-size:" + huge + "px; text-indent:" + huge +
            "px\">段</p>",
        "<p style=\"margin: " + huge + "pt " + huge + "em\">段</p><p>段</p>",
        "<table height=\"" + huge + "\" width=\"" + huge + "\" cellpadding=\"" + huge + "\" cellspacing=\"" +
            huge + "\" border=\"" + huge + "\"><tr><td height=\"" + huge + "\" width=\"" + huge +
            "\">段</td></tr></table>",
        "<hr width=\"" + huge + "\"><img src=\"none.png\" width=\"" + huge + "\" height=\"" + huge + "\">段",
        "<table style=\"margin-top:" + huge + "px\"><tr><td style=\"padding:" + huge +
            "px\">段</td></tr></table>",
        many_rules,
    };
    for (const std::string& body : pages) {
        ASSERT_TRUE(open("<html><body>" + body + "<p>段落尾页</p></body></html>")) << body.substr(0, 200);
        const QSizeF size = document()->size();
        EXPECT_LT(size.height(), kTallestPage) << body.substr(0, 200);
        EXPECT_LT(size.width(), kTallestPage) << body.substr(0, 200);
        EXPECT_LT(m_laid.height, kTallestPage) << body.substr(0, 200);
        EXPECT_NE(text().find("段落尾页"), std::string::npos) << body.substr(0, 200);
    }
}

// Without a sheet's rules the toolkit does not colour a word: the colour
// a word has is the last rule that reached it.
int rule_reaching(const QTextDocument* document, const QString& word) {
    const QTextCursor at = document->find(word);
    if (at.isNull() || !at.charFormat().hasProperty(QTextFormat::ForegroundBrush)) {
        return -1;
    }
    const QColor colour = at.charFormat().foreground().color();
    return colour.green() * 256 + colour.blue();
}

std::string colour_of_rule(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", n);
    return text;
}

TEST_F(PageRendererPage, StyleSheetsOfAnySizeAreReadOnlyAsFarAsThePageBudgetGoes) {
    // 2,000 words; rule n colours the word of class "cK", K = n mod 2000,
    // with n. Kept whole, each word would take the sheet's last rule for it.
    std::string classes;
    for (int n = 0; n < 64000; ++n) {
        classes += ".c" + std::to_string(n % 2000) + " { color: " + colour_of_rule(n) + " }\n";
    }
    std::string words;
    for (int k = 0; k < 2000; ++k) {
        words += "<span class=\"c" + std::to_string(k) + "\">词" + std::to_string(k) + "甲</span> ";
    }
    // A sheet larger than a page's sheets are read (the real client was
    // measured with 30 MB): the same, then blanks, then a rule for every
    // word. It is handed over whole, so the renderer bounds it itself.
    std::string large = classes;
    large.resize(12'000'000, ' ');
    large += "span { color: #ff0000 }";
    // A page's own sheet: 3,000 rules for every word.
    std::string own;
    for (int n = 0; n < 3000; ++n) {
        own += "span{color:" + colour_of_rule(n) + "}";
    }
    m_files[address_of("rules.css")] = classes;
    m_files[address_of("large.css")] = large;
    const struct {
        std::string head;
        int rules;
    } cases[] = {
        {"<link rel=\"stylesheet\" href=\"rules.css\">", 64000},
        {"<style>@import url(large.css);</style>", 64001},
        {"<style>" + own + "</style>", 3000},
    };
    for (const auto& each : cases) {
        ASSERT_TRUE(open("<html><head>" + each.head + "</head><body>" + words + "<p>尾页</p></body></html>"))
            << each.head;
        int reached = 0;
        for (int k = 0; k < 2000; k += 97) {
            const int rule = rule_reaching(document(), platform::to_qstring("词" + std::to_string(k) + "甲"));
            EXPECT_LT(rule, each.rules - 2000) << each.head << " " << k << ": not every rule was kept";
            reached += rule >= 0 ? 1 : 0;
        }
        EXPECT_GT(reached, 0) << each.head;
        EXPECT_NE(text().find("尾页"), std::string::npos) << each.head;
    }
}

std::size_t heap_in_use() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

TEST_F(PageRendererPage, OnlyAPictureIsKeptOfWhatAPicturesAddressAnswers) {
    const std::string sixteen_mb(16'000'000, 'x');
    std::string page = "<html><body>";
    for (int i = 0; i < 4; ++i) {
        m_files[address_of("not" + std::to_string(i) + ".png")] = sixteen_mb;
        page += "<img src=\"not" + std::to_string(i) + ".png\">";
    }
    page += "<p>页面正文</p></body></html>";
    // Opened once first, so the toolkit's own caches are filled.
    ASSERT_TRUE(open(page));
    ASSERT_TRUE(open("<html><body><p>前一页</p></body></html>"));
    const std::size_t before = heap_in_use();
    ASSERT_TRUE(open(page));
    const std::size_t after = heap_in_use();
    EXPECT_EQ(m_asked.size(), 4u) << "each picture was handed over";
    EXPECT_LT(after, before + sixteen_mb.size()) << "held while the page shows";
    EXPECT_NE(text().find("页面正文"), std::string::npos);
    const std::vector<Picture> shown = pictures();
    EXPECT_EQ(shown.size(), 4u);
    for (const Picture& picture : shown) {
        EXPECT_EQ(picture.held.size(), QSize(16, 16)) << "a blank in its place";
    }
}

TEST_F(PageRendererPage, AParagraphOfThousandsOfPicturesIsCutByTheBudget) {
    std::string page = "<html><body><p>";
    for (int i = 0; i < 10000; ++i) {
        page += "<img src=" + std::to_string(i % 8) + ">";
    }
    page += "</p><p>段落尾页</p></body></html>";
    ASSERT_TRUE(open(page));
    EXPECT_LE(pictures().size(), 2048u);
    EXPECT_GE(pictures().size(), 256u);
    EXPECT_NE(text().find("段落尾页"), std::string::npos);
    EXPECT_TRUE(m_laid.cut);
    EXPECT_NE(text().find("……（共" + std::to_string(page.size()) + "字节）"), std::string::npos);
}

// What lies behind a word: its own background, its paragraph's, or the
// cell or table it stands in.
QColor background_behind(const QTextDocument* document, const QString& word) {
    const QTextCursor at = document->find(word);
    if (at.isNull()) {
        return {};
    }
    if (at.charFormat().hasProperty(QTextFormat::BackgroundBrush)) {
        return at.charFormat().background().color();
    }
    if (at.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) {
        return at.blockFormat().background().color();
    }
    for (QTextFrame* frame = at.currentFrame(); frame != nullptr; frame = frame->parentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            const QTextCharFormat cell = table->cellAt(at.position()).format();
            if (cell.hasProperty(QTextFormat::BackgroundBrush)) {
                return cell.background().color();
            }
        }
        if (frame->frameFormat().hasProperty(QTextFormat::BackgroundBrush)) {
            return frame->frameFormat().background().color();
        }
    }
    return QColor(Qt::white);
}

// Browser-era pages draw a border as a black table around a light one.
TEST_F(PageRendererPage, ALightTableInsideBorderTablesShowsItsBackgroundBehindItsText) {
    for (const int levels : {1, 5, 6, 9, 30}) {
        std::string page = "<html><body>";
        for (int i = 0; i < levels; ++i) {
            page += "<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"0\" "
                    "bgcolor=\"#000000\"><tr><td>";
        }
        page +=
            "<table width=\"100%\" bgcolor=\"#FFFFEE\"><tr><td>正文一<p>段中</p><ul><li>项中</li></ul></td>"
            "<td bgcolor=\"#EEEEFF\"><p>正文二</p></td></tr></table>";
        for (int i = 0; i < levels; ++i) {
            page += "</td></tr></table>";
        }
        ASSERT_TRUE(open(page + "</body></html>")) << levels;
        for (const char* word : {"正文一", "段中", "项中"}) {
            EXPECT_EQ(background_behind(document(), platform::to_qstring(word)), QColor(0xFF, 0xFF, 0xEE))
                << levels << " " << word;
        }
        EXPECT_EQ(background_behind(document(), platform::to_qstring("正文二")), QColor(0xEE, 0xEE, 0xFF))
            << levels;
        if (levels <= 6) {
            EXPECT_EQ(tables().deepest, levels + 1) << "an ordinary page's tables are all laid out";
        }
    }
}

TEST_F(PageRendererPage, ALongOrdinaryPageKeepsItsFormattingToTheEnd) {
    // 20,000 elements: headings, paragraphs with bold words and links, lists.
    std::string page = "<html><body>";
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        page += "<h3>节" + n + "</h3><p>正文" + n + " <b>粗" + n + "</b> <i>斜</i> <a href=\"p" + n +
                ".html\">链" + n + "</a></p><ul><li>项" + n + "</li><li>又一项</li></ul>";
    }
    ASSERT_TRUE(open(page + "</body></html>"));
    for (const int i : {0, 1250, 2499}) {
        const std::string n = std::to_string(i);
        const QTextCursor bold = document()->find(platform::to_qstring("粗" + n));
        ASSERT_FALSE(bold.isNull()) << i;
        EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold) << i;
        const QTextCursor link = document()->find(platform::to_qstring("链" + n));
        EXPECT_EQ(link.charFormat().anchorHref(), QString::fromStdString("p" + n + ".html")) << i;
        const QTextCursor item = document()->find(platform::to_qstring("项" + n));
        EXPECT_NE(item.currentList(), nullptr) << i;
    }
    EXPECT_FALSE(m_laid.cut);
    EXPECT_EQ(text().find("……（共"), std::string::npos);
}

// Where a line of ordinary words breaks, it breaks between words, whatever
// the page's sheet may keep whole: a rule the writer must take as if it
// applied (the last part of "div.desc", of ".sidebar p"), preformatted
// lines wrapped in a table's cell, a narrow cell. A word too long for any
// line is still given breaks, so it lays out in time that grows with its
// length.
TEST_F(PageRendererPage, LinesBreakBetweenWordsThatFit) {
    std::string words;
    for (int i = 0; i < 400; ++i) {
        words += "performance system " + std::to_string(i) + " allocated_capacity ";
    }
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"rustdoc's div.desc",
         "<style>.search-results>a>div.desc{white-space:nowrap}</style><div class=\"docblock\"><p>" + words +
             "</p></div>"},
        {"a paragraph in a sidebar",
         "<style>.sidebar p{white-space:nowrap}</style><div><p>" + words + "</p></div>"},
        {"preformatted in a table", "<table><tr><td><pre>" + words + "</pre></td></tr></table>"},
        {"a narrow cell",
         "<table width=\"400\"><tr><td width=\"200\">" + words + "</td><td>x</td></tr></table>"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(open("<html><body>" + c.page + "</body></html>")) << c.what;
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            const QTextLayout* layout = block.layout();
            for (int i = 1; i < layout->lineCount(); ++i, ++lines) {
                int at = layout->lineAt(i).textStart();
                const QChar after = text[at];
                while (at > 0 && text[at - 1] == QChar(0x200B)) {
                    --at;
                }
                const QChar before = at > 0 ? text[at - 1] : QChar(u' ');
                EXPECT_FALSE(before.isLetterOrNumber() && after.isLetterOrNumber())
                    << c.what << ": " << text.mid(at - 20, 40).toStdString();
            }
        }
        EXPECT_GT(lines, 20) << c.what;
    }
    // A word of 100,000 letters in a paragraph is still given breaks.
    ASSERT_TRUE(open("<html><body><p>" + std::string(100'000, 'w') + "</p></body></html>"));
    EXPECT_GT(document()->toPlainText().count(QChar(0x200B)), 100);
}

TEST_F(PageRendererPage, ThePageHoldsABoundedNumberOfElements) {
    std::string page = "<html><body>";
    for (int i = 0; i < 80000; ++i) {
        page += "<p>";
    }
    page += "<p>段落尾页</p></body></html>";
    ASSERT_TRUE(open(page));
    EXPECT_LT(document()->blockCount(), 80000);
    EXPECT_NE(text().find("段落尾页"), std::string::npos) << "the text stays";
    EXPECT_TRUE(m_laid.cut);
    EXPECT_NE(text().find("……（共" + std::to_string(page.size()) + "字节）"), std::string::npos);
}

TEST_F(PageRendererPage, PicturesAreHeldNoLargerThanTheBoxCanUse) {
    QImage huge(5700, 5700, QImage::Format_Grayscale8);
    huge.fill(0);
    const std::string huge_png = test_support::png_of(huge);
    huge = QImage(5700, 3000, QImage::Format_Grayscale8);
    huge.fill(90);
    QByteArray wide_jpeg;
    QBuffer buffer(&wide_jpeg);
    buffer.open(QIODevice::WriteOnly);
    huge.save(&buffer, "JPEG");
    huge = QImage();
    QImage small(40, 30, QImage::Format_ARGB32);
    small.fill(qRgb(200, 30, 40));
    m_files[address_of("small.png")] = test_support::png_of(small);
    m_files[address_of("wide.jpg")] = wide_jpeg.toStdString();
    std::string page = "<html><body><img src=\"small.png\"><img src=\"wide.jpg\">";
    for (int i = 0; i < 5; ++i) {
        m_files[address_of("huge" + std::to_string(i) + ".png")] = huge_png;
        page += "<img src=\"huge" + std::to_string(i) + ".png\">";
    }
    page += "<img src=\"huge0.png\" width=\"300\"></body></html>";
    ASSERT_TRUE(open(page));

    const std::vector<Picture> shown = pictures();
    ASSERT_EQ(shown.size(), 8u);
    // A picture within the bound shows as it is.
    EXPECT_EQ(shown[0].laid_out, QSizeF(40, 30));
    ASSERT_EQ(shown[0].held.size(), QSize(40, 30));
    EXPECT_EQ(shown[0].held.pixel(20, 15), qRgb(200, 30, 40));
    // Larger ones are held shrunk, the page's first ones at least, and all
    // of them together within the page's bound.
    qint64 held = 0;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        const qint64 pixels = static_cast<qint64>(shown[i].held.width()) * shown[i].held.height();
        EXPECT_LE(pixels, 4 * kBoxPixels) << i;
        held += i < 7 ? pixels : 0;
    }
    EXPECT_LE(held, 16 * kBoxPixels + 6 * 256);
    ASSERT_GT(shown[1].held.width(), 100);
    EXPECT_NEAR(shown[1].held.width() * 3000.0 / 5700.0, shown[1].held.height(), 2.0) << "in proportion";
    EXPECT_NEAR(qGray(shown[1].held.pixel(50, 50)), 90, 4);
    EXPECT_GT(shown[2].held.width(), 100);
    // Each held keeps the place its own size takes, in proportion and
    // within about four box heights, or the one the page asked; those past
    // what the page holds stay out, and take no place.
    const int longest = 2048;
    EXPECT_EQ(shown[1].laid_out, QSizeF(longest, std::round(longest * 3000.0 / 5700.0)));
    int held_huge = 0;
    for (std::size_t i = 2; i < 7; ++i) {
        const bool held_here = shown[i].held.width() > 16;
        held_huge += held_here ? 1 : 0;
        if (held_here) {
            EXPECT_EQ(shown[i].laid_out, QSizeF(longest, longest)) << i;
        } else {
            EXPECT_LE(shown[i].laid_out.width(), 16) << i;
            EXPECT_LE(shown[i].laid_out.height(), 16) << i;
        }
    }
    EXPECT_EQ(held_huge, 3);
    EXPECT_EQ(shown[7].laid_out, QSizeF(300, 300));
}

// Pictures of every kind a page may show, over the page's bound or not:
// an interlaced PNG larger than a picture may be held, a 16-bit one, CMYK
// JPEGs as they are and inverted under an Adobe marker, a progressive one.
TEST_F(PageRendererPage, EveryKindOfPictureShows) {
    const test_support::Quadrants colours{qRgb(200, 30, 40), qRgb(30, 160, 60), qRgb(20, 40, 200),
                                          qRgb(230, 220, 40)};
    using test_support::JpegKind;
    using test_support::PngKind;
    const struct {
        const char* name;
        std::string bytes;
    } kinds[] = {
        {"deep.png", test_support::png_picture(300, 200, PngKind::rgb16, false, colours)},
        {"adobe.jpg", test_support::jpeg_picture(800, 600, JpegKind::cmyk_adobe, false, colours)},
        {"progressive.jpg", test_support::jpeg_picture(1200, 900, JpegKind::rgb, true, colours)},
        {"cmyk.jpg", test_support::jpeg_picture(2000, 1500, JpegKind::cmyk, false, colours)},
        // Past what the page has left: held shrunk.
        {"interlaced.png", test_support::png_picture(2400, 1800, PngKind::rgba8, true, colours)},
    };
    std::string page = "<html><body>";
    for (const auto& kind : kinds) {
        m_files[address_of(kind.name)] = kind.bytes;
        page += std::string("<p><img src=\"") + kind.name + "\"></p>";
    }
    ASSERT_TRUE(open(page + "</body></html>"));
    const std::vector<Picture> shown = pictures();
    ASSERT_EQ(shown.size(), std::size(kinds));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QImage& held = shown[i].held;
        ASSERT_GT(held.width(), 16) << kinds[i].name;
        EXPECT_LE(static_cast<qint64>(held.width()) * held.height(), 16 * kBoxPixels) << kinds[i].name;
        const auto near = [](QRgb got, QRgb want) {
            return std::abs(qRed(got) - qRed(want)) <= 24 && std::abs(qGreen(got) - qGreen(want)) <= 24 &&
                   std::abs(qBlue(got) - qBlue(want)) <= 24;
        };
        const int w = held.width();
        const int h = held.height();
        EXPECT_TRUE(near(held.pixel(w / 4, h / 4), colours.top_left)) << kinds[i].name;
        EXPECT_TRUE(near(held.pixel(3 * w / 4, 3 * h / 4), colours.bottom_right)) << kinds[i].name;
    }
    EXPECT_LT(shown.back().held.width(), 2400) << "the last is held shrunk";
    EXPECT_EQ(shown.back().laid_out, QSizeF(2048, 1536)) << "and laid out in proportion within the bound";
}

// The box hands a round's pictures over in batches: each is kept until the
// last has come, and the page is written once.
TEST_F(PageRendererPage, PicturesHandedOverInBatchesAreAllKept) {
    QImage red(40, 30, QImage::Format_ARGB32);
    red.fill(qRgb(200, 30, 40));
    page::ViewSettings view;
    view.width = kBoxWidth;
    view.height = kBoxHeight;
    page::Answer answer = m_renderer.open(page::OpenPage{
        kPageAddress,
        std::make_shared<const std::string>(
            "<html><body><img src=\"a.png\"><img src=\"b.png\"><img src=\"c.png\"></body></html>"),
        page::PageKind::html, view, false});
    ASSERT_TRUE(std::holds_alternative<page::Wants>(answer));
    const page::Wants wants = std::get<page::Wants>(answer);
    ASSERT_EQ(wants.pictures.size(), 3u);
    const std::string png = test_support::png_of(red);
    for (std::size_t i = 0; i < 3; ++i) {
        page::Resources batch;
        batch.pictures.emplace_back(wants.pictures[i].first, png);
        batch.more = i < 2;
        answer = m_renderer.add(batch);
        if (batch.more) {
            const auto* ack = std::get_if<page::Wants>(&answer);
            ASSERT_NE(ack, nullptr) << i;
            EXPECT_TRUE(ack->pictures.empty() && ack->sheets.empty()) << i;
        }
    }
    ASSERT_TRUE(std::holds_alternative<page::Laid>(answer));
    const std::vector<Picture> shown = pictures();
    ASSERT_EQ(shown.size(), 3u);
    for (const Picture& picture : shown) {
        EXPECT_EQ(picture.held.size(), QSize(40, 30));
    }
}

// A photo of 12 megapixels in several scans shows as its baseline twin does:
// the page program's own memory limit lets its coefficients be held.
TEST_F(PageRendererPage, ALargePhotoInSeveralScansShows) {
    const test_support::Quadrants colours{qRgb(200, 30, 40), qRgb(30, 160, 60), qRgb(20, 40, 200),
                                          qRgb(230, 220, 40)};
    for (const bool progressive : {false, true}) {
        m_files[address_of("photo.jpg")] =
            test_support::jpeg_picture(4000, 3000, test_support::JpegKind::rgb, progressive, colours);
        ASSERT_TRUE(open("<html><body><img src=\"photo.jpg\"></body></html>"));
        const std::vector<Picture> shown = pictures();
        ASSERT_EQ(shown.size(), 1u);
        const QImage& held = shown[0].held;
        ASSERT_GT(held.width(), 16) << "progressive " << progressive;
        EXPECT_LE(static_cast<qint64>(held.width()) * held.height(), 4 * kBoxPixels);
        EXPECT_EQ(qRed(held.pixel(held.width() / 4, held.height() / 4)) / 16, 200 / 16);
    }
}

// A long page's first screens are laid out from the first part of its
// markup, before the rest is read: the early answer's document ends short
// of the page's end, and the first screen it draws is the one the whole
// page draws, which the box keeps. A part never ends inside a table, whose
// columns take their widths from every row (here the last row widens the
// first column); a page that is one long table is written as far as its
// end at once, and a part too short to fill the screens gives way to a
// longer one, which
// still ends in the page's first half where one twice as long does (a
// source listing whose head falls a few lines short of the screens).
TEST_F(PageRendererPage, ALongPagesFirstScreenComesFromTheFirstPartOfItsMarkup) {
    const auto many_paragraphs = [](int count) {
        std::string paragraphs;
        for (int i = 0; i < count; ++i) {
            paragraphs += "<p>Paragraph " + std::to_string(i) +
                          " of a long manual, with <b>words</b> enough to "
                          "wrap once or twice in the box, and <a href=\"p.html\">a link</a>.</p>";
        }
        return paragraphs;
    };
    const std::string paragraphs = many_paragraphs(2000);
    std::string rows;
    for (int i = 0; i < 1500; ++i) {
        rows += "<tr><td>" + std::to_string(i) + "</td><td>a cell of the table</td></tr>";
    }
    const std::string widening =
        "<tr><td>the last row's first cell, written long so that the first column widens</td><td>b</td></tr>";
    const std::string end = "<p>The far end of the manual.</p>";
    const auto repeated_bold = [](int times) {
        std::string words;
        for (int i = 0; i < times; ++i) {
            words += "<b>a</b> ";
        }
        return words;
    };
    const struct {
        const char* what;
        std::string body;
        bool from_a_part;
    } cases[] = {
        {"paragraphs", paragraphs + end, true},
        {"a table across the part's length",
         "<table border=\"1\">" + rows + widening + "</table>" + paragraphs + end, true},
        {"one long table", "<table border=\"1\">" + rows + rows + rows + widening + "</table>" + end, true},
        {"a dense start that a short part does not reach past",
         "<p>" + repeated_bold(3000) + "</p>" + paragraphs + end, true},
        {"a dense start in a page of some six parts",
         "<p>" + repeated_bold(1700) + "</p>" + many_paragraphs(500) + end, true},
    };
    for (const auto& c : cases) {
        page::ViewSettings view;
        view.width = kBoxWidth;
        view.height = kBoxHeight;
        view.scroll_bar_width = 16;
        const page::Answer answer = m_renderer.open(page::OpenPage{
            kPageAddress, std::make_shared<const std::string>("<html><body>" + c.body + "</body></html>"),
            page::PageKind::html, view, false});
        const auto* laid = std::get_if<page::Laid>(&answer);
        ASSERT_NE(laid, nullptr) << c.what;
        EXPECT_FALSE(laid->whole) << c.what;
        EXPECT_EQ(!document()->toPlainText().contains(u"The far end"), c.from_a_part) << c.what;
        const page::Answer early = m_renderer.draw(page::DrawScreen{0});
        ASSERT_TRUE(std::holds_alternative<page::Screen>(early)) << c.what;

        const page::Answer rest = rest_of(m_renderer.finish(page::FinishLayout{}));
        ASSERT_TRUE(std::holds_alternative<page::Laid>(rest)) << c.what;
        EXPECT_TRUE(std::get<page::Laid>(rest).whole) << c.what;
        EXPECT_TRUE(document()->toPlainText().contains(u"The far end")) << c.what;
        EXPECT_NE(std::get<page::Laid>(rest).text.find("The far end"), std::string::npos) << c.what;
        const page::Answer whole = m_renderer.draw(page::DrawScreen{0});
        ASSERT_TRUE(std::holds_alternative<page::Screen>(whole)) << c.what;
        EXPECT_TRUE(std::get<page::Screen>(early).pixels == std::get<page::Screen>(whole).pixels)
            << c.what << ": the first screen drawn early is the whole page's";
    }
}

// A long page that links a sheet shows as written without it until it
// comes: that first writing may end early, yet it asks at once for every
// picture of the page, the last one too, and once the sheet came the page
// is laid out whole, in the sheet's style.
TEST_F(PageRendererPage, ALongPageShownBeforeItsSheetIsWrittenWholeWithIt) {
    page::Answer answer = open_at_box_size(
        long_page_with_sheet("<p><img src=\"far.png\"></p><p class=\"end\">The far end</p>"));
    const auto* wants = std::get_if<page::Wants>(&answer);
    ASSERT_NE(wants, nullptr);
    EXPECT_EQ(wants->sheets, std::vector<std::string>{address_of("s.css")});
    ASSERT_EQ(wants->pictures.size(), 1u);
    EXPECT_EQ(wants->pictures[0].second, address_of("far.png"));
    EXPECT_GT(wants->preview_height, 0);
    ASSERT_NE(document(), nullptr);
    EXPECT_FALSE(document()->toPlainText().contains(u"The far end"));
    EXPECT_TRUE(std::holds_alternative<page::Screen>(m_renderer.draw(page::DrawScreen{0})));

    page::Resources came;
    came.sheets.emplace_back(address_of("s.css"), ".end { color: #ff0000 }");
    came.pictures.emplace_back(wants->pictures[0].first,
                               test_support::png_of(QImage(8, 8, QImage::Format_RGB32)));
    answer = m_renderer.add(came);
    ASSERT_TRUE(std::holds_alternative<page::Laid>(answer));
    answer = rest_of(std::move(answer));
    ASSERT_TRUE(std::holds_alternative<page::Laid>(answer));
    EXPECT_TRUE(std::get<page::Laid>(answer).whole);
    const QTextBlock last = document()->lastBlock();
    EXPECT_EQ(last.text(), u"The far end");
    EXPECT_EQ(last.begin().fragment().charFormat().foreground().color(), QColor(0xff, 0, 0));
    EXPECT_NE(document()->toPlainText().indexOf(u"Paragraph 2999"), -1);
}

// A page too short for a first part is laid out whole at once, and a
// picture that comes after lays it all out again: where that layout is
// slow, the program asks the box to await its pictures a moment. A quick
// one is shown at once and laid out again; a long page's pictures come
// before its rest is laid out.
TEST_F(PageRendererPage, OnlyAPageLaidOutWholeAtOnceAndSlowlyAwaitsItsPictures) {
    std::string paragraphs;
    for (int i = 0; i < 2000; ++i) {
        paragraphs +=
            "<p>Paragraph " + std::to_string(i) + " of a long manual, with words enough to wrap.</p>";
    }
    // Tables eight deep around a few cells, as a site's frame of tables
    // holds its page: short, and slow to lay out.
    std::string nested =
        "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>";
    for (int depth = 0; depth < 8; ++depth) {
        nested = "<table><tr><td>" + nested + "</td><td>side</td></tr></table>";
    }
    const struct {
        const char* what;
        std::string body;
        bool awaited;
    } cases[] = {
        {"a short page of nested tables", nested + "<img src=\"a.png\">", true},
        {"a short page of text", "<p>text</p><img src=\"a.png\">", false},
        {"a long page", "<img src=\"a.png\">" + paragraphs, false},
    };
    for (const auto& c : cases) {
        const page::Answer answer = open_at_box_size("<html><body>" + c.body + "</body></html>");
        const auto* wants = std::get_if<page::Wants>(&answer);
        ASSERT_NE(wants, nullptr) << c.what;
        EXPECT_EQ(wants->pictures_awaited, c.awaited) << c.what;
    }
}

// A picture keeps its address whatever number a later writing gives it: a
// page written in part until its sheet comes names the picture at its end,
// and the whole page names a background before it. The picture that came
// is shown in its place, at its size, and not asked for again.
TEST_F(PageRendererPage, APictureNumberedAnewByALaterWritingStaysItself) {
    page::Answer answer = open_at_box_size(long_page_with_sheet(
        "<div style=\"background: url(bg.png)\">behind</div><p><img src=\"far.png\"></p>"));
    const auto* first = std::get_if<page::Wants>(&answer);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->pictures.size(), 1u);
    ASSERT_EQ(first->pictures[0].second, address_of("far.png"));

    page::Resources came;
    came.sheets.emplace_back(address_of("s.css"), "p { color: #123456 }");
    came.pictures.emplace_back(first->pictures[0].first,
                               test_support::png_of(QImage(30, 20, QImage::Format_RGB32)));
    answer = m_renderer.add(came);
    for (int round = 0; round < 4 && std::holds_alternative<page::Wants>(answer); ++round) {
        for (const auto& [index, address] : std::get<page::Wants>(answer).pictures) {
            EXPECT_NE(address, address_of("far.png")) << "asked again";
        }
        answer = m_renderer.add(page::Resources{});
    }
    ASSERT_TRUE(std::holds_alternative<page::Laid>(answer));
    answer = rest_of(std::move(answer));
    std::vector<QSize> shown;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QVariant held =
                    document()->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
                shown.push_back(held.value<QPixmap>().size());
            }
        }
    }
    EXPECT_EQ(shown, std::vector<QSize>{QSize(30, 20)});
}

// The top of a page laid out anew is drawn ahead of the box's asking, and
// a screen asked there is that one only while nothing has changed since: a
// selection, another width or the rest of the page laid out in between is
// drawn as it is then. Each screen is checked against one drawn by a
// renderer that never draws ahead.
TEST_F(PageRendererPage, AScreenDrawnAheadIsTheScreenAskedFor) {
    std::string page = "<html><body>";
    for (int i = 0; i < 2000; ++i) {
        page += "<p>Paragraph " + std::to_string(i) + " with <a href=\"p.html\">a link</a> and words.</p>";
    }
    page += "</body></html>";
    const struct {
        const char* what;
        std::function<void(page::PageRenderer&)> between;
        int slot;
    } cases[] = {
        {"nothing", [](page::PageRenderer&) {}, page::kNoSlot},
        {"nothing, into a slot", [](page::PageRenderer&) {}, 0},
        {"a selection",
         [](page::PageRenderer& r) {
             (void)r.select(page::Select{page::Select::How::all, 0, 0});
         },
         page::kNoSlot},
        {"another width",
         [](page::PageRenderer& r) {
             (void)r.resize(page::Resize{500, kBoxHeight});
         },
         page::kNoSlot},
        {"the rest laid out", [](page::PageRenderer& r) { (void)r.finish(page::FinishLayout{}); },
         page::kNoSlot},
    };
    std::vector<unsigned char> shared(static_cast<std::size_t>(page::kScreenSlots) * page::kScreenSlotBytes);
    for (const auto& c : cases) {
        const auto drawn = [&](bool ahead) {
            page::PageRenderer renderer;
            renderer.set_screen_memory(shared.data(), shared.size());
            page::ViewSettings view;
            view.width = kBoxWidth;
            view.height = kBoxHeight;
            (void)renderer.open(page::OpenPage{kPageAddress, std::make_shared<const std::string>(page),
                                               page::PageKind::html, view, false});
            if (ahead) {
                renderer.draw_ahead();
            }
            c.between(renderer);
            page::Answer answer = renderer.draw(page::DrawScreen{0, 0, c.slot});
            auto* screen = std::get_if<page::Screen>(&answer);
            if (screen == nullptr) {
                return std::make_pair(std::string(), std::size_t{0});
            }
            const std::string pixels =
                c.slot == page::kNoSlot
                    ? screen->pixels
                    : std::string(reinterpret_cast<const char*>(shared.data()),
                                  static_cast<std::size_t>(screen->width) * screen->height * 4);
            return std::make_pair(pixels, screen->links.size());
        };
        const auto straight = drawn(false);
        const auto ahead = drawn(true);
        ASSERT_FALSE(straight.first.empty()) << c.what;
        EXPECT_TRUE(ahead.first == straight.first) << c.what;
        EXPECT_EQ(ahead.second, straight.second) << c.what;
        EXPECT_GT(straight.second, 0u) << c.what;
    }
}

// A page laid out anew, and the preview shown while its sheet comes, bring
// their top drawn in the slot the request named: the same pixels and links
// as that screen asked for. Where no slot was named, no memory is shared,
// or a picture lays a page shown already out again, none comes.
TEST_F(PageRendererPage, APageLaidOutAnewBringsItsTopInTheSlotNamed) {
    const std::string plain = "<html><body><h1>Top</h1><p>Words and <a href=\"n.html\">a link</a>.</p>"
                              "<p><img src=\"late.png\"></p></body></html>";
    const std::string with_sheet = long_page_with_sheet("<p>The end</p>");
    std::vector<unsigned char> shared(static_cast<std::size_t>(page::kScreenSlots) * page::kScreenSlotBytes);
    const auto slot_pixels = [&shared](const page::Screen& screen) {
        return std::string(reinterpret_cast<const char*>(shared.data()) +
                               screen.slot * page::kScreenSlotBytes,
                           static_cast<std::size_t>(screen.width) * screen.height * 4);
    };
    page::ViewSettings view;
    view.width = kBoxWidth;
    view.height = kBoxHeight;
    const auto opened = [&](page::PageRenderer& renderer, const std::string& markup, int slot) {
        page::OpenPage open{kPageAddress, std::make_shared<const std::string>(markup), page::PageKind::html,
                            view, false};
        open.top_slot = slot;
        return renderer.open(open);
    };
    // The top as the box would ask for it, drawn in slot 7.
    const auto asked = [&](page::PageRenderer& renderer) {
        const page::Answer drawn = renderer.draw(page::DrawScreen{0, 0, 7});
        const auto& screen = std::get<page::Screen>(drawn);
        return std::make_pair(slot_pixels(screen), screen.links.size());
    };
    const auto top_of = [](const page::Answer& answer) {
        if (const auto* laid = std::get_if<page::Laid>(&answer)) {
            return laid->top;
        }
        return std::get<page::Wants>(answer).top;
    };
    const auto expect_top = [&](page::PageRenderer& renderer, const page::Answer& answer, int slot,
                                const char* what) {
        const std::optional<page::Screen> top = top_of(answer);
        ASSERT_TRUE(top) << what;
        EXPECT_EQ(top->slot, slot) << what;
        EXPECT_EQ(top->top, 0) << what;
        EXPECT_EQ(top->width, kBoxWidth) << what;
        EXPECT_EQ(top->height, kBoxHeight) << what;
        const std::string pixels = slot_pixels(*top);
        const auto expected = asked(renderer);
        EXPECT_TRUE(pixels == expected.first) << what;
        EXPECT_EQ(top->links.size(), expected.second) << what;
    };

    page::PageRenderer renderer;
    renderer.set_screen_memory(shared.data(), shared.size());
    page::Answer answer = opened(renderer, plain, 3);
    const auto* wants = std::get_if<page::Wants>(&answer);
    ASSERT_NE(wants, nullptr);
    EXPECT_FALSE(wants->top); // a picture only: nothing is shown yet
    page::Resources none;
    none.top_slot = 4;
    answer = renderer.add(none);
    ASSERT_TRUE(std::holds_alternative<page::Laid>(answer));
    expect_top(renderer, answer, 4, "a page laid out");
    EXPECT_GT(top_of(answer)->links.size(), 0u);
    // The picture after the page showed lays it out again: the box asks.
    page::Resources picture;
    picture.pictures.emplace_back(0, test_support::png_of(QImage(8, 8, QImage::Format_RGB32)));
    picture.top_slot = 5;
    answer = renderer.add(picture);
    ASSERT_TRUE(std::holds_alternative<page::Laid>(answer));
    EXPECT_FALSE(top_of(answer)) << "a page laid out again";

    answer = opened(renderer, with_sheet, 2);
    ASSERT_TRUE(std::holds_alternative<page::Wants>(answer));
    expect_top(renderer, answer, 2, "a preview");
    page::Resources sheet;
    sheet.sheets.emplace_back(address_of("s.css"), "p { color: #00ff00 }");
    sheet.top_slot = 6;
    answer = renderer.add(sheet);
    ASSERT_TRUE(std::holds_alternative<page::Laid>(answer));
    expect_top(renderer, answer, 6, "a page after its sheet");

    EXPECT_FALSE(top_of(opened(renderer, with_sheet, page::kNoSlot))) << "no slot named";
    page::PageRenderer unshared;
    EXPECT_FALSE(top_of(opened(unshared, with_sheet, 2))) << "no memory shared";
}

// The room the top is drawn ahead in is kept from page to page: a page at
// another size, larger or smaller, is drawn ahead whole and as it is, into
// a slot or into the answer.
TEST_F(PageRendererPage, TheTopDrawnAheadOfAPageAtAnotherSizeIsThatPagesOwn) {
    const std::string first = "<html><body><h1>First</h1><p>" + std::string(400, 'x') + "</p></body></html>";
    const std::string second =
        "<html><body><p>Second <a href=\"s.html\">link</a></p><pre>row\nrow</pre></body></html>";
    const struct {
        const char* what;
        int first_width, first_height, second_width, second_height, slot;
    } cases[] = {
        {"a smaller page after", 700, 500, 300, 200, page::kNoSlot},
        {"a larger page after", 300, 200, 700, 500, page::kNoSlot},
        {"a larger page after, into a slot", 300, 200, 700, 500, 1},
    };
    std::vector<unsigned char> shared(static_cast<std::size_t>(page::kScreenSlots) * page::kScreenSlotBytes);
    const auto open = [](page::PageRenderer& renderer, const std::string& markup, int width, int height) {
        page::ViewSettings view;
        view.width = width;
        view.height = height;
        (void)renderer.open(page::OpenPage{kPageAddress, std::make_shared<const std::string>(markup),
                                           page::PageKind::html, view, false});
    };
    const auto pixels_of = [&](const page::Answer& answer, int slot) {
        const auto* screen = std::get_if<page::Screen>(&answer);
        if (screen == nullptr) {
            return std::string();
        }
        const std::size_t bytes = static_cast<std::size_t>(screen->width) * screen->height * 4;
        return slot == page::kNoSlot
                   ? screen->pixels
                   : std::string(reinterpret_cast<const char*>(shared.data()) + slot * page::kScreenSlotBytes,
                                 bytes);
    };
    for (const auto& c : cases) {
        page::PageRenderer straight;
        straight.set_screen_memory(shared.data(), shared.size());
        open(straight, second, c.second_width, c.second_height);
        const std::string expected = pixels_of(straight.draw(page::DrawScreen{0, 0, c.slot}), c.slot);
        ASSERT_FALSE(expected.empty()) << c.what;

        page::PageRenderer renderer;
        renderer.set_screen_memory(shared.data(), shared.size());
        open(renderer, first, c.first_width, c.first_height);
        renderer.draw_ahead();
        (void)renderer.draw(page::DrawScreen{0, 0, c.slot});
        renderer.drop();
        open(renderer, second, c.second_width, c.second_height);
        renderer.draw_ahead();
        std::fill(shared.begin(), shared.end(), 0);
        EXPECT_TRUE(pixels_of(renderer.draw(page::DrawScreen{0, 0, c.slot}), c.slot) == expected) << c.what;
    }
}

// The second try shows a page's text only: its character references read
// as a page shows them, numbers and the names the writer's parser knows,
// and what shows nothing (a byte-order mark, a word joiner, a control)
// left out; a zero-width space stays, showing nothing.
TEST_F(PageRendererPage, TheTextOnlyViewReadsCharacterReferences) {
    const struct {
        const char* what;
        std::string markup;
        std::u16string shown;
    } cases[] = {
        {"a byte-order mark", "a&#65279;b", u"ab"},
        {"a zero-width space", "a&#8203;b", u"a\u200Bb"},
        {"hexadecimal", "&#x41;&#X42;&#x000043;", u"ABC"},
        {"a word joiner and a control", "a&#x2060;b&#7;c", u"abc"},
        {"named", "&eacute;&amp;&lt;&copy;&hellip;&apos;", u"\u00E9&<\u00A9\u2026'"},
        {"no character", "&#0;&#xD800;&#1114112;", u"\uFFFD\uFFFD\uFFFD"},
        {"no reference", "&nosuch; &#xZZ; AT&T; a & b", u"&nosuch; &#xZZ; AT&T; a & b"},
    };
    for (const auto& c : cases) {
        page::ViewSettings view;
        view.width = kBoxWidth;
        view.height = kBoxHeight;
        const page::Answer answer = m_renderer.open(
            page::OpenPage{kPageAddress, std::make_shared<const std::string>("<p>" + c.markup + "</p>"),
                           page::PageKind::html, view, true});
        const auto* laid = std::get_if<page::Laid>(&answer);
        ASSERT_NE(laid, nullptr) << c.what;
        EXPECT_EQ(QString::fromUtf8(laid->text).trimmed().toStdString(),
                  QString::fromStdU16String(c.shown).toStdString())
            << c.what;
    }
}

// Each line of preformatted text is a paragraph the toolkit lays out: a
// block the page's budget cuts ends at the cut, its lines kept, rather
// than running on as one line hundreds of thousands of pixels wide.
TEST_F(PageRendererPage, APreformattedBlockCutByTheBudgetEndsAtTheCut) {
    std::string page = "<html><body><p>";
    for (int i = 0; i < 60'000; ++i) {
        page += "<b>w</b> ";
    }
    page += "</p><pre>";
    for (int i = 0; i < 20'000; ++i) {
        page += "line " + std::to_string(i) + "\n";
    }
    page += "</pre><p>after</p></body></html>";
    ASSERT_TRUE(open(page));
    EXPECT_TRUE(m_laid.cut);
    EXPECT_LE(m_laid.content_width, kBoxWidth);
    const QString shown = QString::fromUtf8(m_laid.text);
    const qsizetype first = shown.indexOf(u"line 0");
    ASSERT_GE(first, 0);
    const QStringList lines = shown.mid(first).split(u'\n');
    EXPECT_GT(lines.size(), 500) << "the lines before the cut are shown";
    for (const QString& line : lines) {
        EXPECT_LT(line.size(), 80) << line.left(80).toStdString();
    }
    EXPECT_EQ(shown.indexOf(u"after"), -1);
}

// A table copied from the page keeps its shape: a tab between the cells of
// a row (a row shorter than the table's grid has its empty cells too), a
// line for each row, and a cell's own paragraphs on lines.
TEST_F(PageRendererPage, ACopiedTableKeepsItsCellsAndRows) {
    const struct {
        const char* what;
        std::string body;
        std::string copied;
    } cases[] = {
        {"a table between paragraphs",
         "<p>before</p><table><tr><th>Item</th><th>Price</th></tr><tr><td>Sword</td><td>12</td></tr></table>"
         "<p>after</p>",
         "before\nItem\tPrice\nSword\t12\nafter"},
        {"a cell of two paragraphs and an empty one",
         "<table><tr><td><p>one</p><p>two</p></td><td></td><td>three</td></tr></table>",
         "one\ntwo\t\tthree\n"},
        {"a table in a cell",
         "<table><tr><td>a</td><td><table><tr><td>b</td><td>c</td></tr></table></td></tr><tr><td>d</td></tr>"
         "</table>",
         "a\t\nb\tc\nd\t\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(open("<html><body>" + c.body + "</body></html>"));
        const page::Answer answer = m_renderer.select(page::Select{page::Select::How::all, 0, 0});
        const auto* selected = std::get_if<page::Selected>(&answer);
        ASSERT_NE(selected, nullptr) << c.what;
        EXPECT_EQ(selected->text, c.copied) << c.what;
    }
}

// An ordinary page: tables a few levels deep, a list, a style block and a
// style sheet, links, anchors and a picture within the box.
TEST_F(PageRendererPage, AnOrdinaryPageShowsAsItAlwaysDid) {
    m_files[address_of("logo.png")] = test_support::ordinary_logo();
    m_files[address_of("site.css")] = test_support::kOrdinarySheet;
    ASSERT_TRUE(open(test_support::ordinary_page()));
    EXPECT_EQ(m_asked, (std::vector<std::string>{address_of("site.css"), address_of("logo.png")}));

    // The same page laid out by Qt straight from the source, less what it
    // would fetch.
    QTextDocument straight;
    straight.setBaseUrl(QUrl(QString::fromStdString(address_of("straight.html"))));
    straight.setHtml(platform::to_qstring(test_support::ordinary_page(false)));
    const QTextDocument* shown = document();
    EXPECT_EQ(shown->toPlainText(), straight.toPlainText() + QChar(0xFFFC));
    EXPECT_EQ(m_laid.text, (straight.toPlainText() + QChar(0xFFFC)).toUtf8().toStdString());
    EXPECT_FALSE(m_laid.cut);
    ASSERT_EQ(m_laid.anchors.size(), 1u);
    EXPECT_EQ(m_laid.anchors[0].name, "top");
    Tables expected;
    count_tables(straight.rootFrame(), 0, expected);
    const Tables got = tables();
    EXPECT_EQ(got.count, 3);
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(got.deepest, expected.deepest);
    EXPECT_EQ(got.cells, expected.cells);

    const std::vector<Picture> held = pictures();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].laid_out, QSizeF(64, 48));
    ASSERT_EQ(held[0].held.size(), QSize(64, 48));
    EXPECT_EQ(held[0].held.pixel(5, 5), qRgb(10, 120, 200));

    // The style block, the style sheet and the attributes apply.
    const auto colour_of = [shown](const QString& word) {
        const QTextCursor at = shown->find(word);
        return at.isNull() ? QColor() : at.charFormat().foreground().color();
    };
    EXPECT_EQ(colour_of(platform::to_qstring("帮助")), QColor(0, 0, 255));
    EXPECT_EQ(colour_of(platform::to_qstring("注意")), QColor(0, 255, 0));
    EXPECT_EQ(colour_of(platform::to_qstring("红字")), QColor(255, 0, 0));
    EXPECT_EQ(colour_of(platform::to_qstring("蓝字")), QColor(Qt::blue));
}

} // namespace
