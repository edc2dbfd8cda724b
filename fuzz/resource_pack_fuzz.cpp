// Packages are files beside the program that anyone can damage: opening,
// indexing and fetching every entry must stay inside the file and never
// crash. The first input byte chooses the form of the rest: even, a clear
// package body that is sealed here (so the fuzzer reaches the records
// behind the cipher); odd, a whole package file as it lies on disk.
#include "core/pack_file.h"
#include "core/resource_pack.h"
#include "platform/files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // One scratch file per process, removed when the process ends.
    static const struct Scratch {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quarvel-pack-fuzz-" + std::to_string(::getpid()) + ".dll");
        ~Scratch() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } scratch;
    const auto& file = scratch.path;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string password = core::package_password();
    const std::string bytes = (data[0] & 1) == 0 ? core::seal_pack_file(rest, password) : std::string(rest);
    if (!platform::write_whole_file(file, bytes)) {
        return 0;
    }

    core::clear_resource_packages();
    core::add_resource_package(file);
    core::open_resource_packages();
    const auto& record = core::resource_package_table().front();
    const std::int64_t body = record.file ? record.file->size() : 0;
    if (record.index.size() > 1 + static_cast<std::size_t>(body / core::kPackMinRecordSize)) {
        std::abort();
    }
    for (std::size_t j = 1; j <= record.index.size(); ++j) {
        if (record.index[j - 1].position < 0 || record.index[j - 1].position > body) {
            std::abort();
        }
        core::load_pack_resource(static_cast<std::int64_t>(j), 1);
        core::load_pack_image(static_cast<std::int64_t>(j), 1);
    }
    core::clear_resource_packages();
    return 0;
}
