#include "page/sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace page {
namespace {

void say(const char* what) {
    std::fprintf(stderr, "quarvel_page: %s\n", what);
}

int thread_count() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(tasks);
    return count;
}

// Rights newer kernels know that older headers do not name; a kernel is
// asked for them only when its Landlock is of that version or later.
constexpr std::uint64_t kRefer = 1ull << 13;    // version 2
constexpr std::uint64_t kTruncate = 1ull << 14; // version 3

// Where fonts, fontconfig's configuration and caches, and the toolkit's and
// the C library's loadable parts (plugins, character set converters) live.
std::vector<std::string> readable_folders() {
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/fontconfig",
                                        "/etc/fonts",       "/var/cache/fontconfig",  "/usr/lib",
                                        "/usr/lib64",       "/usr/share/qt6"};
    const auto under = [&folders](const char* variable, const char* fallback, const char* folder) {
        const char* base = std::getenv(variable);
        std::string path;
        if (base != nullptr && base[0] == '/') {
            path = base;
        } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
            path = std::string(home) + fallback;
        } else {
            return;
        }
        folders.push_back(path + folder);
    };
    under("XDG_DATA_HOME", "/.local/share", "/fonts");
    under("XDG_CACHE_HOME", "/.cache", "/fontconfig");
    under("XDG_CONFIG_HOME", "/.config", "/fontconfig");
    under("HOME", "", "/.fonts");
    under("HOME", "", "/.fontconfig");
    // The sanitizer build's leak check at exit reads the process's maps and
    // threads, and its reports read the program for its symbols.
    if (kAddressSanitizer) {
        folders.push_back("/proc");
        char program[4096];
        const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
        if (length > 0) {
            folders.emplace_back(program, static_cast<std::size_t>(length));
        }
    }
    return folders;
}

enum class Landlock { on, unavailable, failed };

Landlock limit_reading() {
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 0) {
        return errno == ENOSYS || errno == EOPNOTSUPP ? Landlock::unavailable : Landlock::failed;
    }
    std::uint64_t handled = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // every right of version 1
    handled |= version >= 2 ? kRefer : 0;
    handled |= version >= 3 ? kTruncate : 0;
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handled;
    const int ruleset =
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) {
        return Landlock::failed;
    }
    bool ok = true;
    for (const std::string& folder : readable_folders()) {
        const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) {
            continue; // not on this machine
        }
        struct stat status {};
        landlock_path_beneath_attr rule{};
        rule.parent_fd = fd;
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
        if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            rule.allowed_access |= LANDLOCK_ACCESS_FS_READ_DIR;
        }
        ok = ok && ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
        ::close(fd);
    }
    ok = ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok ? Landlock::on : Landlock::failed;
}

// Refused with an error rather than by ending the process, so a library
// that tries one of them gets an error it can report.
bool load_filter() {
    const scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) {
        return false;
    }
    const std::uint32_t refused = SCMP_ACT_ERRNO(EPERM);
    bool ok = true;
    const auto add = [&](std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> conditions) {
        ok = ok && ::seccomp_rule_add_array(filter, action, call, static_cast<unsigned>(conditions.size()),
                                            conditions.begin()) == 0;
    };
    // io_uring opens files and sockets without these calls passing through
    // the filter.
    for (const int call :
         {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(execve), SCMP_SYS(execveat),
          SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(creat), SCMP_SYS(io_uring_setup)}) {
        add(refused, call, {});
    }
    // A thread shares the process; anything else cloned is a new process.
    // The sanitizer build's leak check at exit clones an untraced tracer
    // that stops the threads with ptrace, which the C library never asks.
    if (kAddressSanitizer) {
        add(refused, SCMP_SYS(clone),
            {scmp_arg_cmp{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD | CLONE_UNTRACED, 0}});
    } else {
        add(refused, SCMP_SYS(clone), {scmp_arg_cmp{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0}});
        add(refused, SCMP_SYS(ptrace), {});
    }
    // The C library falls back to the calls above when these are missing;
    // their arguments are in memory, out of the filter's sight.
    add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), {});
    add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), {});
    for (const std::uint64_t flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC}) {
        add(refused, SCMP_SYS(open), {scmp_arg_cmp{1, SCMP_CMP_MASKED_EQ, flag, flag}});
        add(refused, SCMP_SYS(openat), {scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, flag, flag}});
    }
    ok = ok && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return ok;
}

} // namespace

void close_inherited_descriptors(int keep) {
    const auto close_between = [](unsigned first, unsigned last) {
        if (first > last || ::close_range(first, last, 0) == 0) {
            return;
        }
        rlimit open_files{};
        const rlim_t most =
            ::getrlimit(RLIMIT_NOFILE, &open_files) == 0 && open_files.rlim_cur != RLIM_INFINITY
                ? open_files.rlim_cur
                : 1024;
        for (rlim_t fd = first; fd < most && fd <= last; ++fd) {
            ::close(static_cast<int>(fd));
        }
    };
    if (keep <= STDERR_FILENO) {
        close_between(STDERR_FILENO + 1, ~0u);
        return;
    }
    close_between(STDERR_FILENO + 1, static_cast<unsigned>(keep) - 1);
    close_between(static_cast<unsigned>(keep) + 1, ~0u);
}

Sandbox enter_sandbox() {
    // Landlock and the privileges bound the calling thread only: another
    // one would be left out.
    if (thread_count() != 1) {
        say("the sandbox was not entered: the program runs more than one thread");
        return Sandbox::failed;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        say("the sandbox was not entered: its privileges could not be dropped");
        return Sandbox::failed;
    }
    // No file grows; a write that would is an error, not the end of the
    // program (its error stream may be a file).
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit no_file{0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &no_file) != 0) {
        say("the sandbox was not entered: the file size could not be limited");
        return Sandbox::failed;
    }
    const Landlock landlock = limit_reading();
    if (landlock == Landlock::failed) {
        say("the sandbox was not entered: what it reads could not be limited");
        return Sandbox::failed;
    }
    if (!load_filter()) {
        say("the sandbox was not entered: the system call filter could not be loaded");
        return Sandbox::failed;
    }
    if (landlock == Landlock::unavailable) {
        say("the kernel has no Landlock: what the program reads is not limited to its fonts");
        return Sandbox::entered_without_landlock;
    }
    return Sandbox::entered;
}

} // namespace page
