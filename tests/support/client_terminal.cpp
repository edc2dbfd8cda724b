/*
 * Puts a pseudo-terminal in place of standard error and collects what is written to it. The
 * constructor opens both sides, makes the terminal side raw, redirects the stream and starts a
 * thread that moves output from the master side into m_written under m_mutex. A failed step
 * returns early, and the destructor checks what was set up before undoing it. It restores the
 * stream first, then stops the thread, then closes the descriptors.
 */
#include "tests/support/client_terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace test_support {

namespace {

// Reads until nothing is waiting: the master side is non-blocking and fails with EAGAIN, while the
// terminal side returns 0 because its VMIN and VTIME are 0.
std::string read_available(int fd) {
    std::string got;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            got.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return got;
        }
    }
}

} // namespace

ClientTerminal::ClientTerminal() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        return;
    }
    const char* name = ::ptsname(m_master);
    m_terminal = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios raw{};
    if (m_terminal < 0 || ::tcgetattr(m_terminal, &raw) != 0) {
        return;
    }
    // Bytes as written, no echo, and typed input readable at once.
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(m_terminal, TCSANOW, &raw) != 0 || ::fcntl(m_master, F_SETFL, O_NONBLOCK) != 0) {
        return;
    }
    // Any text still buffered belongs to the old stream, so it goes out before the switch.
    std::fflush(stderr);
    // At least 3, so the copy never takes the number of a standard stream.
    m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Inherited as the client's own error stream is: without close-on-exec.
    if (m_saved >= 0 && ::dup2(m_terminal, STDERR_FILENO) < 0) {
        ::close(std::exchange(m_saved, -1));
    }
    if (m_saved < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0) {
        return;
    }
    m_reader = std::thread([this] {
        pollfd watched[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        while (::poll(watched, 2, -1) >= 0 || errno == EINTR) {
            if (watched[1].revents != 0) {
                break;
            }
            // Read before taking the lock, so written() waits only for the append.
            const std::string got = read_available(m_master);
            std::lock_guard lock(m_mutex);
            m_written += got;
        }
    });
}

ClientTerminal::~ClientTerminal() {
    if (m_saved >= 0) {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    if (m_reader.joinable()) {
        const char stop = 0;
        // The reader's poll has no time limit, so this byte is what wakes it; the descriptors it
        // uses are closed only after the join.
        while (::write(m_stop[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_reader.join();
    }
    for (const int fd : {m_stop[0], m_stop[1], m_terminal, m_master}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::string ClientTerminal::written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::vector<std::string> ClientTerminal::lines_of(const std::string& written, std::string_view prefix) {
    std::vector<std::string> lines;
    std::istringstream each(written);
    for (std::string line; std::getline(each, line);) {
        if (line.starts_with(prefix)) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string ClientTerminal::typed() {
    return m_terminal >= 0 ? read_available(m_terminal) : std::string();
}

} // namespace test_support
