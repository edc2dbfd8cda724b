/*
 * Builds the environment for a benchmark's child program, then starts the child with a pipe on
 * descriptor 3 and waits for one line from it. The wall time stops when the line arrives, while
 * the processor time is read when the child is reaped, so it covers the child's whole run.
 */
#include "bench/child_report.h"

#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow the strings' own buffers, so `texts` must outlive the result and stay
// unchanged. The closing null marks the end of the list for posix_spawn.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const auto& text : texts) {
        out.push_back(const_cast<char*>(text.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

std::vector<std::string> probe_environment() {
    // Both names were filtered out of this list, so the entries added below are the only ones of
    // their name.
    std::vector<std::string> env = child_environment();
    env.push_back("LD_PRELOAD=" + platform::program_file("/startup_probe.so").string());
    env.push_back("QUARVEL_PAINTED_FD=3");
    return env;
}

std::vector<std::string> child_environment() {
    // Without the probe: a child of the probed program must not report too.
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("LD_PRELOAD=") && !text.starts_with("QUARVEL_PAINTED_FD=")) {
            env.emplace_back(text);
        }
    }
    // A variable set to an empty text counts as set and is passed on as it is.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
    }
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
        env.emplace_back("SDL_AUDIODRIVER=dummy");
    }
    return env;
}

std::optional<ChildReport> run_until_report(const std::vector<std::string>& argv_text,
                                            const std::vector<std::string>& env_text, int limit_seconds) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy at 3 does not carry close-on-exec, so it outlives the exec while the pipe's own
    // descriptors close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = c_strings(argv_text);
    std::vector<char*> env = c_strings(env_text);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    ChildReport report;
    bool reported = false;
    const auto deadline = start + std::chrono::seconds(limit_seconds);
    while (Clock::now() < deadline) {
        pollfd wait{fds[0], POLLIN, 0};
        // Worked out anew on each pass, so a line that comes in pieces shares one limit: with 30 s
        // allowed and a piece at 12 s, the next poll waits about 18 s.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (::poll(&wait, 1, left) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        // Zero means that no write end is left open, as when the child exits without a full line.
        if (got <= 0) {
            break;
        }
        report.line.append(buffer, static_cast<std::size_t>(got));
        if (report.line.find('\n') != std::string::npos) {
            report.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
            reported = true;
            break;
        }
    }
    ::close(fds[0]);
    if (!reported) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    // A child that reported is not killed, so this blocks until it exits by itself. An interrupted
    // wait is repeated, or `usage` would stay zero.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!reported) {
        return std::nullopt;
    }
    const auto to_seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    report.cpu_seconds = to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime);
    return report;
}

} // namespace bench
