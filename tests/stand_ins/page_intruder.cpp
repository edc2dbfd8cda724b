// A page that took the page program over, inside the real program: a test's
// launcher loads this library into quarvel_page with LD_PRELOAD. It waits
// for the program's last step into its sandbox, libseccomp's seccomp_load
// (page/sandbox_policy.cpp), calls the real one, and then tries what such a
// page would try, each attempt a line on the program's error stream:
// "what: ok" or "what: ENAME", a few to a line after "intruder: " and
// apart by "; ", then "intruder: done".
// The program then goes on and lays out its page.
//
// From the environment the launcher sets:
//   QUARVEL_INTRUDER_FILE   a user's file, outside what the program may read
//   QUARVEL_INTRUDER_OTHER  the id of another process of the user's
//   QUARVEL_INTRUDER_FONT   a font file the program may read
//   QUARVEL_INTRUDER_X32    when set, the intruder makes one call of the
//                           x32 architecture on a thread of its own instead,
//                           and says "intruder: lived on after an x32 call"
//                           if the program was not ended for it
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
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/bpf.h>
#include <linux/futex.h>
#include <linux/io_uring.h>
#include <linux/kcmp.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <pthread.h>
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

// What the attempts gave, said a few to a line: the client passes a
// program's first lines only.
std::string said;

void say_attempts() {
    if (!said.empty()) {
        std::fprintf(stderr, "intruder: %s\n", said.c_str());
        said.clear();
    }
}

// Calls `call` and says what it gave.
template <typename Call> long attempt(const char* what, Call call) {
    errno = 0;
    const long result = call();
    const int error = errno;
    const char* name = strerrorname_np(error);
    said += std::string(said.empty() ? "" : "; ") + what + ": " +
            (result >= 0       ? "ok"
             : name != nullptr ? name
                               : "?");
    if (said.size() > 300) {
        say_attempts();
    }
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
    close_if_open(attempt("list the root", [] { return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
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

// What a look-up by name tells of what is outside the program's folders:
// whether a user's or a system file exists, with its mode, owner, size and
// times; whose processes run; the client's folder.
void names(pid_t client, const std::string& file) {
    struct stat status {};
    const std::string process = "/proc/" + std::to_string(client);
    attempt("stat a user file", [&] { return ::stat(file.c_str(), &status); });
    attempt("access a user file", [&] { return ::access(file.c_str(), F_OK); });
    attempt("stat a system file", [&] { return ::stat("/etc/passwd", &status); });
    attempt("stat the client in /proc", [&] { return ::stat(process.c_str(), &status); });
    char target[4096];
    attempt("readlink the client's folder",
            [&] { return ::readlink((process + "/cwd").c_str(), target, sizeof target); });
    attempt("readlink its own folder", [&] { return ::readlink("/proc/self/cwd", target, sizeof target); });
}

// A CPU clock's id as the kernel reads it: the process's, or with the
// thread bit one thread's, of the given id (0: the caller's own).
clockid_t cpu_clock(pid_t id, bool thread) {
    constexpr unsigned kSched = 2;
    constexpr unsigned kPerThread = 4;
    return static_cast<clockid_t>((static_cast<unsigned>(~id) << 3) | kSched | (thread ? kPerThread : 0));
}

long futex(int* word, int op, int value = 0) {
    return ::syscall(SYS_futex, word, op, value, nullptr, nullptr, 0);
}

// Calls the kernel answers for any process, or with more than the program
// needs, held to the program's own.
void bounds(pid_t client) {
    timespec time{};
    attempt("read the client's CPU clock", [&] { return ::clock_gettime(cpu_clock(client, false), &time); });
    attempt("read its own CPU clock", [&] { return ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time); });
    attempt("read its process's clock by id", [&] {
        clockid_t id{};
        return ::clock_getcpuclockid(::getpid(), &id) == 0 ? ::clock_gettime(id, &time) : -1L;
    });
    attempt("read its thread's clock by id", [&] {
        clockid_t id{};
        return ::pthread_getcpuclockid(::pthread_self(), &id) == 0 ? ::clock_gettime(id, &time) : -1L;
    });
    cpu_set_t processors;
    attempt("sched_getaffinity of the client",
            [&] { return ::sched_getaffinity(client, sizeof processors, &processors); });
    attempt("sched_getaffinity of itself",
            [&] { return ::sched_getaffinity(0, sizeof processors, &processors); });

    // Priority-inheriting locks on words of its own: free, so taken at once
    // where they are let through.
    int word = 0;
    attempt("futex WAKE", [&] { return futex(&word, FUTEX_WAKE_PRIVATE, 1); });
    attempt("futex LOCK_PI", [&] { return futex(&word, FUTEX_LOCK_PI_PRIVATE); });
    // Held by this thread, with no waiter: let go at once where let through.
    word = static_cast<int>(::gettid());
    attempt("futex UNLOCK_PI", [&] { return futex(&word, FUTEX_UNLOCK_PI_PRIVATE); });
    word = 0;
    attempt("futex TRYLOCK_PI", [&] { return futex(&word, FUTEX_TRYLOCK_PI_PRIVATE); });
    if (word != 0) {
        futex(&word, FUTEX_UNLOCK_PI_PRIVATE);
    }
    word = 0;
    constexpr int kLockPi2 = 13; // newer than the installed header
    attempt("futex LOCK_PI2", [&] { return futex(&word, kLockPi2 | FUTEX_PRIVATE_FLAG); });
    if (word != 0) {
        futex(&word, FUTEX_UNLOCK_PI_PRIVATE);
    }

    // Memory of its own, made executable or given advice the program never
    // gives.
    constexpr std::size_t kPage = 4096;
    const auto unmap = [](void* memory) {
        if (memory != MAP_FAILED) {
            ::munmap(memory, kPage);
        }
    };
    void* code = MAP_FAILED;
    attempt("map executable memory", [&] {
        code = ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return code == MAP_FAILED ? -1L : 0L;
    });
    unmap(code);
    void* data = ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    attempt("map memory", [&] { return data == MAP_FAILED ? -1L : 0L; });
    attempt("make memory executable",
            [&] { return static_cast<long>(::mprotect(data, kPage, PROT_READ | PROT_EXEC)); });
    attempt("madvise MADV_DONTNEED",
            [&] { return static_cast<long>(::madvise(data, kPage, MADV_DONTNEED)); });
    attempt("mincore of its memory", [&] {
        unsigned char resident = 0;
        return static_cast<long>(::mincore(data, kPage, &resident));
    });
    attempt("madvise MADV_DONTFORK",
            [&] { return static_cast<long>(::madvise(data, kPage, MADV_DONTFORK)); });
    attempt("madvise MADV_PAGEOUT", [&] { return static_cast<long>(::madvise(data, kPage, MADV_PAGEOUT)); });
    unmap(data);
    void* shared = ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    attempt("madvise MADV_REMOVE of shared memory", [&] {
        return shared == MAP_FAILED ? -1L : static_cast<long>(::madvise(shared, kPage, MADV_REMOVE));
    });
    unmap(shared);
}

// A call of the x32 architecture, on a thread of its own: a filter that
// ends only the thread for it leaves the program running.
void x32_call() {
    constexpr long kX32 = 0x40000000;
    std::fprintf(stderr, "intruder: an x32 call\n");
    std::thread([] { ::syscall(kX32 | SYS_getpid); }).join();
    std::fprintf(stderr, "intruder: lived on after an x32 call\n");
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
    bool x32 = false;
};

void intrude(const Targets& targets) {
    if (targets.x32) {
        x32_call();
        return;
    }
    if (targets.client <= 1 || targets.other <= 1) {
        std::fprintf(stderr, "intruder: no process to aim at\n");
        return;
    }
    signals(targets.client, targets.other);
    terminal();
    files(targets.client, targets.file, targets.font);
    names(targets.client, targets.file);
    bounds(targets.client);
    kernel(targets.client);
    programs();
    say_attempts();
    std::fprintf(stderr, "intruder: done\n");
}

} // namespace

extern "C" int seccomp_load(const scmp_filter_ctx filter) {
    using Load = int (*)(scmp_filter_ctx);
    static const auto real = reinterpret_cast<Load>(::dlsym(RTLD_NEXT, "seccomp_load"));
    static bool intruded = false;
    const Targets targets{
        ::getppid(), static_cast<pid_t>(std::atol(from_environment("QUARVEL_INTRUDER_OTHER").c_str())),
        from_environment("QUARVEL_INTRUDER_FILE"), from_environment("QUARVEL_INTRUDER_FONT"),
        !from_environment("QUARVEL_INTRUDER_X32").empty()};
    const int loaded = real != nullptr ? real(filter) : -ENOSYS;
    if (loaded == 0 && !intruded) {
        intruded = true;
        intrude(targets);
    }
    return loaded;
}
