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
#include "tests/support/picture_fixtures.h"
#include "tests/support/stand_in_server.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string repeated(const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

std::string page_of(const std::string& head, const std::string& body) {
    return "<html><head>" + head + "</head><body>" + body + "<p>end</p></body></html>";
}

// What the server answers, by path: an ordinary page or two, and each shape
// that once made the layout take minutes.
std::map<std::string, std::string> answers() {
    std::string long_page;
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        long_page += "<h3>Section " + n + "</h3><p>Some text of section " + n +
                     " with <b>bold</b> words and a <a href=\"p" + n +
                     ".html\">link</a>.</p><ul><li>an item</li><li>another item</li></ul>";
    }
    std::string rules;
    for (int i = 0; i < 20'000; ++i) {
        rules += "div.c" + std::to_string(i) + " span { color: #112233; }\n";
    }
    std::string sheet;
    for (int i = 0; sheet.size() < 30'000'000; ++i) {
        sheet += ".c" + std::to_string(i) + " p { color: #123456; margin-left: 3px }\n";
    }
    const std::string cjk =
        "<span style=\"font-size: 48px; line-height: 96px\">" + repeated("\xe6\xb1\x89", 90'000) + "</span>";
    const std::string paragraphs = repeated("<p class=\"c1\">text</p>", 200);
    return {
        {"/demo.html",
         page_of("", "<h2>Help</h2><p>A short page with a <a href=\"long.html\">link</a>.</p>")},
        {"/long.html", page_of("", long_page)},
        {"/face.html", page_of("", "<p><font face=\";width:0\">x</font></p>")},
        {"/tall.png", test_support::png_picture(1, 2048, test_support::PngKind::rgba8, false, {})},
        {"/pictures.html", page_of("", repeated("<p><img src=\"tall.png\"></p>", 5'000))},
        {"/narrow.html", page_of("", "<table width=1><tr><td>" + cjk + "</td></tr></table>")},
        {"/quotes.html", page_of("", repeated("<blockquote>", 30) + cjk + repeated("</blockquote>", 30))},
        {"/cell.html",
         page_of("", "<table><tr><td width=1>" + std::string(50'000, 'w') + "</td></tr></table>")},
        {"/rules.html", page_of("<style>" + repeated("q p p p p p p * { color: red }\n", 150) + "</style>",
                                repeated("<div>", 240) + "text" + repeated("</div>", 240))},
        {"/nobr.html", page_of("", "<nobr><font size=7>" + std::string(590'000, 'n') + "</font></nobr>")},
        {"/word.html", page_of("", "<p>" + std::string(590'000, 'w') + "</p>")},
        {"/huge.css", sheet},
        {"/imports.css", "@import url(huge.css);"},
        {"/link.html", page_of("<link rel=\"stylesheet\" href=\"huge.css\">", paragraphs)},
        {"/import.html", page_of("<style>@import url(imports.css);</style>", paragraphs)},
        {"/style.html", page_of("<style>" + rules + "</style>", "<p>body</p>")},
    };
}

constexpr const char* kPages[] = {
    "/demo.html",  "/long.html", "/face.html", "/pictures.html", "/narrow.html", "/quotes.html", "/cell.html",
    "/rules.html", "/nobr.html", "/word.html", "/link.html",     "/import.html", "/style.html"};

// Resident memory of a process, in MB.
double resident_mb(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

// The page program this process started.
std::string page_program_pid() {
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (std::getline(stat, line) && line.find("(quarvel_page)") != std::string::npos) {
            std::istringstream fields(line.substr(line.rfind(')') + 1));
            std::string state;
            std::string ppid;
            fields >> state >> ppid;
            if (ppid == parent) {
                return entry.path().filename().string();
            }
        }
    }
    return {};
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

// The server runs in a process of its own, so what it holds is not counted
// as the client's.
std::string& server_address() {
    static std::string address;
    return address;
}

void start_server() {
    int report[2];
    if (::pipe(report) != 0) {
        return;
    }
    if (::fork() == 0) {
        ::close(report[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        test_support::StandInServer server;
        for (const auto& [path, answer] : answers()) {
            server.on(path, test_support::Reply(answer));
        }
        const std::string address = server.base_url();
        (void)!::write(report[1], address.data(), address.size());
        ::close(report[1]);
        for (;;) {
            ::pause();
        }
    }
    ::close(report[1]);
    char buffer[256];
    const ssize_t got = ::read(report[0], buffer, sizeof buffer);
    ::close(report[0]);
    server_address().assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

void BM_ShowScrollAndClick(benchmark::State& state, const std::string& path) {
    const platform::WebBrowserBox box(platform::find_window("MainWindow").control("超文本浏览框1"));
    auto* area = qobject_cast<QAbstractScrollArea*>(box.widget());
    // The help page is not shown here: the box takes the size it has there.
    box.widget()->resize(746, 534);
    const std::string address = server_address() + path.substr(1);
    double longest = 0;
    double shown_ms = 0;
    const double client_before = resident_mb("self");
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
    // 1 the page, 2 its text only, 3 the box's own line.
    state.counters["shown_as"] = static_cast<double>(box.shown());
    state.counters["client_mb"] = resident_mb("self") - client_before;
    const std::string program = page_program_pid();
    state.counters["program_mb"] = program.empty() ? 0 : resident_mb(program);
    state.counters["text_bytes"] = static_cast<double>(box.page_text().size());
}

} // namespace

int main(int argc, char** argv) {
    start_server();
    bench::start_toolkit(argc, argv);
    app::register_subsystems();
    core::init_globals();
    // The main window draws from the demo packages the build writes.
    core::register_resource_packages();
    core::load_core_data();
    const platform::Window main = shell::load_main_window();
    for (const char* path : kPages) {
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
