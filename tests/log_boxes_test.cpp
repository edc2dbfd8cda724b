// The message log's box and the chat box follow their texts line by line:
// after every line, what a box shows (text, colours, weight, size,
// underline, paragraphs) is what a fresh render of the whole text shows.
#include "core/chat_poll.h"
#include "core/message_log.h"
#include "platform/rtf_reader.h"
#include "tests/support/main_window_fixture.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// One line per paragraph: its block format, then each run of equally
// formatted text with that format.
std::string describe(const QTextDocument& document) {
    std::string out;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        out += "[" + std::to_string(static_cast<int>(block.blockFormat().alignment())) + " " +
               std::to_string(block.blockFormat().bottomMargin()) + "]";
        QTextCharFormat run_format;
        QString run_text;
        const auto end_run = [&] {
            if (!run_text.isEmpty()) {
                const QTextCharFormat& f = run_format;
                out += "{" + f.foreground().color().name().toStdString() +
                       (f.fontWeight() == QFont::Bold ? " bold" : "") + (f.fontUnderline() ? " ul" : "") +
                       " " + std::to_string(f.fontPointSize()) + "}" + run_text.toStdString();
            }
            run_text.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat() != run_format) {
                end_run();
                run_format = it.fragment().charFormat();
            }
            run_text += it.fragment().text();
        }
        end_run();
        out += "\n";
    }
    return out;
}

class LogBoxes : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        core::reset_chat_poll_state();
    }
    void TearDown() override {
        core::reset_chat_poll_state();
        MainWindowFixture::TearDown();
    }

    // The box against a fresh render of `text`.
    void expect_shows(const char* box_name, const std::string& text, const std::string& where) {
        const auto* box = qobject_cast<QTextEdit*>(m_window.rich_text_box(box_name).widget());
        ASSERT_NE(box, nullptr);
        QTextDocument fresh;
        platform::load_rtf_into_document(core::tags_to_rtf(text, core::rtf_prologue()), fresh);
        ASSERT_EQ(box->toPlainText(), fresh.toPlainText()) << where;
        ASSERT_EQ(describe(*box->document()), describe(fresh)) << where;
    }
};

TEST_F(LogBoxes, AfterEveryLineAcrossTheCapTheBoxesShowAFreshRenderOfTheirText) {
    struct LineCase {
        const char* name;
        std::function<std::string(int)> line;
    };
    const LineCase cases[] = {
        {"plain lines of many lengths",
         [](int i) {
             return "第" + std::to_string(i) + "行" +
                    std::string(static_cast<std::size_t>(i * 37 % 300), 'x');
         }},
        {"colours left open at the end",
         [](int i) { return "<黄>金币<绿>+" + std::to_string(i) + (i % 3 == 0 ? "<品4>" : ""); }},
        {"bold, sizes and underline left on now and then",
         [](int i) {
             const char* const tails[] = {"<粗>",  "<细>", "<字24>", "<字18>", "<画>",
                                          "</画>", "",     "<头>",   "<尾>"};
             return "属性" + std::string(40, 'b') + tails[i % 9] + std::to_string(i);
         }},
        {"titles and breaks inside lines",
         [](int i) { return "<头>标题" + std::to_string(i) + "<尾>正文<br>第二段<br><红>第三段"; }},
        {"rich-text syntax and over-long lines",
         [](int i) {
             return i % 60 == 5 ? std::string(5200, 'z') : "{\\par}\\cf1 <蓝>" + std::to_string(i) + "\\";
         }},
        {"character pairs whose second byte looks like syntax",
         [](int i) { return "\xB5\x5C\xB5\x7B\xB5\x7D<画>" + std::to_string(i) + "</画>\xB5"; }},
    };
    for (const auto& c : cases) {
        // Empty texts, and a window that binds its log box anew.
        m_window.destroy();
        core::reset_message_log();
        core::reset_chat_poll_state();
        open_main_window();
        for (int i = 0; i < 200; ++i) {
            const std::string where = std::string(c.name) + ", line " + std::to_string(i);
            core::log_message(c.line(i), i % 13);
            core::append_chat_line(c.line(i), i % 2 == 0 ? 0 : 1700000000 + i * 61);
            if (i % 5 != 4) {
                continue; // a wrong paragraph stays wrong: looking now and then finds it
            }
            expect_shows("超级编辑框_全部", core::message_log_text(), where);
            expect_shows("超级编辑框_聊天", core::chat_poll_state().chat_text, where);
            if (HasFatalFailure()) {
                return;
            }
        }
        EXPECT_GT(core::message_log_text().size(), 4000U) << c.name;
    }
}

// Lines of 64 KB among short ones make old lines go several at once; the
// boxes still show a fresh render of their texts, which stay bounded.
TEST_F(LogBoxes, WhenSeveralOldLinesGoAtOnceTheBoxesShowAFreshRenderOfTheirText) {
    constexpr std::size_t kBound = 5000 + 65536 + 100;
    core::reset_message_log();
    open_main_window();
    for (int i = 0; i < 90; ++i) {
        const bool long_line = i >= 60 && i % 6 != 5;
        const std::string line = long_line ? "<黄>" + std::string(65530 - i, static_cast<char>('A' + i % 26))
                                           : "<头>第" + std::to_string(i) + "行<尾><画>" + std::to_string(i);
        core::log_message(line, i % 13);
        core::append_chat_line(line, i % 2 == 0 ? 0 : 1700000000 + i * 61);
        if (i < 58) {
            continue;
        }
        const std::string where = "line " + std::to_string(i);
        EXPECT_LE(core::message_log_text().size(), kBound) << where;
        EXPECT_LE(core::chat_poll_state().chat_text.size(), kBound) << where;
        expect_shows("超级编辑框_全部", core::message_log_text(), where);
        expect_shows("超级编辑框_聊天", core::chat_poll_state().chat_text, where);
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
