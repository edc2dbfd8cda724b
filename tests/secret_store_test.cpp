// The store remembered passwords are kept in: the desktop's secret service
// when one answers, else nothing is kept, and asking never hangs.
#include "platform/secret_store.h"

#include "platform/libsecret_store.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that the daemon
// inherits the test's environment.
extern char** environ;

namespace {

// Sets or unsets one environment variable for a test's length.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied because setenv may invalidate what
    // getenv returned, while the name is kept as a bare pointer and must outlive the object.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was set to an empty text comes back empty, and one that was not set is unset
    // again.
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, possibly over a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A session bus of the test's own with no services at all, so no secret
// service can be started on it whatever the machine has installed.
class EmptySessionBus {
public:
    // Any step that fails returns early and leaves m_address empty, which the test takes as its
    // sign to skip.
    EmptySessionBus() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char dir_template[] = "/tmp/quarvel-bus-XXXXXX";
        if (!::mkdtemp(dir_template)) {
            return;
        }
        m_dir = dir_template;
        const auto config = m_dir / "bus.conf";
        std::ofstream(config)
            << "<busconfig><type>session</type><listen>unix:dir=" << m_dir.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The daemon's standard output becomes the pipe, which is where --print-address=1 writes.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string config_arg = "--config-file=" + config.string();
        std::string program = "dbus-daemon";
        // Kept in the foreground, the daemon remains the process that was spawned, so m_pid is the
        // one to signal and wait for.
        std::string nofork = "--nofork";
        std::string print_address = "--print-address=1";
        char* argv[] = {program.data(), const_cast<char*>(config_arg.c_str()), nofork.data(),
                        print_address.data(), nullptr};
        const int spawned = ::posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            m_pid = -1;
            ::close(out[0]);
            return;
        }
        // The daemon prints its address once it listens, or exits.
        char c = 0;
        // If the daemon exits without printing, read returns 0 and the loop ends. That works only
        // because the parent closed its own write end above; otherwise the read would wait
        // forever.
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            m_address += c;
        }
        ::close(out[0]);
    }
    // Waiting after the signal reaps the child and makes sure it has ended before its socket
    // directory is removed.
    ~EmptySessionBus() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    EmptySessionBus(const EmptySessionBus&) = delete;
    EmptySessionBus& operator=(const EmptySessionBus&) = delete;

    // Empty when no bus could be started.
    const std::string& address() const { return m_address; }

private:
    std::filesystem::path m_dir;
    // Stays -1 unless a daemon was started. The destructor must test for that, as kill with -1
    // signals every process it may reach.
    pid_t m_pid = -1;
    std::string m_address;
};

// remove has no result to check; it only has to return when there is nothing to remove.
void expect_nothing_kept(platform::SecretStore& store) {
    EXPECT_FALSE(store.available());
    EXPECT_FALSE(store.store("quarvel-login", "张三", "pw"));
    EXPECT_EQ(store.lookup("quarvel-login", "张三"), std::nullopt);
    store.remove("quarvel-login", "张三");
}

TEST(SecretStoreTest, WithoutASessionBusTheBuiltInStoreKeepsNothing) {
    const ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EXPECT_EQ(platform::open_desktop_secret_store(), nullptr);
    platform::set_secret_store(nullptr);
    expect_nothing_kept(platform::secret_store());
}

TEST(SecretStoreTest, ABusWithoutASecretServiceIsNotAStore) {
    const EmptySessionBus bus;
    if (bus.address().empty()) {
        GTEST_SKIP() << "dbus-daemon could not be started";
    }
    {
        // The inner scope puts the variable back before the second half, while the bus, declared
        // outside it, runs until the test ends.
        const ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
        EXPECT_EQ(platform::open_desktop_secret_store(), nullptr);
    }
    platform::set_secret_store(nullptr);
    expect_nothing_kept(platform::secret_store());
}

} // namespace
