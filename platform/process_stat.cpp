#include "platform/process_stat.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// The fields after the name: state, parent, group, session, terminal, then
// six more, then user and system time.
constexpr int kFieldsRead = 13;
// A stat line is a few hundred bytes; the name is at most 64 of them.
constexpr std::size_t kMostStatBytes = 4096;

bool number(std::string_view field, auto& value) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

} // namespace

std::optional<ProcessStat> parse_process_stat(std::string_view text) {
    const std::size_t name_start = text.find('(');
    const std::size_t name_end = text.rfind(')');
    if (name_start == std::string_view::npos || name_end == std::string_view::npos || name_end < name_start) {
        return std::nullopt;
    }
    ProcessStat stat;
    stat.name.assign(text.substr(name_start + 1, name_end - name_start - 1));
    std::string_view rest = text.substr(name_end + 1);
    std::string_view fields[kFieldsRead];
    for (std::string_view& field : fields) {
        const std::size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(start);
        field = rest.substr(0, rest.find_first_of(" \n"));
        rest.remove_prefix(field.size());
    }
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    if (fields[0].size() != 1 || !number(fields[1], stat.parent) || !number(fields[2], stat.group) ||
        !number(fields[3], stat.session) || !number(fields[4], stat.terminal) || !number(fields[11], user) ||
        !number(fields[12], system)) {
        return std::nullopt;
    }
    stat.state = fields[0].front();
    stat.processor_ticks = user + system;
    return stat;
}

std::optional<ProcessStat> read_process_stat(std::int64_t id) {
    if (id <= 0) {
        return std::nullopt;
    }
    const std::string path = "/proc/" + std::to_string(id) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // The kernel writes the line in one read.
    char bytes[kMostStatBytes];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (got <= 0) {
        return std::nullopt;
    }
    return parse_process_stat(std::string_view(bytes, static_cast<std::size_t>(got)));
}

std::chrono::milliseconds ticks_to_time(std::uint64_t ticks) {
    const long per_second = ::sysconf(_SC_CLK_TCK);
    if (per_second <= 0) {
        return std::chrono::milliseconds(0);
    }
    // Whole seconds and the rest apart, the seconds bounded first: no
    // product passes what a count of milliseconds holds.
    const auto each = static_cast<std::uint64_t>(per_second);
    const std::uint64_t seconds = ticks / each;
    constexpr auto kMostSeconds =
        static_cast<std::uint64_t>(std::chrono::milliseconds::max().count() / 1000 - 1);
    if (seconds > kMostSeconds) {
        return std::chrono::milliseconds::max();
    }
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + ticks % each * 1000 / each));
}

} // namespace platform
