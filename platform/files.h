#pragma once
// Files of the program directory. Game texts name files in GBK ("更新游戏.exe",
// "/data/data.dll"); on disk the names are UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The directory of the running executable (tests may point it elsewhere).
const std::filesystem::path& program_dir();
void set_program_dir(const std::filesystem::path& dir);

// A GBK file name relative to the program directory; a leading "/" or "\"
// and backslash separators are the game's habit and are accepted.
std::filesystem::path program_file(std::string_view gbk_name);

bool file_exists(const std::filesystem::path& path);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes through a temporary file and a rename, so a failed write never
// leaves a half-written file behind.
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes);

bool copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace platform
