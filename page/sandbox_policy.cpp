// The page program's system calls, as a renderer's baseline policy: what
// it is allowed, grouped by what it needs them for; every other call fails
// with EPERM, and a call of another architecture (i386, x32) ends the
// whole program. Where a call could reach outside the program or into the
// kernel further than the program needs, its arguments are checked too:
// clocks and processor sets its own only, the futex operations of plain
// locks and waits (none that inherits priority), the memory advice it
// gives, and no memory both writable and executable, nor made executable
// once mapped (only a library's code, from its file). Measured over the
// tests' pages, every kind of picture, CJK and Latin faces, layouts in parts
// and whole, selection and restarts, on each of the sandbox's paths, and
// the real pages of the comparison benchmark. Left out on purpose, so they
// fail: anything that changes a file (chmod, chown, utimes, xattrs, unlink,
// rename, mkdir, link, truncate...), opens a socket, starts a process or a
// program, enters or makes a namespace, mounts, keys, bpf, perf,
// userfaultfd, io_uring, personality, reading or writing another process
// (process_vm_*, pidfd_*, ptrace, kcmp), scheduling (sched_set*, other
// processes' sched_get*).

#include "page/sandbox_policy.h"

#include "page/sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <linux/futex.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>

namespace page::sandbox_detail {
namespace {

struct Group {
    const char* why;
    std::initializer_list<int> calls;
};

// Allowed whatever their arguments: none reaches outside the process, or
// only through a descriptor it already holds (its pipes, files it may read).
const Group kAllowed[] = {
    {"memory: the allocator and pictures (mapped below), and which of its pages are in",
     {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mincore)}},
    {"the pool thread, its waits (futex below) and its event dispatcher's wake-up",
     {SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield), SCMP_SYS(eventfd2), SCMP_SYS(exit),
      SCMP_SYS(exit_group), SCMP_SYS(restart_syscall), SCMP_SYS(getpid), SCMP_SYS(gettid)}},
    {"time, where the vDSO does not answer (clocks below)", {SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep)}},
    {"its own signals' handling",
     {SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack)}},
    {"requests in, answers and its error stream out",
     {SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(close)}},
    {"fonts, character set converters and picture plugins, found and read (opened below)",
     {SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx),
      SCMP_SYS(getdents64), SCMP_SYS(getdents), SCMP_SYS(readlink), SCMP_SYS(access), SCMP_SYS(faccessat2)}},
    {"hash seeds", {SCMP_SYS(getrandom)}},
};

// Compares the low 32 bits: an int argument's upper half is not the
// caller's to set, and the kernel reads only the low half.
scmp_arg_cmp equal32(unsigned argument, std::uint64_t value) {
    return {argument, SCMP_CMP_MASKED_EQ, 0xffffffffu, value};
}
scmp_arg_cmp masked32(unsigned argument, std::uint32_t mask, std::uint64_t value) {
    return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}
// None of `bits` set; over the whole argument where the kernel reads it
// whole (mmap's and mprotect's unsigned longs).
scmp_arg_cmp none_of(unsigned argument, std::uint64_t bits) {
    return {argument, SCMP_CMP_MASKED_EQ, bits, 0};
}

// A CPU clock's id, as the C library makes it for a process or a thread:
// the id inverted above three bits of which clock (profile, virtual, or
// scheduler time) and whether it is a thread's.
constexpr std::uint32_t kCpuClockKinds = 3;
constexpr std::uint32_t kThreadClock = 4;
constexpr std::uint32_t cpu_clock(pid_t id, std::uint32_t kind) {
    return (static_cast<std::uint32_t>(~id) << 3) | kind;
}

} // namespace

bool load_filter(const FilterFacts& facts) {
    const scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) {
        return false;
    }
    // A call of another architecture is no call this program makes: it
    // ends the program, not just the thread that made it.
    bool ok = ::seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
    const auto rule = [&](std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> checks) {
        ok = ok && ::seccomp_rule_add_array(filter, action, call, static_cast<unsigned>(checks.size()),
                                            checks.begin()) == 0;
    };
    const auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> checks = {}) {
        rule(SCMP_ACT_ALLOW, call, checks);
    };
    for (const Group& group : kAllowed) {
        for (const int call : group.calls) {
            allow(call);
        }
    }
    const std::uint64_t self = static_cast<std::uint64_t>(facts.process);

    // Memory: read and written, or a library's code read and run from its
    // file (a library may load after the sandbox is in place); never both
    // written and run, nor made runnable once mapped. The flags are those
    // of the allocator, thread stacks, the loader and fontconfig's caches
    // (shared). The sanitizers' runtime maps and advises its shadow and
    // quarantine as it needs.
    constexpr std::uint64_t kReadWrite = PROT_READ | PROT_WRITE;
    constexpr std::uint64_t kReadRun = PROT_READ | PROT_EXEC;
    constexpr std::uint64_t kMapFlags =
        MAP_PRIVATE | MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED | MAP_STACK | MAP_DENYWRITE;
    if (kAddressSanitizer) {
        allow(SCMP_SYS(mmap));
        allow(SCMP_SYS(mprotect));
        allow(SCMP_SYS(madvise));
    } else {
        allow(SCMP_SYS(mmap), {none_of(2, ~kReadWrite), none_of(3, ~kMapFlags)});
        allow(SCMP_SYS(mmap), {none_of(2, ~kReadRun), none_of(3, ~kMapFlags | MAP_ANONYMOUS)});
        allow(SCMP_SYS(mprotect), {none_of(2, ~kReadWrite)});
        // Freed memory given back (the allocator's trim, a thread's stack),
        // the heap in large pages (the box sets the allocator's tunable),
        // and what is left of it in small ones once a page is given back;
        // the screens' shared memory the start's own page drew into, freed
        // (it reaches nothing but that memory, which the program writes
        // anyway).
        for (const int advice : {MADV_DONTNEED, MADV_HUGEPAGE, MADV_NOHUGEPAGE, MADV_REMOVE}) {
            allow(SCMP_SYS(madvise), {equal32(2, static_cast<std::uint64_t>(advice))});
        }
    }

    // Locks and waits: the C library's and the toolkit's mutexes,
    // condition variables and thread joins, private or shared, on either
    // clock. No priority-inheriting lock (LOCK_PI, TRYLOCK_PI, UNLOCK_PI,
    // LOCK_PI2, the REQUEUE_PI pair): the kernel's most involved part, and
    // neither takes one.
    constexpr std::uint32_t kFutexCommand =
        ~static_cast<std::uint32_t>(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME);
    for (const int command : {FUTEX_WAIT, FUTEX_WAKE, FUTEX_REQUEUE, FUTEX_CMP_REQUEUE, FUTEX_WAKE_OP,
                              FUTEX_WAIT_BITSET, FUTEX_WAKE_BITSET}) {
        allow(SCMP_SYS(futex), {masked32(1, kFutexCommand, static_cast<std::uint64_t>(command))});
    }

    // Clocks, where the vDSO does not answer: the system's, and its own
    // processor time, by name or by the id the C library makes of its own
    // process id (or 0). Another process's processor time is none of its
    // business. A thread's clock the kernel gives for the caller's own
    // threads only.
    const std::initializer_list<int> clock_calls = {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres)};
    for (const int clock :
         {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID,
          CLOCK_MONOTONIC_RAW, CLOCK_REALTIME_COARSE, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME}) {
        for (const int call : clock_calls) {
            allow(call, {equal32(0, static_cast<std::uint64_t>(clock))});
        }
        allow(SCMP_SYS(clock_nanosleep), {equal32(0, static_cast<std::uint64_t>(clock))});
    }
    for (std::uint32_t kind = 0; kind < kCpuClockKinds; ++kind) {
        for (const int call : clock_calls) {
            allow(call, {equal32(0, cpu_clock(0, kind))});
            allow(call, {equal32(0, cpu_clock(facts.process, kind))});
            allow(call, {masked32(0, 0x80000007u, 0x80000000u | kThreadClock | kind)});
        }
    }

    // Its own processors (the toolkit's count of threads), by 0 or its id.
    // The sanitizer build's runtime reads each new thread's attributes,
    // which asks for that thread's processors by the thread's own id.
    if (kAddressSanitizer) {
        allow(SCMP_SYS(sched_getaffinity));
    } else {
        allow(SCMP_SYS(sched_getaffinity), {equal32(0, 0)});
        allow(SCMP_SYS(sched_getaffinity), {equal32(0, self)});
    }

    // Opening only to read (a temporary file, O_TMPFILE, needs write access
    // too): the C library falls back to openat when openat2, whose flags
    // the filter cannot see, is missing.
    constexpr std::uint64_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    allow(SCMP_SYS(openat), {none_of(2, kWriting)});
    allow(SCMP_SYS(open), {none_of(1, kWriting)}); // the sanitizers' own reads use it
    rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), {});

    // Signals only to itself (abort, the sanitizers' reports): the pid is
    // its own, tgkill's group its own.
    allow(SCMP_SYS(kill), {equal32(0, self)});
    allow(SCMP_SYS(tgkill), {equal32(0, self)});
    allow(SCMP_SYS(rt_sigqueueinfo), {equal32(0, self)});
    allow(SCMP_SYS(rt_tgsigqueueinfo), {equal32(0, self)});

    // Threads, with the flags the C library gives them, and nothing else
    // cloned; clone3's flags are in memory, out of the filter's sight: the
    // C library falls back to clone.
    constexpr std::uint64_t kThread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                                      CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID |
                                      CLONE_CHILD_CLEARTID;
    allow(SCMP_SYS(clone), {equal32(0, kThread)});
    rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), {});

    // Descriptors' own flags; not F_SETOWN or O_ASYNC, which would signal
    // another process.
    for (const int command : {F_GETFD, F_SETFD, F_GETFL}) {
        allow(SCMP_SYS(fcntl), {equal32(1, static_cast<std::uint64_t>(command))});
    }
    allow(SCMP_SYS(fcntl), {equal32(1, F_SETFL), none_of(2, O_ASYNC)});

    // A thread's name; nothing else of prctl.
    allow(SCMP_SYS(prctl), {equal32(0, PR_SET_NAME)});
    allow(SCMP_SYS(prctl), {equal32(0, PR_GET_NAME)});

    // No ioctl at all: the program makes none once it reads pages, and a
    // terminal's requests are the ones that reach furthest.

    // The sanitizer build's leak check at exit: an untraced tracer, cloned
    // sharing the memory and ending with its parent, stops the threads with
    // ptrace after the process was made dumpable for it, and reads their
    // list from the program's folder in /proc (Landlock keeps it from
    // tracing anything outside the program).
    if (kAddressSanitizer) {
        allow(SCMP_SYS(clone), {equal32(0, CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED)});
        allow(SCMP_SYS(ptrace));
        allow(SCMP_SYS(wait4));
        allow(SCMP_SYS(getppid));
        // Whether memory can be read (the undefined behaviour checks of an
        // object's type) is tried by writing it into a pipe of their own.
        allow(SCMP_SYS(pipe2));
        for (const int option : {PR_GET_DUMPABLE, PR_SET_DUMPABLE, PR_SET_PTRACER, PR_SET_PDEATHSIG}) {
            allow(SCMP_SYS(prctl), {equal32(0, static_cast<std::uint64_t>(option))});
        }
    }

    ok = ok && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return ok;
}

} // namespace page::sandbox_detail
