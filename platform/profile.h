#pragma once
// Private-profile settings files ("pz.ini"): GBK text of "[section]" headers
// and "key=value" lines. Section and key names compare case-insensitively for
// ASCII letters; a missing file, section or key gives the default.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::string read_profile_string(const std::filesystem::path& file, std::string_view section,
                                std::string_view key, std::string_view default_value = {});

// Adds or replaces one key, creating the section (and the file) as needed.
// Other lines are kept as they are.
bool write_profile_string(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view value);

// Removes one key; true when the file no longer holds it.
bool delete_profile_key(const std::filesystem::path& file, std::string_view section, std::string_view key);

// The game's booleans are the texts "真" and "假".
bool read_profile_bool(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       bool default_value);
bool write_profile_bool(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        bool value);

} // namespace platform
