/*
 * Holds the package table and serves entries out of it by number. Registration adds the paths in
 * order, and opening then gives each record its file and its index of entry positions, stopping at
 * the first package that has no header. A load turns the numbers, which count from 1, into a
 * record and a position, seeks there, steps over the name and decompresses the data. The load
 * functions end the program for a number outside the table, so doubtful numbers go through
 * pack_has_entry first.
 */
#include "core/resource_pack.h"

#include "core/pack_file.h"
#include "core/package_numbers.h"
#include "core/startup.h"
#include "platform/decompress.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/profile.h"
#include "platform/text_number.h"

#include <utility>

namespace core {
namespace {

// The order here fixes the package numbers of core/package_numbers.h: the first path becomes
// package 1, the tenth package 10.
constexpr const char* kPackagePaths[] = {
    "\\data\\item.dll", "\\data\\map.dll",   "\\data\\show.dll", "\\data\\boss.dll", "\\data\\skill.dll",
    "\\data\\ui.dll",   "\\data\\sound.dll", "\\data\\car.dll",  "\\data\\city.dll", "\\data\\tupu.dll",
};

// An entry is one picture or sound: a few MB at the most; a damaged or
// foreign package declaring more is read as an empty entry.
constexpr std::uint64_t kMaxPackEntryBytes = 64u << 20;

std::vector<ResourcePackage> g_packages;

// The record of package `number`, or nothing for a number outside the table.
ResourcePackage* package_record(int number) {
    if (number < 1 || static_cast<std::size_t>(number) > g_packages.size()) {
        return nullptr;
    }
    // Points into the vector, so adding or clearing packages invalidates it.
    return &g_packages[static_cast<std::size_t>(number) - 1];
}

// A package not yet indexed still has its one placeholder entry, so entry 1 passes even where no
// file is open.
bool has_entry(const ResourcePackage* record, std::int64_t entry) {
    return record != nullptr && entry >= 1 && static_cast<std::uint64_t>(entry) <= record->index.size();
}

// Expects the position right after the header text, where open_resource_packages leaves it.
void index_package(ResourcePackage& record, PackFile& file) {
    const std::int32_t count = file.read_int32();
    // A damaged count must not make us reserve more than the file can hold.
    if (count < 0 || count > (file.size() - file.position()) / kPackMinRecordSize) {
        // With 2400 bytes left, a count of 100 passes (24 bytes each) and 101 ends here; the
        // record keeps its placeholder index.
        return;
    }
    std::vector<PackEntry> index(static_cast<std::size_t>(count));
    for (auto& entry : index) {
        entry.position = file.read_int32();
        entry.name = file.read_text();
        // A record past the end of a cut file (or a damaged index line):
        // nothing to name, and fetching it gives empty bytes.
        if (file.position() >= file.size() || entry.position < 0 || entry.position >= file.size()) {
            // The entry keeps its place in the list, so those after it keep their numbers; a seek
            // to the end makes every read there fail.
            entry = PackEntry{"", file.size()};
        }
    }
    record.index = std::move(index);
}

} // namespace

// Defined here because the header only declares PackFile, and destroying the unique_ptr needs the
// complete type.
ResourcePackage::ResourcePackage() = default;
ResourcePackage::~ResourcePackage() = default;
ResourcePackage::ResourcePackage(ResourcePackage&&) noexcept = default;
ResourcePackage& ResourcePackage::operator=(ResourcePackage&&) noexcept = default;

std::string package_password() {
    return platform::read_profile_string(settings_file(), kSystemSection, kPackagePasswordKey,
                                         kDefaultPackagePassword);
}

std::vector<ResourcePackage>& resource_package_table() {
    return g_packages;
}

void clear_resource_packages() {
    g_packages.clear();
}

// Appends to the table, so the numbers 1 to 10 hold only when it starts out empty.
void register_resource_packages() {
    for (const char* path : kPackagePaths) {
        add_resource_package(platform::program_file(path));
    }
    open_resource_packages();
}

void add_resource_package(const std::filesystem::path& path) {
    ResourcePackage record;
    record.path = path;
    g_packages.push_back(std::move(record));
}

void open_resource_packages() {
    const std::string password = package_password();
    for (auto& record : g_packages) {
        record.file = PackFile::open(record.path, password);
        const std::string header = record.file ? record.file->read_text() : std::string();
        if (header.empty()) {
            return;
        }
        index_package(record, *record.file);
    }
}

std::string read_pack_entry(PackFile* file, std::int64_t position) {
    if (file == nullptr) {
        return {};
    }
    // Each fetch seeks first, so it does not depend on where an earlier read left the shared file
    // position.
    file->seek(position);
    file->skip_bytes(); // the name
    return platform::decompress_data(file->read_bytes_view(), kMaxPackEntryBytes);
}

bool pack_has_entry(std::int64_t entry, int package) {
    return has_entry(package_record(package), entry);
}

std::string load_pack_resource(std::int64_t entry, std::optional<int> package) {
    ResourcePackage* record = package_record(package.value_or(kUiPackage));
    if (!has_entry(record, entry)) {
        fatal_data_error("客户端程序不完整，偏移位置：" + platform::int64_to_text(entry) + "/" +
                         platform::int64_to_text(package.value_or(0)) + "发生错误！");
    }
    return read_pack_entry(record->file.get(), record->index[static_cast<std::size_t>(entry) - 1].position);
}

PackImage load_pack_image(std::int64_t entry, std::optional<int> package) {
    // Tested apart from has_entry, which would refuse it too, so that this box can name the
    // package and the entry.
    if (entry < 1) {
        fatal_data_error("预读取资源包时发生错误！预读包：" + platform::int64_to_text(package.value_or(0)) +
                         "，位置：" + platform::int64_to_text(entry));
    }
    ResourcePackage* record = package_record(package.value_or(kItemPackage));
    if (!has_entry(record, entry)) {
        fatal_data_error("客户端程序不完整，请更新！");
    }
    PackImage image;
    PackFile* file = record->file.get();
    // Reached by entry 1 of an unopened package; the image is then empty with offsets 0, 0.
    if (file == nullptr) {
        return image;
    }
    file->seek(record->index[static_cast<std::size_t>(entry) - 1].position);
    file->skip_bytes(); // the name
    // Decompressed before the offsets are read, because the view lasts only until the next read.
    // The offsets follow the data in the record, so these reads must stay in this order.
    image.bytes = platform::decompress_data(file->read_bytes_view(), kMaxPackEntryBytes);
    image.x = file->read_int32();
    image.y = file->read_int32();
    return image;
}

// Callers use the looked-up record right after a failed check without testing it again, so this
// must never return.
void fatal_data_error(const std::string& text) {
    platform::show_plain_message_box("错误", text);
    platform::exit_program(0);
}

} // namespace core
