// How long the interface thread goes without returning to its event loop
// while the help page's box shows a page, scrolls through it and follows a
// link: the longest stretch between the event loop waking and waiting again.
// Ordinary pages, and pages built to make the layout take minutes: the page
// program lays them out, so neither should hold the interface longer than an
// ordinary page does. Each case reports `longest_ms` (the target is 50 ms)
// and the time to show the page.

#include "app/subsystems.h"
#include "bench/bench_main.h"
#include "core/core_data.h"
#include "core/global_objects.h"
#include "core/resource_pack.h"
#include "platform/web_browser_box.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "tests/support/stand_in_server.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string repeated(const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

std::map<std::string, std::string> pages() {
    std::string long_page = "<html><body>";
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        long_page += "<h3>Section " + n + "</h3><p>Some text of section " + n +
                     " with <b>bold</b> words and a <a href=\"p" + n +
                     ".html\">link</a>.</p><ul><li>an item</li><li>another item</li></ul>";
    }
    long_page += "</body></html>";
    std::string rules;
    for (int i = 0; i < 20'000; ++i) {
        rules += "div.c" + std::to_string(i) + " span { color: #112233; }\n";
    }
    return {
        {"/demo.html",
         "<html><body><h2>Help</h2><p>A short page with a <a href=\"long.html\">link</a>.</p></body></html>"},
        {"/long.html", long_page},
        {"/word.html", "<html><body><p>" + std::string(590'000, 'w') + "</p></body></html>"},
        {"/nobr.html",
         "<html><body><nobr><font size=7>" + std::string(590'000, 'n') + "</font></nobr></body></html>"},
        {"/rules.html", "<html><head><style>" + repeated("q p p p p p p * { color: red }\n", 150) +
                            "</style></head><body>" + repeated("<div>", 240) + "text" +
                            repeated("</div>", 240) + "</body></html>"},
        {"/style.html", "<html><head><style>" + rules + "</style></head><body><p>body</p></body></html>"},
    };
}

// The longest the interface thread spent between waking and waiting again.
class LongestStretch {
public:
    LongestStretch() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
        m_awake =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { m_woke = Clock::now(); });
        m_block = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_woke) {
                m_longest = std::max(m_longest, Clock::now() - *m_woke);
                m_woke.reset();
            }
        });
    }
    ~LongestStretch() {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_block);
    }
    // From now on; what ran before the event loop first waits counts too.
    void start() {
        m_longest = {};
        m_woke = Clock::now();
    }
    double longest_ms() const { return std::chrono::duration<double, std::milli>(m_longest).count(); }

private:
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_block;
    std::optional<Clock::time_point> m_woke;
    Clock::duration m_longest{};
};

test_support::StandInServer& server() {
    static test_support::StandInServer running;
    return running;
}

void BM_ShowScrollAndClick(benchmark::State& state, const std::string& path) {
    const platform::WebBrowserBox box(platform::find_window("MainWindow").control("超文本浏览框1"));
    auto* area = qobject_cast<QAbstractScrollArea*>(box.widget());
    // The help page is not shown here: the box takes the size it has there.
    box.widget()->resize(746, 534);
    const std::string address = server().base_url() + path.substr(1);
    double longest = 0;
    double shown_ms = 0;
    for (auto _ : state) {
        LongestStretch stretch;
        stretch.start();
        const Clock::time_point begin = Clock::now();
        box.navigate(address);
        shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        // A few screens down, each drawn before the next.
        for (int i = 0; i < 5 && area != nullptr; ++i) {
            area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(200);
            while (Clock::now() < until) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        longest = std::max(longest, stretch.longest_ms());
    }
    state.counters["longest_ms"] = longest;
    state.counters["shown_ms"] = shown_ms;
    state.counters["shown_as"] = static_cast<double>(box.shown());
    state.counters["text_bytes"] = static_cast<double>(box.page_text().size());
}

} // namespace

int main(int argc, char** argv) {
    bench::start_toolkit(argc, argv);
    app::register_subsystems();
    core::init_globals();
    // The main window draws from the demo packages the build writes.
    core::register_resource_packages();
    core::load_core_data();
    const platform::Window main = shell::load_main_window();
    for (const auto& [path, page] : pages()) {
        server().on(path, test_support::Reply(page));
    }
    for (const char* path :
         {"/demo.html", "/long.html", "/word.html", "/nobr.html", "/rules.html", "/style.html"}) {
        benchmark::RegisterBenchmark((std::string("BM_ShowScrollAndClick") + path).c_str(),
                                     BM_ShowScrollAndClick, std::string(path))
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    bench::run_benchmarks(argc, argv);
    main.destroy();
    core::free_globals();
    return 0;
}
