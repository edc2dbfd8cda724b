#include "tests/support/page_program_watch.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace test_support {

namespace {

// Calls `each` with the id, the state and the fields after the parent's id
// of every child of this process named quarvel_page.
template <typename Each> void for_each_page_program(const Each& each) {
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(quarvel_page)") == std::string::npos ||
            line.rfind(')') == std::string::npos) {
            continue;
        }
        // After the name: the state, then the parent's id.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state;
        std::string ppid;
        fields >> state >> ppid;
        if (ppid == parent) {
            each(static_cast<pid_t>(std::stol(entry.path().filename().string())), state, fields);
        }
    }
}

} // namespace

std::vector<pid_t> page_programs() {
    std::vector<pid_t> found;
    for_each_page_program([&found](pid_t pid, const std::string& state, std::istringstream&) {
        if (state != "Z") {
            found.push_back(pid);
        }
    });
    return found;
}

std::chrono::milliseconds page_program_processor_time() {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    unsigned long long total = 0;
    for_each_page_program([&total](pid_t, const std::string&, std::istringstream& fields) {
        // Nine more fields before user and system time in clock ticks.
        std::string skipped;
        for (int i = 0; i < 9 && fields >> skipped; ++i) {
        }
        unsigned long long user = 0;
        unsigned long long system = 0;
        if (fields >> user >> system) {
            total += user + system;
        }
    });
    return std::chrono::milliseconds(ticks > 0 ? total * 1000 / static_cast<unsigned long long>(ticks) : 0);
}

} // namespace test_support
