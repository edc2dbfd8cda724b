// The page program's system calls, as a renderer's baseline policy: what
// it is allowed, grouped by what it needs them for; every other call fails
// with EPERM. Measured over the tests' pages, every kind of picture, CJK
// and Latin faces, layouts in parts and whole, selection and restarts,
// with Landlock and without, and the real pages of the comparison
// benchmark. Left out on purpose, so they fail: anything that changes a
// file (chmod, chown, utimes, xattrs, unlink, rename, mkdir, link,
// truncate...), opens a socket, starts a process or a program, enters or
// makes a namespace, mounts, keys, bpf, perf, userfaultfd, io_uring,
// personality, reading or writing another process (process_vm_*, pidfd_*,
// ptrace, kcmp).

#include "page/sandbox_policy.h"

#include "page/sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <linux/sched.h>
#include <seccomp.h>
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
    {"memory: the allocator, loaded libraries and pictures",
     {SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
      SCMP_SYS(madvise)}},
    {"the pool thread, its waits, its processors (read) and its event dispatcher's wake-up",
     {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
      SCMP_SYS(sched_getaffinity), SCMP_SYS(eventfd2), SCMP_SYS(exit), SCMP_SYS(exit_group),
      SCMP_SYS(restart_syscall), SCMP_SYS(getpid), SCMP_SYS(gettid)}},
    {"time, where the vDSO does not answer",
     {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep),
      SCMP_SYS(clock_nanosleep)}},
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
scmp_arg_cmp none_of(unsigned argument, std::uint64_t bits) {
    return {argument, SCMP_CMP_MASKED_EQ, bits, 0};
}

} // namespace

bool load_filter(const FilterFacts& facts) {
    const scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) {
        return false;
    }
    bool ok = true;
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
