// Entering the game against the demo server (the stand-in server program
// answering from tools/demo_world) with the generated demo data beside the
// program: packages, core data, the main window, both bubbles, every
// setup the program registers and the six loads. Reports the time of one
// entry, and the resident memory of a fresh process (this program started
// again as a measuring child) once the game is entered and once every page
// has been shown, beside a bare Qt Widgets window's in the same run.
#include "app/subsystems.h"
#include "bench/bench_main.h"
#include "bench/child_report.h"
#include "core/chat_poll.h"
#include "core/core_data.h"
#include "core/game_entry.h"
#include "core/game_request.h"
#include "core/global_objects.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/server_data.h"
#include "core/services/service.h"
#include "platform/files.h"
#include "platform/handler_registry.h"
#include "platform/window.h"
#include "shell/enter_game.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/settings_page.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port nobody listens on now.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The demo server beside the benchmark, for the whole run.
class DemoServer {
public:
    bool start() {
        m_port = free_port();
        m_process.setProgram(QString::fromStdString(platform::program_file("/demo_server").string()));
        m_process.setArguments({"--port", QString::number(m_port)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            return false;
        }
        for (int i = 0; i < 100; ++i) {
            if (listening(m_port)) {
                return true;
            }
            ::usleep(50 * 1000);
        }
        return false;
    }
    ~DemoServer() {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    QProcess m_process;
    int m_port = 0;
};

core::JsonValue role_answer() {
    bool ok = false;
    std::string error;
    return core::JsonCodec().parse(
        R"({"b":1,"t":"进入游戏","md5":"tok","data":{"area":1,"areaname":"一区","server":1}})", ok, error);
}

// Back to the moment before the login road ends: a fresh login window and
// nothing loaded.
void fresh_login(const std::string& base_url) {
    for (const auto& window : platform::loaded_windows()) {
        window.destroy();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::unbind_all_handlers(shell::kMainWindow);
    platform::unbind_all_handlers(core::kBubbleWindow);
    core::reset_game_entry();
    core::clear_resource_packages();
    core::reset_core_data_tables();
    core::reset_server_data();
    core::reset_services();
    core::reset_chat_poll_state();
    core::clear_item_grids();
    core::reset_message_log();
    shell::reset_main_window_state();
    shell::reset_settings_page_state();
    shell::reset_login_state();
    core::reset_globals();
    auto& g = core::globals();
    g.dpi_percent = 100;
    g.game_caption = "Quarvel";
    g.base_url = base_url;
    g.session_token = "tok";
    app::register_subsystems();
    core::set_game_request_hooks({{},
                                  [](const std::string& text, const std::string&) {
                                      std::fprintf(stderr, "notice: %s\n", text.c_str());
                                  },
                                  {}});
    shell::open_login_window();
    platform::find_window(shell::kLoginWindow).edit_box("编辑框1").set_text("demo");
}

void BM_EnterGame(benchmark::State& state) {
    const bool data_present = platform::file_exists(platform::program_file("/data/data.dll")) &&
                              platform::file_exists(platform::program_file("/data/ui.dll"));
    if (!data_present) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    DemoServer server;
    if (!server.start()) {
        state.SkipWithError("the demo server did not start: build the demo_server target");
        return;
    }
    const core::JsonValue answer = role_answer();
    long rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_login(server.base_url());
        state.ResumeTiming();
        shell::enter_game(answer);
        state.PauseTiming();
        if (!platform::find_window(shell::kMainWindow).visible()) {
            state.SkipWithError("the game was not entered");
            break;
        }
        rss = bench::resident_kilobytes();
        state.ResumeTiming();
    }
    state.counters["rss_after_entering_kB"] = static_cast<double>(rss);
    state.counters["registered_setups"] = core::registered_entry_steps();
    fresh_login(server.base_url());
}
BENCHMARK(BM_EnterGame)->Unit(benchmark::kMillisecond)->Iterations(20);

// Lets queued work and the paints it asks for happen, then draws the
// window once more, so every picture on it has been drawn.
void settle(const platform::Window& window) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 50) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (QWidget* widget = window.own_control().widget()) {
        widget->grab();
    }
}

// Shows every page of the main window's page containers, each inner
// container's pages while its outer page is shown.
void show_every_page(const platform::Window& main) {
    const platform::PageContainer outer = main.page_container("选择夹1");
    for (int page = 0; page < outer.page_count(); ++page) {
        core::show_main_tab(page);
        settle(main);
        for (const auto& control : main.controls(platform::ControlKind::page_container)) {
            const platform::PageContainer inner(control);
            if (inner == outer || !inner.widget() || !inner.widget()->isVisible()) {
                continue;
            }
            for (int inner_page = 0; inner_page < inner.page_count(); ++inner_page) {
                inner.set_current_page(inner_page);
                settle(main);
            }
        }
    }
}

// The measuring child: enters once in a fresh process, shows every page,
// and reports its resident memory after each on descriptor 3.
int measure_memory(const std::string& base_url) {
    fresh_login(base_url);
    shell::enter_game(role_answer());
    const platform::Window main = platform::find_window(shell::kMainWindow);
    if (!main.visible()) {
        std::fprintf(stderr, "the game was not entered\n");
        return 1;
    }
    settle(main);
    const long entered = bench::resident_kilobytes();
    show_every_page(main);
    core::show_main_tab(core::main_page_bag);
    settle(main);
    const long every_page = bench::resident_kilobytes();
    const std::string line = std::to_string(entered) + " " + std::to_string(every_page) + "\n";
    [[maybe_unused]] const auto written = ::write(3, line.data(), line.size());
    return 0;
}

void BM_MemoryBesideBareWindow(benchmark::State& state) {
    const std::string self = platform::program_file("/enter_game_bench").string();
    const std::string bare = platform::program_file("/bare_window").string();
    if (!platform::file_exists(bare) || !platform::file_exists(platform::program_file("/startup_probe.so"))) {
        state.SkipWithError("build the bare_window and startup_probe targets");
        return;
    }
    DemoServer server;
    if (!server.start()) {
        state.SkipWithError("the demo server did not start: build the demo_server target");
        return;
    }
    long entered = 0;
    long every_page = 0;
    long bare_kB = 0;
    for (auto _ : state) {
        const auto child = bench::run_until_report({self, "--measure-memory", server.base_url()},
                                                   bench::child_environment(), 120);
        if (!child || std::sscanf(child->line.c_str(), "%ld %ld", &entered, &every_page) != 2) {
            state.SkipWithError("the measuring child reported nothing");
            break;
        }
        // The probe reports the bare window's memory at its first paint.
        const auto reference = bench::run_until_report({bare}, bench::probe_environment());
        char window[64] = {};
        if (!reference || std::sscanf(reference->line.c_str(), "painted %63s %ld", window, &bare_kB) != 2) {
            state.SkipWithError("the bare window did not report its first paint");
            break;
        }
    }
    state.counters["rss_entered_kB"] = static_cast<double>(entered);
    state.counters["rss_every_page_kB"] = static_cast<double>(every_page);
    state.counters["bare_window_kB"] = static_cast<double>(bare_kB);
    state.counters["ratio_entered"] = bare_kB > 0 ? static_cast<double>(entered) / bare_kB : 0;
}
BENCHMARK(BM_MemoryBesideBareWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    bench::start_toolkit(argc, argv);
    core::init_globals();
    core::init_extra_globals();
    if (argc == 3 && std::string(argv[1]) == "--measure-memory") {
        return measure_memory(argv[2]);
    }
    bench::run_benchmarks(argc, argv);
    core::free_extra_globals();
    core::free_globals();
    return 0;
}
