/*
 * Points the process at a new scratch program directory for the object's lifetime. The old
 * directory is remembered before the switch and put back before the tree is deleted, so nested
 * objects must go in reverse order of creation.
 */
#include "tests/support/temp_program_dir.h"

#include "platform/files.h"

#include <cstdlib>
#include <stdexcept>

namespace test_support {

TempProgramDir::TempProgramDir() : m_previous(platform::program_dir()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern holds the real name from here on.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    platform::set_program_dir(m_path);
}

TempProgramDir::~TempProgramDir() {
    platform::set_program_dir(m_previous);
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void TempProgramDir::write(std::string_view gbk_name, std::string_view bytes) const {
    // The name is resolved against the current program directory, not m_path, so this object must
    // still be the innermost one.
    const auto file = platform::program_file(gbk_name);
    std::filesystem::create_directories(file.parent_path());
    if (!platform::write_whole_file(file, bytes)) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void TempProgramDir::write_settings(std::string_view gbk_text) const {
    write("pz.ini", gbk_text);
}

} // namespace test_support
