// One line into the visible log box (and the chat box) of the main window
// while the log stands at its 5000-byte cap, so every line also drops the
// oldest one; next to it, in the same iterations, the reference: inserting
// one line of the same look at the end of a box of the same size and
// content. The "ratio" counter is line time over reference time;
// "ratio_own_layout" is the same against the insert into a box that has the
// log boxes' own layout.
//
// BM_LogLineAtLogSize appends lines to logs of several sizes: the time of
// a line should not depend on how much the log already holds.
#include "bench/bench_main.h"
#include "core/chat_poll.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "platform/files.h"
#include "platform/rich_text_edit.h"
#include "platform/rtf_reader.h"
#include "platform/window.h"
#include "shell/chat_view.h"
#include "shell/main_window.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLogBox = "超级编辑框_全部";
constexpr const char* kChatBox = "超级编辑框_聊天";

// Lines the way a fight replay writes them: a channel, a few colours.
std::string game_line(int i) {
    static const char* const kTexts[] = {
        "<白>你对<红>沙漠蜥蜴<白>造成了<黄>128<白>点伤害",
        "<绿>获得经验<黄>2400<白>点",
        "<红>沙漠蜥蜴<白>对你造成了<红>36<白>点伤害，你还剩<绿>1880<白>点生命",
        "获得<品3>青铜战甲<白>一件",
        "<头>第3回合<尾>双方交战",
    };
    return std::string(kTexts[i % 5]) + "(" + std::to_string(i) + ")";
}

QTextEdit* box_widget(const char* name) {
    return qobject_cast<QTextEdit*>(platform::find_window(shell::kMainWindow).rich_text_box(name).widget());
}

// The reference: the same line, as the runs of text and formats it shows
// as, put at the end of a box with a cursor, and the box scrolled to its
// end, as the log box is.
class ReferenceBox {
public:
    ReferenceBox(const QTextEdit& like, bool log_layout) {
        if (log_layout) {
            m_box.use_log_layout();
        }
        m_box.resize(like.size());
        m_box.setFont(like.font());
        m_box.setPalette(like.palette());
        m_box.setStyleSheet(like.styleSheet());
        m_box.show();
        reset();
    }
    // Back to the log box's content at the cap, laid out to its end.
    void reset() {
        m_box.set_rtf(core::tags_to_rtf(core::message_log_text(), core::rtf_prologue()));
        m_box.verticalScrollBar()->setValue(m_box.verticalScrollBar()->maximum());
    }

    // The runs of a colour-tag line, read once per text before it is timed.
    const std::vector<std::pair<QString, QTextCharFormat>>& runs_of(const std::string& line) {
        auto& runs = m_runs[line];
        if (runs.empty()) {
            QTextDocument document;
            platform::load_rtf_into_document(core::tags_to_rtf(line, core::rtf_prologue()), document);
            for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
                runs.emplace_back(it.fragment().text(), it.fragment().charFormat());
            }
        }
        return runs;
    }

    void insert_line(const std::vector<std::pair<QString, QTextCharFormat>>& runs) {
        QTextCursor cursor(m_box.document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        for (const auto& [text, format] : runs) {
            cursor.insertText(text, format);
        }
        cursor.insertBlock();
        cursor.endEditBlock();
        m_box.verticalScrollBar()->setValue(m_box.verticalScrollBar()->maximum());
    }

private:
    platform::RichTextEdit m_box;
    std::map<std::string, std::vector<std::pair<QString, QTextCharFormat>>> m_runs;
};

bool open_main_window() {
    if (platform::find_window(shell::kMainWindow).exists()) {
        return true;
    }
    if (!platform::file_exists(platform::program_file("/data/ui.dll"))) {
        return false;
    }
    core::register_resource_packages();
    const platform::Window window = shell::load_main_window();
    // Chat at the right: the log box and the chat box both show.
    window.check_box("选择框_设置聊天界面").set_checked(true);
    shell::apply_chat_layout();
    window.set_visible(true);
    QCoreApplication::processEvents();
    return box_widget(kLogBox) != nullptr && box_widget(kChatBox) != nullptr;
}

// Fills the log and the chat box up to the cap.
void fill_to_cap() {
    core::reset_chat_poll_state();
    for (int i = 0; core::message_log_text().size() < 5000 || core::chat_poll_state().chat_text.size() < 5000;
         ++i) {
        core::log_message(game_line(i), i % 12);
        core::append_chat_line(game_line(i), 1700000000 + i);
    }
}

template <typename AddLine> void line_against_reference(benchmark::State& state, AddLine add_line) {
    if (!open_main_window()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    fill_to_cap();
    ReferenceBox reference(*box_widget(kLogBox), false);
    // The same reference in a box with the log boxes' own layout: how the
    // line compares with an insert that layout makes.
    ReferenceBox reference_own(*box_widget(kLogBox), true);
    double line_seconds = 0;
    double reference_seconds = 0;
    double reference_own_seconds = 0;
    int i = 1000;
    for (auto _ : state) {
        ++i;
        const auto& runs = reference.runs_of(core::channel_prefix(i % 12) + game_line(i));
        const auto t0 = Clock::now();
        add_line(i);
        const auto t1 = Clock::now();
        reference.insert_line(runs);
        const auto t2 = Clock::now();
        reference_own.insert_line(runs);
        reference_own_seconds += std::chrono::duration<double>(Clock::now() - t2).count();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        line_seconds += seconds;
        reference_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
        if (i % 100 == 0) {
            reference.reset(); // keeps the reference box near the log's size
            reference_own.reset();
        }
    }
    state.counters["line_us"] = benchmark::Counter(line_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["reference_us"] =
        benchmark::Counter(reference_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = reference_seconds > 0 ? line_seconds / reference_seconds : 0;
    state.counters["ratio_own_layout"] = reference_own_seconds > 0 ? line_seconds / reference_own_seconds : 0;
}

void BM_LogLineAtTheCap(benchmark::State& state) {
    line_against_reference(state, [](int i) { core::log_message(game_line(i), i % 12); });
}
BENCHMARK(BM_LogLineAtTheCap)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ChatLineAtTheCap(benchmark::State& state) {
    line_against_reference(state, [](int i) { core::append_chat_line(game_line(i), 1700000000 + i); });
}
BENCHMARK(BM_ChatLineAtTheCap)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Twenty lines onto a log of the given size, then back to that size.
void BM_LogLineAtLogSize(benchmark::State& state) {
    if (!open_main_window()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    const auto fill = static_cast<std::size_t>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        core::set_message_log_view({}); // an empty log without unbinding the box
        core::reset_message_log();
        while (core::message_log_text().size() + 60 < fill) {
            core::log_message(game_line(i), i % 12);
            ++i;
        }
        platform::RichTextBox box = platform::find_window(shell::kMainWindow).rich_text_box(kLogBox);
        core::set_message_log_view([box](const std::string& rtf) {
            box.set_rtf(rtf);
            box.scroll_to_end();
        });
        const auto t0 = Clock::now();
        for (int n = 0; n < 20; ++n, ++i) {
            core::log_message(game_line(i), i % 12);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count() / 20);
    }
}
BENCHMARK(BM_LogLineAtLogSize)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Arg(500)
    ->Arg(2500)
    ->Arg(5000);

} // namespace

int main(int argc, char** argv) {
    bench::start_toolkit(argc, argv);
    core::globals().dpi_percent = 100;
    core::globals().game_caption = "Quarvel";
    bench::run_benchmarks(argc, argv);
    return 0;
}
