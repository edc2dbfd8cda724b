#pragma once
// A fresh program directory for one test: the client reads "pz.ini",
// "abbe.dll" and its data files from it. Restores the previous one after.

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir&) = delete;
    TempProgramDir& operator=(const TempProgramDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Writes a file below the directory; `gbk_name` is a GBK name as the
    // game spells it.
    void write(std::string_view gbk_name, std::string_view bytes) const;

    // Writes "pz.ini" from GBK lines joined by CRLF.
    void write_settings(std::string_view gbk_text) const;

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

} // namespace test_support
