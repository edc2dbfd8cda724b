/*
 * Reads RTF into Qt text documents and compares the text, the character formats and the paragraph
 * formats with what is expected. The early tests read each source from scratch and check it
 * against values written out by hand. The later ones drive a loader that stays with its document
 * from load to load, and their measure is a fresh read of the same source: both documents are
 * turned into text by one helper and must come out equal. What such a loader shows may depend on
 * what it loaded before, so the order of the loads is part of those tests.
 */
#include "core/globals.h"
#include "core/message_log.h"
#include "platform/codepage.h"
#include "platform/rich_text_edit.h"
#include "platform/rtf_reader.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Expected texts are written as UTF-8 (u8 literals); inputs stay GBK.
QString utf8(const char8_t* text) {
    return QString::fromUtf8(text);
}

// Decodes through UTF-8, so an expected text can be built from the same GBK bytes that go into the
// RTF.
QString from_gbk(std::string_view gbk) {
    return QString::fromStdString(platform::gbk_to_utf8(gbk));
}

struct Run {
    QString text;
    QTextCharFormat format;
};

// Uses a new document for each call, so no case in a table can be affected by the one before it.
QString plain_text(std::string_view rtf) {
    QTextDocument document;
    platform::load_rtf_into_document(rtf, document);
    return document.toPlainText();
}

// Walks the paragraphs and, inside each, its fragments. An empty paragraph has no fragments and
// leaves no trace here; blocks_of still counts it.
std::vector<Run> runs_of(const QTextDocument& document) {
    std::vector<Run> runs;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            runs.push_back({it.fragment().text(), it.fragment().charFormat()});
        }
    }
    return runs;
}

// The format of every character, so neighbours with equal formats (which
// the document merges into one fragment) can still be checked one by one.
std::vector<QTextCharFormat> char_formats(const QTextDocument& document) {
    std::vector<QTextCharFormat> formats;
    for (const auto& run : runs_of(document)) {
        // Repeats the format once per character: a run "abc" adds three equal entries, so the
        // index into the result is the index of the character, with paragraph breaks not counted.
        formats.insert(formats.end(), static_cast<std::size_t>(run.text.size()), run.format);
    }
    return formats;
}

std::vector<QTextBlockFormat> blocks_of(const QTextDocument& document) {
    std::vector<QTextBlockFormat> blocks;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        blocks.push_back(block.blockFormat());
    }
    return blocks;
}

// Everything a box shows of a document, one line per paragraph: its block
// format, then each run of equally formatted text with that format.
std::string describe(const QTextDocument& document) {
    std::string out;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        // A paragraph without settings of its own starts its line with "[align 1 after 0.000000]",
        // 1 being the value of Qt::AlignLeft.
        const QTextBlockFormat b = block.blockFormat();
        out += "[align " + std::to_string(static_cast<int>(b.alignment())) + " after " +
               std::to_string(b.bottomMargin()) + "]";
        QString run_text;
        QTextCharFormat run_format;
        // Writes out the run gathered so far and empties it. With nothing gathered it writes
        // nothing, which covers the call before a paragraph's first text. The colour is asked for
        // as a property first, because a format without one would otherwise print as black and
        // look the same as text set to black.
        const auto end_run = [&] {
            if (!run_text.isEmpty()) {
                const QTextCharFormat& f = run_format;
                out +=
                    "{" +
                    (f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name().toStdString()
                                                                 : std::string("auto")) +
                    (f.fontWeight() == QFont::Bold ? " bold" : "") + (f.fontUnderline() ? " ul" : "") + " " +
                    std::to_string(f.fontPointSize()) + " " +
                    f.fontFamilies().toStringList().join(",").toStdString() + "}" + run_text.toStdString();
            }
            run_text.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Joins neighbouring fragments of equal format, so two documents that look alike give
            // the same text even if they are split differently inside.
            if (fragment.charFormat() != run_format) {
                // Must come before the new format is stored: the lambda prints with the format
                // held at that moment, which still belongs to the finished run.
                end_run();
                run_format = fragment.charFormat();
            }
            run_text += fragment.text();
        }
        // The last run has no change of format after it to end it, so it is written here, before
        // the line is closed.
        end_run();
        out += "\n";
    }
    return out;
}

class RtfReaderTest : public ::testing::Test {
protected:
    // The reset comes first, as it would wipe a value set before it. The scale is fixed at 100
    // percent so that the expected sizes do not depend on the machine.
    void SetUp() override {
        core::reset_globals();
        core::globals().dpi_percent = 100;
    }
    void TearDown() override { core::reset_globals(); }
    void load(std::string_view rtf) { platform::load_rtf_into_document(rtf, m_document); }

    QTextDocument m_document;
};

TEST_F(RtfReaderTest, ColourTagTextLandsInTheFormats) {
    // A tag holds until another changes the same property. <尾> brings back white, normal weight
    // and 9 points after the heading, while <字24> changes the size alone, so 大 keeps the colour of
    // <品2>. The size is in half points, as in RTF: 24 gives 12 points.
    load(core::tags_to_rtf("<黄>金币<br><头>标题<尾>正文<粗>abc<细>12<画>线</画><品2>品<字24>大",
                           core::rtf_prologue()));

    struct Expected {
        QString text;
        QColor colour;
        bool bold;
        bool underline;
        double points;
    };
    const QColor white(255, 255, 255);
    const Expected expected[] = {
        {utf8(u8"金币"), QColor(255, 255, 0), false, false, 9},
        {utf8(u8"标题"), QColor(255, 255, 0), true, false, 10.5},
        {utf8(u8"正文"), white, false, false, 9},
        {"abc", white, true, false, 9},
        {"12", white, false, false, 9},
        {utf8(u8"线"), white, false, true, 9},
        {utf8(u8"品"), QColor(0, 136, 255), false, false, 9},
        {utf8(u8"大"), QColor(0, 136, 255), false, false, 12},
    };
    const auto runs = runs_of(m_document);
    // Asserted, because the loop below reads both lists by the same index.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& run = runs[i];
        const auto& want = expected[i];
        EXPECT_EQ(run.text, want.text) << i;
        EXPECT_EQ(run.format.foreground().color(), want.colour) << i;
        EXPECT_EQ(run.format.fontWeight() == QFont::Bold, want.bold) << i;
        EXPECT_EQ(run.format.fontUnderline(), want.underline) << i;
        EXPECT_DOUBLE_EQ(run.format.fontPointSize(), want.points) << i;
        EXPECT_EQ(run.format.fontFamilies().toStringList(), QStringList{utf8(u8"宋体")}) << i;
    }
    EXPECT_EQ(m_document.toPlainText(), utf8(u8"金币\n标题正文abc12线品大"));
}

TEST_F(RtfReaderTest, ColourTableEntriesAndTheAutomaticColour) {
    // The table opens with an empty entry, so \cf1 is the red and \cf2 the blue. A colour index
    // outside the table and a \cf without a number both fall back to the automatic colour, which
    // shows as a format with no foreground set.
    load(R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue300;}\cf1 a\cf0 b\cf2 c\cf9 d\cf e})");
    // Taken per character because d and e end up with equal formats and would be a single run.
    const auto formats = char_formats(m_document);
    ASSERT_EQ(formats.size(), 5U);
    EXPECT_EQ(formats[0].foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(formats[1].hasProperty(QTextFormat::ForegroundBrush)); // entry 0 is "auto"
    EXPECT_EQ(formats[2].foreground().color(), QColor(0, 0, 255));      // 300 clamped
    EXPECT_FALSE(formats[3].hasProperty(QTextFormat::ForegroundBrush)); // no entry 9
    EXPECT_FALSE(formats[4].hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(m_document.toPlainText(), "abcde");
}

TEST_F(RtfReaderTest, ParagraphsAlignmentAndSpaceAfter) {
    // The bubble's head: centred, no space after.
    const std::string bubble_head =
        R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fmodern\fcharset134 \'cb\'ce\'cc\'e5;}})"
        R"({\colortbl \red255\green255\blue255;\red255\green255\blue0;}{\*\generator Msftedit 5.41.15.1515;})"
        R"(\viewkind4\uc1\pard\qc\fs18 )";
    load(bubble_head + R"(\cf1\b\fs18 A\cf0\b0\fs18\par B)");
    EXPECT_EQ(m_document.toPlainText(), "A\nB");
    // \qc stands once in the head, before any text, and still holds for B: alignment lasts across
    // \par until something resets it.
    for (const auto& block : blocks_of(m_document)) {
        EXPECT_EQ(block.alignment(), Qt::AlignHCenter);
    }

    load(core::tags_to_rtf("a<br>b<br>", core::rtf_prologue_spaced()));
    auto blocks = blocks_of(m_document);
    ASSERT_EQ(blocks.size(), 3U); // the closing break leaves an empty last line
    for (const auto& block : blocks) {
        // Space after is given in twips, 1440 to the inch. At 96 pixels to the inch one pixel is
        // 15 twips, so 80 becomes about 5.33.
        EXPECT_DOUBLE_EQ(block.bottomMargin(), 80 / 15.0);
    }

    // \pard stands after the first \par, so it clears centring and space for b and leaves the
    // finished paragraph a alone. \qr then sets the alignment of c without bringing the space
    // back.
    load(R"({\rtf1\qc\sa40 a\par\pard b\par\qr c})");
    blocks = blocks_of(m_document);
    ASSERT_EQ(blocks.size(), 3U);
    EXPECT_EQ(blocks[0].alignment(), Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(blocks[0].bottomMargin(), 40 / 15.0);
    EXPECT_EQ(blocks[1].alignment(), Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(blocks[1].bottomMargin(), 0);
    EXPECT_EQ(blocks[2].alignment(), Qt::AlignRight);
}

TEST_F(RtfReaderTest, GroupsRestoreTheirProperties) {
    // The inner group sets bold, underline and 20 points; its closing brace must bring back all
    // three, so c is plain again at the 10 points of \fs20. \plain goes further than \b0 and drops
    // the size as well.
    load(R"({\rtf1\fs20 a{\b\ul\fs40 b}c\b d\b0\plain e})");
    const auto runs = runs_of(m_document);
    ASSERT_EQ(runs.size(), 5U);
    EXPECT_EQ(runs[1].text, "b");
    EXPECT_TRUE(runs[1].format.fontUnderline());
    EXPECT_DOUBLE_EQ(runs[1].format.fontPointSize(), 20);
    EXPECT_EQ(runs[2].text, "c");
    EXPECT_EQ(runs[2].format.fontWeight(), QFont::Normal);
    EXPECT_FALSE(runs[2].format.fontUnderline());
    EXPECT_DOUBLE_EQ(runs[2].format.fontPointSize(), 10);
    EXPECT_EQ(runs[3].format.fontWeight(), QFont::Bold);
    EXPECT_FALSE(runs[4].format.hasProperty(QTextFormat::FontPointSize)); // \plain
}

TEST_F(RtfReaderTest, TextReadsBack) {
    struct TextCase {
        std::string rtf;
        QString text;
    };
    const TextCase cases[] = {
        {R"({\rtf1 a\\b\{c\}d})", R"(a\b{c}d)"},
        {R"({\rtf1 \'cb\'ce\'cc\'e5})", utf8(u8"宋体")},
        {R"({\rtf1 \'CB\'CE x})", utf8(u8"宋 x")},
        {"{\\rtf1 a\r\nb}", "ab"},
        {R"({\rtf1 a\tab b\line c})", "a\tb\nc"},
        {R"({\rtf1 {\*\generator Msftedit 5.41;}{\stylesheet{\s0 Normal;}}{\info{\title T}}x})", "x"},
        {R"({\rtf1 {\*\unknowndest hidden {nested} text}shown})", "shown"},
        // Destination words count only at the start of their group.
        {R"({\rtf1 a\info b\*c{\b\fonttbl d}})", "abcd"},
        {R"({\rtf1 \viewkind4\uc1\lang2052\deflangfe2052\somethingnew kept})", "kept"},
        {R"({\rtf1 \u-28051?x})", "?x"},
        {R"({\rtf1 minus-1 \b-1 x})", "minus-1 x"},
        // Tag text that went through the escaping reads back as it was written.
        {core::tags_to_rtf("{\\rtf1 evil} \\par <红>}", core::rtf_prologue()), R"({\rtf1 evil} \par })"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_text(c.rtf), c.text) << c.rtf;
    }
}

TEST_F(RtfReaderTest, GbkTrailBytesThatLookLikeSyntaxAreText) {
    struct PairCase {
        std::string character;
        std::string rtf;
        std::string after;
    };
    // The second byte of a GBK pair can have the value of a backslash or a brace, so the reader
    // has to take the pair as a whole before it looks for syntax. The first literal is split after
    // \x5C because a hex escape takes in every hex digit that follows, and the "b" would become
    // part of it. In the last case "tail" must stay hidden: a brace counted by mistake would keep
    // the document open and show it.
    const PairCase cases[] = {
        // Misread, "\x5C" + "b x" would turn bold on and lose the "b".
        {"\xB5\x5C",
         "{\\rtf1 \xB5\x5C"
         "b x}",
         "b x"},
        // Misread, "\x7D" would close the document.
        {"\xB5\x7D",
         "{\\rtf1 \xB5\x7D"
         " y}",
         " y"},
        // Misread, "\x7B" would open a group that swallows nothing but shifts the depth.
        {"\x81\x7B",
         "{\\rtf1 \x81\x7B"
         "z}tail",
         "z"},
    };
    for (const auto& c : cases) {
        load(c.rtf);
        // Makes sure the two bytes are one character; otherwise the expected text would be built
        // on a wrong reading.
        ASSERT_EQ(from_gbk(c.character).size(), 1) << c.rtf;
        EXPECT_EQ(m_document.toPlainText(), from_gbk(c.character) + QString::fromStdString(c.after)) << c.rtf;
        for (const auto& run : runs_of(m_document)) {
            EXPECT_EQ(run.format.fontWeight(), QFont::Normal) << c.rtf;
        }
    }

    // The same characters through the whole chain from colour-tag text.
    load(core::tags_to_rtf("<红>\xB5\x5C\xB5\x7B\xB5\x7D<br>", core::rtf_prologue()));
    EXPECT_EQ(m_document.toPlainText(), from_gbk("\xB5\x5C\xB5\x7B\xB5\x7D") + "\n");
}

// The second source names neither alignment nor weight, so anything centred or bold afterwards
// could only come from the first load.
TEST_F(RtfReaderTest, ContentIsReplacedOnEveryLoad) {
    load(R"({\rtf1\qc\b first})");
    load(R"({\rtf1 second})");
    EXPECT_EQ(m_document.toPlainText(), "second");
    ASSERT_EQ(blocks_of(m_document).size(), 1U);
    EXPECT_EQ(blocks_of(m_document)[0].alignment(), Qt::AlignLeft);
    EXPECT_EQ(runs_of(m_document)[0].format.fontWeight(), QFont::Normal);
}

TEST_F(RtfReaderTest, BrokenInputReadsWhatItCan) {
    struct BrokenCase {
        std::string rtf;
        QString text;
    };
    // Each row must end normally and keep the text that can still be read. An escape with too few
    // hex digits loses its backslash and quote, and the digit stays as text: \'4 gives "4".
    // Numbers too large or negative must not stop the reading, nor may a word of 5000 letters or
    // 10000 nested groups. Half a character at the end becomes "?". The last row passes its length
    // because of the zero byte in it, which is dropped from the text.
    const BrokenCase cases[] = {
        {"", ""},
        {"{", ""},
        {"}}}{{{", ""},
        {"\\", ""},
        {"{\\rtf1 abc\\", "abc"},
        {"{\\rtf1 abc\\'", "abc"},
        {"{\\rtf1 abc\\'4", "abc4"},
        {"{\\rtf1 \\'zz}", "zz"},
        {"{\\rtf1 a}b", "a"}, // the document ends with its outermost group
        {"{\\rtf1 {\\colortbl\\red", ""},
        {"{\\rtf1 {\\fonttbl{\\f0 abc", ""},
        {"{\\rtf1 \\fs99999999999999999999 x\\fs-4 y\\cf-5 z\\sa99999999 w}", "xyzw"},
        {"{\\rtf1 \\" + std::string(5000, 'a') + " x}", "x"},
        {std::string(10000, '{') + "deep" + std::string(10000, '}'), "deep"},
        {"{\\rtf1 end\xB5", "end?"},
        {std::string("{\\rtf1 a\0b}", 11), "ab"},
    };
    for (const auto& c : cases) {
        // Cut to 80 bytes so that a failure in one of the very long rows stays readable.
        EXPECT_EQ(plain_text(c.rtf), c.text) << c.rtf.substr(0, 80);
    }
}

// A log box loads the same text again and again, changed at both ends.
TEST_F(RtfReaderTest, LoadingAChangedSourceShowsWhatAFreshReadShows) {
    // This colour table has no empty first entry, so \cf0 is white, \cf1 yellow and \cf2 green.
    // The head sets colour, weight and size, and that is the state in which the text after it
    // begins.
    const std::string head = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Face;}}{\colortbl \red255\green255\blue255;)"
                             R"(\red255\green255\blue0;\red0\green255\blue0;}\pard\cf0\b0\fs18 )";
    struct LoadCase {
        const char* name;
        std::string first;
        std::string second;
    };
    // The first rows stop in the middle of something and complete it in the second source: after
    // \cf1 the next text may be "2", making it colour 12, so a word at the end cannot be taken as
    // final. The later rows drop paragraphs from the front. There the kept text can change its
    // look: in "\cf1 x\par y\par " the y is yellow, but once x is gone nothing sets the colour and
    // y must be white. In the row with the escaped par, the \par after the double backslash is
    // text and no place to cut.
    const LoadCase cases[] = {
        {"lines added", head + R"(\cf1 a\par )", head + R"(\cf1 a\par \cf2 b\par c)"},
        {"same source", head + "a\\par b", head + "a\\par b"},
        {"a word completed", head + R"(a\cf)", head + R"(a\cf2 b)"},
        {"a word's number completed", head + R"(a\cf1)", head + R"(a\cf12 b)"},
        {"a word's blank completed", head + R"(a\cf2)", head + R"(a\cf2 b)"},
        {"a negative number completed", head + R"(a\fs-)", head + R"(a\fs-4 b)"},
        {"an escape completed", head + R"(a\')", head + R"(a\'41b)"},
        {"an escape's second digit", head + R"(a\'4)", head + R"(a\'41b)"},
        {"a lone backslash completed", head + "a\\", head + "a\\{b"},
        {"a character pair completed", head + "a\xB5", head + "a\xB5\x5C" + "b"},
        {"the document closed before", head + "a}", head + "a} b"},
        {"a paragraph dropped", head + R"(\cf1 x\par \cf2 y\par )", head + R"(\cf2 y\par \cf1 z\par )"},
        {"two paragraphs dropped", head + R"(x\par y\par z\par )", head + R"(z\par w\par )"},
        {"bold left on by the dropped one", head + R"(\b x\par y\par )", head + R"(y\par z\par )"},
        {"colour left by the dropped one, set again", head + R"(\cf1 x\par \cf2 y\par )",
         head + R"(\cf2 y\par )"},
        {"colour left by the dropped one, not set again", head + R"(\cf1 x\par y\par )", head + R"(y\par )"},
        {"centred by the dropped one", head + R"(\qc x\par y\par )", head + R"(y\par )"},
        {"space after from the dropped one", head + R"(\sa80 x\par y\par )", head + R"(y\par )"},
        {"a group after the dropped one", head + R"(x\par {\b y}\par )", head + R"({\b y}\par z)"},
        {"a group inside the dropped one", head + R"({\b x\par }y\par )", head + R"(y\par )"},
        {"a table in the dropped one", head + R"(x{\colortbl;\red1\green2\blue3;}\par \cf1 y\par )",
         head + R"(\cf1 y\par )"},
        {"an escaped par is no paragraph", head + R"(x\\par y\par z\par )", head + R"(par y\par z\par )"},
        {"an empty dropped paragraph", head + R"(\par x\par )", head + R"(x\par y)"},
        {"another head", head + R"(x\par y\par )", R"({\rtf1\qc y\par z)"},
        {"something else", head + R"(x\par y\par )", head + R"(q\par y\par )"},
        {"shorter", head + R"(x\par y\par )", head},
    };
    // Whole, as a log box loads, and bounded to a few characters, as the
    // other boxes load a long text.
    for (const std::size_t most :
         {platform::kAllCharacters, std::size_t{2}, std::size_t{4}, std::size_t{6}}) {
        for (const auto& c : cases) {
            QTextDocument shown;
            platform::RtfDocumentLoader loader(shown);
            // Both loads go through one loader, so the second can build on what the first left in
            // the document.
            loader.load(c.first, most);
            loader.load(c.second, most);
            QTextDocument fresh;
            // A new loader on a new document has nothing to carry over, which makes it the
            // measure. It gets the same bound, as the bound decides what is shown.
            platform::RtfDocumentLoader(fresh).load(c.second, most);
            EXPECT_EQ(describe(shown), describe(fresh)) << c.name << ", at most " << most;
            // The first paragraph's own character format is compared separately, because describe
            // reads the formats of the text and not this one.
            EXPECT_EQ(shown.begin().charFormat(), fresh.begin().charFormat())
                << c.name << ", at most " << most;
            // The source is kept whole even where the bound cut the text shown.
            EXPECT_EQ(loader.source(), c.second) << c.name;
        }
    }
}

// A bounded load shows so many characters (paragraph and line ends count
// one) and then the mark of the cut with the size of the whole source, or
// of the text it was made from where the load names one; a text that fits
// shows whole.
TEST_F(RtfReaderTest, ABoundedLoadShowsTheStartAndMarksTheCut) {
    const auto mark = [](std::size_t bytes) { return from_gbk("……（共" + std::to_string(bytes) + "字节）"); };
    struct CutCase {
        std::string rtf;
        std::size_t most;
        QString shown;
    };
    // Seven characters with the break counted: a bound of 7 shows them all without a mark, and a
    // bound of 5 ends after "abc", the break and "d".
    const std::string paragraphs = R"({\rtf1 abc\par def})";
    const std::string tables =
        R"({\rtf1{\fonttbl{\f0 Face;}}{\colortbl;\red1\green2\blue3;}{\*\generator x;}\cf1 ab})";
    // Shows the two ways of counting. The bound counts characters, so 2 keeps 甲乙, while the mark
    // counts bytes: 7 before the text, 6 for the three GBK characters and the closing brace, 14 in
    // all.
    const std::string pairs = "{\\rtf1 甲乙丙}";
    const std::string lines = R"({\rtf1 a\line b})";
    const std::string empty_paragraphs = R"({\rtf1 \par\par\par\par})";
    const CutCase cases[] = {
        {paragraphs, 5, "abc\nd" + mark(paragraphs.size())},
        {paragraphs, 7, "abc\ndef"},
        {tables, 2, "ab"},
        {tables, 1, "a" + mark(tables.size())},
        {pairs, 2, utf8(u8"甲乙") + mark(pairs.size())},
        {lines, 1, "a" + mark(lines.size())},
        {lines, 2, "a\n" + mark(lines.size())},
        {empty_paragraphs, 2, "\n\n" + mark(empty_paragraphs.size())},
    };
    for (const auto& c : cases) {
        QTextDocument shown;
        platform::RtfDocumentLoader loader(shown);
        loader.load(c.rtf, c.most);
        EXPECT_EQ(shown.toPlainText(), c.shown) << c.rtf << ", at most " << c.most;
        // The expected answer is taken from the row itself: the load was cut exactly when the
        // expected text ends with the mark.
        EXPECT_EQ(loader.cut(), c.shown.endsWith(mark(c.rtf.size()))) << c.rtf;
        EXPECT_EQ(loader.source(), c.rtf);
    }

    // RTF made from a text of so many bytes names them, read afresh, read
    // again under another bound, or cut while text is added at its end; a
    // later load that names no size names its source's.
    QTextDocument shown;
    platform::RtfDocumentLoader loader(shown);
    // The third argument replaces the source's own size in the mark, so it reads 16000010 and not
    // the 19 bytes of the RTF.
    loader.load(paragraphs, 5, 16'000'010);
    EXPECT_EQ(shown.toPlainText(), "abc\nd" + mark(16'000'010));
    // Reads the source already held under a smaller bound. The size named at the load has to be
    // remembered, as it is not passed again.
    loader.reload(4);
    EXPECT_EQ(shown.toPlainText(), "abc\n" + mark(16'000'010));
    // Left open at the end, so the next source simply continues it. Two characters fit under the
    // bound of 5; the added ones go past it, and the mark must then name the new size, 14, and not
    // the 9 of this load.
    loader.load(R"({\rtf1 ab)", 5, 9);
    EXPECT_FALSE(loader.cut());
    loader.load(R"({\rtf1 abcdefg})", 5, 14);
    EXPECT_EQ(shown.toPlainText(), "abcde" + mark(14));
    // Without a named size the mark goes back to the source's own 16 bytes; the 14 from before
    // must not linger.
    loader.load(lines, 1);
    EXPECT_EQ(shown.toPlainText(), "a" + mark(lines.size()));
}

TEST_F(RtfReaderTest, ManyChangesInARowShowWhatAFreshReadShows) {
    // Paragraphs of random words and text; each step drops up to three
    // paragraphs after the head and adds a few at the end.
    const std::string head =
        R"({\rtf1\ansi{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\pard\fs18 )";
    // The pieces mix text with words whose effect lasts beyond their paragraph, such as \b, \cf1
    // and \qc, so dropping a paragraph often changes the look of those that stay. Escaped braces,
    // a closed group and a character whose second byte is a backslash test the finding of
    // paragraph ends.
    const char* const pieces[] = {"a",       "\xB5\x5C", "\\b ",      "\\b0 ",   "\\cf1 ",
                                  "\\cf2 ",  "\\ul ",    "\\ulnone ", "\\fs24 ", "\\qc ",
                                  "\\pard ", "\\{",      "{\\b g}",   "\\sa80 "};
    // The fixed seed gives the same sequence on every run, so the step number in a failure is
    // enough to find it again.
    std::mt19937 random(17);
    std::vector<std::string> paragraphs;
    QTextDocument shown;
    platform::RtfDocumentLoader loader(shown);
    for (int step = 0; step < 300; ++step) {
        // About one step in four draws a number from 0 to 3, held to the number of paragraphs
        // there are, so that the erase below stays inside the list.
        const std::size_t drop =
            std::min<std::size_t>(random() % 4 == 0 ? random() % 4 : 0, paragraphs.size());
        paragraphs.erase(paragraphs.begin(), paragraphs.begin() + static_cast<std::ptrdiff_t>(drop));
        for (unsigned added = random() % 3; added > 0; --added) {
            std::string paragraph;
            for (unsigned n = random() % 5; n > 0; --n) {
                paragraph += pieces[random() % std::size(pieces)];
            }
            paragraphs.push_back(paragraph + "\\par ");
        }
        // Built anew from the head and the paragraphs that are left. The outer group is never
        // closed, so the next step can add text at the end.
        std::string source = head;
        for (const auto& paragraph : paragraphs) {
            source += paragraph;
        }
        // The loader carries its state through all 300 steps, while the document it is compared
        // with is loaded by the plain function each time.
        loader.load(source);
        load(source);
        // Asserted, since every later step builds on this one and would repeat the same
        // difference.
        ASSERT_EQ(describe(shown), describe(m_document)) << "step " << step << ": " << source;
    }
}

TEST_F(RtfReaderTest, BoxDoesNotCarryOnChangesMadeByOtherHands) {
    platform::RichTextEdit box;
    box.set_rtf("{\\rtf1 x\\par y\\par ");
    // Changes the document without the box being told: the cursor starts at the beginning, so the
    // first paragraph becomes "zx" and is centred.
    QTextCursor cursor(box.document());
    cursor.insertText("z");
    cursor.mergeBlockFormat([] {
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        return centred;
    }());
    // By its source alone this is the old text with "w" added. If the box just added the "w", the
    // "z" and the centring would remain, so it has to notice the outside change and read
    // everything again.
    box.set_rtf("{\\rtf1 x\\par y\\par w");
    load("{\\rtf1 x\\par y\\par w");
    EXPECT_EQ(describe(*box.document()), describe(m_document));
    EXPECT_EQ(box.rtf_source(), "{\\rtf1 x\\par y\\par w");
}

} // namespace
