/*
 * Starts a program through two forks, so that it runs in a session set up for it while the caller
 * waits only for the short-lived middle process. The outcome comes back over a pipe: an errno
 * value when execv fails, plain end of file when it succeeds.
 */
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once storage is complete, since its growth would move the strings.
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    // A pipe with close-on-exec tells the parent whether exec succeeded.
    int status_pipe[2];
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(status_pipe[0]);
        ::close(status_pipe[1]);
        return false;
    }
    if (child == 0) {
        // Double fork: the program is re-parented and never left a zombie.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            ::_exit(grandchild < 0 ? 127 : 0);
        }
        ::execv(argv[0], argv.data());
        const int err = errno;
        [[maybe_unused]] auto n = ::write(status_pipe[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(status_pipe[1]);
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    int exec_errno = 0;
    ssize_t got;
    do {
        got = ::read(status_pipe[0], &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    ::close(status_pipe[0]);
    // Zero bytes read means the write ends closed unused, as a successful exec leaves them; a
    // failed second fork shows as exit status 127.
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 && got == 0;
}

} // namespace platform
