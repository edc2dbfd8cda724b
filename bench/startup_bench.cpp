// Start-up: from starting the process to the login window painted, next to
// a bare Qt Widgets window built with the same flags (bare_window), in the
// same iterations. Both run under the probe library startup_probe (through
// LD_PRELOAD), which reports the first paint and ends the process. The
// client is given a server address, as the launcher starts it, so no
// update check runs. The platform plugin is QT_QPA_PLATFORM when set, else
// offscreen.
#include "platform/files.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The environment of the children: ours, with the probe and its descriptor.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("LD_PRELOAD=") && !text.starts_with("QUARVEL_PAINTED_FD=")) {
            env.emplace_back(text);
        }
    }
    env.push_back("LD_PRELOAD=" + platform::program_file("/startup_probe.so").string());
    env.push_back("QUARVEL_PAINTED_FD=3");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
    }
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
        env.emplace_back("SDL_AUDIODRIVER=dummy");
    }
    return env;
}

struct StartTimes {
    double wall = 0; // seconds from spawning to the report
    double cpu = 0;  // user and system seconds the process used
};

// The times from spawning the program to its report of the first paint, or
// nothing when it fails to report within 30 s.
std::optional<StartTimes> time_to_first_paint(const std::vector<std::string>& argv_text,
                                              const std::vector<std::string>& env_text, std::string* report) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& arg : argv_text) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& entry : env_text) {
        env.push_back(const_cast<char*>(entry.c_str()));
    }
    env.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string line;
    std::optional<double> seconds;
    const auto deadline = start + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        pollfd wait{fds[0], POLLIN, 0};
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (::poll(&wait, 1, left) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(got));
        if (line.find('\n') != std::string::npos) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
    }
    ::close(fds[0]);
    if (!seconds) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    *report = line;
    if (!seconds) {
        return std::nullopt;
    }
    const auto to_seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return StartTimes{*seconds, to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime)};
}

void BM_StartupToLoginPaintedRatio(benchmark::State& state) {
    const std::string client = platform::program_file("/quarvel").string();
    const std::string bare = platform::program_file("/bare_window").string();
    if (!platform::file_exists(client) || !platform::file_exists(bare) ||
        !platform::file_exists(platform::program_file("/startup_probe.so"))) {
        state.SkipWithError("build the quarvel, bare_window and startup_probe targets");
        return;
    }
    const auto env = child_environment();
    // A port nothing answers on: nothing is asked of the server before a login.
    const std::vector<std::string> client_args = {client, "http://127.0.0.1:9/"};
    const std::vector<std::string> bare_args = {bare};
    double client_seconds = 0;
    double bare_seconds = 0;
    double client_cpu = 0;
    double bare_cpu = 0;
    std::string report;
    for (auto _ : state) {
        const auto client_time = time_to_first_paint(client_args, env, &report);
        if (!client_time || report.find("painted") != 0) {
            state.SkipWithError("the client did not report its first paint");
            break;
        }
        const auto bare_time = time_to_first_paint(bare_args, env, &report);
        if (!bare_time) {
            state.SkipWithError("the bare window did not report its first paint");
            break;
        }
        client_seconds += client_time->wall;
        bare_seconds += bare_time->wall;
        client_cpu += client_time->cpu;
        bare_cpu += bare_time->cpu;
        state.SetIterationTime(client_time->wall);
    }
    state.counters["bare_ms"] = benchmark::Counter(bare_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bare_seconds > 0 ? client_seconds / bare_seconds : 0;
    // Processor time, which a loaded machine disturbs less than wall time.
    state.counters["cpu_ms"] = benchmark::Counter(client_cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["bare_cpu_ms"] = benchmark::Counter(bare_cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["cpu_ratio"] = bare_cpu > 0 ? client_cpu / bare_cpu : 0;
}
BENCHMARK(BM_StartupToLoginPaintedRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
