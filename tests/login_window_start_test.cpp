/*
 * Starts the program in two ways and checks what a player would find. LoginWindowStart calls
 * core::startup inside the test process and then reads the window and the core globals;
 * ClientProcess copies the built executable into a temporary directory and watches it from outside
 * as a child process. Settings and data files are written before the start, because the start is
 * what reads them. The in-process tests share global state, which the fixture resets around each
 * test.
 */
#include "core/globals.h"
#include "core/startup.h"
#include "platform/decompress.h"
#include "platform/files.h"
#include "platform/handler_registry.h"
#include "platform/lifetime.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/registration.h"
#include "shell/settings_page.h"
#include "tests/support/temp_program_dir.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using test_support::TempProgramDir;

class LoginWindowStart : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_globals();
        shell::register_with_core();
    }
    void TearDown() override {
        // Windows go first, while the handlers and globals they were opened with are still in
        // place.
        for (const auto& w : platform::loaded_windows()) {
            w.destroy();
        }
        platform::unbind_all_handlers(shell::kLoginWindow);
        platform::unbind_all_handlers("MainWindow");
        shell::reset_settings_page_state();
        core::set_login_window_opener({});
        core::reset_globals();
    }
    TempProgramDir m_dir;
};

TEST_F(LoginWindowStart, OpensScaledWithCaptionAndHint) {
    m_dir.write_settings("[系统]\r\nname=测试服\r\ndpi=150\r\n");
    // With no argument passed to startup, the server address comes from this file: the second
    // field between the bars ends up in base_url.
    m_dir.write("abbe.dll", platform::compress_data("1|http://127.0.0.1:1/|k|p"));
    ASSERT_EQ(core::startup({}), 0);

    const auto window = platform::find_window(shell::kLoginWindow);
    ASSERT_TRUE(window.exists());
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.caption(), "测试服");
    // dpi is a percentage of the 369 design width: 369 * 3 / 2 is 553 in integer arithmetic.
    EXPECT_EQ(window.width(), 369 * 3 / 2);
    // Grown around its centre it would reach past the screen's top left.
    QCoreApplication::processEvents();
    // The frame geometry includes the title bar, so that has to lie on the screen as well.
    const QRect frame = window.own_control().widget()->frameGeometry();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(window.label("标签_dpi提示").visible());
    EXPECT_EQ(core::globals().base_url, "http://127.0.0.1:1/");
    EXPECT_TRUE(core::globals().started_without_launcher);
}

TEST_F(LoginWindowStart, HintStaysHiddenAtFullScale) {
    // No settings are written here, so the scale falls back to 100 percent.
    ASSERT_EQ(core::startup({"http://127.0.0.1:1/"}), 0);
    const auto window = platform::find_window(shell::kLoginWindow);
    ASSERT_TRUE(window.exists());
    EXPECT_EQ(window.width(), 369);
    EXPECT_FALSE(window.label("标签_dpi提示").visible());
}

// The real executable, copied alone into a program directory with its files.
class ClientProcess : public ::testing::Test {
protected:
    void SetUp() override {
        const auto built = std::filesystem::path(QUARVEL_BINARY_DIR) / "bin" / "quarvel";
        // A fatal failure in SetUp skips the test body, so a missing build is reported here and
        // not as a failed start.
        ASSERT_TRUE(platform::file_exists(built));
        std::filesystem::copy_file(built, m_dir.path() / "quarvel");
    }
    QProcess* start(const QStringList& args) {
        m_process.setProgram(QString::fromStdString((m_dir.path() / "quarvel").string()));
        m_process.setArguments(args);
        auto env = QProcessEnvironment::systemEnvironment();
        // Lets the child run on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.start();
        return &m_process;
    }
    void TearDown() override {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Declared before the process so that it is destroyed after it.
    TempProgramDir m_dir;
    QProcess m_process;
};

TEST_F(ClientProcess, RunsFromItsOwnDirectoryAndShowsTheLoginWindow) {
    m_dir.write_settings("[系统]\r\ndpi=120\r\n");
    m_dir.write("abbe.dll", platform::compress_data("1|http://127.0.0.1:1/|k|p"));
    auto* process = start({});
    ASSERT_TRUE(process->waitForStarted(5000));
    // Still running: the login window keeps the program alive.
    EXPECT_FALSE(process->waitForFinished(1500)) << process->readAllStandardError().toStdString();
}

TEST_F(ClientProcess, HandsOverToTheLauncherAndEnds) {
    const auto marker = m_dir.path() / "launched";
    m_dir.write("更新游戏.exe", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    std::filesystem::permissions(platform::program_file("更新游戏.exe"), std::filesystem::perms::owner_all);
    auto* process = start({});
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    // The launcher outlives the client, so the marker may appear after the client has ended. The
    // loop allows it 100 * 20 ms, two seconds.
    for (int i = 0; i < 100 && !platform::file_exists(marker); ++i) {
        QThread::msleep(20);
    }
    EXPECT_TRUE(platform::file_exists(marker));
}

} // namespace
