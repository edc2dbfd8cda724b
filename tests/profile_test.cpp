/*
 * Reads, writes and deletes keys of a settings file and compares the values, and after writing the
 * whole bytes, with what is expected. Each test has its own temporary directory, where
 * write_settings() fills the pz.ini that the profile calls then open by path. The calls share
 * nothing but that file, so each one sees what the call before it left on disk.
 */
#include "platform/files.h"
#include "platform/profile.h"
#include "tests/support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {

using test_support::TempProgramDir;

TEST(Profile, ReadsWithPrivateProfileSemantics) {
    TempProgramDir dir;
    dir.write_settings(
        "; comment\r\n[系统]\r\n Name = 游戏 \r\ndpi=150\r\n[Other]\r\nname=x\r\n[系统]\r\nlate=1\r\n");
    const auto ini = dir.path() / "pz.ini";
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"系统", "name", "游戏"},                            // key case and blanks around it do not count
        {"系统", "DPI", "150"},      {"other", "NAME", "x"}, // section names ignore ASCII case
        {"系统", "missing", "dflt"}, {"nosuch", "name", "dflt"},
        {"系统", "late", "dflt"}, // only the first section of a name counts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::read_profile_string(ini, c.section, c.key, "dflt"), c.expected) << c.key;
    }
    // A missing file reads like a missing key: the default comes back.
    EXPECT_EQ(platform::read_profile_string(dir.path() / "absent.ini", "系统", "name", "d"), "d");
}

TEST(Profile, WritesKeepOtherLines) {
    TempProgramDir dir;
    const auto ini = dir.path() / "pz.ini";
    dir.write_settings("[系统]\r\nname=Quarvel\r\n\r\n[记录名]\r\n最后读取名=甲\r\n");
    // The key matches without regard to case, so the line is replaced where it stands and takes
    // the new spelling NAME.
    ASSERT_TRUE(platform::write_profile_string(ini, "系统", "NAME", "乙"));
    ASSERT_TRUE(platform::write_profile_string(ini, "系统", "dpi", "120"));
    ASSERT_TRUE(platform::write_profile_string(ini, "新", "k", "v"));
    ASSERT_TRUE(platform::write_profile_bool(ini, "记录名", "记住密码", true));
    // A new key goes after the last filled line of its section, before the blank line; a new
    // section goes to the end of the file. True is stored as 真.
    EXPECT_EQ(
        *platform::read_whole_file(ini),
        "[系统]\r\nNAME=乙\r\ndpi=120\r\n\r\n[记录名]\r\n最后读取名=甲\r\n记住密码=真\r\n[新]\r\nk=v\r\n");
    EXPECT_TRUE(platform::read_profile_bool(ini, "记录名", "记住密码", false));
    EXPECT_FALSE(platform::read_profile_bool(ini, "记录名", "absent", false));
    EXPECT_TRUE(platform::delete_profile_key(ini, "记录名", "记住密码"));
    EXPECT_EQ(platform::read_profile_string(ini, "记录名", "记住密码", "none"), "none");
}

TEST(Profile, RefusesValuesThatWouldAddLines) {
    TempProgramDir dir;
    const auto ini = dir.path() / "pz.ini";
    // The line breaks would turn one value into a further section and key. The refusal comes
    // before anything is written, so no file appears.
    EXPECT_FALSE(platform::write_profile_string(ini, "系统", "name", "a\r\n[系统]\r\nurl=http://evil/"));
    EXPECT_FALSE(platform::file_exists(ini));
}

} // namespace
