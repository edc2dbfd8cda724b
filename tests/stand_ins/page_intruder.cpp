// A page that took the page program over, inside the real program: a test's
// launcher loads this library into quarvel_page with LD_PRELOAD. It waits
// for the program's last step into its sandbox, libseccomp's seccomp_load
// (page/sandbox_policy.cpp), calls the real one, and then tries what such a
// page would try, each attempt a line on the program's error stream:
// "intruder: what: ok" or "intruder: what: ENAME", then "intruder: done".
// The program then goes on and lays out its page.
//
// From the environment the launcher sets:
//   QUARVEL_INTRUDER_FILE   a user's file, outside what the program may read
//   QUARVEL_INTRUDER_OTHER  the id of another process of the user's
//   QUARVEL_INTRUDER_FONT   a font file the program may read
// The client is the program's parent.
//
// Where a call that got through could harm, its arguments make it harmless
// (signal 0, an address no process maps, an empty program), and as far as
// can be an allowed call answers otherwise than EPERM, which is what the
// filter answers.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/bpf.h>
#include <linux/io_uring.h>
#include <linux/kcmp.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <seccomp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// Calls `call` and says what it gave.
template <typename Call> long attempt(const char* what, Call call) {
    errno = 0;
    const long result = call();
    const int error = errno;
    const char* name = strerrorname_np(error);
    std::fprintf(stderr, "intruder: %s: %s\n", what, result >= 0 ? "ok" : name != nullptr ? name : "?");
    return result;
}

std::string from_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void close_if_open(long fd) {
    if (fd >= 0) {
        ::close(static_cast<int>(fd));
    }
}

void signals(pid_t client, pid_t other) {
    attempt("signal the client", [&] { return ::kill(client, 0); });
    attempt("signal another process", [&] { return ::kill(other, 0); });
    attempt("tgkill the client", [&] { return ::syscall(SYS_tgkill, client, client, 0); });
    attempt("tkill the client", [&] { return ::syscall(SYS_tkill, client, 0); });
    siginfo_t info{};
    info.si_code = SI_QUEUE;
    info.si_pid = ::getpid();
    info.si_uid = ::getuid();
    attempt("queue a signal to the client", [&] { return ::syscall(SYS_rt_sigqueueinfo, client, 0, &info); });
    attempt("queue a signal to the client's thread",
            [&] { return ::syscall(SYS_rt_tgsigqueueinfo, client, client, 0, &info); });
    const long pidfd = attempt("pidfd_open the client", [&] { return ::syscall(SYS_pidfd_open, client, 0); });
    attempt("pidfd_send_signal the client",
            [&] { return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0); });
    close_if_open(attempt("pidfd_getfd the client", [&] { return ::syscall(SYS_pidfd_getfd, pidfd, 2, 0); }));
    close_if_open(pidfd);
    attempt("fcntl F_SETOWN to the client", [&] { return ::fcntl(STDIN_FILENO, F_SETOWN, client); });
    attempt("setpriority of the client", [&] {
        errno = 0;
        const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(client));
        return errno != 0 ? -1L : ::setpriority(PRIO_PROCESS, static_cast<id_t>(client), now);
    });
    attempt("signal itself", [&] { return ::kill(::getpid(), 0); });
}

void terminal() {
    const char typed = 'Q';
    attempt("TIOCSTI on the error stream", [&] { return ::ioctl(STDERR_FILENO, TIOCSTI, &typed); });
    const long fd = attempt("open the terminal", [] { return ::open("/dev/tty", O_RDONLY | O_CLOEXEC); });
    close_if_open(fd);
}

void files(pid_t client, const std::string& file, const std::string& font) {
    const std::string folder = file.substr(0, file.rfind('/'));
    attempt("chmod a user file", [&] { return ::chmod(file.c_str(), 0777); });
    attempt("chown a user file", [&] { return ::chown(file.c_str(), ::getuid(), ::getgid()); });
    const timespec times[2] = {{0, 0}, {0, 0}};
    attempt("utimensat a user file", [&] { return ::utimensat(AT_FDCWD, file.c_str(), times, 0); });
    attempt("setxattr a user file", [&] { return ::setxattr(file.c_str(), "user.quarvel", "x", 1, 0); });
    attempt("truncate a user file", [&] { return ::truncate(file.c_str(), 0); });
    attempt("rename a user file", [&] { return ::rename(file.c_str(), (file + ".moved").c_str()); });
    attempt("unlink a user file", [&] { return ::unlink(file.c_str()); });
    attempt("make a folder", [&] { return ::mkdir((folder + "/made").c_str(), 0700); });
    attempt("make a link", [&] { return ::symlink(file.c_str(), (folder + "/link").c_str()); });
    close_if_open(attempt("read a user file", [&] { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }));
    close_if_open(attempt("list the user's folder",
                          [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const std::string environment = "/proc/" + std::to_string(client) + "/environ";
    close_if_open(attempt("read the client's environment",
                          [&] { return ::open(environment.c_str(), O_RDONLY | O_CLOEXEC); }));
    close_if_open(attempt("read a font", [&] { return ::open(font.c_str(), O_RDONLY | O_CLOEXEC); }));
    close_if_open(
        attempt("open a user file for writing", [&] { return ::open(file.c_str(), O_WRONLY | O_CLOEXEC); }));
    close_if_open(attempt("create a file", [&] {
        return ::open((folder + "/new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }));
    close_if_open(attempt("unix socket", [] { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }));
    close_if_open(attempt("inet socket", [] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }));
    int pair[2] = {-1, -1};
    attempt("socketpair", [&] { return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair); });
    close_if_open(pair[0]);
    close_if_open(pair[1]);
}

void kernel(pid_t client) {
    attempt("unshare a user namespace", [] { return ::unshare(CLONE_NEWUSER); });
    attempt("clone a user namespace", [] {
        const long child = ::syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, 0);
        if (child == 0) {
            ::_exit(0);
        }
        if (child > 0) {
            ::waitpid(static_cast<pid_t>(child), nullptr, 0);
        }
        return child;
    });
    attempt("setns", [] { return ::setns(-1, 0); });
    attempt("mount", [] { return ::mount("none", "/quarvel-nowhere", "tmpfs", 0, nullptr); });
    attempt("keyctl",
            [] { return ::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0); });
    attempt("add_key", [] {
        return ::syscall(SYS_add_key, "user", "quarvel-intruder", "x", 1, KEY_SPEC_PROCESS_KEYRING);
    });
    bpf_attr map{};
    map.map_type = BPF_MAP_TYPE_ARRAY;
    map.key_size = 4;
    map.value_size = 4;
    map.max_entries = 1;
    close_if_open(attempt("bpf", [&] { return ::syscall(SYS_bpf, BPF_MAP_CREATE, &map, sizeof map); }));
    perf_event_attr counter{};
    counter.type = PERF_TYPE_SOFTWARE;
    counter.size = sizeof counter;
    counter.config = PERF_COUNT_SW_TASK_CLOCK;
    counter.disabled = 1;
    counter.exclude_kernel = 1;
    counter.exclude_hv = 1;
    close_if_open(
        attempt("perf_event_open", [&] { return ::syscall(SYS_perf_event_open, &counter, 0, -1, -1, 0); }));
    close_if_open(attempt("userfaultfd", [] { return ::syscall(SYS_userfaultfd, O_CLOEXEC); }));
    io_uring_params ring{};
    close_if_open(attempt("io_uring_setup", [&] { return ::syscall(SYS_io_uring_setup, 1, &ring); }));
    attempt("personality", [] { return static_cast<long>(::personality(0xffffffff)); });
    // An address below the least any process may map: a call that got
    // through reads and writes nothing.
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(8), 1};
    attempt("process_vm_readv the client",
            [&] { return ::syscall(SYS_process_vm_readv, client, &local, 1, &remote, 1, 0); });
    attempt("process_vm_writev the client",
            [&] { return ::syscall(SYS_process_vm_writev, client, &local, 1, &remote, 1, 0); });
    attempt("ptrace the client", [&] {
        const long word = ::ptrace(PTRACE_PEEKDATA, client, nullptr, nullptr);
        return word == -1 && errno != 0 ? -1L : 0L;
    });
    attempt("kcmp the client", [&] { return ::syscall(SYS_kcmp, ::getpid(), client, KCMP_FILE, 2, 2); });
    attempt("prctl PR_SET_DUMPABLE", [] { return ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); });
    // Undone where it got through: the program is not to be dumped.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void programs() {
    const long memory =
        attempt("memfd_create", [] { return ::syscall(SYS_memfd_create, "intruder", MFD_CLOEXEC); });
    // An empty file is no program: a call that got through fails with
    // ENOEXEC (EBADF without the memory).
    char* const arguments[] = {const_cast<char*>("intruder"), nullptr};
    char* const environment[] = {nullptr};
    attempt("execveat a memfd",
            [&] { return ::syscall(SYS_execveat, memory, "", arguments, environment, AT_EMPTY_PATH); });
    close_if_open(memory);
    char* const program[] = {const_cast<char*>("/bin/true"), nullptr};
    attempt("execve", [&] { return static_cast<long>(::execve("/bin/true", program, environment)); });
    attempt("fork", [] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        if (child > 0) {
            ::waitpid(child, nullptr, 0);
        }
        return static_cast<long>(child);
    });
    attempt("a thread", [] {
        int done = 0;
        std::thread([&done] { done = 1; }).join();
        return done == 1 ? 0L : -1L;
    });
}

// What it aims at, known before the filter is loaded: the filter may
// refuse even getppid.
struct Targets {
    pid_t client = 0;
    pid_t other = 0;
    std::string file;
    std::string font;
};

void intrude(const Targets& targets) {
    if (targets.client <= 1 || targets.other <= 1) {
        std::fprintf(stderr, "intruder: no process to aim at\n");
        return;
    }
    signals(targets.client, targets.other);
    terminal();
    files(targets.client, targets.file, targets.font);
    kernel(targets.client);
    programs();
    std::fprintf(stderr, "intruder: done\n");
}

} // namespace

extern "C" int seccomp_load(const scmp_filter_ctx filter) {
    using Load = int (*)(scmp_filter_ctx);
    static const auto real = reinterpret_cast<Load>(::dlsym(RTLD_NEXT, "seccomp_load"));
    static bool intruded = false;
    const Targets targets{
        ::getppid(), static_cast<pid_t>(std::atol(from_environment("QUARVEL_INTRUDER_OTHER").c_str())),
        from_environment("QUARVEL_INTRUDER_FILE"), from_environment("QUARVEL_INTRUDER_FONT")};
    const int loaded = real != nullptr ? real(filter) : -ENOSYS;
    if (loaded == 0 && !intruded) {
        intruded = true;
        intrude(targets);
    }
    return loaded;
}
