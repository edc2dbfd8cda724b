#pragma once
// The client's standard error made a terminal for one test, as when a user
// starts the client from a shell: a pseudo-terminal in raw mode, whose other
// side the test reads. What the client writes on its error stream (its log,
// and the page program's lines it passes on) is read back, and what anyone
// typed into the terminal with TIOCSTI is seen. Restores the error stream.
// What the client writes is read as it comes, on a thread of its own, so a
// client that writes much while the test waits never blocks on a full
// terminal.

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

class ClientTerminal {
public:
    ClientTerminal();
    ~ClientTerminal();
    ClientTerminal(const ClientTerminal&) = delete;
    ClientTerminal& operator=(const ClientTerminal&) = delete;

    // Whether the terminal is the client's error stream.
    bool ok() const { return m_saved >= 0; }
    // Everything written to the terminal so far.
    std::string written() const;
    // What was typed into the terminal and not yet read, taken from it.
    std::string typed();
    // The lines of `written` that start with `prefix`, in order.
    static std::vector<std::string> lines_of(const std::string& written, std::string_view prefix);

private:
    int m_master = -1;
    int m_terminal = -1;
    int m_saved = -1;
    // The reader's wake-up to stop: written to end it.
    int m_stop[2] = {-1, -1};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::string m_written;
};

} // namespace test_support
