#include "tests/support/page_program_watch.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace test_support {

std::chrono::milliseconds page_program_processor_time() {
    const std::string parent = std::to_string(::getpid());
    const long ticks = ::sysconf(_SC_CLK_TCK);
    unsigned long long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(quarvel_page)") == std::string::npos ||
            line.rfind(')') == std::string::npos) {
            continue;
        }
        // After the name: the state, the parent's id, then nine more fields
        // before user and system time in clock ticks.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state;
        std::string ppid;
        fields >> state >> ppid;
        std::string skipped;
        for (int i = 0; i < 9 && fields >> skipped; ++i) {
        }
        unsigned long long user = 0;
        unsigned long long system = 0;
        if (ppid == parent && fields >> user >> system) {
            total += user + system;
        }
    }
    return std::chrono::milliseconds(ticks > 0 ? total * 1000 / static_cast<unsigned long long>(ticks) : 0);
}

} // namespace test_support
