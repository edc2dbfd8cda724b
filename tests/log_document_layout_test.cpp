// A box with the log layout against a box with the toolkit's own layout,
// both fed the same rich text: the same size, places, hits and pixels,
// after a fresh read and line by line across the log's cap.
#include "core/globals.h"
#include "core/message_log.h"
#include "platform/log_document_layout.h"
#include "platform/rich_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string describe(const QRectF& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

class LogLayout : public ::testing::Test {
protected:
    void SetUp() override {
        m_dpi = core::globals().dpi_percent;
        core::globals().dpi_percent = 100;
        for (auto* box : {&m_toolkit, &m_log}) {
            *box = std::make_unique<platform::RichTextEdit>();
            (*box)->resize(320, 180);
            // Neither box may take the focus: a focused box paints its text
            // cursor, and which window the platform activates depends on
            // what ran before in the same process.
            (*box)->setFocusPolicy(Qt::NoFocus);
            (*box)->show();
        }
        m_log->use_log_layout();
        QCoreApplication::processEvents();
    }
    void TearDown() override { core::globals().dpi_percent = m_dpi; }

    void set_both(const std::string& rtf) {
        m_toolkit->set_rtf(rtf);
        m_log->set_rtf(rtf);
        // The toolkit lays a large change out in steps between events, and
        // in the program events come between lines: let it finish, or the
        // next line lands on a half-done layout no window ever shows.
        m_toolkit->document()->pageCount();
    }

    // Sizes and paragraph places; `fully` also compares hits and the
    // pictures at the top, at the end and with a selection across paragraphs.
    void expect_same(const std::string& where, bool fully) {
        ASSERT_NE(qobject_cast<platform::LogDocumentLayout*>(m_log->document()->documentLayout()), nullptr);
        // The toolkit lays a large document out in steps between events
        // (after a resize, say): compare what both show once settled.
        m_toolkit->document()->pageCount();
        QCoreApplication::processEvents();
        const QAbstractTextDocumentLayout& expected = *m_toolkit->document()->documentLayout();
        const QAbstractTextDocumentLayout& actual = *m_log->document()->documentLayout();
        ASSERT_EQ(m_toolkit->toPlainText(), m_log->toPlainText()) << where;
        QTextBlock a = m_toolkit->document()->begin();
        QTextBlock b = m_log->document()->begin();
        for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
            ASSERT_EQ(expected.blockBoundingRect(a), actual.blockBoundingRect(b))
                << where << ", paragraph " << a.blockNumber() << " "
                << describe(expected.blockBoundingRect(a)) << " against "
                << describe(actual.blockBoundingRect(b));
        }
        ASSERT_EQ(expected.documentSize(), actual.documentSize()) << where;
        ASSERT_EQ(m_toolkit->verticalScrollBar()->maximum(), m_log->verticalScrollBar()->maximum()) << where;
        if (!fully) {
            return;
        }
        const QSizeF size = expected.documentSize();
        for (qreal y = -4; y < size.height() + 6; y += 2.5) {
            for (const qreal x :
                 {-3.0, 0.0, 2.0, 4.5, 17.0, 60.0, 151.3, 280.0, size.width() - 2, size.width() + 9}) {
                for (const auto accuracy : {Qt::ExactHit, Qt::FuzzyHit}) {
                    ASSERT_EQ(expected.hitTest({x, y}, accuracy), actual.hitTest({x, y}, accuracy))
                        << where << " at " << x << "," << y
                        << (accuracy == Qt::ExactHit ? " exact" : " fuzzy");
                }
            }
        }
        for (auto* box : {m_toolkit.get(), m_log.get()}) {
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        }
        ASSERT_EQ(m_toolkit->grab().toImage(), m_log->grab().toImage()) << where << ", at the end";
        for (auto* box : {m_toolkit.get(), m_log.get()}) {
            box->verticalScrollBar()->setValue(0);
            QTextCursor cursor(box->document());
            cursor.setPosition(std::min(3, box->document()->characterCount() - 1));
            cursor.setPosition(box->document()->characterCount() / 2, QTextCursor::KeepAnchor);
            box->setTextCursor(cursor);
        }
        ASSERT_EQ(m_toolkit->grab().toImage(), m_log->grab().toImage()) << where << ", at the top, selected";
        for (auto* box : {m_toolkit.get(), m_log.get()}) {
            box->setTextCursor(QTextCursor(box->document()));
        }
    }

    std::unique_ptr<platform::RichTextEdit> m_toolkit;
    std::unique_ptr<platform::RichTextEdit> m_log;
    int m_dpi = 100;
};

TEST_F(LogLayout, AFreshReadLaysOutAsTheToolkitDoes) {
    const std::string spaced = std::string(core::rtf_prologue_spaced());
    struct Case {
        const char* name;
        std::string rtf;
    };
    const Case cases[] = {
        {"coloured lines of every tag",
         core::tags_to_rtf(
             "<蓝>「信息」<白>获得<黄>金币<绿>+12<br><头>标题<尾>正文<br><粗>粗体<细><画>下划线</画><br>"
             "<字24>大字<字18>小字<品5>传说<br><br>最后",
             core::rtf_prologue())},
        {"lines that wrap, a word longer than the box, a tall character at a line's end",
         core::tags_to_rtf(
             std::string(120, 'w') + " 短 " + std::string(400, 'x') + "<br>" +
                 "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六<字24>高",
             core::rtf_prologue())},
        {"space after paragraphs and every alignment",
         spaced +
             R"(\fs18 left\par\qc centred line\par\qr right\par\qj justified words that run over the width )"
             R"(of the box so the line wraps\par\pard\sa200 more space\par last})"},
        {"an empty document", core::tags_to_rtf("", core::rtf_prologue())},
    };
    for (const auto& c : cases) {
        set_both(c.rtf);
        QCoreApplication::processEvents();
        expect_same(c.name, true);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(LogLayout, ParagraphMarginsAndIndentsSetThroughTheBoxLayOutTheSame) {
    set_both(core::tags_to_rtf(std::string("第一段") + std::string(90, 'a') + "<br>第二段" +
                                   std::string(90, 'b') + "<br>第三段",
                               core::rtf_prologue()));
    for (auto* box : {m_toolkit.get(), m_log.get()}) {
        QTextCursor cursor(box->document());
        cursor.movePosition(QTextCursor::NextBlock);
        QTextBlockFormat format;
        format.setLeftMargin(24);
        format.setRightMargin(30);
        format.setTextIndent(-12);
        format.setTopMargin(7);
        format.setBottomMargin(11);
        cursor.mergeBlockFormat(format);
    }
    QCoreApplication::processEvents();
    expect_same("margins on the second paragraph", true);
}

TEST_F(LogLayout, LineByLineAcrossTheCapAndAfterAResizeItStaysTheToolkitsLayout) {
    struct Case {
        const char* name;
        int dpi;
        std::function<std::string(int)> line;
    };
    const Case cases[] = {
        {"fight lines", 100,
         [](int i) {
             return "<红>沙漠蜥蜴<白>对你造成了<红>" + std::to_string(i * 7) + "<白>点伤害，你还剩<绿>" +
                    std::to_string(1880 - i) + "<白>点生命";
         }},
        {"long, broken and sized lines at 150 %", 150,
         [](int i) {
             return (i % 7 == 0 ? "<头>第" + std::to_string(i) + "回合<尾>" : std::string()) +
                    std::string(static_cast<std::size_t>(i * 53 % 260), 'q') +
                    (i % 4 == 0 ? "<br>续行" : "") + (i % 5 == 0 ? "<字24>" : "<字18>") + "尾";
         }},
    };
    for (const auto& c : cases) {
        core::globals().dpi_percent = c.dpi;
        std::string log;
        core::LogRichText rich_text;
        set_both(rich_text.render(log));
        for (int i = 0; i < 160; ++i) {
            core::append_capped_line(log, c.line(i) + "<br>");
            set_both(rich_text.render(log));
            if (i == 100) {
                m_toolkit->resize(260, 150);
                m_log->resize(260, 150);
                // As between lines in the program: the toolkit finishes its
                // layout in steps between events before the next line comes.
                m_toolkit->document()->pageCount();
                QCoreApplication::processEvents();
            }
            if (i % 3 == 0 || i > 150) {
                expect_same(std::string(c.name) + ", line " + std::to_string(i), i % 30 == 0 || i == 159);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
        EXPECT_GT(log.size(), 4000U) << c.name;
    }
}

} // namespace
