/*
 * Turns the game's file names into paths under the program directory and reads, writes and copies
 * whole files. The directory is one process-wide path found at first use; set_program_dir replaces
 * it for later calls. The read, write and copy functions tell of a failure by their result.
 */
#include "platform/files.h"

#include "platform/codepage.h"

#include <fstream>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

std::filesystem::path& dir_storage() {
    static std::filesystem::path dir = [] {
        std::error_code ec;
        // This Linux link names the running executable wherever the program was started from; the
        // current directory stands in if it cannot be read.
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::current_path() : exe.parent_path();
    }();
    return dir;
}

} // namespace

const std::filesystem::path& program_dir() {
    return dir_storage();
}

void set_program_dir(const std::filesystem::path& dir) {
    dir_storage() = dir;
}

std::filesystem::path program_file(std::string_view gbk_name) {
    // Converted before the backslashes are replaced, because the second byte of a GBK character
    // can itself be 0x5C.
    std::string name = gbk_to_utf8(gbk_name);
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::size_t start = 0;
    // An absolute right-hand side would replace program_dir() in the join below, so
    // "/data/data.dll" must become "data/data.dll".
    while (start < name.size() && name[start] == '/') {
        ++start;
    }
    return program_dir() / name.substr(start);
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!in) {
            return std::nullopt;
        }
    }
    return bytes;
}

bool write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    auto temp = path;
    // Next to the target, so the rename stays in one file system; the process id keeps two
    // processes apart.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Brings a write error out now, before the rename puts the file in place.
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

} // namespace platform
