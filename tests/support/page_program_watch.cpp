/*
 * Walks /proc for the processes whose parent is this test and picks out those named quarvel_page,
 * to list them or to add up their processor time. Each call reads afresh, and since a process can
 * end between two reads, an entry without a stat is skipped.
 */
#include "tests/support/page_program_watch.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace test_support {

std::vector<std::pair<pid_t, platform::ProcessStat>> children() {
    std::vector<std::pair<pid_t, platform::ProcessStat>> found;
    // With an error code, a /proc that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, bad] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a number: "1234" passes, "self" fails at once and "12ab" stops at
        // the "a".
        if (bad != std::errc() || end != name.data() + name.size()) {
            continue;
        }
        std::optional<platform::ProcessStat> stat = platform::read_process_stat(pid);
        if (stat && stat->parent == ::getpid()) {
            found.emplace_back(pid, std::move(*stat));
        }
    }
    return found;
}

std::vector<pid_t> page_programs() {
    std::vector<pid_t> found;
    for (const auto& [pid, stat] : children()) {
        // State Z is a process that has ended but has not been waited for.
        if (stat.name == "quarvel_page" && stat.state != 'Z') {
            found.push_back(pid);
        }
    }
    return found;
}

std::chrono::milliseconds page_program_processor_time() {
    std::uint64_t ticks = 0;
    for (const auto& [pid, stat] : children()) {
        // Ended children count here until they are waited for; after that their ticks drop out, so
        // the sum can fall between two calls.
        if (stat.name == "quarvel_page") {
            ticks += stat.processor_ticks;
        }
    }
    return platform::ticks_to_time(ticks);
}

long status_kb(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            long kb = -1;
            const std::string_view rest = std::string_view(line).substr(field.size());
            // from_chars does not skip blanks, so they are passed over first. For "RssAnon:   1234
            // kB" it then reads 1234 and stops before the unit.
            const std::size_t digits = rest.find_first_not_of(" \t");
            if (digits != std::string_view::npos) {
                std::from_chars(rest.data() + digits, rest.data() + rest.size(), kb);
            }
            return kb;
        }
    }
    return -1;
}

} // namespace test_support
