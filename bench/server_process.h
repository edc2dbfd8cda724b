#pragma once
// The benchmarks' stand-in server in a process of its own, so what it holds
// is not counted as the client's, and the processes the client starts
// beside it (the page program). Header only: the help page's comparison
// benchmark is also compiled against the build before the page program,
// whose tree the comparison script copies this file into.

#include "tests/support/demo_world.h"
#include "tests/support/stand_in_server.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace bench {

struct ServerProcess {
    std::string address;
    pid_t pid = 0;
};

// Forks the server: `fill` gives it its answers, and everything else comes
// from the demo world (`world_dir`), its help page among it. It answers
// until this process ends.
inline ServerProcess start_server_process(const char* world_dir,
                                          const std::function<void(test_support::StandInServer&)>& fill) {
    int report[2];
    if (::pipe(report) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        test_support::StandInServer server;
        fill(server);
        test_support::DemoWorld world;
        std::string error;
        if (world.load(world_dir, error)) {
            world.install(server);
        } else {
            std::fprintf(stderr, "The demo world could not be read: %s\n", error.c_str());
        }
        const std::string address = server.base_url();
        (void)!::write(report[1], address.data(), address.size());
        ::close(report[1]);
        for (;;) {
            ::pause();
        }
    }
    ::close(report[1]);
    char buffer[256];
    const ssize_t got = ::read(report[0], buffer, sizeof buffer);
    ::close(report[0]);
    return {std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), child};
}

// The processes this one started other than the server: the page program,
// and one being ended.
inline std::vector<std::string> children_besides(const ServerProcess& server) {
    std::vector<std::string> pids;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        std::string pid;
        while (children >> pid) {
            if (pid != std::to_string(server.pid)) {
                pids.push_back(pid);
            }
        }
    }
    return pids;
}

} // namespace bench
