#pragma once
// The ten numbered resource packages beside the program: every picture and
// sound of the client is one of their entries, addressed by entry number
// (from 1) and package number (1 item, 2 map, 3 show, 4 boss, 5 skill, 6 ui,
// 7 sound, 8 car, 9 city, 10 tupu). The container is described in
// core/pack_file.h.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace core {

class PackFile;

// The package password is the "系统" setting "packkey" of "pz.ini".
inline constexpr const char* kPackagePasswordKey = "packkey";
inline constexpr const char* kDefaultPackagePassword = "存_档#五@城+UP!SAVE";

// The password the packages are opened with.
std::string package_password();

struct PackEntry {
    std::string name;
    std::int64_t position = 0; // where the entry's record starts in the body
};

struct ResourcePackage {
    std::filesystem::path path;
    std::unique_ptr<PackFile> file; // none until opened
    // One empty entry until the package is indexed.
    std::vector<PackEntry> index{PackEntry{}};

    ResourcePackage();
    ~ResourcePackage();
    ResourcePackage(ResourcePackage&&) noexcept;
    ResourcePackage& operator=(ResourcePackage&&) noexcept;
};

struct PackImage {
    std::string bytes;
    int x = 0;
    int y = 0;
};

// The packages in registration order: record k - 1 is package k.
std::vector<ResourcePackage>& resource_package_table();
// Closes every package and empties the table.
void clear_resource_packages();

// Registers "\data\item.dll" ... "\data\tupu.dll" of the program directory
// as packages 1 to 10 and opens them.
void register_resource_packages();
void add_resource_package(const std::filesystem::path& path);
// Opens and indexes the packages in order. A missing or unreadable package,
// or one with an empty header, leaves it and every later one unindexed; a
// negative count, or one larger than the rest of the file could hold, leaves
// that package alone unindexed.
void open_resource_packages();

// The decompressed bytes of an entry record at `position` of an open
// package; empty without a file or without a valid compressed block.
std::string read_pack_entry(PackFile* file, std::int64_t position);

// An entry of a package (6 when left out). An entry number outside the
// package ends the program after the fatal box; the box names the package
// as the caller gave it, 0 when left out.
std::string load_pack_resource(std::int64_t entry, std::optional<int> package = std::nullopt);

// Whether the package holds the entry (numbers from the server are checked
// here before a load that would end the program).
bool pack_has_entry(std::int64_t entry, int package);

// An entry of a package (1 when left out) with its drawing offsets. An entry
// number outside the package ends the program, with messages of its own.
PackImage load_pack_image(std::int64_t entry, std::optional<int> package = std::nullopt);

// Shows the plain message box titled "错误" and, once it is closed, ends the
// program with exit code 0.
[[noreturn]] void fatal_data_error(const std::string& text);

} // namespace core
