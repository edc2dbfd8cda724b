/*
 * Checks what core::startup and core::load_startup_config make of the files in the program folder
 * and of the arguments. Each test fills a temporary program folder, runs one of the two and reads
 * the outcome from core::globals(), the count of login window openings or the exit code. That
 * state is shared between tests, so the fixture resets it before and after each one, and the tests
 * that loop over cases reset the globals again for every case.
 */
#include "core/globals.h"
#include "core/startup.h"
#include "platform/decompress.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "tests/support/temp_program_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using test_support::TempProgramDir;

// Thrown by the exit hook, so that ending the program unwinds out of core::startup into the test,
// which can then check the code.
struct ProgramEnded {
    int code;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_globals();
        platform::reset_lifetime_for_tests();
        platform::set_exit_hook([](int code) { throw ProgramEnded{code}; });
        core::set_login_window_opener([this] { ++m_login_opened; });
    }
    void TearDown() override {
        // The opener captures this fixture, so it must be gone before the fixture is destroyed.
        core::set_login_window_opener({});
        platform::reset_lifetime_for_tests();
        core::reset_globals();
    }
    // Stores the text as a compressed block, the form in which the loader accepts it.
    void write_bootstrap(std::string_view text) { m_dir.write("abbe.dll", platform::compress_data(text)); }

    TempProgramDir m_dir;
    int m_login_opened = 0;
};

TEST_F(StartupTest, LauncherPresentIsStartedAndTheProgramEnds) {
    const auto marker = m_dir.path() / "launched";
    // The script writes its argument count to the marker, which shows both that it ran and what it
    // was given.
    m_dir.write("更新游戏.exe", "#!/bin/sh\necho \"$#\" > '" + marker.string() + "'\n");
    std::filesystem::permissions(platform::program_file("更新游戏.exe"), std::filesystem::perms::owner_all);

    try {
        core::startup({});
        FAIL() << "startup returned after handing over to the launcher";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
    EXPECT_EQ(m_login_opened, 0);
    EXPECT_FALSE(core::globals().started_without_launcher);
    // The shell creates the file before it writes the line into it.
    const auto written = [&] {
        const auto text = platform::read_whole_file(marker);
        return text && !text->empty();
    };
    // The launcher runs as a process of its own, so allow it up to 100 * 20 ms = 2 s.
    for (int i = 0; i < 100 && !written(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stops the test here if there is no file, since the next line dereferences what was read.
    ASSERT_TRUE(platform::file_exists(marker));
    EXPECT_EQ(*platform::read_whole_file(marker), "0\n"); // no arguments
}

TEST_F(StartupTest, BareStartUsesBuiltInDefaults) {
    EXPECT_EQ(core::startup({}), 0);
    const auto& g = core::globals();
    EXPECT_EQ(m_login_opened, 1);
    EXPECT_TRUE(g.started_without_launcher);
    EXPECT_EQ(g.client_version, 100);
    EXPECT_EQ(g.base_url, core::kDefaultGameUrl);
    EXPECT_EQ(g.game_caption, "Quarvel");
    EXPECT_EQ(g.configured_server, 1);
    EXPECT_EQ(g.dpi_percent, 100);
    EXPECT_FALSE(g.dpi_hint_visible);
    EXPECT_EQ(g.default_font.size, 9);
    EXPECT_EQ(g.default_font.name, "宋体");
    EXPECT_EQ(g.server_bootstrap.version, "100");
    EXPECT_EQ(g.server_bootstrap.discovery_key, "aazuvaa");
    EXPECT_EQ(g.server_bootstrap.discovery_urls, core::kDefaultDiscoveryPages);
}

TEST_F(StartupTest, BootstrapFileVariants) {
    struct Case {
        const char* name;
        std::string file; // empty: no file
        bool compressed;
        core::ServerBootstrap expected;
    };
    const core::ServerBootstrap defaults{"100", "http://pz.example/", "aazuvaa",
                                         core::kDefaultDiscoveryPages};
    const Case cases[] = {
        {"four fields", "v9|http://a/|k|p1ffffvffff", true, {"v9", "http://a/", "k", "p1ffffvffff"}},
        {"five fields: the first four count", "v9|http://a/|k|p|extra", true, {"v9", "http://a/", "k", "p"}},
        {"three fields", "v9|http://a/|k", true, defaults},
        {"empty game url: every field takes its default", "v9||k|p", true, defaults},
        {"not a compressed block", "v9|http://a/|k|p", false, defaults},
        {"no file", "", true, defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::reset_globals();
        // Clears the previous case's file, without which "no file" would read an old one. Removing
        // a missing file is no error.
        std::filesystem::remove(m_dir.path() / "abbe.dll");
        m_dir.write_settings("[系统]\r\nurl=http://pz.example/\r\n");
        if (!c.file.empty()) {
            if (c.compressed) {
                write_bootstrap(c.file);
            } else {
                m_dir.write("abbe.dll", c.file);
            }
        }
        core::load_startup_config({});
        const auto& b = core::globals().server_bootstrap;
        EXPECT_EQ(b.version, c.expected.version);
        EXPECT_EQ(b.game_url, c.expected.game_url);
        EXPECT_EQ(b.discovery_key, c.expected.discovery_key);
        EXPECT_EQ(b.discovery_urls, c.expected.discovery_urls);
        EXPECT_EQ(core::globals().base_url, c.expected.game_url);
    }
}

TEST_F(StartupTest, DisplayScaleBoundsAndFontSize) {
    struct Case {
        const char* dpi;
        int percent;
        int font;
    };
    // 80 and 300 are the outermost values accepted; beyond them, or without a number, the scale is
    // 100. The font is 9 * percent / 100 rounded down: 150 gives 13.5, so 13. A fraction in the
    // setting is dropped, so 120.9 counts as 120.
    const Case cases[] = {{"79", 100, 9},  {"80", 80, 7},   {"150", 150, 13},   {"300", 300, 27},
                          {"301", 100, 9}, {"abc", 100, 9}, {"120.9", 120, 10}, {"\xA3\xB9\xA3\xB0", 90, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        core::reset_globals();
        // A server that is not a number gives 0, unlike a missing one, which gives 1 in the bare
        // start.
        m_dir.write_settings(std::string("[系统]\r\ndpi=") + c.dpi + "\r\nname=测试\r\nserver=x\r\n");
        core::load_startup_config({"http://h/"});
        EXPECT_EQ(core::globals().dpi_percent, c.percent);
        EXPECT_EQ(core::globals().default_font.size, c.font);
        EXPECT_EQ(core::globals().dpi_hint_visible, c.percent != 100);
        EXPECT_EQ(core::globals().game_caption, "测试");
        EXPECT_EQ(core::globals().configured_server, 0);
    }
}

TEST_F(StartupTest, ArgumentIsTheServerAndNoBootstrapIsRead) {
    // A valid bootstrap, so that an empty game_url below shows it was not read, rather than
    // refused.
    write_bootstrap("v|http://from-file/|k|p");
    struct Case {
        const char* arg;
        const char* base_url;
    };
    // A closing slash is added only where the address lacks one.
    const Case cases[] = {{"http://game.example/", "http://game.example/"},
                          {"http://game.example/q", "http://game.example/q/"}};
    for (const auto& c : cases) {
        core::reset_globals();
        EXPECT_EQ(core::startup({c.arg, "ignored"}), 0);
        EXPECT_EQ(core::globals().base_url, c.base_url);
        EXPECT_FALSE(core::globals().started_without_launcher);
        EXPECT_TRUE(core::globals().server_bootstrap.game_url.empty());
    }
}

TEST_F(StartupTest, LauncherThatCannotRunFallsBackToANormalStart) {
    m_dir.write("更新游戏.exe", "not a program");
    // Without execute permission the launcher cannot be started. If startup still ended the
    // program, ProgramEnded would escape and fail the test.
    std::filesystem::permissions(platform::program_file("更新游戏.exe"), std::filesystem::perms::owner_read);
    EXPECT_EQ(core::startup({}), 0);
    EXPECT_EQ(m_login_opened, 1);
    EXPECT_TRUE(core::globals().started_without_launcher);
}

} // namespace
