/*
 * Works on the file as a whole: its text is split into lines and one scan finds where a key stands
 * or would go. Reading takes the value from that line, while writing and deleting change the list
 * of lines and write the joined text back. Nothing is kept between calls, so line indexes never
 * outlive the list they were found in. The boolean functions go through the string ones with two
 * fixed texts.
 */
#include "platform/profile.h"

#include "platform/files.h"
#include "platform/text_util.h"

#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";

// Lowers A to Z byte by byte, without the locale: "Main" equals "MAIN", while other bytes must
// match exactly.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// A final newline adds no empty line: "a\r\nb\n" gives "a" and "b", and empty text gives none.
// Blank lines in between are kept, so that a rewrite restores them.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The name ends at the first ']' and the rest of the line is ignored: "[Main] x" gives "Main".
// "[]" gives an empty name rather than none, so it still ends the section before it.
std::optional<std::string_view> section_name(std::string_view line) {
    line = trim_view(line);
    if (line.size() >= 2 && line.front() == '[') {
        const auto close = line.find(']');
        if (close != std::string_view::npos) {
            return trim_view(line.substr(1, close - 1));
        }
    }
    return std::nullopt;
}
// The result points into the line, so types that TemporaryString accepts are refused at compile
// time; a view into a destroyed string would dangle.
template <TemporaryString Text> std::optional<std::string_view> section_name(Text&& line) = delete;

// Splits "key=value"; comment lines and lines without "=" give nothing.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
    const auto t = trim_view(line);
    if (t.empty() || t.front() == ';') {
        return std::nullopt;
    }
    // Only the first '=' splits, so a value may hold more: "a=b=c" gives "a" and "b=c".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return std::make_pair(trim_view(line.substr(0, eq)), trim_view(line.substr(eq + 1)));
}
template <TemporaryString Text>
std::optional<std::pair<std::string_view, std::string_view>> key_value(Text&& line) = delete;

// Indexes into the lines given to locate, good until a line is inserted or erased. A key_line
// comes only with a section_line, and insert_at means something only with one too.
struct Location {
    std::optional<std::size_t> section_line; // the "[section]" header
    std::optional<std::size_t> key_line;
    std::size_t insert_at = 0; // after the last non-blank line of the section
};

// For the lines "[A]", "x=1", "" and "[B]", section A and key "x" give section_line 0, key_line 1
// and insert_at 2, ahead of the blank line.
Location locate(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Location loc;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = section_name(lines[i])) {
            if (inside) {
                break; // only the first section of that name counts
            }
            inside = equal_ascii_nocase(*name, section);
            if (inside) {
                loc.section_line = i;
                loc.insert_at = i + 1;
            }
            continue;
        }
        if (!inside) {
            continue;
        }
        if (!trim_view(lines[i]).empty()) {
            loc.insert_at = i + 1;
        }
        // The first of several equal keys wins; the scan still goes on, because insert_at has to
        // reach the section's end.
        if (auto kv = key_value(lines[i]); kv && !loc.key_line && equal_ascii_nocase(kv->first, key)) {
            loc.key_line = i;
        }
    }
    return loc;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// Takes off one matching pair of quotes. The size check keeps a lone quote character from counting
// as both ends.
std::string unquote(std::string_view value) {
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\''))) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

} // namespace

std::string read_profile_string(const std::filesystem::path& file, std::string_view section,
                                std::string_view key, std::string_view default_value) {
    const auto text = read_whole_file(file);
    if (!text || section.empty() || key.empty()) {
        return std::string(default_value);
    }
    const auto lines = split_lines(*text);
    const auto loc = locate(lines, section, key);
    if (!loc.key_line) {
        return std::string(default_value);
    }
    // locate set key_line only where key_value succeeded, so the result is present. A key with
    // nothing after '=' gives an empty string, not the default.
    return unquote(key_value(lines[*loc.key_line])->second);
}

bool write_profile_string(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view value) {
    // A line break in the value would split the entry into several lines at the next read.
    if (section.empty() || key.empty() || value.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    const auto text = read_whole_file(file);
    auto lines = split_lines(text.value_or(std::string()));
    const auto loc = locate(lines, section, key);
    std::string entry = std::string(key) + "=" + std::string(value);
    if (loc.key_line) {
        // The whole line is replaced, so the key takes the caller's letter case and any blanks
        // around '=' go.
        lines[*loc.key_line] = std::move(entry);
    } else if (loc.section_line) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(loc.insert_at), std::move(entry));
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::move(entry));
    }
    return write_whole_file(file, join_lines(lines));
}

bool delete_profile_key(const std::filesystem::path& file, std::string_view section, std::string_view key) {
    const auto text = read_whole_file(file);
    if (!text) {
        return true;
    }
    auto lines = split_lines(*text);
    const auto loc = locate(lines, section, key);
    // Having nothing to remove counts as success and leaves the file unwritten.
    if (!loc.key_line) {
        return true;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*loc.key_line));
    return write_whole_file(file, join_lines(lines));
}

bool read_profile_bool(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       bool default_value) {
    // The default goes in as text, so one comparison settles both cases. A stored text other than
    // kTrue, even an empty one, reads as false whatever the default.
    const auto text = read_profile_string(file, section, key, default_value ? kTrue : kFalse);
    return text == kTrue;
}

bool write_profile_bool(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        bool value) {
    return write_profile_string(file, section, key, value ? kTrue : kFalse);
}

} // namespace platform
