// The help page on real documentation pages, as a player meets it, in a
// form that builds against this tree and against the build before the page
// program (tools/compare_help_page.sh builds both and runs them on the same
// pages): it uses only what both boxes have. The box is the scroll area
// inside the help page's control; it is sent navigations, PageDown presses
// and wheel steps, and its viewport's paints are watched (a paint is done
// when the viewport's paint event returns; what it shows is read from the
// window's backing store right then).
//
// Per page: the time from the navigation to the first screen painted with
// the page's content, to the whole page (painted, and laid out to its end,
// as its scroll bar's last change of range tells), from a key or a wheel
// step to the screen painted, and the share of blank frames while PageDown
// is held.
// Every process first opens the demo world's help page, as a player does,
// and reports that first page's time too. BM_LongPagesMemory shows the long
// pages twice and reports the PSS of the client and of the page program,
// and what the program held idle after entering; BM_ScrolledPageMemory
// scrolls the nettle manual and BM_IdleAfterPageMemory shows the demo
// page, and each reports the program's memory then and 25 s later.

#include "app/subsystems.h"
#include "bench/bench_main.h"
#include "bench/server_process.h"
#include "core/core_data.h"
#include "core/global_objects.h"
#include "core/globals.h"
#include "core/help.h"
#include "core/main_tabs.h"
#include "core/resource_pack.h"
#include "platform/http_client.h"
#include "platform/web_browser_box.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "tests/support/demo_world.h"
#include "tests/support/stand_in_server.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDocRoot = "/usr/share/doc";
constexpr const char* kRustRoot =
    "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html";

struct Page {
    const char* name;
    const char* path; // on the server: /doc/ or /rust/, then the file's path under its root
    bool long_page = false;
};

// The demo world's help page, 21 documentation pages from the system's
// documentation (nine long ones) and five pages of the toolchain's library
// documentation with their sheets (one long).
const std::vector<Page>& pages() {
    static const std::vector<Page> list{
        {"demo_help", "/help/index.html"},
        {"nettle", "/doc/nettle-dev/nettle.html", true},
        {"node_fs", "/doc/nodejs/api/fs.html", true},
        {"valgrind_core", "/doc/valgrind/html/manual-core.html", true},
        {"tasn1_gtkdoc", "/doc/libtasn1-doc/reference/libtasn1-libtasn1.html", true},
        {"xslt", "/doc/libxslt1-dev/html/xslt.html", true},
        {"ccache", "/doc/ccache/manual.html", true},
        {"bzip2", "/doc/bzip2/manual.html", true},
        {"xslt_internals_gtkdoc", "/doc/libxslt1-dev/gtk-doc/html/libxslt/libxslt-xsltInternals.html", true},
        {"jack_h_doxygen", "/doc/libjack-dev/HTML/jack_8h_source.html", true},
        {"ninja", "/doc/ninja-build/manual.html"},
        {"valgrind_faq", "/doc/valgrind/html/faq.html"},
        {"valgrind_memcheck", "/doc/valgrind/html/mc-manual.html"},
        {"jack_callbacks_doxygen", "/doc/libjack-dev/HTML/group__ClientCallbacks.html"},
        {"jack_struct_doxygen", "/doc/libjack-dev/HTML/structjack__transport__info__t.html"},
        {"ffi_basics", "/doc/libffi-dev/html/The-Basics.html"},
        {"ffi_closure", "/doc/libffi-dev/html/Closure-Example.html"},
        {"vorbis_stereo", "/doc/libvorbis-dev/html/stereo.html"},
        {"vorbisenc_overview", "/doc/libvorbis-dev/html/vorbisenc/overview.html"},
        {"ogg_framing", "/doc/libogg-dev/html/framing.html"},
        {"ogg_stream_init", "/doc/libogg-dev/html/libogg/ogg_stream_init.html"},
        {"xslt_templates", "/doc/libxslt1-dev/html/html/libxslt-templates.html"},
        {"rust_vec", "/rust/std/vec/struct.Vec.html"},
        {"rust_iterator", "/rust/std/iter/trait.Iterator.html", true},
        {"rust_str", "/rust/std/primitive.str.html"},
        {"rust_hashmap", "/rust/std/collections/struct.HashMap.html"},
        {"rust_fs", "/rust/std/fs/index.html"},
    };
    return list;
}

constexpr const char* kBlankPage = "/blank.html";

std::string page_path(std::string_view name) {
    for (const Page& page : pages()) {
        if (page.name == name) {
            return page.path;
        }
    }
    return kBlankPage;
}

// ---- The server, a process of its own answering from the files on disk ----

test_support::Responder files_under(std::string prefix, std::string root) {
    return [prefix, root](const test_support::RecordedRequest& request) {
        const std::string path = request.path();
        if (path.find("..") != std::string::npos || path.size() <= prefix.size()) {
            return test_support::Reply::error(404);
        }
        std::ifstream file(root + "/" + path.substr(prefix.size()), std::ios::binary);
        if (!file) {
            return test_support::Reply::error(404);
        }
        return test_support::Reply(std::string(std::istreambuf_iterator<char>(file), {}));
    };
}

bench::ServerProcess& server() {
    static bench::ServerProcess server;
    return server;
}

void start_server() {
    server() = bench::start_server_process(QUARVEL_DEMO_WORLD_DIR, [](test_support::StandInServer& stand_in) {
        stand_in.on(kBlankPage, test_support::Reply("<html><body></body></html>"));
        stand_in.on("/doc/", files_under("/doc/", kDocRoot));
        stand_in.on("/rust/", files_under("/rust/", kRustRoot));
    });
}

// ---- What the box shows ----

// What only the box after the page program has: how the page is shown (its
// waiting line is not the page) and whether it is complete.
template <class Box> std::optional<bool> box_shows_page(const Box& box) {
    if constexpr (requires { box.shown(); }) {
        return box.shown() == Box::Shown::page || box.shown() == Box::Shown::text_only;
    } else {
        return std::nullopt;
    }
}

template <class Box> std::optional<bool> box_complete(const Box& box) {
    if constexpr (requires { box.complete(); }) {
        return box.complete();
    } else {
        return std::nullopt;
    }
}

struct Frame {
    Clock::time_point at;
    bool blank = false;
    bool page = true; // the box says a page is shown (always, for a box that cannot say)
};

// Watches the viewport's paints: each is passed on first, then timed and
// its pixels read from the backing store as they are now.
class PaintWatch : public QObject {
public:
    PaintWatch(QAbstractScrollArea* area, std::function<bool()> shows_page)
        : m_area(area), m_viewport(area->viewport()), m_shows_page(std::move(shows_page)) {
        m_viewport->installEventFilter(this);
        // A box that lays a page out in steps grows its scroll bar with
        // each, whether it paints or not.
        QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                         [this] { ranges.push_back(Clock::now()); });
    }
    ~PaintWatch() override { m_viewport->removeEventFilter(this); }

    std::vector<Frame> frames;
    std::vector<Clock::time_point> ranges; // each change of the scroll bar's range

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_viewport || event->type() != QEvent::Paint || m_inside) {
            return false;
        }
        m_inside = true;
        QCoreApplication::sendEvent(m_viewport, event);
        m_inside = false;
        const Clock::time_point done = Clock::now();
        frames.push_back({done, blank(), m_shows_page()});
        return true;
    }

private:
    // Whether what the viewport painted is one colour only: its own pixels,
    // without the widgets laid over it (the box's waiting line).
    bool blank() const {
        QWidget* window = m_viewport->window();
        QBackingStore* store = window->backingStore();
        QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
        if (device == nullptr || device->devType() != QInternal::Image) {
            return false;
        }
        const QImage& image = *static_cast<QImage*>(device);
        const double ratio = image.devicePixelRatio();
        const auto in_image = [&](const QRect& logical) {
            const QRect r(logical.topLeft() * ratio, logical.size() * ratio);
            return r.intersected(image.rect());
        };
        const QRect view = in_image(QRect(m_viewport->mapTo(window, QPoint(0, 0)), m_viewport->size()));
        std::vector<QRect> over;
        for (QWidget* parent : {static_cast<QWidget*>(m_viewport), static_cast<QWidget*>(m_area)}) {
            for (QObject* child : parent->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (widget != nullptr && widget != m_viewport && widget->isVisible()) {
                    over.push_back(in_image(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())));
                }
            }
        }
        if (view.isEmpty() || image.depth() != 32) {
            return false;
        }
        const auto first = reinterpret_cast<const QRgb*>(image.constScanLine(view.top()))[view.left()];
        for (int y = view.top(); y <= view.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = view.left(); x <= view.right(); ++x) {
                if (line[x] != first && std::none_of(over.begin(), over.end(),
                                                     [x, y](const QRect& r) { return r.contains(x, y); })) {
                    return false;
                }
            }
        }
        return true;
    }

    QAbstractScrollArea* m_area;
    QWidget* m_viewport;
    std::function<bool()> m_shows_page;
    bool m_inside = false;
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void run_events_for(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs events until `done` or the time is up, looking every millisecond.
bool run_events_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// ---- The client ----

platform::Window& main_window() {
    static platform::Window window;
    return window;
}

platform::WebBrowserBox help_box() {
    return platform::WebBrowserBox(main_window().control("超文本浏览框1"));
}

QAbstractScrollArea* help_area() {
    QWidget* widget = help_box().widget();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        return area;
    }
    return widget != nullptr ? widget->findChild<QAbstractScrollArea*>() : nullptr;
}

PaintWatch& watch() {
    static PaintWatch watch(help_area(), [] { return box_shows_page(help_box()).value_or(true); });
    return watch;
}

struct Shown {
    double first_ms = -1; // to the first frame with the page's content
    double whole_ms = -1; // to the page complete (or its last paint, for a box that cannot say)
    double last_paint_ms = -1;
};

// Shows `path` and waits until it is whole and the box has stopped
// painting for a while.
Shown show(const std::string& path) {
    PaintWatch& w = watch();
    w.frames.clear();
    w.ranges.clear();
    const platform::WebBrowserBox box = help_box();
    const Clock::time_point begin = Clock::now();
    std::optional<Clock::time_point> complete_at;
    const auto note_complete = [&] {
        if (!complete_at && box_complete(box).value_or(false)) {
            complete_at = Clock::now();
        }
    };
    box.navigate(server().address + path.substr(1));
    const Clock::time_point returned = Clock::now();
    // Whole: complete where the box says so, and neither a paint nor a
    // change of the scroll bar's range for 400 ms.
    run_events_until(
        [&] {
            note_complete();
            const bool whole = complete_at || !box_complete(box).has_value();
            Clock::time_point last = w.frames.empty() ? returned : std::max(returned, w.frames.back().at);
            if (!w.ranges.empty()) {
                last = std::max(last, w.ranges.back());
            }
            return whole && Clock::now() - last > std::chrono::milliseconds(400);
        },
        std::chrono::seconds(60));
    Shown out;
    for (const Frame& f : w.frames) {
        if (!f.blank && f.page && f.at > begin) {
            out.first_ms = ms(f.at - begin);
            break;
        }
    }
    if (!w.frames.empty()) {
        out.last_paint_ms = ms(w.frames.back().at - begin);
    }
    out.whole_ms = complete_at ? ms(*complete_at - begin) : out.last_paint_ms;
    // A box that cannot say is whole once laid out to the page's end: its
    // scroll bar's range changed last then, painted or not.
    if (!w.ranges.empty() && w.ranges.back() > begin) {
        out.whole_ms = std::max(out.whole_ms, ms(w.ranges.back() - begin));
    }
    if (complete_at && out.first_ms > out.whole_ms) {
        out.whole_ms = out.first_ms;
    }
    return out;
}

void to_top(QAbstractScrollArea* area) {
    area->verticalScrollBar()->setValue(0);
    run_events_for(std::chrono::milliseconds(150));
}

bool at_end(QAbstractScrollArea* area) {
    return area->verticalScrollBar()->value() >= area->verticalScrollBar()->maximum();
}

void press(QAbstractScrollArea* area, bool repeat = false) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(area, &down);
}

void release(QAbstractScrollArea* area) {
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &up);
}

void wheel_step(QAbstractScrollArea* area) {
    QWidget* viewport = area->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent step(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &step);
}

struct Latencies {
    double median = -1; // to the screen painted whole
    double max = -1;
    double first_median = -1; // to the first frame with content
    int count = 0;
};

double median_of(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// From each of `times` inputs to the screen painted, from the top, stopping
// at the page's end. The screen is painted whole at the input's last paint
// (none follows within 150 ms): a box may first paint what it has, moved,
// and the rest when it comes.
Latencies input_to_paint(QAbstractScrollArea* area, const std::function<void()>& input, int times) {
    PaintWatch& w = watch();
    to_top(area);
    std::vector<double> whole;
    std::vector<double> first;
    for (int i = 0; i < times && !at_end(area); ++i) {
        w.frames.clear();
        const Clock::time_point begin = Clock::now();
        input();
        const auto content = [&]() -> const Frame* {
            for (const Frame& f : w.frames) {
                if (!f.blank && f.page) {
                    return &f;
                }
            }
            return nullptr;
        };
        run_events_until(
            [&] {
                return content() != nullptr &&
                       Clock::now() - w.frames.back().at > std::chrono::milliseconds(150);
            },
            std::chrono::seconds(2));
        if (const Frame* f = content()) {
            first.push_back(ms(f->at - begin));
            whole.push_back(ms(w.frames.back().at - begin));
        }
        run_events_for(std::chrono::milliseconds(30));
    }
    Latencies out;
    out.count = static_cast<int>(whole.size());
    out.median = median_of(whole);
    out.max = whole.empty() ? -1 : *std::max_element(whole.begin(), whole.end());
    out.first_median = median_of(first);
    return out;
}

struct Held {
    double blank_frames = -1; // share of the frames
    double blank_time = -1;   // share of the time, each frame shown until the next
    int frames = 0;
};

// PageDown held: a press every 33 ms for `time`, or until the page's end.
Held hold_page_down(QAbstractScrollArea* area, std::chrono::milliseconds time) {
    PaintWatch& w = watch();
    to_top(area);
    w.frames.clear();
    const Clock::time_point begin = Clock::now();
    QTimer repeat;
    bool first = true;
    QObject::connect(&repeat, &QTimer::timeout, [&] {
        if (!at_end(area)) {
            press(area, !first);
            first = false;
        }
    });
    repeat.start(33);
    run_events_until([&] { return at_end(area) || Clock::now() - begin > time; },
                     time + std::chrono::seconds(1));
    repeat.stop();
    release(area);
    const Clock::time_point end = Clock::now();
    run_events_for(std::chrono::milliseconds(100));
    Held out;
    double blank = 0;
    double blank_ms = 0;
    for (std::size_t i = 0; i < w.frames.size(); ++i) {
        const Frame& f = w.frames[i];
        if (f.at > end) {
            break;
        }
        ++out.frames;
        if (f.blank) {
            ++blank;
            const Clock::time_point next = i + 1 < w.frames.size() ? std::min(end, w.frames[i + 1].at) : end;
            blank_ms += ms(next - f.at);
        }
    }
    if (out.frames > 0) {
        out.blank_frames = blank / out.frames;
        out.blank_time = blank_ms / ms(end - begin);
    }
    return out;
}

// A field of a process's file under /proc ("smaps_rollup" and "Pss:",
// "status" and "RssFile:"), a figure in kB, in MB (0 when it cannot be
// read).
double proc_mb(const std::string& pid, const char* file, std::string_view field) {
    std::ifstream lines("/proc/" + pid + "/" + file);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtod(line.c_str() + field.size(), nullptr) / 1024;
        }
    }
    return 0;
}

// The resident set's proportional size of a process, in MB.
double pss_mb(const std::string& pid) {
    return proc_mb(pid, "smaps_rollup", "Pss:");
}

std::vector<std::string> page_programs() {
    return bench::children_besides(server());
}

// What the page programs hold together (none for the build before them).
struct ProgramMemory {
    double rss_mb = 0;
    double pss_mb = 0;
    double file_mb = 0; // file pages: libraries, fonts
    double anon_mb = 0; // its heap and the toolkit's caches
};

ProgramMemory program_memory() {
    ProgramMemory memory;
    for (const std::string& pid : page_programs()) {
        memory.rss_mb += proc_mb(pid, "status", "VmRSS:");
        memory.pss_mb += pss_mb(pid);
        memory.file_mb += proc_mb(pid, "status", "RssFile:");
        memory.anon_mb += proc_mb(pid, "status", "RssAnon:");
    }
    return memory;
}

void count(benchmark::State& state, const std::string& prefix, const ProgramMemory& memory) {
    state.counters[prefix + "_rss_mb"] = memory.rss_mb;
    state.counters[prefix + "_pss_mb"] = memory.pss_mb;
    state.counters[prefix + "_file_mb"] = memory.file_mb;
    state.counters[prefix + "_anon_mb"] = memory.anon_mb;
}

// The page program idle after entering, before the first page.
ProgramMemory& entered_memory() {
    static ProgramMemory memory;
    return memory;
}

// The first page after start-up: the demo world's help page, opened a second
// after the main window, as the first navigation of the process.
double& first_page_ms() {
    static double value = -1;
    return value;
}

// A later page after a second of idling, as the first page comes.
double& idle_page_ms() {
    static double value = -1;
    return value;
}

void BM_Page(benchmark::State& state, const Page& page) {
    QAbstractScrollArea* area = help_area();
    Shown shown;
    Latencies keys;
    Latencies wheel;
    Held held;
    for (auto _ : state) {
        show(kBlankPage);
        shown = show(page.path);
        // The page's top as the box shows it, to look at beside the other
        // build's: QUARVEL_COMPARE_SHOTS names the folder.
        if (const char* shots = std::getenv("QUARVEL_COMPARE_SHOTS")) {
            area->window()->grab().save(
                QString::fromStdString(std::string(shots) + "/" + page.name + ".png"));
        }
        keys = input_to_paint(
            area,
            [area] {
                press(area);
                release(area);
            },
            8);
        wheel = input_to_paint(
            area, [area] { wheel_step(area); }, 8);
        held = hold_page_down(area, std::chrono::milliseconds(2500));
    }
    state.counters["first_ms"] = shown.first_ms;
    state.counters["whole_ms"] = shown.whole_ms;
    state.counters["last_paint_ms"] = shown.last_paint_ms;
    state.counters["key_med_ms"] = keys.median;
    state.counters["key_max_ms"] = keys.max;
    state.counters["key_first_med_ms"] = keys.first_median;
    state.counters["keys"] = keys.count;
    state.counters["wheel_med_ms"] = wheel.median;
    state.counters["wheel_max_ms"] = wheel.max;
    state.counters["wheel_first_med_ms"] = wheel.first_median;
    state.counters["wheels"] = wheel.count;
    state.counters["held_blank"] = held.blank_frames;
    state.counters["held_blank_time"] = held.blank_time;
    state.counters["held_frames"] = held.frames;
    state.counters["startup_first_ms"] = first_page_ms();
    state.counters["idle_first_ms"] = idle_page_ms();
    state.counters["viewport_w"] = area->viewport()->width();
    state.counters["viewport_h"] = area->viewport()->height();
}

void BM_LongPagesMemory(benchmark::State& state) {
    double client = 0;
    double program = 0;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (const Page& page : pages()) {
                if (page.long_page) {
                    show(page.path);
                }
            }
        }
        run_events_for(std::chrono::seconds(1));
        client = pss_mb("self");
        program = 0;
        for (const std::string& pid : page_programs()) {
            program += pss_mb(pid);
        }
    }
    state.counters["client_pss_mb"] = client;
    state.counters["program_pss_mb"] = program;
    state.counters["pair_pss_mb"] = client + program;
    count(state, "entered_program", entered_memory());
}

// The long manual shown and scrolled with PageDown held, then left idle:
// what the pair holds a second after, and what it holds after a quarter of
// a minute of idling more (the system's background work on a process's
// memory, merging its pages into large ones, comes every 10 s).
void BM_ScrolledPageMemory(benchmark::State& state) {
    ProgramMemory scrolled;
    ProgramMemory later;
    double client = 0;
    double client_later = 0;
    for (auto _ : state) {
        show(kBlankPage);
        show(page_path("nettle"));
        hold_page_down(help_area(), std::chrono::seconds(5));
        run_events_for(std::chrono::seconds(1));
        client = pss_mb("self");
        scrolled = program_memory();
        run_events_for(std::chrono::seconds(25));
        client_later = pss_mb("self");
        later = program_memory();
    }
    state.counters["client_pss_mb"] = client;
    state.counters["pair_pss_mb"] = client + scrolled.pss_mb;
    state.counters["later_pair_pss_mb"] = client_later + later.pss_mb;
    count(state, "scrolled_program", scrolled);
    count(state, "later_program", later);
}

// The demo world's help page shown, then the program left idle as above.
void BM_IdleAfterPageMemory(benchmark::State& state) {
    ProgramMemory shown;
    ProgramMemory later;
    for (auto _ : state) {
        show(kBlankPage);
        show(pages().front().path);
        run_events_for(std::chrono::seconds(1));
        shown = program_memory();
        run_events_for(std::chrono::seconds(25));
        later = program_memory();
    }
    count(state, "shown_program", shown);
    count(state, "later_program", later);
}

} // namespace

int main(int argc, char** argv) {
    start_server();
    bench::start_toolkit(argc, argv);
    app::register_subsystems();
    core::init_globals();
    core::globals().base_url = server().address;
    // The display's scale, as the launcher passes it: 100 unless told.
    const char* dpi = std::getenv("QUARVEL_COMPARE_DPI");
    core::globals().dpi_percent = dpi != nullptr ? std::atoi(dpi) : 100;
    // The main window draws from the demo packages the build writes.
    core::register_resource_packages();
    core::load_core_data();
    // Entering the game speaks to the server before the main window shows,
    // and that first request loads the HTTP library: the help page's first
    // fetch does not.
    platform::http_request(server().address + "/help/index.html");
    // The main window shows in a handler of the event loop, as entering the
    // game shows it, and that loop then runs for the player's second: work
    // the client puts off until it is idle after entering runs there.
    QEventLoop entered;
    QTimer::singleShot(0, &entered, [&entered] {
        main_window() = shell::load_main_window();
        main_window().set_visible(true);
        core::show_main_tab(core::kHelpMainPage);
        QTimer::singleShot(std::chrono::seconds(1), &entered, &QEventLoop::quit);
    });
    entered.exec();
    QAbstractScrollArea* area = help_area();
    if (area == nullptr || !area->viewport()->isVisible()) {
        std::fprintf(stderr, "The help page's box is not shown.\n");
        return 1;
    }
    // The program's memory idle after entering, a moment after it laid out
    // its own first page, or as many seconds later as
    // QUARVEL_COMPARE_ENTERED_IDLE_S says.
    if (const char* idle = std::getenv("QUARVEL_COMPARE_ENTERED_IDLE_S")) {
        run_events_for(std::chrono::seconds(std::atoi(idle)));
    }
    entered_memory() = program_memory();
    first_page_ms() = show(pages().front().path).first_ms;
    // The same page once more after the same second of idling: what the
    // first page costs beyond a later one that comes after a pause too.
    show(kBlankPage);
    run_events_for(std::chrono::seconds(1));
    idle_page_ms() = show(pages().front().path).first_ms;
    for (const Page& page : pages()) {
        benchmark::RegisterBenchmark((std::string("BM_Page/") + page.name).c_str(), BM_Page, page)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_LongPagesMemory", BM_LongPagesMemory)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ScrolledPageMemory", BM_ScrolledPageMemory)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_IdleAfterPageMemory", BM_IdleAfterPageMemory)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    bench::run_benchmarks(argc, argv);
    main_window().destroy();
    core::free_globals();
    return 0;
}
