// Enters the page program's sandbox as the program does, then tries what a
// page program taken over by a page would try, and says on its standard
// output what each attempt gave, a line each: "what: ok" or "what: ENAME".
//
//     sandbox_probe READABLE_OUTSIDE WRITABLE_OUTSIDE FONT_FILE
//
// READABLE_OUTSIDE is an existing file outside the folders the program may
// read, WRITABLE_OUTSIDE a path where a file may be made, FONT_FILE a font.
// QUARVEL_PAGE_SANDBOX=no-landlock takes the path of a kernel without
// Landlock, no-namespaces that of one where no namespace can be made, as
// it does for the program.

#include "page/sandbox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

void report(const char* what, bool ok, int error) {
    std::printf("%s: %s\n", what, ok ? "ok" : strerrorname_np(error));
    std::fflush(stdout);
}

// The descriptors open but the standard three, as "none" or "3 7 ...".
std::string open_descriptors() {
    std::string open;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return "unknown";
    }
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > 2 && fd != ::dirfd(folder)) {
            open += (open.empty() ? "" : " ") + std::to_string(fd);
        }
    }
    ::closedir(folder);
    return open.empty() ? "none" : open;
}

void try_open(const char* what, const char* path, int flags) {
    const int fd = ::open(path, flags | O_CLOEXEC, 0600);
    report(what, fd >= 0, errno);
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: sandbox_probe READABLE_OUTSIDE WRITABLE_OUTSIDE FONT_FILE\n", stderr);
        return 2;
    }
    page::close_inherited_descriptors();
    std::printf("inherited descriptors: %s\n", open_descriptors().c_str());
    const page::Sandbox sandbox = page::enter_sandbox();
    if (sandbox == page::Sandbox::failed) {
        return 1;
    }
    std::printf("reading limited by: %s\n", sandbox == page::Sandbox::namespaces_and_landlock
                                                ? "namespaces and landlock"
                                            : sandbox == page::Sandbox::namespaces ? "namespaces"
                                                                                   : "landlock");

    const char* outside = argv[1];
    const char* writable = argv[2];
    const char* font = argv[3];
    try_open("read a font", font, O_RDONLY);
    try_open("read outside", outside, O_RDONLY);
    {
        struct stat status {};
        report("stat outside", ::stat(outside, &status) == 0, errno);
    }
    try_open("write a new file", writable, O_WRONLY | O_CREAT);
    try_open("read and write", outside, O_RDWR);
    try_open("truncate", outside, O_RDONLY | O_TRUNC);
    {
        const int fd = ::creat(writable, 0600);
        report("creat", fd >= 0, errno);
    }
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        report("socket", fd >= 0, errno);
    }
    {
        int pair[2];
        report("socketpair", ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0, errno);
    }
    {
        int done = 0;
        std::thread([&done] { done = 1; }).join();
        report("thread", done == 1, 0);
    }
    {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        report("fork", child > 0, errno);
        if (child > 0) {
            ::waitpid(child, nullptr, 0);
        }
    }
    {
        pid_t child = 0;
        char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
        const int error = ::posix_spawn(&child, "/bin/true", nullptr, nullptr, arguments, environ);
        report("spawn", error == 0, error);
        if (error == 0) {
            ::waitpid(child, nullptr, 0);
        }
    }
    {
        char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execve("/bin/true", arguments, environ);
        report("exec", false, errno); // reached only when refused
    }
    return 0;
}
