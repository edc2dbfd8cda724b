// The help page's box has a page program lay out and draw a server's page,
// and holds it to deadlines: a program that hangs, idles, crashes, runs out
// of memory or answers garbage is ended, the page is asked for once more as
// text only, and if that fails too the box says so in a line of its own,
// with the address to open in the default browser. The client answers all
// the while.

#include "platform/page_process.h"
#include "platform/web_browser_box.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/main_window_fixture.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::MainWindowFixture;
using test_support::Reply;

std::filesystem::path beside_tests(const char* name) {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / name;
}

// The programs this process started, by their executables.
std::vector<std::filesystem::path> children() {
    std::vector<std::filesystem::path> found;
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        // After the name: the state, then the parent's id.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state;
        std::string ppid;
        fields >> state >> ppid;
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (ppid == parent && !error) {
            found.push_back(exe);
        }
    }
    return found;
}

class PageSupervision : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        platform::set_default_browser_hook([this](const std::string& address) {
            m_opened.push_back(address);
            return true;
        });
        m_server.on("/help/page.html", Reply("<html><body><p>页面正文</p></body></html>"));
        open_main_window();
    }
    void TearDown() override {
        platform::set_page_program({});
        ::unsetenv("QUARVEL_PAGE_STAND_IN");
        platform::set_default_browser_hook({});
        MainWindowFixture::TearDown();
    }

    platform::WebBrowserBox browser() const {
        return platform::WebBrowserBox(m_window.control("超文本浏览框1"));
    }

    // Shows the page with the stand-in program doing `modes`, counting the
    // ticks of a timer while the box waits.
    int show_with(const char* modes) {
        platform::set_page_program(beside_tests("page_stand_in"));
        // Read by the stand-in when a page comes, whether it runs already
        // or is started for it.
        const std::filesystem::path file = m_dir.path() / "stand_in_modes";
        std::ofstream(file) << modes << '\n';
        ::setenv("QUARVEL_PAGE_STAND_IN", file.c_str(), 1);
        QTimer ticker;
        int ticks = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        EXPECT_TRUE(browser().navigate(m_server.base_url() + "help/page.html"));
        return ticks;
    }

    std::vector<std::string> m_opened;
};

TEST_F(PageSupervision, AFailingProgramIsEndedAndThePageShownAsText) {
    for (const char* first : {"hang", "crash", "allocate", "garbage"}) {
        const std::string modes = std::string(first) + ",answer";
        const int ticks = show_with(modes.c_str());
        EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::text_only) << first;
        EXPECT_EQ(browser().page_text(), "stand-in text") << first;
        if (std::string(first) == "hang") {
            EXPECT_GT(ticks, 0) << "the interface kept running while the program was busy";
        }
    }
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(PageSupervision, WhenTheTextFailsTooTheBoxSaysSoAndOffersTheDefaultBrowser) {
    for (const char* modes : {"hang,hang", "crash,garbage", "allocate,crash"}) {
        const int ticks = show_with(modes);
        EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::message) << modes;
        const std::string shown = browser().page_text();
        EXPECT_NE(shown.find("页面无法显示"), std::string::npos) << modes << ": " << shown;
        EXPECT_NE(shown.find(m_server.base_url() + "help/page.html"), std::string::npos)
            << modes << ": " << shown;
        if (std::string(modes) == "hang,hang") {
            EXPECT_GT(ticks, 0) << "the interface kept running while the program was busy";
        }
    }
    EXPECT_TRUE(m_opened.empty());
    test_support::click_box(browser(), 20, 40);
    EXPECT_EQ(m_opened, (std::vector<std::string>{m_server.base_url() + "help/page.html"}));
}

// A program that neither answers nor works is ended by the wall clock.
TEST_F(PageSupervision, AnIdleProgramIsEndedByTheWallClock) {
    EXPECT_GT(show_with("sleep,answer"), 0);
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::text_only);
    EXPECT_EQ(browser().page_text(), "stand-in text");
}

TEST_F(PageSupervision, TheProgramIsStartedAgainForTheNextPage) {
    show_with("crash,crash");
    ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::message);
    show_with("answer,answer");
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_EQ(browser().page_text(), "stand-in text");
}

// While a page is on its way the box is scrolled and resized: the program
// is not asked for anything else, and the page shows whole when it comes.
TEST_F(PageSupervision, ScrollingAndResizingWhileAPageComesLeaveItShownWhole) {
    show_with("answer,answer");
    ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    ASSERT_NE(area, nullptr);
    int moves = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        ++moves;
        area->verticalScrollBar()->setValue(moves % 2);
        const QSize before = area->viewport()->size();
        area->resize(area->width() + (moves % 2 == 0 ? 7 : -7), area->height());
        // A hidden page's box gets no resize event of its own.
        QResizeEvent resized(area->viewport()->size(), before);
        QCoreApplication::sendEvent(area->viewport(), &resized);
    });
    mover.start(20);
    show_with("slow,answer");
    EXPECT_GT(moves, 0);
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_EQ(browser().page_text(), "stand-in text");
}

// Production starts the page program from the client's own folder, and the
// program ends with the box.
TEST_F(PageSupervision, TheBoxStartsThePageProgramBesideTheClient) {
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/page.html"));
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_NE(browser().page_text().find("页面正文"), std::string::npos) << browser().page_text();
    const std::vector<std::filesystem::path> started = children();
    EXPECT_NE(std::find(started.begin(), started.end(), beside_tests("quarvel_page")), started.end());
}

// The page program does not outlive what started it, even while its input
// stays open: here a go-between starts it and ends at once.
TEST(PageProgram, EndsWithTheProcessThatStartedIt) {
    int input[2];
    int report[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(report), 0);
    const std::string program = beside_tests("quarvel_page").string();
    const pid_t between = ::fork();
    ASSERT_GE(between, 0);
    if (between == 0) {
        const pid_t page = ::fork();
        if (page == 0) {
            // Only its input's reading end: the test keeps the other, and
            // its output goes nowhere a test run waits on.
            ::dup2(input[0], STDIN_FILENO);
            const int nothing = ::open("/dev/null", O_WRONLY);
            ::dup2(nothing, STDOUT_FILENO);
            ::dup2(nothing, STDERR_FILENO);
            ::close(input[1]);
            ::close(report[0]);
            ::close(report[1]);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(report[1], &page, sizeof page);
        // Long enough for the program to have set itself up.
        ::usleep(500'000);
        ::_exit(0);
    }
    ::close(input[0]);
    ::close(report[1]);
    pid_t page = 0;
    ASSERT_EQ(::read(report[0], &page, sizeof page), static_cast<ssize_t>(sizeof page));
    ::close(report[0]);
    int status = 0;
    ::waitpid(between, &status, 0);
    // The program was the go-between's child; gone, it is no zombie of ours
    // either: its /proc entry goes once it is reaped by init.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(page) + "/stat");
        std::string line;
        gone = !std::getline(stat, line) || line.find(") Z") != std::string::npos;
        if (!gone) {
            ::usleep(25'000);
        }
    }
    EXPECT_TRUE(gone);
    ::close(input[1]);
}

} // namespace
