// How the help page's box holds up while it shows a page, scrolls through it
// and follows a link: the longest stretch between the interface thread's
// event loop waking and waiting again, the time to the first screen and to
// the page complete with everything it names, and the memory of the client
// and of the page program. Ordinary pages, pages built to make the layout
// take minutes or the page program's memory, and pages whose size or whose
// server is the trouble: a page of 60 MB, eight pictures of 60 MB, sheets
// that stall or drip and pictures that never come. The page program lays the pages out and the box fetches
// what they name, so none should hold the interface longer than an ordinary
// page does (the target is 50 ms), and the client should hold no more than
// the largest answer it reads plus 50 MB.

#include "app/subsystems.h"
#include "bench/bench_main.h"
#include "bench/server_process.h"
#include "core/core_data.h"
#include "core/global_objects.h"
#include "core/globals.h"
#include "core/help.h"
#include "core/resource_pack.h"
#include "platform/page_process.h"
#include "platform/web_browser_box.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "tests/support/demo_world.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/stand_in_server.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigBytes = 60u << 20;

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

// An ordinary page of 60 MB: paragraphs of text with a word or two marked
// and a link.
std::string big_page() {
    std::string page = "<html><head><title>Long</title></head><body>\n";
    for (int i = 0; page.size() < kBigBytes - 100; ++i) {
        const std::string n = std::to_string(i);
        page += "<p>Paragraph " + n + " of an ordinary page, with <b>bold</b> and <i>slanted</i> words, " +
                "a <a href=\"p" + n + ".html\">link</a> and some more text to fill a line or two.</p>\n";
    }
    page += "</body></html>\n";
    page.resize(kBigBytes, '\n');
    return page;
}

// A valid PNG of 64x48 padded to 60 MB with zeros after its end: the box
// reads and hands on all of it, the decoder stops at the picture's end.
std::string big_picture() {
    std::string picture = test_support::png_picture(64, 48, test_support::PngKind::rgba8, false,
                                                    {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000});
    picture.resize(kBigBytes, '\0');
    return picture;
}

// The same picture padded to 17 MB, of which a page names six: each
// smaller than what the allocator maps for itself whatever its running
// threshold (32 MiB), so the answers come into the fetch threads' arenas.
constexpr std::size_t kPictureBytes = 17'000'000;

std::string picture_of_17_mb() {
    std::string picture = big_picture();
    picture.resize(kPictureBytes);
    return picture;
}

std::string six_pictures_page() {
    std::string page = "<html><body><p>Six pictures:</p>";
    for (int i = 1; i <= 6; ++i) {
        page += "<img src=\"pic17/" + std::to_string(i) + ".png\">";
    }
    return page + "</body></html>";
}

// 231 bytes naming eight of them.
std::string eight_pictures_page() {
    std::string page = "<html><body><p>Eight pictures:</p>";
    for (int i = 1; i <= 8; ++i) {
        page += "<img src=\"big/" + std::to_string(i) + ".png\">";
    }
    page += "</body></html>";
    page.insert(page.find("</body>"), 231 - std::min<std::size_t>(231, page.size()), ' ');
    return page;
}

// What the server answers, by path: an ordinary page or two, each shape
// that once made the layout take minutes, and the pages whose size or
// whose server is the trouble.
std::map<std::string, test_support::Reply> answers() {
    using test_support::Reply;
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
    const std::string small_png = test_support::png_picture(32, 32, test_support::PngKind::rgba8, false,
                                                            {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000});
    std::string floating_items;
    for (int i = 0; i < 4000; ++i) {
        floating_items += "<li><img src=\"tall.png\" align=\"left\" width=\"40\" height=\"" +
                          std::to_string(12 + 12 * (i % 8)) + "\">item " + std::to_string(i) + "</li>";
    }
    std::map<std::string, Reply> out{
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
        // A picture behind each of 64 cells: each cell once held a copy of
        // its own (16 MB each); and 4,000 list items beside floating
        // pictures of mixed heights, once past the program's deadline.
        {"/wall.png", test_support::png_picture(2048, 2048, test_support::PngKind::rgba8, false,
                                                {0xFF2050A0, 0xFF2050A0, 0xFF2050A0, 0xFF2050A0})},
        {"/cells.html", page_of("<style>td { background: url(wall.png) }</style>",
                                "<table>" + repeated("<tr><td>cell</td></tr>", 64) + "</table>")},
        {"/floats.html", page_of("", "<ul>" + floating_items + "</ul>")},
        {"/big.html", big_page()},
        {"/eight.html", eight_pictures_page()},
        {"/big/", big_picture()},
        {"/six.html", six_pictures_page()},
        {"/pic17/", picture_of_17_mb()},
        // A sheet whose server sends the head and then nothing, one that
        // sends a byte a second, and pictures whose server never answers.
        {"/slow.html",
         page_of("<link rel=\"stylesheet\" href=\"stalled.css\">"
                 "<link rel=\"stylesheet\" href=\"drip.css\">",
                 repeated("<p>text</p>", 20) + "<img src=\"silent1.png\"><img src=\"silent2.png\">"
                                               "<img src=\"silent3.png\"><img src=\"silent4.png\">")},
        {"/stalled.css", Reply::stall("p { color: #123456 }")},
        {"/drip.css", Reply::drip("p { margin-left: 3px }", std::chrono::seconds(1))},
        {"/silent", Reply::slow(small_png, std::chrono::hours(1))},
    };
    return out;
}

struct Case {
    std::string name;
    std::string path;
    // What the client may hold above the entered client: the page's bytes
    // (or, for pictures, the largest picture's) plus 50 MB.
    double target_mb = 50;
    // Shown by the supervision tests' stand-in program instead of the page
    // program, doing this with the page and again with its text: a
    // compromised program's answers far past what was asked, or the same
    // answer again and again.
    std::string stand_in;
};

std::vector<Case> cases() {
    const double big_mb = static_cast<double>(kBigBytes >> 20);
    std::vector<Case> out;
    // The demo world's help page, at the address the help page asks for.
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    const std::string help = core::help_page_address(local);
    out.push_back({"/help/index.html", help.substr(core::globals().base_url.size() - 1)});
    for (const char* path : {"/demo.html", "/long.html", "/face.html", "/pictures.html", "/narrow.html",
                             "/quotes.html", "/cell.html", "/rules.html", "/nobr.html", "/word.html",
                             "/link.html", "/import.html", "/style.html", "/cells.html", "/floats.html"}) {
        out.push_back({path, path});
    }
    out.push_back({"/slow.html", "/slow.html"});
    out.push_back({"/eight.html", "/eight.html", big_mb + 50});
    out.push_back({"/big.html", "/big.html", big_mb + 50});
    for (const char* mode : {"many-pictures", "huge-text", "many-anchors", "huge-screen", "overflow-screen",
                             "many-links", "flood"}) {
        out.push_back({std::string("/demo.html/") + mode, "/demo.html", 50, mode});
    }
    // Sizes and places past any page, a screen's worth of the longest links,
    // and the most a program may answer (a page of 2^25 pixels a side, each
    // screen with 256 KB of links, paged through): the box holds 10 MB more
    // at most, its screens' links among them.
    for (const char* mode : {"huge-sizes", "far-links", "heavy-links", "at-bounds"}) {
        out.push_back({std::string("/demo.html/") + mode, "/demo.html", 10, mode});
    }
    return out;
}

// A field of a process's status, in MB.
double status_mb(const std::string& pid, const char* field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    const std::size_t length = std::char_traits<char>::length(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::stod(line.substr(length)) / 1024;
        }
    }
    return 0;
}

// The heaps of the allocator's thread arenas in this process: anonymous
// mappings of 64 MiB reserved at a 64 MiB boundary, their front readable
// and writable and the rest not yet. How many of them hold 8 MB or more,
// and what they all hold, in MB.
struct ArenaHeaps {
    int holding_8_mb = 0;
    double resident_mb = 0;
};

ArenaHeaps arena_heaps() {
    constexpr unsigned long long kHeapBytes = 64ull << 20;
    struct Mapping {
        unsigned long long start = 0;
        unsigned long long end = 0;
        std::string perms;
        bool anonymous = false;
        double resident_kb = 0;
    };
    std::vector<Mapping> mappings;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char perms[8] = {};
        unsigned long long offset = 0;
        char device[16] = {};
        unsigned long long inode = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %15s %llu %n", &start, &end, perms, &offset, device,
                        &inode, &used) >= 6 &&
            line.find(':') > line.find(' ')) {
            const bool anonymous = inode == 0 && line.find_first_not_of(' ', used) == std::string::npos;
            mappings.push_back({start, end, perms, anonymous});
        } else if (line.rfind("Rss:", 0) == 0 && !mappings.empty()) {
            mappings.back().resident_kb = std::strtod(line.c_str() + 4, nullptr);
        }
    }
    ArenaHeaps heaps;
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const Mapping& front = mappings[i];
        if (!front.anonymous || front.perms != "rw-p" || front.start % kHeapBytes != 0) {
            continue;
        }
        const bool whole = front.end - front.start == kHeapBytes;
        const bool reserved_rest = i + 1 < mappings.size() && mappings[i + 1].anonymous &&
                                   mappings[i + 1].perms == "---p" && mappings[i + 1].start == front.end &&
                                   mappings[i + 1].end == front.start + kHeapBytes;
        if (whole || reserved_rest) {
            heaps.holding_8_mb += front.resident_kb >= 8 * 1024 ? 1 : 0;
            heaps.resident_mb += front.resident_kb / 1024;
        }
    }
    return heaps;
}

// Starts a process's peak resident memory again from what it holds now.
void reset_peak(const std::string& pid) {
    std::ofstream("/proc/" + pid + "/clear_refs") << "5";
}

bench::ServerProcess& server() {
    static bench::ServerProcess server;
    return server;
}

std::vector<std::string> page_programs() {
    return bench::children_besides(server());
}

// The page program's peak over a case, however often it is replaced: its
// peak is read every 10 ms on a thread of its own.
class ProgramPeak {
public:
    ProgramPeak() {
        for (const std::string& pid : page_programs()) {
            reset_peak(pid);
        }
        m_thread = std::thread([this] {
            while (!m_stop) {
                for (const std::string& pid : page_programs()) {
                    m_peak = std::max(m_peak.load(), status_mb(pid, "VmHWM:"));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~ProgramPeak() { stop(); }
    double stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        return m_peak;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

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

void start_server() {
    server() = bench::start_server_process(QUARVEL_DEMO_WORLD_DIR, [](test_support::StandInServer& stand_in) {
        for (auto& [path, answer] : answers()) {
            stand_in.on(path, std::move(answer));
        }
    });
}

double ms_since(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The event loop, waiting as the client's does between events, for a while.
void run_events_for(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The client as it was entered: the main window loaded, no page shown.
double& entered_mb() {
    static double mb = 0;
    return mb;
}

// The main window the cases show their pages in.
platform::Window& main_window() {
    static platform::Window window;
    return window;
}

// The stand-in program copied into a folder of its own, where it reads
// what to do from the file beside it.
std::filesystem::path& stand_in_folder() {
    static std::filesystem::path folder;
    return folder;
}

// A box whose program is the stand-in doing `mode`: a fresh main window, so
// the box starts the stand-in with its first page.
void use_stand_in(const std::string& mode) {
    if (stand_in_folder().empty()) {
        std::string name = (std::filesystem::temp_directory_path() / "browser_box_bench_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            std::fprintf(stderr, "No folder for the stand-in program.\n");
            return;
        }
        stand_in_folder() = name;
        std::error_code error;
        std::filesystem::copy_file(
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "page_stand_in",
            stand_in_folder() / "page_stand_in", error);
        if (error) {
            std::fprintf(stderr, "The stand-in program could not be copied: %s\n", error.message().c_str());
        }
    }
    std::ofstream(stand_in_folder() / "stand_in_modes") << mode << ',' << mode << '\n';
    platform::set_page_program(stand_in_folder() / "page_stand_in");
    main_window().destroy();
    main_window() = shell::load_main_window();
}

void BM_ShowScrollAndClick(benchmark::State& state, const Case& page) {
    if (!page.stand_in.empty()) {
        use_stand_in(page.stand_in);
    }
    const platform::WebBrowserBox box(main_window().control("超文本浏览框1"));
    auto* area = qobject_cast<QAbstractScrollArea*>(box.widget());
    // The help page is not shown here: the box takes the size it has there.
    box.widget()->resize(746, 534);
    const std::string address = server().address + page.path.substr(1);
    double longest = 0;
    double shown_ms = 0;
    double complete_ms = 0;
    bool complete = false;
    double program_peak = 0;
    reset_peak("self");
    for (auto _ : state) {
        ProgramPeak program;
        LongestStretch stretch;
        stretch.start();
        const Clock::time_point begin = Clock::now();
        box.navigate(address);
        shown_ms = ms_since(begin);
        // Pictures come after the page shows; a server that never answers
        // is given up after the client's stall limit.
        while (!(complete = box.complete()) && ms_since(begin) < 90'000) {
            run_events_for(std::chrono::milliseconds(10));
        }
        complete_ms = ms_since(begin);
        // A few screens down, each drawn before the next.
        for (int i = 0; i < 5 && area != nullptr; ++i) {
            area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            run_events_for(std::chrono::milliseconds(200));
        }
        longest = std::max(longest, stretch.longest_ms());
        program_peak = program.stop();
    }
    state.counters["longest_ms"] = longest;
    state.counters["shown_ms"] = shown_ms;
    state.counters["complete_ms"] = complete ? complete_ms : -1;
    // 1 the page, 2 its text only, 3 the box's own line.
    state.counters["shown_as"] = static_cast<double>(box.shown());
    state.counters["client_peak_mb"] = status_mb("self", "VmHWM:") - entered_mb();
    state.counters["client_after_mb"] = status_mb("self", "VmRSS:") - entered_mb();
    // What of that the allocator only kept for later, and what is held.
    ::malloc_trim(0);
    state.counters["client_held_mb"] = status_mb("self", "VmRSS:") - entered_mb();
    state.counters["client_target_mb"] = page.target_mb;
    state.counters["program_peak_mb"] = program_peak;
    state.counters["text_bytes"] = static_cast<double>(box.page_text().size());
}

// Six pictures of 17 MB, then a small page: what the client holds once the
// small page is complete, above the client as entered. The pictures come
// four at a time, each on a worker thread of the HTTP client, and are let
// go once the page program has them; nothing of them should stay.
void BM_PicturesThenSmallPage(benchmark::State& state) {
    const platform::WebBrowserBox box(main_window().control("超文本浏览框1"));
    box.widget()->resize(746, 534);
    double pictures_ms = 0;
    bool complete = false;
    double longest = 0;
    reset_peak("self");
    for (auto _ : state) {
        LongestStretch stretch;
        stretch.start();
        for (const char* path : {"six.html", "demo.html"}) {
            const Clock::time_point begin = Clock::now();
            box.navigate(server().address + path);
            while (!(complete = box.complete()) && ms_since(begin) < 90'000) {
                run_events_for(std::chrono::milliseconds(10));
            }
            if (std::string_view(path) == "six.html") {
                pictures_ms = complete ? ms_since(begin) : -1;
            }
        }
        // As long as the page is kept on screen after it is complete in the
        // other cases.
        run_events_for(std::chrono::milliseconds(1000));
        longest = stretch.longest_ms();
    }
    state.counters["pictures_complete_ms"] = pictures_ms;
    state.counters["small_complete"] = complete ? 1 : 0;
    state.counters["longest_ms"] = longest;
    state.counters["client_peak_mb"] = status_mb("self", "VmHWM:") - entered_mb();
    state.counters["client_after_mb"] = status_mb("self", "VmRSS:") - entered_mb();
    ::malloc_trim(0);
    state.counters["client_held_mb"] = status_mb("self", "VmRSS:") - entered_mb();
    state.counters["client_target_mb"] = 10;
    const ArenaHeaps heaps = arena_heaps();
    state.counters["arena_heaps_over_8mb"] = heaps.holding_8_mb;
    state.counters["arena_heaps_mb"] = heaps.resident_mb;
}

} // namespace

int main(int argc, char** argv) {
    start_server();
    bench::start_toolkit(argc, argv);
    app::register_subsystems();
    core::init_globals();
    core::globals().base_url = server().address;
    // The main window draws from the demo packages the build writes.
    core::register_resource_packages();
    core::load_core_data();
    main_window() = shell::load_main_window();
    entered_mb() = status_mb("self", "VmRSS:");
    for (const Case& page : cases()) {
        benchmark::RegisterBenchmark(("BM_ShowScrollAndClick" + page.name).c_str(), BM_ShowScrollAndClick,
                                     page)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PicturesThenSmallPage", BM_PicturesThenSmallPage)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    bench::run_benchmarks(argc, argv);
    main_window().destroy();
    if (!stand_in_folder().empty()) {
        std::error_code error;
        std::filesystem::remove_all(stand_in_folder(), error);
    }
    core::free_globals();
    return 0;
}
