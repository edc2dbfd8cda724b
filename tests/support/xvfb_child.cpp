/*
 * Starts a private Xvfb and reruns the test program against it, both through posix_spawn with a
 * pipe back to the parent. From the server the pipe carries the display number, from the rerun all
 * its output. In both cases the parent closes its own write end after spawning, since end of file
 * shows only when no writer is left.
 */
#include "tests/support/xvfb_child.h"

#include <QGuiApplication>
#include <array>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_support {

bool on_x11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

XvfbDisplay::XvfbDisplay() {
    const std::filesystem::path xvfb = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(xvfb)) {
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    // The child inherits the write end under the same number, so that number can go on its command
    // line.
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> args = {xvfb.string(), "-displayfd", fd_text, "-nolisten",
                                     "tcp",         "-screen",    "0",     "1024x768x24"};
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns an error number and does not promise a usable pid on failure. Zero keeps
    // the destructor from signalling a process that is not ours.
    if (spawned != 0) {
        m_pid = 0;
        ::close(fds[0]);
        return;
    }
    // Xvfb writes the display number once it accepts connections.
    pollfd ready{fds[0], POLLIN, 0};
    std::string number;
    // Each byte may take up to 10 seconds. A newline ends the number; a server that exits early
    // closes the pipe, read returns 0, and the display stays empty.
    while (::poll(&ready, 1, 10000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number.push_back(c);
    }
    ::close(fds[0]);
    if (!number.empty()) {
        m_display = ":" + number;
    }
}

XvfbDisplay::~XvfbDisplay() {
    // Waiting after the signal reaps the server, so no zombie stays behind.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

ChildRun run_self_on(const std::string& display, const std::string& filter) {
    ChildRun run;
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // GTEST_ variables are dropped so that the parent's filter, shard or report settings do
        // not reach the child. The display and platform entries are dropped because new ones
        // follow, and a duplicate name would leave it open which one counts.
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("QT_QPA_PLATFORM=") &&
            !entry.starts_with("GTEST_")) {
            env_texts.emplace_back(entry);
        }
    }
    env_texts.push_back("DISPLAY=" + display);
    env_texts.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& text : env_texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    // The link gives the running binary's path whatever argv[0] or the working directory was.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter_arg = "--gtest_filter=" + filter;
    char* argv[] = {self.data(), filter_arg.data(), nullptr};

    int fds[2];
    if (::pipe(fds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Standard output and error share one pipe, so the text keeps the order in which it was
    // written.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    pollfd out{fds[0], POLLIN, 0};
    std::array<char, 4096> buffer{};
    while (std::chrono::steady_clock::now() < deadline && ::poll(&out, 1, 1000) >= 0) {
        // No event within this one-second slice: go round again so that the deadline is checked
        // even when the child is silent.
        if (out.revents == 0) {
            continue;
        }
        const ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        run.output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // A child that is still running would block waitpid for good. After the kill, status reports
    // the signal instead of an exit code.
    if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, &run.status, 0);
    return run;
}

} // namespace test_support
